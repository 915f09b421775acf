#pragma once
// The yards' and the daily routine's tests: the villager test folder with
// the yard actors (man1..man7 on the villager model, woman1..woman6 on a
// model of their own, as the yards' objects are claimed by model), a hen, the family's actors,
// tool and bed meshes, and an open walk grid; places are mesh objects
// carrying their action-place id.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/main_game.h"
#include "people/path_mgr.h"
#include "player/action.h"
#include "player/action_places.h"
#include "render/mesh_sockets.h"
#include "tests/people/villager_fixture.h"
#include "tests/support/walk_grid.h"
#include "world/env.h"

namespace people_testing {

class DailyLifeTest : public VillagerTest {
 protected:
  void SetUp() override {
    VillagerTest::SetUp();
    for (const char* model : {"prefabs/models/animal_hen/hen1_nocenter.x", "models/wife.x", "models/woman.x", "models/wife_pregnant.X",
                              "prefabs/models/infant/infant.x", "prefabs/models/child1_3y/child1_3y.x",
                              "prefabs/models/child1/child1.x", "prefabs/models/child2_3y/child2_3y.x",
                              "prefabs/models/child2/child2.x"})
      game.Write(model, testing_support::kSkinnedModelX);
    for (const char* tool : {"tool_shovel_nocenter.X", "tool_bucket_nocenter.X", "tool_fishing_rod_nocenter.X"})
      game.Write(std::string("prefabs/objects/tools/") + tool, testing_support::kTriangleX);
    game.Write("meshes/bed.x", testing_support::kTriangleX);
    std::string actors;
    for (int i = 1; i <= 7; ++i) actors += "actor man" + std::to_string(i) + "\nmodel models\\villager.x\n";
    for (int i = 1; i <= 6; ++i) actors += "actor woman" + std::to_string(i) + "\nmodel models\\woman.x\nwoman\n";
    actors +=
        "actor hen1\nmodel prefabs\\models\\animal_hen\\hen1_nocenter.x\nanimal\ndefault_phase peck\n"
        "phase peck\nloop\nanimation idle1\n"
        "actor wife\nmodel models\\wife.x\nwoman\n"
        "actor child1\nmodel prefabs\\models\\infant\\infant.x\n"
        "actor child2\nmodel prefabs\\models\\infant\\infant.x\nwoman\n";
    Script(actors);
    testing_support::FillWalkGrid(PathMgr);
    // The beds' sockets: "wife" and "child" half a metre up.
    StrSocketFile& beds = MeshSockets.m_Files[0];
    beds = StrSocketFile{};
    std::strcpy(beds.szMeshFileName, "meshes\\bed.x");
    beds.sockets[0] = {"wife", 0.0f, 0.0f, 0.5f};
    beds.sockets[1] = {"child", 0.0f, 0.0f, 0.5f};
    beds.dwSockets = 2;
    MeshSockets.m_nFiles = 1;
    MeshSocketsChanged();
    Env.m_fHour = 12.0f;
    Env.m_fWeather = 0.2f;
    Env.m_dwDayOfYear = 10;
    MainGame.m_nFrame = 200;
    Engine.m_fEngineTime = 100.0f;
  }
  void TearDown() override {
    MeshSockets.m_nFiles = 0;
    MeshSocketsChanged();
    PMgr.m_nYards = 0;
    MainGame.m_nFrame = 0;
    Engine.m_fEngineTime = 0.0f;
    VillagerTest::TearDown();
  }

  // A mesh object standing for an action place.
  static HOBJECT Place(const char* name, int32_t place, const math::Float3& at) {
    HOBJECT o = Mesh(name, at);
    if (o) o->nActionPlace = place;
    return o;
  }
  // The villagers in use whose yard is the one given (animals among them).
  static int VillagersOf(const Yard* yard, bool animals) {
    int n = 0;
    for (int32_t i = 0; i < kMaxNPCs && PMgr.NPCs(); ++i) {
      const Postac& p = PMgr.NPCs()[i];
      n += p.InUse() && p.pYard == yard && p.pDsc && static_cast<bool>(p.pDsc->animal) == animals;
    }
    return n;
  }
};

}  // namespace people_testing
