#pragma once

#include <string>

namespace pelinvort {

// Holds what libraries write straight to standard error (libpng's "libpng
// error: ...", libwayland's probe) while it lives, so that a failed start
// prints only the game's own line. Whoever succeeds lets it through.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();  // lets the text through
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts standard error back and drops what was written meanwhile.
  void drop();

 private:
  void restore(bool pass);

  int saved_ = -1;
  int held_ = -1;
};

}  // namespace pelinvort
