/*
 * Prepares the global effect system for each test and clears it afterwards. Tests write definition
 * texts, pack them into a container and load them from it, or build a definition in code, then
 * check the FX table by slot number and count. FX, Engine and MeshMgr outlive a test, so teardown
 * must reset them.
 */
#include "tests/render/fx_fixture.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <filesystem>

#include "engine/core/file_mgr.h"
#include "platform/os/clock.h"
#include "render/mesh_mgr.h"
#include "tests/support/x_meshes.h"

namespace render_testing {

void FxTest::SetUp() {
  TextureTest::SetUp();
  os::UseVirtualClock(true);
  game.Write("meshes/box.x", testing_support::kTriangleX);
  std::filesystem::create_directories(game / "data/fx");
  Engine.Construct();
}

void FxTest::TearDown() {
  // Effects end before the engine's objects, since a mesh effect owns one.
  FX.OnLeaveWorld();
  // The free-slot cache and the table's size as at the program's start.
  std::fill(std::begin(FX.m_dwFreeSlots), std::end(FX.m_dwFreeSlots), 0u);
  // Entering a world in fast-render mode lowers this to 220, which would carry into the next test.
  FX.m_dwMaxInstances = MAX_FX_INSTANCES;
  FX.m_nFXRendered = 0;
  Engine.DeleteAllObjects();
  MeshMgr.DeleteAllMeshes();
  TextureTest::TearDown();
}

void FxTest::Fx(const std::string& name, const std::string& text) { game.Write("data/fx/" + name, text); }

void FxTest::Pack() {
  FileMgr.DeleteContainer("GameFX");
  FileMgr.PackDirectory("GameFX", "data\\fx", "fx", true);
}

void FxTest::Load() {
  Pack();
  FX.LoadDefinitions();
}

const strFXDef& FxTest::Def(const char* name) {
  const strFXDef* def = FX.FindDefinition(name);
  if (!def) ADD_FAILURE() << "no definition " << name;
  static const strFXDef none;
  // The failure above doesn't stop the test, so the reference needs a lasting empty definition to
  // bind to.
  return def ? *def : none;
}

HOBJECT FxTest::Object(uint8_t type, const math::Float3& at) {
  StrAddObjectParams params;
  params.type = type;
  if (type == OBJ_MESH) std::strcpy(params.szFileName, "meshes\\box.x");
  params.position = at;
  HOBJECT o = Engine.AddObject(&params);
  EXPECT_NE(o, nullptr);
  return o;
}

uint32_t FxTest::Slot(const strFXInstance* fx) {
  // Null can't map to 0, because slot 0 means a refused effect.
  return fx ? static_cast<uint32_t>(fx - FX.m_Instances) : MAX_FX_INSTANCES;
}

uint32_t FxTest::Running() {
  uint32_t n = 0;
  for (const strFXInstance& fx : FX.m_Instances) n += fx.m_bUsed;
  return n;
}

strFXDef Spark(float life) {
  strFXDef def;
  std::strcpy(def.szName, "spark");
  def.dwType = FX_SPARK;
  def.Life_Time = life;
  return def;
}

}  // namespace render_testing
