#pragma once

namespace pelinvort {

// Readies standard output and error for the move trace and a failed start's
// line, before either is written: each system brings its own.
void prepareStandardStreams();

}  // namespace pelinvort
