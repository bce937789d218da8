/*
 * Checks that a GL renderer's name is enough to tell drawing on the CPU from drawing on a GPU.
 */
#include "shell/sdl/renderer_choice.h"

#include <gtest/gtest.h>

namespace pelinvort {
namespace {

// LLVM is named by renderers of both kinds, so that word must not decide; an empty name counts as
// not software.
TEST(RendererChoice, TellsGlDrawnOnTheCpuFromGlOnAGpu) {
  struct {
    const char* glRenderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI Intel(R) Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSoftwareGl(c.glRenderer), c.software) << c.glRenderer;
}

}  // namespace
}  // namespace pelinvort
