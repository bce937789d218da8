#pragma once

#include <stdexcept>
#include <string>

namespace pelinvort {

// Anything that keeps the game from starting; main prints it as one line.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pelinvort
