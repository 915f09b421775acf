// The villagers drawn over the scene: the name tag's mood icon by liking,
// the job mark and what hides it, the walk points as one line list per
// villager, and the diagnostic block of "DebugCharacters".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/engine.h"
#include "people/path_mgr.h"
#include "people/pmgr.h"
#include "platform/font/font_wrapper.h"
#include "platform/gpu/record.h"
#include "player/action.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/rect.h"
#include "render/renderer.h"
#include "render/skin_mesh.h"
#include "render/skin_mesh_mgr.h"
#include "tests/support/x_meshes.h"
#include "tests/ui/hud_fixture.h"

namespace {

constexpr uint32_t kAccent = 0xffecbf1a;  // the HUD's accent colour
constexpr uint32_t kHudShade = 0xff1e2225;

class VillagerDrawing : public hud_testing::HudTest {
 protected:
  // The model, the character description and the camera are all set up here by hand; no actor
  // script is read. Each test then starts from a camera at 1.5 m height and a player in full
  // condition, which the job mark depends on.
  void SetUp() override {
    HudTest::SetUp();
    std::string model(testing_support::kSkinnedModelX);
    // The search starts from the beginning after each replacement and still ends, because "Neck"
    // does not contain the longer name. The 14 is the length of "mixamorig_Neck" and must change
    // with it.
    for (size_t n = model.find("mixamorig_Neck"); n != std::string::npos; n = model.find("mixamorig_Neck"))
      model.replace(n, 14, "Neck");
    game.Write("models/neck.x", model);
    Start(false);
    PMgr.OnEnterWorld();
    m_pDsc = PMgr.AddCharacterDsc();
    std::strcpy(m_pDsc->szActor, "villager");
    Camera.SetPosition({0.0f, 1.5f, 0.0f});
    Camera.SetTransform(Orientation{});
    g_PlayerData.condition = 1.0f;
  }
  // The settings and the player's data are globals that outlive the fixture, so a value left on
  // would leak into the next test. The villagers leave before the descriptions are freed, since
  // they point into them.
  void TearDown() override {
    PMgr.OnLeaveWorld();
    PMgr.FreeCharacterDscs();
    PathMgr.OnLeaveWorld();
    SkinMeshMgr.FreeAll();
    g_Settings.DrawCharacterPaths = 0;
    g_Settings.DebugCharacters = 0;
    g_PlayerData.highlight = 0.0f;
    HudTest::TearDown();
  }
  // A woman (her liking is not capped at 0.6) on her routine at the point,
  // her model drawn in front of the camera.
  Postac* Villager(const math::Float3& at, const char* name = "Ala") {
    // Null comes back when there is no free villager or no skinned model, so callers assert the
    // result before using it.
    Postac* p = PMgr.AllocPostac(m_pDsc);
    if (!p) return nullptr;
    p->vPosition = at;
    p->bWoman = 1;
    std::strcpy(p->szDisplayName, name);
    std::strcpy(p->szUniqueName, name);
    HOBJECT o = Engine.CreateObject(OBJ_SKINNED, "models\\neck.x", FLAG_VISIBLE, 0, &at, nullptr, nullptr);
    if (!o || !o->pSkinMesh) return nullptr;
    o->pSkinMesh->Animate();
    // No visibility pass runs in these tests, so both flags are set by hand. Without either of
    // them the villager gets no tag.
    o->bInFront = o->bDrawn = true;
    p->hModel = o;
    p->pPhase = CPMgr::FindPhaseBlock(m_pDsc, "bot");
    // The distance is worked out here because no manager update runs. A villager at z = 10 is
    // about 10.1 m from the camera at height 1.5, well inside the 60 m of the tags.
    p->fCameraDistance = math::Length(at - Camera.m_vPosition);
    return p;
  }
  // Old rectangles are cleared first, so the result holds one pass of tags only. It is a copy,
  // because the next call clears the records again. Texts are recorded elsewhere and are not
  // cleared here.
  static std::vector<ERectDraw> Tags() {
    ERect::ClearDrawRecords();
    ERect::Begin2D();
    PMgr.DrawNameTags();
    ERect::End2D();
    return {ERect::DrawRecords().begin(), ERect::DrawRecords().end()};
  }
  // Comparing with a drawn tag relies on a texture name giving the same index each time it is
  // added.
  static int32_t Icon(const char* name) { return Renderer.AddTexture(name, false); }
  static std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const font::DrawRecord& r : font::DrawRecords()) texts.emplace_back(r.text.begin(), r.text.end());
    return texts;
  }
  // The whole text must match, not a part of it. Texts pile up until font::ClearDrawRecords, so a
  // test clears them before the drawing it wants to judge.
  static bool DrewText(const std::string& text) {
    for (const std::string& t : Texts())
      if (t == text) return true;
    return false;
  }
  // Draw calls are not cleared between steps, so tests compare this count before and after a call.
  static size_t Draws() { return gpu::GetRecord().frame.draws.size(); }

  CharacterDsc* m_pDsc = nullptr;
};

