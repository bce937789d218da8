#pragma once

namespace pelinvort {

// How many screen pixels a game pixel is, across and down: a whole number,
// 1 or more. Each system brings its own.
int windowScale();

}  // namespace pelinvort
