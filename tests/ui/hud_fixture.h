#pragma once
// The HUD on a device of its own: the game's shaders and font, the sample
// game's HUD pictures indexed by the renderer, and the Panel entered as a
// world entry enters it. Frames run the HUD's update and pass over a
// cleared back buffer and present it; in execute mode its pixels are read
// back. The loading fade of the entry is cleared, so only what a test
// starts covers the screen.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/record.h"
#include "tests/render/texture_fixture.h"

namespace hud_testing {

class HudTest : public render_testing::TextureTest {
 public:
  static constexpr int kWidth = 1024, kHeight = 768;  // the virtual screen, 1:1

 protected:
  // What each frame clears the back buffer to (R, G, B of 0..255).
  static constexpr std::array<uint8_t, 3> kBackdrop = {64, 128, 192};

  void SetUp() override;
  void TearDown() override;

  // The device (executed or record-only), effects, fonts, the HUD pictures
  // and the Panel's world entry.
  void Start(bool execute);
  // One frame of that many seconds: UpdatePanel, the backdrop, RenderPanel
  // and the present.
  void Frame(float seconds);
  void Frames(int count, float seconds);
  // The presented frame's pixel (R, G, B) at (x, y).
  // Read back from the GPU at the first look after a present.
  std::array<uint8_t, 3> Pixel(int x, int y) const;
  bool IsBackdrop(int x, int y) const;
  bool IsBlack(int x, int y) const;
  // The last frame's draws of the HUD pass.
  std::vector<gpu::DrawCall> HudDraws() const;
  // The view id of a HUD picture, as the draws bind it.
  static uint32_t PictureId(const char* name);
  // How many times the message sound was started (none ends, as nothing
  // updates the sound manager).
  static int MessageSounds();

 private:
  mutable std::vector<uint8_t> presented_;
  mutable uint32_t presentedWidth_ = 0;
  mutable bool presentedRead_ = false;
};

}  // namespace hud_testing
