// The sample tipping trailer under the real frames: hitched by its drawbar
// to the sample tractor's tow hook it follows 20 m with a turn, the drawbar
// tip staying at the hook and the thill spanning drawbar and tractor; tipped
// full beside a storage it pours 500 a second into it. (These frames run
// without a device, so the heap, drawn from its own buffer, is not made
// here: its sinking is the cargo heap tests'.)
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/engine_object.h"
#include "physics/physics.h"
#include "platform/os/files.h"
#include "player/action.h"
#include "render/mesh_sockets.h"
#include "tests/engine/game_frame_fixture.h"
#include "tests/support/flat_terrain.h"
#include "tests/support/truck_driver.h"
#include "world/terrain.h"

namespace {

constexpr const char* kTrailer = "prefabs\\vehicles\\trailer.x";

btVector3 Origin(const HTRUCK& v) { return v.m_carChassis->getWorldTransform().getOrigin(); }

}  // namespace

class SampleTrailer : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    namespace fs = std::filesystem;
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    for (const char* folder : {"maps", "prefabs", "scripts"})
      fs::copy(source / folder, game / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    os::CreateDirectory("data");
    FileMgr.DeleteContainer("GameData");
    FileMgr.PackDirectory("GameData", "scripts", "txt", true);
    ReadMeshSockets();
    Engine.SetWorldToStart("maps\\map1.map");
    Frame();
    // The test game has no terrain file (the sample's is generated): without
    // a grid under the farm the trailer, a vehicle in use, stands outside the
    // world and the rescue moves it to the origin after 2 s.
    LayFlatTerrain(200.0f);
    RunUntilGameFrame(300);
    for (StrObject& o : Engine.m_Objects)
      if (o.bUsed && CompareNoCase(o.szFileName, "prefabs\\sky\\sky_dome.x") == 0) Physics.RemoveObjectBody(&o);
    tractor = Engine.FindObject("Tractor1");
    ASSERT_TRUE(tractor && tractor->hTruck);
    // The tractor away from the plough, the trailer's drawbar at its hook.
    btTransform at = tractor->hTruck->m_carChassis->getWorldTransform();
    at.getOrigin() += btVector3(12.0f, 0.1f, 0.0f);
    tractor->hTruck->m_carChassis->setWorldTransform(at);
    tractor->hTruck->m_carChassis->activate(true);
    const math::Float3 place{at.getOrigin().x(), 1.0f, at.getOrigin().z() - 2.1f - 3.65f};
    trailer = Engine.CreateObject(OBJ_MESH, kTrailer, 13, 0, &place, nullptr, nullptr);
    EngineObject.SetupObject(trailer);
    ASSERT_TRUE(trailer && trailer->hTruck) << "the sample trailer script's prefab";
    driver.Sit(tractor);
    Run(120);
    ASSERT_TRUE(trailer->hTruck->bBuilt);
  }
  void TearDown() override {
    for (HomeStorage& s : Action.m_HomeStorage) s = HomeStorage{};
    Terrain.FreeData();
    GameFrame::TearDown();
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      driver.Control();
      Frame();
    }
  }
  // The tractor's tow hook in the world.
  math::Float3 Hook() const {
    const HTRUCK& t = *tractor->hTruck;
    const btVector3 p = t.m_carChassis->getWorldTransform() * btVector3(t.vHookPoint.x, t.vHookPoint.y, t.vHookPoint.z);
    return {p.x(), p.y(), p.z()};
  }

  HOBJECT tractor = nullptr;
  HOBJECT trailer = nullptr;
  testing_support::TruckDriver driver;
};

TEST_F(SampleTrailer, TheTrailerFollowsOnItsDrawbarAndTheThillSpansToTheTractor) {
  HTRUCK& t = *trailer->hTruck;
  ASSERT_TRUE(t.hDrawbar && t.btDrawbar && t.hThillMesh && t.hTrolleyAtt);
  driver.Hitch(trailer);
  ASSERT_EQ(t.hRearPartner, tractor) << "coupled by its drawbar";
  Run(60);
  const btVector3 start = Origin(t);
  const float heading = std::atan2(trailer->orientation.forward.x, trailer->orientation.forward.z);
  float worstTip = 0.0f, worstThill = 0.0f;
  driver.SetBrake(0.0f);
  driver.SetThrottle(1.0f);
  for (int i = 0; i < 2400 && (Origin(t) - start).length() < 20.0f; ++i) {
    driver.SetSteering((Origin(t) - start).length() > 6.0f ? 0.8f : 0.0f);
    Run(1);
    worstTip = std::max(worstTip, math::Length(t.vDrawbarTip - Hook()));
    math::Float3 towing;
    ASSERT_TRUE(Engine.GetObjectSocket(tractor, "hak", &towing, nullptr));
    const math::Float3 along = math::Normalize(towing - t.hThillMesh->position);
    worstThill = std::max(worstThill, 1.0f - math::Dot(along, t.hThillMesh->orientation.forward));
  }
  driver.SetThrottle(0.0f);
  driver.SetBrake(1.0f);
  Run(60);
  EXPECT_GE((Origin(t) - start).length(), 15.0f) << "the trailer was pulled along";
  const float turned = std::atan2(trailer->orientation.forward.x, trailer->orientation.forward.z) - heading;
  EXPECT_GT(std::fabs(std::remainder(turned, 6.2831853f)), 0.3f) << "and followed the turn";
  EXPECT_LT(worstTip, 0.1f) << "the drawbar tip stays at the tractor's hook";
  EXPECT_LT(worstThill, 1e-3f) << "the thill looks at the tractor's hook";
}

TEST_F(SampleTrailer, TippedFullBesideAStorageItPoursFiveHundredASecondIntoIt) {
  HTRUCK& t = *trailer->hTruck;
  driver.Hitch(trailer);
  Run(60);
  t.dCargo = 8000.0;
  t.dFill = 1.0;
  math::Float3 spill;
  ASSERT_TRUE(Engine.GetObjectSocket(trailer, "trailer", &spill, nullptr));
  Action.m_HomeStorage[0] = HomeStorage{spill, true, 0, 0.0f, 100000.0f};
  t.dwCargoKind = 0;
  t.iTrolleyState = 5;
  t.fTrolleyTilt = 1.0f;
  t.bTippingAllowed = 1;
  Run(10);
  const double before = t.dCargo;
  const float stored = Action.m_HomeStorage[0].fAmount;
  float time = 0.0f;
  for (int i = 0; i < 60; ++i) {
    Run(1);
    time += Physics.m_fPhysicsFrameTime;
  }
  ASSERT_GT(time, 0.5f);
  EXPECT_NEAR(before - t.dCargo, 500.0 * time, 1.0) << "the fill falls at 500 a second";
  EXPECT_NEAR(Action.m_HomeStorage[0].fAmount - stored, 500.0f * time, 1.0f) << "and the storage takes it";
}