TEST_F(VillagerDrawing, TheMoodIconFollowsTheLikingAtItsBounds) {
  Postac* p = Villager({0.0f, 0.0f, 10.0f});
  ASSERT_NE(p, nullptr);
  // The values sit close to the bounds: 0.19 is still neutral while 0.2 already gives the next
  // icon, and -0.01 is sad while 0 is not.
  const struct {
    float liking;
    const char* icon;
  } cases[] = {{-0.01f, "icon_smile_sad.dds"},  {0.0f, "icon_smile_neutral.dds"}, {0.19f, "icon_smile_neutral.dds"},
               {0.2f, "icon_smile_like.dds"},   {0.5f, "icon_smile_happy.dds"},   {0.8f, "icon_smile_heart.dds"}};
  for (const auto& c : cases) {
    p->fLiking = c.liking;
    const std::vector<ERectDraw> tags = Tags();
    ASSERT_EQ(tags.size(), 2u) << c.liking << ": the icon's shadow and the icon";
    EXPECT_EQ(tags[1].texture, Icon(c.icon)) << c.liking;
    EXPECT_EQ(tags[0].colour, 0x80000000u);
    EXPECT_EQ(tags[1].colour, 0xffffffffu);
    // Widths follow the vertical scale too, which keeps the icon square: at a ScaleY of 1.5 the 24
    // units become 36 pixels and the shadow's offset 3.
    const float sy = g_D3DMain.ScaleY;
    EXPECT_NEAR(tags[1].right - tags[1].left, 24.0f * sy, 0.01f);
    EXPECT_NEAR(tags[0].left - tags[1].left, 2.0f * sy, 0.01f) << "the shadow two units right";
  }
  // The passes in the loop have already recorded the name, so the texts are cleared to make the
  // check depend on this pass alone.
  font::ClearDrawRecords();
  Tags();
  EXPECT_TRUE(DrewText("Ala"));
}

TEST_F(VillagerDrawing, TheJobMarkShowsOnlyOnTheRoutineOutsideHomeWhileThePlayerIsFit) {
  Postac* p = Villager({0.0f, 0.0f, 10.0f});
  ASSERT_NE(p, nullptr);
  p->nJobOffered = 1;
  std::vector<ERectDraw> tags = Tags();
  // The order is the drawing order: mood icon shadow, mood icon, the mark's shade, the mark. The
  // shade comes before the mark so that the mark lies over it.
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(tags[3].texture, Icon("icon_exclamation.dds"));
  EXPECT_EQ(tags[3].colour, kAccent);
  EXPECT_EQ(tags[2].colour, kHudShade);
  const float side = 48.0f * g_D3DMain.ScaleY;
  EXPECT_NEAR(tags[3].right - tags[3].left, side, 0.01f);
  EXPECT_NEAR(tags[3].bottom - tags[3].top, side, 0.01f);

  struct Case {
    const char* what;
    void (*set)(Postac*);
  };
  for (const Case& c : {Case{"going home", [](Postac* v) { v->nPhase = PA_GO_HOME; }},
                        Case{"at home", [](Postac* v) { v->nPhase = PA_AT_HOME; }},
                        Case{"no offer", [](Postac* v) { v->nJobOffered = 0; }},
                        Case{"a tired player", [](Postac*) { g_PlayerData.condition = 0.49f; }}}) {
    // All three conditions are put back before each case, so a case differs from the state that
    // shows the mark by one change only.
    p->nPhase = PA_STAND;
    p->nJobOffered = 1;
    g_PlayerData.condition = 1.0f;
    c.set(p);
    // Two rectangles are the mood icon and its shadow: the case takes away the mark but leaves the
    // tag.
    EXPECT_EQ(Tags().size(), 2u) << c.what;
  }
  p->nPhase = PA_STAND;
  ActorPhase* scripted = PMgr.AddPhaseBlock(m_pDsc);
  std::strcpy(scripted->szName, "wave");
  p->pPhase = scripted;
  EXPECT_EQ(Tags().size(), 2u) << "a scripted phase";
}

