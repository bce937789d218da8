#pragma once

namespace pelinvort {

// SDL, SDL_image and SDL_ttf, started in this order and shut down in reverse.
class Libraries {
 public:
  Libraries();
  ~Libraries();
  Libraries(const Libraries&) = delete;
  Libraries& operator=(const Libraries&) = delete;

 private:
  bool image_ = false;
  bool ttf_ = false;
};

}  // namespace pelinvort
