#include "shell/desktop/frame_cap.h"

namespace pelinvort {

// Built once here, where the game and the benchmarks link it from.
template class BasicFrameCap<FrameWait>;

}  // namespace pelinvort