TEST_F(VillagerDrawing, AnimalsFarOrHiddenVillagersAndThoseOutOfSightHaveNoTag) {
  Postac* p = Villager({0.0f, 0.0f, 10.0f});
  ASSERT_NE(p, nullptr);
  // The lambdas capture nothing, as plain function pointers require, so the villager and its
  // description are passed in. Each change has its own undo, or the next case would be hidden for
  // the wrong reason.
  struct Case {
    const char* what;
    void (*set)(Postac*, CharacterDsc*);
    void (*reset)(Postac*, CharacterDsc*);
  };
  for (const Case& c : {Case{"an animal", [](Postac*, CharacterDsc* d) { d->animal = 1; },
                             [](Postac*, CharacterDsc* d) { d->animal = 0; }},
                        Case{"beyond 60 m", [](Postac* v, CharacterDsc*) { v->fCameraDistance = 60.5f; },
                             [](Postac* v, CharacterDsc*) { v->fCameraDistance = 10.0f; }},
                        Case{"hidden", [](Postac* v, CharacterDsc*) { v->bHidden = 1; },
                             [](Postac* v, CharacterDsc*) { v->bHidden = 0; }},
                        Case{"behind the camera", [](Postac* v, CharacterDsc*) { v->hModel->bInFront = false; },
                             [](Postac* v, CharacterDsc*) { v->hModel->bInFront = true; }},
                        Case{"not drawn", [](Postac* v, CharacterDsc*) { v->hModel->bDrawn = false; },
                             [](Postac* v, CharacterDsc*) { v->hModel->bDrawn = true; }}}) {
    c.set(p, m_pDsc);
    EXPECT_TRUE(Tags().empty()) << c.what;
    c.reset(p, m_pDsc);
  }
  // The tag is back after the last undo, which shows that the villager was hidden by the cases and
  // not by something left behind.
  EXPECT_EQ(Tags().size(), 2u);
}

TEST_F(VillagerDrawing, TheHighlightViewDrawsTheNameTags) {
  ASSERT_NE(Villager({0.0f, 0.0f, 10.0f}, "Basia"), nullptr);
  g_PlayerData.highlight = 1.0f;
  font::ClearDrawRecords();
  ERect::Begin2D();
  // The tags are reached through the player's action HUD here, not by calling DrawNameTags
  // directly as Tags does.
  Action.DrawHud();
  ERect::End2D();
  EXPECT_TRUE(DrewText("Basia"));
}

TEST_F(VillagerDrawing, WalkPointsAreOneLineListOfTheSegmentsNearTheCamera) {
  Postac* p = Villager({0.0f, 0.0f, 10.0f});
  ASSERT_NE(p, nullptr);
  g_Settings.DrawCharacterPaths = 1;
  p->path.nPoints = 10;
  for (int i = 0; i < 10; ++i) p->path.points[i] = {static_cast<float>(i), 0.0f, 10.0f};
  size_t before = Draws();
  PMgr.DrawPaths();
  ASSERT_EQ(Draws(), before + 1);
  const gpu::DrawCall& draw = gpu::GetRecord().frame.draws.back();
  EXPECT_EQ(draw.topology, gpu::Topology::LineList);
  // A line list shares no vertices between segments, so ten points give 9 * 2 = 18 vertices, not
  // ten.
  EXPECT_EQ(draw.count, 18u) << "nine segments of two vertices";

  p->path.nPoints = 1;
  before = Draws();
  PMgr.DrawPaths();
  EXPECT_EQ(Draws(), before) << "one point";

  p->path.nPoints = 10;
  // The points run from x = 181 to 190 with the camera at x = 0, so even the nearest lies past the
  // limit. The setting is still on, which leaves distance as the only reason to draw nothing.
  for (int i = 0; i < 10; ++i) p->path.points[i] = {181.0f + i, 0.0f, 0.0f};
  PMgr.DrawPath(p);
  EXPECT_EQ(Draws(), before) << "every point beyond 180 m";

  g_Settings.DrawCharacterPaths = 0;
  // The points are brought near again, so that only the setting can stop the drawing.
  for (int i = 0; i < 10; ++i) p->path.points[i] = {static_cast<float>(i), 0.0f, 10.0f};
  PMgr.DrawPaths();
  EXPECT_EQ(Draws(), before) << "the console variable off";
}

TEST_F(VillagerDrawing, TheDiagnosticBlockNamesTheVillagerItsLikingAndItsOffer) {
  Postac* near = Villager({0.0f, 0.0f, 10.0f}, "Celina");
  Postac* far = Villager({0.0f, 0.0f, 300.0f}, "Dorota");
  ASSERT_TRUE(near && far);
  near->fLiking = 0.5f;
  // Being hidden and 300 m away both keep this villager out of the block at first. The job offer
  // below overrides both without either being changed.
  far->bHidden = 1;
  g_Settings.DebugCharacters = 1;
  font::ClearDrawRecords();
  PMgr.RenderDebug();
  EXPECT_TRUE(DrewText("Celina"));
  EXPECT_TRUE(DrewText("Sympathy towards player: 0.50"));
  EXPECT_TRUE(DrewText("Unique name: Celina"));
  EXPECT_TRUE(DrewText("BOT \"bot\""));
  EXPECT_FALSE(DrewText("Dorota")) << "hidden and 300 m away";
  far->nJobOffered = 2;
  font::ClearDrawRecords();
  PMgr.RenderDebug();
  EXPECT_TRUE(DrewText("Dorota")) << "a villager offering a job is shown wherever it stands in front";
  EXPECT_TRUE(DrewText("Wants to order fixing"));
  g_Settings.DebugCharacters = 0;
  font::ClearDrawRecords();
  PMgr.RenderDebug();
  EXPECT_FALSE(DrewText("Celina"));
}

}  // namespace
