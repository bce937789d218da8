#include "shell/web/web_platform.h"

#include <cstdio>

namespace pelinvort {

void WebPlatform::writeMoveCount(int moves) {
  // A page never blocks on its output: each line goes to the page at once.
  std::printf("%d\n", moves);
  std::fflush(stdout);
}

}  // namespace pelinvort
