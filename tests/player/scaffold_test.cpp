// Scaffold places under the game frame: the world's scaffold file, the
// ghosts of the ladder hands, the selection ahead of the player and a
// vehicle that blocks it, the keys that build and take down, the limit of 20
// built, and the save block of the built places' ids.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/command_mgr.h"
#include "engine/core/save_stream.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "physics/truck.h"
#include "player/player.h"
#include "player/scaffold.h"
#include "render/camera.h"
#include "tests/player/player_fixture.h"
#include "tests/support/hud_messages.h"
#include "ui/panel.h"

namespace {

// Drives the global Scaffold inside a running world whose scaffold file is written just before the
// world is entered. Tests start from the two places of that file and put further ones straight
// into the record table. They then run frames, or call Update alone, and read back the built
// flags, the ghost objects and the key hints. The keys, the hand mode and the highlight are shared
// state that outlives a test, so the fixture resets them before the world goes.
constexpr const char* kPlaceMesh = "prefabs\\special\\marker.x";
constexpr int kCmdPlace = 12, kCmdUse = 18;

// One place of a scaffold file: its lead byte, mesh, id, position, an
// unturned orientation and the 16 unused bytes.
std::string PlaceRecord(const std::string& mesh, uint32_t id, const math::Float3& at) {
  // A lead byte of 1 says that a place follows; SetUp ends the list with a lone 0 byte.
  std::string r(1, '\x01');
  r += mesh;
  // Pads the name with zeros to a fixed 256 bytes, so the id starts at offset 257 whatever the
  // name's length. A name of exactly 256 characters leaves no terminator in the field.
  r.resize(1 + 256, '\0');
  const Pesel pesel{id, 7, 3};
  r.append(reinterpret_cast<const char*>(&pesel), sizeof pesel);
  r.append(reinterpret_cast<const char*>(&at), sizeof at);
  const Orientation unturned;
  r.append(reinterpret_cast<const char*>(&unturned), sizeof unturned);
  r.append(16, '\0');
  return r;
}

class Scaffolds : public PlayerWorld {
 protected:
  void SetUp() override {
    PlayerWorld::SetUp();
    game.Write("maps/farm.map.scf", PlaceRecord(kPlaceMesh, 1, {0.0f, 0.0f, 30.0f}) +
                                        PlaceRecord(kPlaceMesh, 2, {6.0f, 0.0f, 30.0f}) + std::string(1, '\0'));
    Enter(Marker("game_start_point", {0.0f, 0.0f, 0.0f}), 20);
    ASSERT_EQ(UsedPlaces(), 2);
  }
  void TearDown() override {
    for (int command : {kCmdPlace, kCmdUse}) HoldKey(CommandMgr.GetBinding(command), false);
    Player.SetHandMode(HAND_EMPTY);
    g_PlayerData.highlight = 0.0f;
    PlayerWorld::TearDown();
  }
  static int UsedPlaces() {
    int n = 0;
    for (const ScaffoldRecord& r : Scaffold.m_Records) n += r.bUsed ? 1 : 0;
    return n;
  }
  // A place of the running world, as the file would give it.
  static ScaffoldRecord& AddPlace(const math::Float3& at, uint32_t id) {
    Scaffold.m_Records.reserve(MAX_SCAFFOLD_MESHES);  // the places added before stay where they are
    ScaffoldRecord& r = Scaffold.m_Records.emplace_back();
    r.bUsed = true;
    std::strcpy(r.szMesh, kPlaceMesh);
    r.vPosition = at;
    r.id = Pesel{id, 0, 0};
    return r;
  }
  // The point the selection is chosen by: 4 ahead of the player.
  static math::Float3 Ahead() {
    math::Float3 forward{Camera.m_vForward.x, 0.0f, Camera.m_vForward.z};
    return Player.m_vPosition + forward * (4.0f / math::Length(forward));
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) Frame();
  }
  void Tap(int command) {
    HoldKey(CommandMgr.GetBinding(command), true);
    Frame();
    HoldKey(CommandMgr.GetBinding(command), false);
    Frame();
  }
  // The key hints the HUD pass would build now.
  static bool Hinted(const char* key) {
    ClearPanelHints();
    BuildPanelHints();
    for (int i = 0; i < Panel.m_nHints; ++i)
      if (std::string(Panel.m_szHints[i]) == TextMgr.GetText(key)) return true;
    return false;
  }
};

