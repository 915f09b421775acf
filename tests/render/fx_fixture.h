#pragma once
// A game folder whose .fx files are packed into GameFX as the game packs its
// loose folder, a mesh for mesh effects and objects, and an engine
// constructed in it. Textures need the device, which a test starts when it
// draws on them (Start). Every effect, object and mesh goes at the end.
#include <string>

#include "engine/engine.h"
#include "render/fx.h"
#include "tests/render/texture_fixture.h"

namespace render_testing {

// A definition built in code that draws nothing.
strFXDef Spark(float life = -1.0f);

class FxTest : public TextureTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes "data/fx/<name>"; Pack puts every .fx file into GameFX.
  void Fx(const std::string& name, const std::string& text);
  void Pack();
  // Pack, then the definitions as a world entry loads them.
  void Load();
  static const strFXDef& Def(const char* name);

  HOBJECT Object(uint8_t type, const math::Float3& at = {});
  static uint32_t Slot(const strFXInstance* fx);
  static uint32_t Running();
};

}  // namespace render_testing
