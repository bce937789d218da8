#include "shell/web/web_platform.h"

#include <emscripten.h>

namespace pelinvort {

namespace {

// A line to the page's handler of standard output as it is: one call, not the
// C library's stream and Emscripten's terminal a character at a time.
EM_JS(void, printLine, (int moves), { out(String(moves)); });

}  // namespace

void WebPlatform::writeMoveCount(int moves) {
  // A page never blocks on its output: each line goes to the page at once.
  printLine(moves);
}

}  // namespace pelinvort