TEST_F(Scaffolds, TheFileGivesItsWholePlacesAndAMissingFileIsLogged) {
  const ScaffoldRecord& first = Scaffold.m_Records[0];
  EXPECT_STREQ(first.szMesh, kPlaceMesh);
  EXPECT_EQ(first.id, (Pesel{1, 7, 3}));
  EXPECT_FLOAT_EQ(Scaffold.m_Records[1].vPosition.x, 6.0f);

  // A name filling its whole field, then a place the file ends inside.
  const std::string whole = PlaceRecord(std::string(256, 'm'), 3, {});
  // The second place breaks off after its lead byte and 99 characters of its name, so only the
  // first is whole.
  game.Write("maps/farm.map.scf", whole + whole.substr(0, 100));
  // Entering again must replace the table: one place is left, not the two from SetUp plus one.
  Scaffold.OnEnterWorld();
  EXPECT_EQ(UsedPlaces(), 1);
  EXPECT_EQ(std::strlen(Scaffold.m_Records[0].szMesh), 255u) << "the name ends within its field";

  std::filesystem::remove(std::filesystem::path(game.path()) / "maps/farm.map.scf");
  Scaffold.OnEnterWorld();
  // Without a file the places of the last read must go too.
  EXPECT_EQ(UsedPlaces(), 0);
  EXPECT_FALSE(LogLines("FAILED to open scaffolds file maps\\farm.map.scf").empty());
}

TEST_F(Scaffolds, TheSaveBlockHoldsTheBuiltPlacesIdsAndALoadBuildsThoseTheFileStillHas) {
  Scaffold.m_Records[0].bBuilt = true;
  SaveStream out;
  Scaffold.Save(&out);
  // A saved place is a byte 1 and the raw bytes of its id; a byte 0 ends the block.
  std::vector<uint8_t> expected{1};
  const Pesel first{1, 7, 3};
  expected.insert(expected.end(), reinterpret_cast<const uint8_t*>(&first),
                  reinterpret_cast<const uint8_t*>(&first) + sizeof first);
  expected.push_back(0);
  EXPECT_EQ(out.Bytes(), expected);

  SaveStream block;  // the second place and one the file no longer has
  for (const Pesel& id : {Pesel{2, 7, 3}, Pesel{99, 7, 3}}) {
    WriteByte(&block, 1);
    WriteBytes(&block, &id, sizeof id);
  }
  WriteByte(&block, 0);
  // Reads the file's places afresh, so the built flags checked below come from the load.
  Scaffold.OnEnterWorld();
  SaveStream in(block.Bytes());
  Scaffold.Load(&in);
  EXPECT_FALSE(Scaffold.m_Records[0].bBuilt);
  EXPECT_TRUE(Scaffold.m_Records[1].bBuilt);
  EXPECT_EQ(UsedPlaces(), 2) << "an unknown id makes no place";

  // Three ways to be short: nothing at all, an end inside the first id, and only the closing 0
  // missing.
  for (size_t cut : {size_t{0}, size_t{5}, block.Bytes().size() - 1}) {
    SCOPED_TRACE(cut);
    SaveStream shortBlock(std::vector<uint8_t>(block.Bytes().begin(), block.Bytes().begin() + cut));
    EXPECT_FALSE(CScaffold::CheckBlock(&shortBlock));
  }
  SaveStream again(block.Bytes());
  EXPECT_TRUE(CScaffold::CheckBlock(&again));
}

TEST_F(Scaffolds, OnceTwentyAreBuiltTheNextUpdateTakesDownTheFarthestFromThePlayer) {
  const math::Float3 p = Player.m_vPosition;
  std::vector<ScaffoldRecord*> built;
  for (int i = 0; i < 20; ++i) {
    // Only x grows with i, so the distance grows with the index and the last place is the
    // farthest.
    ScaffoldRecord& r = AddPlace({p.x + 3.0f + static_cast<float>(i), p.y, p.z - 10.0f}, 100 + i);
    r.bBuilt = true;
    built.push_back(&r);
  }
  Frame();
  // The count still includes the place this same frame took down; the next frame counts 19.
  EXPECT_EQ(Scaffold.m_nPoints, 20);
  EXPECT_FALSE(built.back()->bBuilt) << "the farthest, 23 along x";
  EXPECT_EQ(built.back()->hObject, nullptr);
  for (int i = 0; i < 19; ++i) EXPECT_TRUE(built[i]->bBuilt) << i;
  Frame();
  EXPECT_EQ(Scaffold.m_nPoints, 19);
  EXPECT_TRUE(built[18]->bBuilt) << "19 built stay";
}

