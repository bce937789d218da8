#pragma once

#include <cstdio>
#include <string>

namespace pelinvort {

// Opens `name` to read ("rb") without ever waiting on it, if it is a regular
// file: a named pipe, a socket, a device or a directory is refused at once.
// The check is made on what was opened, so what is read is what was checked.
// On failure, returns null and says why in `whyNot`. Each system brings its
// own.
std::FILE* openRegularFile(const std::string& name, std::string& whyNot);

// A scratch file only this process sees, gone once its descriptor is closed:
// the descriptor, open to read and write, or -1 if none can be made. Each
// system brings its own.
int openScratchFile();

}  // namespace pelinvort
