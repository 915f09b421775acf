// The hand tools and held objects under the real frames: the fades of a
// change of tool with the motor's sounds, the chainsaw's bushes, the cut
// bush table and the hero's attachments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "audio/sound_mgr.h"
#include "engine/engine_object.h"
#include "player/hero_objects.h"
#include "tests/player/hands_fixture.h"
#include "tests/support/wave_files.h"

namespace {

constexpr const char* kChainsaw = "prefabs\\vehicles\\chainsaw\\chainsaw_nocenter.x";
constexpr const char* kRod = "prefabs\\vehicles\\fishing_rod\\fishing_rod_nocenter.x";

// SetUp writes the three tools' box meshes before a test calls Enter, so the files are there when
// the world comes up. After Enter a test sets the tool kind and the hand mode on Player, steps
// frames and reads the objects that Find returns.
class Hands : public HandsWorld {
 protected:
  void SetUp() override {
    HandsWorld::SetUp();
    BoxMesh("prefabs\\vehicles\\motorsense\\motorsense_nocenter.x", 0.2f);
    BoxMesh(kChainsaw, 0.2f);
    BoxMesh(kRod, 0.2f);
  }
  // Walks the used mesh slots and returns the first object made from the file, whatever the case
  // of its path. The pointer leads into the engine's own slot, so the tests can read the fade and
  // the flags live through it after each step.
  static HOBJECT Find(const char* file) {
    for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT))
      if (CompareNoCase(o.szFileName, file) == 0) return &o;
    return nullptr;
  }
  // Short tones for the named sounds, and the sound manager on a window.
  void Sounds(std::initializer_list<const char*> files) {
    for (const char* file : files) {
      std::string host = file;
      // The names carry backslashes, which are no separators outside Windows. Without the change
      // parent_path would not find the folder to create there.
      std::replace(host.begin(), host.end(), '\\', '/');
      std::filesystem::create_directories((std::filesystem::path(game.path()) / host).parent_path());
      game.Write(host, testing_support::PcmWave(testing_support::SineTone(440.0, 22050, 0.1, 0.3), 22050));
    }
    SoundMgr.Init(testing_support::CreateTestWindow("Hands"));
  }
  // Counts the records of this name in the manager's linked list, so two copies of one sound at
  // once give 2. It looks at list membership alone, not at a playing position.
  static int Playing(const char* wave) {
    int n = 0;
    for (SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext) n += CompareNoCase(s->szName, wave) == 0;
    return n;
  }
};

// At 60 frames a second the saw loses 4/60 a frame and reaches 0 at frame 15, while the rod gains
// 3/60 a frame and reaches 1 at frame 20. That is why the loop runs for 20 frames.
TEST_F(Hands, FromTheChainsawToTheRodOneFadesOutAtFourASecondAndTheOtherInAtThree) {
  Sounds({"sfx\\tools\\chainsaw_start.wav", "sfx\\tools\\chainsaw_stop.wav", "sfx\\tools\\chainsaw_idle.wav"});
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 30);
  HOBJECT saw = Find(kChainsaw), rod = Find(kRod);
  ASSERT_TRUE(saw && rod);
  Player.m_iToolKind = 1;
  Player.SetHandMode(HAND_TOOL);
  // Thirty frames at 3 a second would give 1.5, so the fade has reached its limit of 1 and the saw
  // starts the change fully shown.
  Steps(30);
  ASSERT_TRUE(saw->flags & FLAG_VISIBLE);
  ASSERT_FLOAT_EQ(saw->fHeldFade, 1.0f);
  ASSERT_TRUE(Materials.m_bMotorRunning);
  // The log may hold such lines already, so the check after the loop compares with this count
  // instead of with 0.
  const size_t disabledBefore = LogLines("Disabling FLAG_VISIBLE").size();

  Player.m_iToolKind = 2;
  int stops = 0;
  bool stopPlaying = false;
  for (int frame = 1; frame <= 20; ++frame) {
    Step();
    const float dt = 1.0f / 60.0f;
    // Frame 15 is left out because 1 - 4 x 15/60 is exactly 0 there, and rounding decides whether
    // the saw still counts as visible. The checks after the loop cover the end state.
    if (frame < 15) {
      EXPECT_NEAR(saw->fHeldFade, 1.0f - 4.0f * dt * frame, 1e-3f) << frame;
      EXPECT_TRUE(saw->flags & FLAG_VISIBLE) << frame;
    }
    EXPECT_NEAR(rod->fHeldFade, std::min(3.0f * dt * frame, 1.0f), 1e-3f) << frame;
    const bool playing = Playing("sfx\\tools\\chainsaw_stop.wav") > 0;
    // Counts the frames on which the sound appears, not those on which it lasts: heard on frames
    // 15 to 20 it adds 1, but stopping and starting again would add a second.
    stops += playing && !stopPlaying;
    stopPlaying = playing;
  }
  EXPECT_FLOAT_EQ(saw->fHeldFade, 0.0f);
  EXPECT_FALSE(saw->flags & FLAG_VISIBLE) << "hidden at 0";
  EXPECT_EQ(LogLines("Disabling FLAG_VISIBLE").size(), disabledBefore + 1);
  EXPECT_EQ(stops, 1) << "the chainsaw's stop sound, once";
  EXPECT_FALSE(Materials.m_bMotorRunning);
}