TEST_F(Scaffolds, TheLadderHandsSelectThePlaceAheadBuildItByKeyAndTakeItDown) {
  testing_support::LoadSampleTexts();
  g_PlayerData.ladderAllowed = 1;
  Player.SetHandMode(HAND_LADDER);
  ScaffoldRecord& ahead = AddPlace(Ahead(), 50);
  // About 17 from the player (12 along x and 12 along z), well away from the point the selection
  // is chosen by.
  ScaffoldRecord& near = AddPlace(Player.m_vPosition + math::Float3{-12.0f, 0.0f, -12.0f}, 51);
  Frame();
  ASSERT_EQ(Scaffold.m_pSelected, &ahead);
  EXPECT_EQ(ahead.nDisplayState, SCAFFOLD_SELECTED);
  EXPECT_TRUE(Scaffold.m_bShow);
  EXPECT_EQ(near.hObject, nullptr) << "without the highlight only the selected place shows";
  g_PlayerData.highlight = 1.0f;  // the highlight key's work, which the frame would undo
  Scaffold.Update();
  ASSERT_NE(near.hObject, nullptr) << "a free place within reach shows while the highlight is on";
  EXPECT_EQ(near.hObject->nScaffoldState, SCAFFOLD_FREE);
  g_PlayerData.highlight = 0.0f;
  EXPECT_FALSE(Scaffold.CanBuildSelected()) << "a ghost only just made";

  // The ghost has to stand for some frames before it can be built; 12 are enough.
  Run(12);
  EXPECT_TRUE(Scaffold.CanBuildSelected());
  EXPECT_TRUE(Hinted(">AT43"));
  Tap(kCmdPlace);
  EXPECT_TRUE(ahead.bBuilt);
  ASSERT_NE(ahead.hObject, nullptr);
  EXPECT_EQ(ahead.hObject->flags, 13u) << "a built scaffold, no ghost";
  EXPECT_FALSE(Scaffold.CanRemoveSelected());
  // A place just built cannot be removed at once either; after 42 frames the hint to take it down
  // is there.
  Run(42);
  EXPECT_TRUE(Hinted(">AT44"));
  Tap(kCmdUse);
  EXPECT_FALSE(ahead.bBuilt);

  // Brings the unselected ghost back first, so that its going is due to the change of hands.
  g_PlayerData.highlight = 1.0f;
  Scaffold.Update();
  ASSERT_NE(near.hObject, nullptr);
  Player.SetHandMode(HAND_EMPTY);
  Scaffold.Update();
  EXPECT_EQ(near.hObject, nullptr) << "out of the ladder hands the ghosts go";
  EXPECT_EQ(Scaffold.m_pSelected, nullptr);
}

TEST_F(Scaffolds, AVehicleOnTheSelectedPlaceBlocksIt) {
  testing_support::LoadSampleTexts();
  g_PlayerData.ladderAllowed = 1;
  Player.SetHandMode(HAND_LADDER);
  ScaffoldRecord& ahead = AddPlace(Ahead(), 60);
  // A vehicle record on an object standing 1 beside the place: within its
  // radius and 3.
  HOBJECT vehicle = Engine.CreateObject(OBJ_MESH, kPlaceMesh, 0, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(vehicle, nullptr);
  Engine.SetObjectPosition(vehicle, ahead.vPosition + math::Float3{1.0f, 0.0f, 0.0f}, false);
  // The truck record is what makes this plain mesh object count as a vehicle.
  vehicle->hTruck = NewTruck();
  // As many frames as make a free place buildable in the ladder test, so the refusal below comes
  // from the vehicle and not from a new ghost.
  Run(12);
  EXPECT_EQ(Scaffold.m_pSelected, &ahead);
  EXPECT_TRUE(ahead.bBlocked);
  ASSERT_NE(ahead.hObject, nullptr);
  EXPECT_EQ(ahead.hObject->nScaffoldState, SCAFFOLD_BLOCKED);
  EXPECT_FALSE(Scaffold.CanBuildSelected());
  EXPECT_FALSE(Hinted(">AT43"));
  // The test made the truck record, so it frees it and clears the pointer before the world is torn
  // down with the object still in it.
  DeleteTruck(vehicle->hTruck);
  vehicle->hTruck = nullptr;
}

}  // namespace
