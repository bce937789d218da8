#include "shell/sdl/stderr_capture.h"

#include <stdio.h>
#include <unistd.h>

#include "shell/sdl/regular_file.h"

namespace pelinvort {

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  held_ = openScratchFile();
  if (held_ < 0) return;  // then nothing is held back
  saved_ = dup(STDERR_FILENO);
  if (held_ < 0 || saved_ < 0 || dup2(held_, STDERR_FILENO) < 0) restore(false);
}

StderrCapture::~StderrCapture() {
  restore(true);
}

void StderrCapture::drop() {
  restore(false);
}

void StderrCapture::restore(bool pass) {
  std::fflush(stderr);
  if (saved_ >= 0) {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    // With both descriptors at -1, the destructor's restore after drop() does nothing more.
    saved_ = -1;
  }
  if (held_ < 0) return;
  // Duplicated descriptors share one offset, left after the last write, so reading needs a rewind.
  if (pass && lseek(held_, 0, SEEK_SET) == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(held_, buffer, sizeof buffer)) > 0) {
      if (write(STDERR_FILENO, buffer, static_cast<size_t>(n)) < 0) break;
    }
  }
  close(held_);
  held_ = -1;
}

}  // namespace pelinvort
