// The scene passes: the frame's texture lists, which pass draws which
// subset (tessellation distance, cross-fades, the one-subset switch before
// and after the detail-level mapping), the machine shader of near vehicles,
// rash overlays, the per-subset constants, texture overrides and two-sided
// textures, and the skinned passes after a save is loaded. The device's
// record shows what each pass drew and with what.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/skin_mesh.h"
#include "tests/render/scene_fixture.h"

namespace {

using gpu::SlotKind;
using gpu::Stage;

using Scene = render_testing::SceneTest;

// --- the texture lists ---

TEST_F(Scene, TheListsHoldTexturesWithADrawnUserTranslucentLast) {
  for (const char* name : {"glass.dds", "wood.dds", "leaf.dds", "board.dds", "ghost.dds"}) Object(Mesh({name}));
  Engine.m_Objects[3].bDrawn = false;  // board
  StrObject& skinned = Engine.m_Objects[m_nObjects++];
  skinned.bUsed = true;
  skinned.flags = FLAG_VISIBLE;
  skinned.bDrawn = true;
  Renderer.AddSkinMeshTexture("skin.dds", &m_Skin, &skinned, 0);

  Renderer.BuildTextureLists();
  std::vector<std::string> listed;
  for (strTexture** t = Renderer.m_MeshTextures; *t; ++t) listed.push_back((*t)->name);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed.back(), "glass.dds");
  std::sort(listed.begin(), listed.end() - 1);
  EXPECT_EQ(listed, (std::vector<std::string>{"leaf.dds", "wood.dds", "glass.dds"}));
  ASSERT_NE(Renderer.m_SkinTextures[0], nullptr);
  EXPECT_STREQ(Renderer.m_SkinTextures[0]->name, "skin.dds");
  EXPECT_EQ(Renderer.m_SkinTextures[1], nullptr);

  // Hidden users keep only the textures of the transparent passes listed.
  for (int i : {1, 2}) Engine.m_Objects[i].flags = 0;  // wood, leaf
  skinned.flags = 0;
  Renderer.PruneTextureLists();
  listed.clear();
  for (strTexture** t = Renderer.m_MeshTextures; *t; ++t) listed.push_back((*t)->name);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"glass.dds", "leaf.dds"}));
  EXPECT_STREQ(Renderer.m_SkinTextures[0]->name, "skin.dds");

  Renderer.ReleaseAllTextures();  // no list outlives the records
  EXPECT_EQ(Renderer.m_MeshTextures[0], nullptr);
  EXPECT_EQ(Renderer.m_SkinTextures[0], nullptr);
}

TEST(MoveTranslucentLast, PartitionsAnyOrder) {
  for (const std::string pattern : {"", "t", "o", "tttoo", "ototo", "ooott", "toto", "tttt"}) {
    std::vector<strTexture> records(pattern.size());
    std::vector<strTexture*> list;
    for (size_t i = 0; i < pattern.size(); ++i) {
      records[i].flags.translucent = pattern[i] == 't';
      records[i].slot = static_cast<int32_t>(i);
      list.push_back(&records[i]);
    }
    list.push_back(nullptr);
    ERenderer::MoveTranslucentLast(list.data());
    const auto firstTranslucent =
        std::find_if(list.begin(), list.end() - 1, [](const strTexture* t) { return t->flags.translucent; });
    EXPECT_TRUE(std::all_of(firstTranslucent, list.end() - 1, [](const strTexture* t) { return t->flags.translucent; }))
        << pattern;
    std::vector<int32_t> slots;
    for (auto it = list.begin(); it != list.end() - 1; ++it) slots.push_back((*it)->slot);
    std::sort(slots.begin(), slots.end());
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], static_cast<int32_t>(i)) << pattern;
    EXPECT_EQ(list.back(), nullptr);
  }
}

// --- which pass draws a subset ---

struct TessellationCase {
  const char* name;
  float distance;
  size_t opaque, tessellated;
};
void PrintTo(const TessellationCase& c, std::ostream* out) { *out << c.name; }

class Tessellation : public Scene, public testing::WithParamInterface<TessellationCase> {};

