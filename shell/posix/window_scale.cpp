#include "shell/sdl/window_scale.h"

namespace pelinvort {

// The game's own size: a desktop that scales its windows does so itself.
int windowScale() {
  return 1;
}

}  // namespace pelinvort
