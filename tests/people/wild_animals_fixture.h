#pragma once
// A world for the wild animals: their four models (the test skeleton) with
// every clip they play, an open walk grid, the player at the origin and
// the frame counter of the test's choice.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/animals.h"
#include "people/path_mgr.h"
#include "player/action_places.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "render/skin_mesh.h"
#include "render/skin_mesh_mgr.h"
#include "tests/people/people_fixture.h"
#include "tests/support/walk_grid.h"
#include "tests/support/x_meshes.h"

namespace people_testing {

class WildAnimalsTest : public PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    for (const char* kind : {"eagle", "stork", "deer", "boar"})
      game.Write(std::string("prefabs/models/animals/") + kind + ".x", testing_support::kSkinnedModelX);
    for (const char* clip : {"eagle_leci", "stork_idle1", "stork_podnosi", "stork_wzbija", "stork_leci", "deer_idle1",
                             "deer_idle2", "deer_je", "deer_pochyla", "deer_biegnie", "boar_idle1", "boar_idle2",
                             "boar_je", "boar_biegnie"})
      game.Write(std::string("prefabs/models/animations/") + clip + ".x", testing_support::NeckTurnAnimationX(clip));
    SkinMeshMgr.ReadAllAnims();
    testing_support::FillWalkGrid(PathMgr);
    WildAnimals.OnEnterWorld();
    Engine.m_bWorldLoaded = true;
    Player.m_vPosition = {};
  }
  void TearDown() override {
    WildAnimals.OnLeaveWorld();
    Engine.m_bWorldLoaded = false;
    g_D3DMain.FastRender = false;
    MainGame.m_nFrame = 0;
    PeopleTest::TearDown();
    SkinMeshMgr.FreeAll();
  }
  // One frame of the wild animals at the game frame.
  static void Frame(uint32_t frame, float seconds = 0.016f) {
    MainGame.m_nFrame = frame;
    Engine.m_fFrameTime = seconds;
    WildAnimals.Update();
  }
  // A wild-mushroom place, its player distance as the object update keeps it.
  static HOBJECT Mushrooms(const math::Float3& at) {
    HOBJECT o = Mesh("mushrooms", at);
    o->nActionPlace = g_AWildMushrooms;
    o->fPlayerDistance = math::Length(at - Player.m_vPosition);
    return o;
  }
  static int SkinnedObjects() {
    int n = 0;
    for (const StrObject& o : Engine.m_Objects) n += o.bUsed && o.type == OBJ_SKINNED;
    return n;
  }
  static WildAnimal& Animal(int i) { return WildAnimals.Animals()[i]; }
  static std::string AnimationOf(const WildAnimal& a) {
    const strSkinMesh* clip = a.hObject && a.hObject->pSkinMesh ? a.hObject->pSkinMesh->GetCurrentAnimation() : nullptr;
    return clip ? clip->szName : "";
  }
};

}  // namespace people_testing
