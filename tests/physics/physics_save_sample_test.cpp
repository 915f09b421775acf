// The sample world saved with the tractor's plough hitched, a trailer half
// full and bales and goods lying about; a fresh process of this test
// program loads the slot, runs until the coupling is formed again and
// saves the physics section again: both sections hold the same things.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/engine_object.h"
#include "engine/save_mgr.h"
#include "physics/hitching.h"
#include "physics/physics.h"
#include "physics/physics_save.h"
#include "tests/engine/sample_game_fixture.h"
#include "tests/physics/physics_save_compare.h"
#include "tests/support/flat_terrain.h"

namespace {

// Set by the first process for the second: the per-user folder with the slot.
constexpr const char* kUserFolderVariable = "TILLHOLM_PHYSICS_SAVE_USER";
// Must match the suite and test name of the last test here exactly. After a rename the filter
// selects nothing, and such a run can still exit with 0.
constexpr const char* kSecondProcessTest = "SamplePhysicsSave.LoadsTheSlotAndSavesAgainAsTheSecondProcess";

// A file that cannot be opened gives an empty vector, not an error; the caller has to check for
// that.
std::vector<uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Both processes take their section from the live world through this call, so the two are compared
// like for like, apart from the slot file.
std::vector<uint8_t> SavedSection() {
  SaveStream stream;
  Physics.Save(&stream);
  return stream.Bytes();
}

// Damage does not fail the test here: it comes back in bDamaged, with the records read before it,
// and the callers assert on it.
PhysicsSaveSection ReadSection(const std::vector<uint8_t>& bytes) {
  SaveStream stream(bytes);
  PhysicsSaveSection section;
  ReadPhysicsSaveSection(&stream, &section);
  return section;
}

float Distance(const math::Float3& a, const math::Float3& b) { return math::Length(a - b); }

}  // namespace

// Both processes run on this fixture. Each calls SettleSampleWorld once its world exists, whether
// started from the map or loaded from the slot, and before the long runs of frames that let things
// come to rest.
class SamplePhysicsSave : public SampleGameFrame {
 protected:
  // The sample game has no terrain file here (as in the sample map's tests).
  static void SettleSampleWorld() {
    LayFlatTerrain(200.0f);
    DropSkyDomeBody();
  }
  // A null name leaves the object unnamed. Callers make the body afterwards, with the BodyParams
  // their object needs.
  HOBJECT Place(const char* file, const char* name, const math::Float3& at) {
    HOBJECT o = Engine.CreateObject(OBJ_MESH, file, FLAG_VISIBLE, 0, &at, nullptr, nullptr);
    EXPECT_TRUE(o) << file;
    if (o && name) Engine.SetObjectName(o, name);
    if (o) EngineObject.SetupObject(o);
    return o;
  }
};