// Within 64 (less the radius) a tessellated texture is drawn by the
// tessellated pass only; beyond it by the opaque pass, and the tessellated
// pass does not run at all.
TEST_P(Tessellation, TheDistanceChoosesThePass) {
  Object(Mesh({"rock.dds"}), GetParam().distance);
  const gpu::FrameRecord& frame = RenderFrame();
  EXPECT_EQ(Draws(frame, "RenderMeshesOpaque").size(), GetParam().opaque);
  const auto tessellated = Draws(frame, "RenderMeshesTessellated", "rock.dds");
  ASSERT_EQ(tessellated.size(), GetParam().tessellated);
  for (const gpu::DrawCall* d : tessellated) {
    EXPECT_EQ(d->topology, gpu::Topology::PatchList3);
    EXPECT_EQ(d->StageOf(Stage::Hull).entry, "HST");
    EXPECT_EQ(d->Bound(Stage::Domain, SlotKind::ConstantBuffer, kSlotCBWorld), BufferId(CBWorld));
    EXPECT_NE(d->Bound(Stage::Domain, SlotKind::Resource, 0), 0u) << "the material on the domain stage";
  }
}

INSTANTIATE_TEST_SUITE_P(Distances, Tessellation,
                         testing::Values(TessellationCase{"Near", 30.0f, 0, 1}, TessellationCase{"JustInside", 64.5f, 0, 1},
                                         TessellationCase{"AtTheLimit", 65.0f, 1, 0},
                                         TessellationCase{"Far", 200.0f, 1, 0}),
                         [](const testing::TestParamInfo<TessellationCase>& p) { return p.param.name; });

// While crossing between detail levels an object shows every visible level,
// coarsest first, each with its own fade step.
TEST_F(Scene, ACrossFadeDrawsEachVisibleLevelWithItsFade) {
  strMesh* base = Mesh({"wood.dds"});
  strMesh* lod1 = Mesh({"wood.dds"});
  strMesh* lod2 = Mesh({"wood.dds"});
  base->pLod1 = lod1;
  base->pLod2 = lod2;
  base->fLod1Distance = 40.0f;
  base->fLod2Distance = 100.0f;
  base->iLod1Subset[0] = base->iLod2Subset[0] = 0;
  HOBJECT o = Object(base, 45.0f);
  const float fades[3] = {0.6f, 0.3f, 0.9f};  // first level, second level, base
  for (int i = 0; i < 3; ++i) {
    o->bLodVisible[i] = true;
    o->fLodFade[i] = fades[i];
  }
  Engine.m_fFrameTime = 0.0f;  // the fades hold still
  const auto draws = Draws(RenderFrame(), "RenderMeshesOpaque");
  ASSERT_EQ(draws.size(), 3u);
  const strMesh* order[3] = {lod2, lod1, base};
  const float orderedFades[3] = {0.3f, 0.6f, 0.9f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(draws[i]->vertexBuffers.at(0).buffer, BufferId(order[i]->pVB)) << i;
    EXPECT_EQ(draws[i]->Bound(Stage::Pixel, SlotKind::ConstantBuffer, kSlotCBTStep),
              BufferId(g_TSteps[FadeStepOf(orderedFades[i])]))
        << i;
  }

  o->fLodFade[1] = 0.005f;  // the second level has faded out
  EXPECT_EQ(Draws(RenderFrame(), "RenderMeshesOpaque").size(), 2u);
}

// One subset only: the opaque passes pick it among the detail level's
// subsets, the transparent ones among the object's own.
TEST_F(Scene, OneSubsetIsChosenAfterTheLevelMappingInOpaqueAndBeforeItInTransparentPasses) {
  g_Settings.DrawSubset = 3;
  for (const char* texture : {"wood.dds", "leaf.dds"}) {
    SCOPED_TRACE(texture);
    strMesh* base = Mesh(std::vector<std::string>(4, texture));
    strMesh* lod1 = Mesh(std::vector<std::string>(4, texture));
    base->pLod1 = lod1;
    base->fLod1Distance = 40.0f;
    const int32_t map[4] = {3, 1, 2, 0};
    std::copy(std::begin(map), std::end(map), base->iLod1Subset);
    // Past the switch distance even at the doubled distances of the
    // highest vegetation detail, so the fades keep the first level alone.
    HOBJECT o = Object(base, 90.0f);
    o->bLodVisible[2] = false;
    o->bLodVisible[0] = true;
    o->fLodFade[0] = 1.0f;
  }
  const gpu::FrameRecord& frame = RenderFrame();
  // Opaque: the object's subset 0 is the level's subset 3.
  const auto opaque = Draws(frame, "RenderMeshesOpaque", "wood.dds");
  ASSERT_EQ(opaque.size(), 1u);
  EXPECT_EQ(opaque[0]->indexOffset, 3u * 12u);
  // Transparent: the object's subset 3 is drawn, as the level's subset 0.
  const auto transparent = Draws(frame, "RenderMeshesTransparent", "leaf.dds");
  ASSERT_EQ(transparent.size(), 1u);
  EXPECT_EQ(transparent[0]->indexOffset, 0u);
}

