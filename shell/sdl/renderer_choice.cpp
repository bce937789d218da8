#include "shell/sdl/renderer_choice.h"

#include <array>
#include <filesystem>
#include <string>

#include "shell/sdl/startup_error.h"

namespace pelinvort {

namespace {

constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER, without pulling in GL headers

// The renderer string of the current GL context, empty when there is none.
std::string currentGlRenderer() {
  using GetString = const unsigned char* (*)(unsigned);
  auto* getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return {};
  const unsigned char* name = getString(GL_RENDERER_NAME);
  return name ? reinterpret_cast<const char*>(name) : std::string{};
}

// Without a GPU device node, OpenGL can only be drawn on the CPU: no need to
// load it to find out, which alone costs memory and start-up time.
bool noGpuDevice() {
  std::error_code ignored;
  if (std::filesystem::exists("/dev/nvidia0", ignored)) return false;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored)) {
    if (entry.path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

}  // namespace

bool isSoftwareGl(std::string_view glRenderer) {
  constexpr std::array<std::string_view, 4> software = {"llvmpipe", "softpipe",
                                                        "Software Rasterizer", "SWR"};
  for (std::string_view name : software) {
    if (glRenderer.find(name) != std::string_view::npos) return true;
  }
  return false;
}

RendererHandle makeGpuRenderer(SDL_Window* window) {
  const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool playerChose = chosen != nullptr && *chosen != 0;
  if (playerChose && SDL_strcasecmp(chosen, "software") == 0) return nullptr;
  if (!playerChose && noGpuDevice()) return nullptr;
  RendererHandle renderer(SDL_CreateRenderer(window, -1, 0));
  if (!renderer) throw StartupError(std::string("cannot draw in the window: ") + SDL_GetError());
  if (playerChose) return renderer;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer.get(), &info) != 0) return renderer;
  const std::string_view name = info.name ? info.name : "";
  if (!name.starts_with("opengl") || !isSoftwareGl(currentGlRenderer())) return renderer;
  return nullptr;
}

}  // namespace pelinvort
