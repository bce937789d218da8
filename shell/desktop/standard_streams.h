#pragma once

#include <exception>

namespace pelinvort {

// Readies standard output and error for the move trace and a failed start's
// line, before either is written: each system brings its own.
void prepareStandardStreams();

// Tells why the game could not start, as one line on standard error; where
// nobody reads that (a Windows program started from Explorer), in a box as
// well, which it returns from once the player has dismissed it.
void tellStartupError(const std::exception& error);

}  // namespace pelinvort
