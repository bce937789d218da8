#pragma once

#include <stdexcept>
#include <string>

namespace pelinvort {

// Anything that keeps the game from starting; main prints it as one line.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file the game brings with it (a picture, the stand-in face) is missing or
// unreadable: a player who started the game away from its unzipped folder is
// told how to start it (shell/windows/standard_streams.cpp).
class GameFileError : public StartupError {
 public:
  using StartupError::StartupError;
};

}  // namespace pelinvort