struct MachineCase {
  const char* name;
  float distance;
  uint32_t kind;
  const char* pixelEntry;
  bool sharp;
};
void PrintTo(const MachineCase& c, std::ostream* out) { *out << c.name; }

class Machine : public Scene, public testing::WithParamInterface<MachineCase> {};

// Near objects whose texture has a dirt map show dirt and wear through the
// machine shader; vehicles are sampled sharper at any distance.
TEST_P(Machine, NearDirtyTexturesUseTheMachineShader) {
  const MachineCase& c = GetParam();
  HOBJECT o = Object(Mesh({"paint.dds"}), c.distance);
  o->flags3 = c.kind;
  o->fDirt = 0.25f;
  o->fWear = 0.5f;
  o->paintColour = {0.1f, 0.2f, 0.3f};
  const auto draws = Draws(RenderFrame(), "RenderMeshesOpaque", "paint.dds");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->StageOf(Stage::Pixel).entry, c.pixelEntry);
  const uint32_t sampler = draws[0]->Bound(Stage::Pixel, SlotKind::Sampler, kSamplerSlotAnisotropic);
  EXPECT_EQ(sampler, g_D3DMain.GetSampler(c.sharp ? Sampler::AnisotropicSharp : Sampler::Anisotropic)->Id());
  if (std::string(c.pixelEntry) != "PSMachine") return;
  EXPECT_EQ(draws[0]->Bound(Stage::Pixel, SlotKind::Resource, kTextureSlotDirtCompanion),
            IdOf(Renderer.FindTexture("paint_dirty.dds")));
  CBDirtyWornData data;
  const std::vector<uint8_t> bytes = ReadBuffer(CBDirtyWorn, sizeof data);
  std::memcpy(&data, bytes.data(), sizeof data);
  EXPECT_EQ(data.hasDirt, 1);
  EXPECT_FLOAT_EQ(data.dirt, 0.25f);
  EXPECT_FLOAT_EQ(data.wear, 0.5f);
  EXPECT_EQ(data.hasColor, 0);
  EXPECT_FLOAT_EQ(data.color[2], 0.3f);
}

INSTANTIATE_TEST_SUITE_P(Objects, Machine,
                         testing::Values(MachineCase{"NearVehicle", 100.0f, 0x800, "PSMachine", true},
                                         MachineCase{"FarVehicle", 150.0f, 0x1000, "PS", true},
                                         MachineCase{"NearOtherObject", 20.0f, 0, "PSMachine", false},
                                         MachineCase{"FarOtherObject", 400.0f, 0, "PS", false}),
                         [](const testing::TestParamInfo<MachineCase>& p) { return p.param.name; });

// Rash overlays are drawn by the sky pass only, and only with an amount.
TEST_F(Scene, RashOverlaysAreLeftToTheSkyPass) {
  HOBJECT o = Object(Mesh({"wood.dds", "leaf.dds"}));
  o->bRashOverlay = true;
  EXPECT_TRUE(RenderFrame().draws.empty());
  EXPECT_FALSE(Renderer.m_bRashOverlayObjects);
  o->fRashOverlayAmount = 0.5f;
  EXPECT_TRUE(RenderFrame().draws.empty());
  EXPECT_TRUE(Renderer.m_bRashOverlayObjects);
}

// --- what a subset is drawn with ---

TEST_F(Scene, TheCustomParameterOfASubsetReachesTheVertexShader) {
  HOBJECT o = Object(Mesh(std::vector<std::string>(33, "wood.dds")));
  o->customParams[31] = 255;
  o->fShaderValue = 0.75f;
  g_Settings.DrawSubset = 31;
  ASSERT_EQ(Draws(RenderFrame(), "RenderMeshesOpaque").size(), 1u);
  EXPECT_FLOAT_EQ(Renderer.m_TempCB.x, 1.0f);
  EXPECT_FLOAT_EQ(Renderer.m_TempCB.y, 0.75f);
  strTempCB uploaded;
  std::memcpy(&uploaded, ReadBuffer(Renderer.m_pTempCB, sizeof uploaded).data(), sizeof uploaded);
  EXPECT_FLOAT_EQ(uploaded.x, 1.0f);

  g_Settings.DrawSubset = 32;  // past the 32 parameters: always 0
  ASSERT_EQ(Draws(RenderFrame(), "RenderMeshesOpaque").size(), 1u);
  EXPECT_FLOAT_EQ(Renderer.m_TempCB.x, 0.0f);
}