// One bush size with the outcome expected for it. The name becomes part of the test's name, so it
// may hold letters, digits and underscores but no blanks.
struct BushCase {
  const char* name;
  float radius;
  bool cut;
};

class ChainsawBush : public Hands, public testing::WithParamInterface<BushCase> {};

// A bush at the chainsaw's work point (1 ahead of the eyes).
TEST_P(ChainsawBush, IsCutOnlyUpToSixAndAHalf) {
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 30);
  // A box reaching h from its centre along each axis has a bounding radius of h x sqrt(3). For a
  // radius of 6 the mesh gets h = 3.46, and the assertion on fRadius confirms the result.
  BoxMesh("meshes\\bush.x", GetParam().radius / std::sqrt(3.0f));
  const math::Float3 at = Ahead(1.0f) + math::Float3{0.0f, 0.0f, 0.5f};
  HOBJECT bush = Place("meshes\\bush.x", at);
  bush->bTree = true;
  ASSERT_NEAR(bush->fRadius, GetParam().radius, 0.01f);
  Player.m_iToolKind = 1;
  Player.SetHandMode(HAND_TOOL);
  Steps(5);
  EXPECT_EQ(bush->bCut, GetParam().cut);
  // Looked up by the saved position, since a cut bush has moved down by now and its own position
  // no longer tells where it stood.
  EXPECT_EQ(Materials.FindCutBush(at), GetParam().cut) << "recorded where it stood";
  EXPECT_EQ(bush->position.y < at.y, GetParam().cut) << "a cut bush sinks away";
}

// Sizes 6 and 7 lie on either side of the limit of 6.5.
INSTANTIATE_TEST_SUITE_P(Player, ChainsawBush,
                         testing::Values(BushCase{"SizeSix", 6.0f, true}, BushCase{"SizeSeven", 7.0f, false}),
                         [](const testing::TestParamInfo<BushCase>& c) { return c.param.name; });

TEST_F(Hands, TheTableKeeps4096DistinctCutBushes) {
  Enter("", 2);
  // The bushes stand 1 apart, far more than the 0.1 within which two count as one, so each call
  // takes a new entry.
  for (int i = 0; i < 4096; ++i) Materials.AddCutBush({static_cast<float>(i), 0.0f, 0.0f});
  ASSERT_EQ(Materials.m_nCutBushes, 4096);
  Materials.AddCutBush({0.05f, 0.0f, 0.0f});
  EXPECT_TRUE(LogLines("MAX_CUT_BUSH EXCEEDED!").empty()) << "one within 0.1 of a cut bush is no new one";
  // Half way between the bushes at 0 and 1 it matches neither, so it needs an entry of its own and
  // meets the full table.
  Materials.AddCutBush({0.5f, 0.0f, 0.0f});
  EXPECT_EQ(LogLines("MAX_CUT_BUSH EXCEEDED!").size(), 1u);
  EXPECT_EQ(Materials.m_nCutBushes, 4096);
  // The last entry is found from 0.05 above it, so the tolerance holds for height too.
  EXPECT_TRUE(Materials.FindCutBush({4095.0f, 0.05f, 0.0f}));
  EXPECT_FALSE(Materials.FindCutBush({0.5f, 0.0f, 0.0f}));
}

// Shown on a figure for one frame, the belt and the hat are gone two frames
// later; the index left out is never shown.
TEST_F(Hands, TheHeroAttachmentsStayOnlyWhileAFigureAsksForThemEveryFrame) {
  BoxMesh("prefabs\\models\\attachments\\tool_belt_nocenter.X", 0.1f);
  BoxMesh("prefabs\\models\\attachments\\hero_hat_nocenter.X", 0.1f);
  BoxMesh("meshes\\figure.x", 0.5f);
  testing_support::AddMeshSocket("meshes\\figure.x", "belt", {0.0f, 1.0f, 0.0f});
  // The figure has sockets for both attachments, so the hat stays hidden because of the index
  // passed and not for want of a socket.
  testing_support::AddMeshSocket("meshes\\figure.x", "hair", {0.0f, 1.8f, 0.0f});
  Enter("", 2);
  HOBJECT belt = HeroObjects.m_Attachments[0].hObject, hat = HeroObjects.m_Attachments[1].hObject;
  ASSERT_TRUE(belt && hat);
  HOBJECT figure = Place("meshes\\figure.x", {5.0f, 0.0f, 5.0f});
  HeroObjects.AttachToCharacter(figure, 1);
  EXPECT_TRUE(belt->flags & FLAG_VISIBLE);
  EXPECT_FALSE(hat->flags & FLAG_VISIBLE) << "the index left out";
  EXPECT_NEAR(belt->position.y, 1.0f, 1e-3f) << "at the figure's socket";
  HeroObjects.Update();
  EXPECT_TRUE(belt->flags & FLAG_VISIBLE) << "one frame later";
  HeroObjects.Update();
  EXPECT_FALSE(belt->flags & FLAG_VISIBLE) << "two frames later";
}

}  // namespace