TEST_F(SamplePhysicsSave, TheSampleWorldLoadedInAFreshProcessSavesTheSameSection) {
  const std::string user = game.path() + "/user";
  game.Write("user/save/.keep", "");
  g_UserFolder = user;
  Engine.SetWorldToStart("maps\\map1.map");
  Frame();
  SettleSampleWorld();
  RunUntilGameFrame(100);
  HOBJECT tractor = Engine.FindObject("Tractor1");
  HOBJECT plough = Engine.FindObject("Plough1");
  ASSERT_TRUE(tractor && tractor->hTruck && plough && plough->hTruck);
  Attach3PTo3P(tractor, plough);
  ASSERT_TRUE(tractor->hTruck->p3PJoint);
  HOBJECT trailer = Engine.FindObject("Trailer1");  // parked by the farm's grain store
  ASSERT_TRUE(trailer && trailer->hTruck);
  // Set directly in the vehicle's state. Fills and cargo kind are later compared for equality,
  // while positions have a tolerance of 0.2.
  trailer->hTruck->dCargo = 4000.0;
  trailer->hTruck->dFill = 0.5;
  trailer->hTruck->dwCargoKind = 3;
  const math::Float3 beside = tractor->position + math::Float3{-8.0f, 0.0f, 0.0f};
  // The wrapped bale is made first; the check on roundBales[0] below relies on it coming first in
  // the saved list too.
  HOBJECT wrapped = Place("prefabs\\special\\hay.x", nullptr, beside);
  HOBJECT grass = Place("prefabs\\special\\hay.x", nullptr, beside + math::Float3{0.0f, 0.0f, 4.0f});
  for (HOBJECT bale : {wrapped, grass}) {
    BodyParams round;
    round.nKind = 2;
    Physics.CreateObjectBody(bale, &round);
    ASSERT_TRUE(bale->bBale);
  }
  // 0.3 is past the 0.1 limit, so the second section is checked against 1.0 and not against the
  // first section's value.
  wrapped->fWrapProgress = 0.3f;
  grass->bGrassHay = true;
  HOBJECT crate = Place("prefabs\\vehicles\\tractor_pto.x", nullptr, beside + math::Float3{0.0f, 0.0f, -4.0f});
  BodyParams box;
  box.nKind = 1;
  box.fMass = 80.0f;
  Physics.CreateObjectBody(crate, &box);  // as loose goods have, so it lies on the ground when saved
  crate->bContents = true;
  // The single word of 5 makes the total 5 as well; both are set by hand and checked separately
  // after the load.
  crate->nContents[2] = 5;
  crate->nContentsTotal = 5;
  // Goods must be at rest before the save, or their further fall would count against the 0.2
  // allowed between the two sections.
  RunUntilGameFrame(600);

  SaveMgr.m_nCurrentSlot = 0;
  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  // No frame runs between writing the slot and this save, so the section describes the state the
  // second process loads.
  const PhysicsSaveSection a = ReadSection(SavedSection());
  ASSERT_FALSE(a.bDamaged);
  ASSERT_EQ(a.vehicles.size(), 11u)
      << "the tractor, plough, trailer, seeder, combine and header, the tractor for sale and the four start vehicles";
  // These counts keep the comparison from passing on two equally empty lists.
  ASSERT_EQ(a.couplings.size(), 1u);
  ASSERT_EQ(a.roundBales.size(), 2u);
  ASSERT_EQ(a.goods.size(), 1u);

  // The link names the running program whatever the current folder is. The shell sends both output
  // streams to the log, which the assertions below print.
  const std::string command = std::string("'") + std::filesystem::read_symlink("/proc/self/exe").string() +
                              "' --gtest_filter=" + kSecondProcessTest + " > '" + user + "/second.log' 2>&1";
  ::setenv(kUserFolderVariable, user.c_str(), 1);
  // The child inherits the variable. It is removed before any assertion can return, so that the
  // second test is still skipped when its turn comes in this process.
  const int status = std::system(command.c_str());
  ::unsetenv(kUserFolderVariable);
  ASSERT_EQ(status, 0) << "the second process failed; see its log:\n" << game.Read("user/second.log");
  const std::vector<uint8_t> second = ReadHostFile(user + "/second.bin");
  // An exit status of 0 also comes from a run that skipped its test; only the written file proves
  // that it got to the end.
  ASSERT_FALSE(second.empty()) << game.Read("user/second.log");
  const PhysicsSaveSection b = ReadSection(second);
  ASSERT_FALSE(b.bDamaged) << b.szDamage;

  physics_testing::ExpectSameVehicles(a, b);
  ASSERT_EQ(b.couplings.size(), 1u);
  // Tag 1 is a rear three-point coupling; a front implement would have 2.
  EXPECT_EQ(b.couplings[0].tag, 1);
  EXPECT_EQ(b.couplings[0].vehicle, "Tractor1");
  EXPECT_EQ(b.couplings[0].partner, "Plough1");
  ASSERT_EQ(b.roundBales.size(), a.roundBales.size());
  // Bales are paired by index, so the load must also keep their order.
  for (size_t i = 0; i < a.roundBales.size(); ++i) {
    SCOPED_TRACE("round bale " + std::to_string(i));
    EXPECT_EQ(b.roundBales[i].tag, a.roundBales[i].tag);
    EXPECT_LT(Distance(b.roundBales[i].position, a.roundBales[i].position), 0.2f);
  }
  EXPECT_EQ(b.roundBales[0].fWrapProgress, 1.0f) << "a wrap begun beyond 0.1 comes back finished";
  ASSERT_EQ(b.goods.size(), 1u);
  EXPECT_EQ(b.goods[0].nContents[2], 5);
  EXPECT_EQ(b.goods[0].nTotal, 5);
  EXPECT_LT(Distance(b.goods[0].position, a.goods[0].position), 0.2f);
}

// Run by the test above in a process of its own; skipped otherwise.
TEST_F(SamplePhysicsSave, LoadsTheSlotAndSavesAgainAsTheSecondProcess) {
  const char* user = std::getenv(kUserFolderVariable);
  if (!user) GTEST_SKIP() << "the second process of TheSampleWorldLoadedInAFreshProcessSavesTheSameSection";
  g_UserFolder = user;
  SaveMgr.m_nCurrentSlot = 0;
  // The world comes from the slot alone: no start map is set here, so whatever the section lacks
  // shows up as a difference.
  ASSERT_TRUE(SaveMgr.LoadSave());
  SettleSampleWorld();
  HOBJECT tractor = Engine.FindObject("Tractor1");
  ASSERT_TRUE(tractor && tractor->hTruck);
  // Loading only leaves the coupling pending; it waits for post-load frame 31 and then a countdown
  // of 8. The limit of 600 turns a coupling that never forms into a failure instead of an endless
  // loop.
  for (int frame = 0; frame < 600 && !tractor->hTruck->p3PJoint; ++frame) Frame();
  ASSERT_TRUE(tractor->hTruck->p3PJoint) << "coupled again";
  // Forming the joint can move both vehicles, so they get time to settle before their positions
  // are saved.
  for (int frame = 0; frame < 500; ++frame) Frame();
  // Written last, so a failed assertion above leaves no file behind.
  WriteHostFile(std::string(user) + "/second.bin", SavedSection());
}