TEST_F(Scene, TheLightLevelPicksOneOfSixteenBuffers) {
  const struct {
    float level;
    int buffer;
  } cases[] = {{0.99f, 14}, {1.0f, 15}, {0.0f, 0}, {-2.0f, 0}, {7.0f, 15}, {0.5f, 7}};
  for (const auto& c : cases) {
    HOBJECT o = Object(Mesh({"wood.dds"}));
    o->fLightLevel = c.level;
    const auto draws = Draws(RenderFrame(), "RenderMeshesOpaque");
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back()->Bound(Stage::Pixel, SlotKind::ConstantBuffer, kSlotCBLightLevel),
              BufferId(Renderer.m_pLightLevels[c.buffer]))
        << c.level;
    o->bDrawn = false;
  }
}

TEST_F(Scene, AnOverriddenSubsetShowsItsTextureAndTwoSidedTexturesAreNotCulled) {
  HOBJECT o = Object(Mesh({"wood.dds", "wood.dds", "board.dds"}));
  o->bTextureOverride = true;
  o->nOverrideSubset = 1;
  o->nOverrideTexture = Renderer.AddTexture("metal.dds", false);
  const auto draws = Draws(RenderFrame(), "RenderMeshesOpaque");
  ASSERT_EQ(draws.size(), 3u);
  std::vector<uint32_t> colours;
  for (const gpu::DrawCall* d : draws) colours.push_back(d->Bound(Stage::Pixel, SlotKind::Resource, 0));
  const uint32_t wood = IdOf(Renderer.FindTexture("wood.dds"));
  const uint32_t metal = IdOf(Renderer.FindTexture("metal.dds"));
  const uint32_t board = IdOf(Renderer.FindTexture("board.dds"));
  std::sort(colours.begin(), colours.end());
  std::vector<uint32_t> expected{wood, metal, board};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(colours, expected);
  const RenderStates& states = g_EffectTable.m_States;
  for (const gpu::DrawCall* d : draws) {
    const bool twoSided = d->Bound(Stage::Pixel, SlotKind::Resource, 0) == board;
    EXPECT_EQ(d->rasterizer, (twoSided ? states.cullNone : states.cullBack)->Id());
  }

  o->nOverrideTexture = 0;  // no texture: the subset keeps its own
  colours.clear();
  for (const gpu::DrawCall* d : Draws(RenderFrame(), "RenderMeshesOpaque"))
    colours.push_back(d->Bound(Stage::Pixel, SlotKind::Resource, 0));
  EXPECT_EQ(std::count(colours.begin(), colours.end(), wood), 2);
}

TEST_F(Scene, TheTransparentPassWithoutItsOutputDrawsNothing) {
  Object(Mesh({"leaf.dds"}));
  Renderer.BuildTextureLists();
  EXPECT_FALSE(Renderer.RenderMeshesTransparent(g_D3DMain.g_pImmediateContext, nullptr));
  EXPECT_TRUE(Logged("RenderMeshesTransparent bOutRTC == 0!"));
  EXPECT_TRUE(gpu::GetRecord().frame.draws.empty());
}

// --- skinned meshes ---

struct SaveCase {
  const char* name;
  bool fromSave;
  int32_t gameFrame;
  bool drawn;
};
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SkinnedAfterLoad : public Scene, public testing::WithParamInterface<SaveCase> {};

// The opaque skinned pass asks for the transparent one when it meets a
// transparent texture, so the request shows whether it ran.
TEST_P(SkinnedAfterLoad, WaitOutTheFirstFiveGameFrames) {
  StrObject& skinned = Engine.m_Objects[m_nObjects++];
  skinned.bUsed = true;
  skinned.type = OBJ_SKINNED;
  skinned.flags = FLAG_VISIBLE;
  skinned.bDrawn = true;
  Renderer.AddSkinMeshTexture("skin.dds", &m_Skin, &skinned, 0);
  Renderer.m_bWorldFromSave = GetParam().fromSave;
  MainGame.m_nFrame = GetParam().gameFrame;
  Renderer.m_bSkinDrawn = true;
  RenderFrame();
  EXPECT_EQ(Renderer.m_bSkinTransparentTextures, GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(Frames, SkinnedAfterLoad,
                         testing::Values(SaveCase{"NewWorld", false, 0, true}, SaveCase{"FifthFrameAfterLoad", true, 5, false},
                                         SaveCase{"SixthFrameAfterLoad", true, 6, true}),
                         [](const testing::TestParamInfo<SaveCase>& p) { return p.param.name; });

}  // namespace
