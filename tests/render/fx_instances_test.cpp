// Running effects: slots from 1 with the reserved slot 0 for refusals, the
// fast-render limit, eviction of the mortal effect nearest its end, the
// free-slot cache, the start values of creation at points, aligned, on
// objects and their sockets, mesh effects, deletion with an object, the
// object's effect set by name and moved by the object, the world's enter and
// leave steps, and the life rule of the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "render/d3dmain.h"
#include "render/fx.h"
#include "render/mesh_sockets.h"
#include "render/renderer.h"
#include "tests/render/fx_fixture.h"

using render_testing::FxTest;
using render_testing::Spark;

namespace {

constexpr float kPi = 3.14159265f;

void ExpectNear(const math::Float3& v, const math::Float3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, expected.x, tolerance);
  EXPECT_NEAR(v.y, expected.y, tolerance);
  EXPECT_NEAR(v.z, expected.z, tolerance);
}

strFXInstance* Create(const strFXDef& def, HOBJECT object = nullptr, const char* socket = nullptr,
                      bool follow = false) {
  return FX.CreateInstance(&def, object, socket, follow);
}

// Fills the table's slots 1.. with effects of unlimited life.
void Fill(uint32_t count) {
  const strFXDef def = Spark();
  for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(Create(def)->m_bUsed);
}

class FxInstances : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    Engine.m_fFrameTime = 0.25f;
  }
  // Frames of the effects' update.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) FX.Update();
  }
};

TEST_F(FxInstances, SlotsStartAtOneAndRefusalsGetTheReservedSlot) {
  const strFXDef spark = Spark();
  EXPECT_EQ(Slot(Create(spark)), 1u);
  EXPECT_EQ(Slot(Create(spark)), 2u);
  EXPECT_EQ(FX.m_Instances[2].m_dwSlot, 2u);
  EXPECT_STREQ(FX.m_Instances[2].szName, "spark");

  strFXDef physicsMesh = Spark();
  physicsMesh.dwType = FX_MESH;
  physicsMesh.Apply_Physics_To_Mesh = true;
  strFXDef spriteWithoutFile = Spark();
  spriteWithoutFile.dwType = FX_SPRITE;
  strFXDef dropWithoutFile = Spark();
  dropWithoutFile.dwType = FX_BLOOD_DROP;
  EXPECT_EQ(Slot(Create(physicsMesh)), 0u);
  EXPECT_EQ(Slot(Create(spriteWithoutFile)), 0u);
  EXPECT_EQ(Slot(Create(dropWithoutFile)), 3u) << "a blood drop needs no file";
  EXPECT_EQ(FX.CreateInstance(nullptr, nullptr, nullptr, false), nullptr);

  g_Settings.UpdateFX = 0;
  EXPECT_EQ(Slot(Create(spark)), 0u);
  EXPECT_EQ(FX.CreateEffect("nothing", nullptr), nullptr) << "an unknown name is still no effect";
  EXPECT_TRUE(InErrorFile("Effect nothing not found"));
  EXPECT_EQ(FX.CreateEffect("", nullptr), nullptr);
  EXPECT_FALSE(FX.m_Instances[0].m_bUsed);
  EXPECT_EQ(Running(), 3u);
}

// 219 effects run in fast-render mode; the next evicts the mortal effect
// with the least life left (the first of equal ones), and without one is
// refused.
TEST_F(FxInstances, AFullTableEvictsTheMortalEffectNearestItsEnd) {
  g_D3DMain.FastRender = true;
  FX.OnEnterWorld();
  ASSERT_EQ(FX.m_dwMaxInstances, 220u);
  Fill(219);
  EXPECT_EQ(Slot(Create(Spark())), 0u) << "unlimited effects are never evicted";

  // What the per-instance update sets: the mortal flag and the life left.
  auto mortal = [](uint32_t slot, float life, float fraction) {
    strFXInstance& fx = FX.m_Instances[slot];
    fx.m_bMortal = true;
    fx.m_fLife = life;
    fx.m_fLifeFraction = fraction;
  };
  mortal(10, 2.0f, 0.5f);
  mortal(20, 2.0f, 0.25f);
  mortal(30, 2.0f, 0.25f);
  mortal(40, -1.0f, 0.0f);  // unlimited, whatever its flag says
  mortal(50, 2.0f, 1.2f);
  strFXInstance* fx = Create(Spark(3.0f));
  EXPECT_EQ(Slot(fx), 20u);
  EXPECT_EQ(fx->m_fLife, 3.0f);
  EXPECT_EQ(Slot(Create(Spark())), 30u);
  EXPECT_EQ(Slot(Create(Spark())), 10u);
  EXPECT_EQ(Slot(Create(Spark())), 0u);
  EXPECT_EQ(Running(), 219u);
}

TEST_F(FxInstances, TheFullTableRunsEightHundredNineteen) {
  FX.OnEnterWorld();
  ASSERT_EQ(FX.m_dwMaxInstances, 820u);
  Fill(819);
  EXPECT_EQ(Slot(Create(Spark())), 0u);
  EXPECT_EQ(Running(), 819u);
}

// Ending every effect reaches the last slot of the full table and the mesh
// an effect there owns; every slot can be taken again afterwards.
TEST_F(FxInstances, DeletingAllEndsEveryEffectToTheLastSlot) {
  FX.OnEnterWorld();
  Fill(818);
  strFXDef def = Spark();
  def.dwType = FX_MESH;
  std::strcpy(def.Filename[0], "meshes\\box.x");
  def.dwFiles = 1;
  const strFXInstance* last = Create(def);
  ASSERT_EQ(Slot(last), 819u);
  const HOBJECT mesh = last->m_hMesh;
  ASSERT_NE(mesh, nullptr);

  FX.DeleteAllInstances();
  EXPECT_EQ(Running(), 0u);
  EXPECT_FALSE(last->m_bUsed);
  EXPECT_FALSE(mesh->bUsed);
  Fill(819);
  EXPECT_EQ(Running(), 819u);
}

// The cache hands out the slots free at the last refresh; a slot freed since
// is found by the scan once the cache is used up.
TEST_F(FxInstances, TheFreeSlotCacheComesBeforeTheScan) {
  Fill(50);
  for (uint32_t slot : {5u, 6u, 40u}) FX.DeleteInstance(&FX.m_Instances[slot]);
  FX.RefreshFreeSlots();
  EXPECT_EQ(FX.m_dwFreeSlots[0], 5u);
  EXPECT_EQ(FX.m_dwFreeSlots[2], 40u);
  EXPECT_EQ(FX.m_dwFreeSlots[3], 51u);
  EXPECT_EQ(FX.m_dwFreeSlots[31], 79u);
  FX.DeleteInstance(&FX.m_Instances[1]);

  const strFXDef spark = Spark();
  std::vector<uint32_t> taken;
  for (int i = 0; i < 40; ++i) taken.push_back(Slot(Create(spark)));
  EXPECT_EQ(taken[0], 5u);
  EXPECT_EQ(taken[2], 40u);
  EXPECT_EQ(taken[31], 79u);
  EXPECT_EQ(taken[32], 1u) << "the scan finds the slot freed after the refresh";
  EXPECT_EQ(taken[33], 80u);
  EXPECT_EQ(taken[39], 86u);
}

// The smoke of the notes at a point: position, offsets within half the
// range, colour from the first key, and the child's start.
TEST_F(FxInstances, ASmokeEffectStartsFromItsDefinition) {
  Fx("smoke.fx",
     "Type Sprite\nFilename smoke1.dds\nFilename smoke2.dds\nScale 1 1 1\nPos 0 2 0\nPos_Rand 0.4 0 0.4\n"
     "Move TRUE\nVel 0 1.5 0\nLife_Time 2.5\ndwColor 2\nColor 0 200 200 200\nColor 1 40 40 40\n"
     "dwAlpha 2\nAlpha 0 255\nAfter 0.5 sparks 0.2\nEvery 0.01 sparks 0.3\n");
  Fx("sparks.fx", "Type Spark\n");
  Load();
  const math::Float3 at{10.0f, 0.0f, -5.0f};
  for (int i = 0; i < 50; ++i) {
    strFXInstance* fx = FX.CreateEffect("smoke", &at);
    ASSERT_NE(Slot(fx), 0u);
    EXPECT_LT(std::fabs(fx->m_vPos.x - 10.0f), 0.2f);
    EXPECT_LT(std::fabs(fx->m_vPos.z + 5.0f), 0.2f);
    EXPECT_EQ(fx->m_vPos.y, 2.0f);
    ExpectNear(fx->m_vWorldPos, fx->m_vPos, 0.0f);
    ExpectNear(fx->m_vPrevPos[2], fx->m_vPos, 0.0f);
    EXPECT_EQ(fx->m_dwColor, 0xFFC8C8C8u);
    EXPECT_EQ(fx->dwType, FX_SPRITE);
    EXPECT_FALSE(fx->m_bAdditiveBatch);
    EXPECT_TRUE(fx->Move);
    ExpectNear(fx->m_vVel, {0.0f, 1.5f, 0.0f}, 0.0f);
    ExpectNear(fx->m_vDrawScale, {1.0f, 1.0f, 1.0f}, 0.0f);
    EXPECT_EQ(fx->m_fLife, 2.5f);
    EXPECT_EQ(fx->m_fLifeLeft, 2.5f);
    EXPECT_EQ(fx->dwColor, 2u);
    EXPECT_EQ(fx->Alpha[0], 255.0f);
    EXPECT_EQ(fx->m_dwAfter, 1u);
    EXPECT_EQ(fx->m_pAfterDef[0], FX.FindDefinition("sparks"));
    EXPECT_GE(fx->m_fAfterDelay[0], 0.5f);
    EXPECT_LT(fx->m_fAfterDelay[0], 0.7f);
    EXPECT_EQ(fx->m_fEveryInterval[0], 0.02f) << "a resolved Every child waits at least 0.02 s";
    EXPECT_LE(fx->m_fEveryTimer[0], 0.0f);
    EXPECT_GT(fx->m_fEveryTimer[0], -0.3f);
    EXPECT_EQ(fx->m_Orientation.quaternion.w, 1.0f) << "a file definition's instance starts unturned";
  }
}

TEST_F(FxInstances, SpritesTakeOneOfTheirTextures) {
  Dds("textures/smoke1.dds", 4, 4);
  Dds("textures/smoke2.dds", 4, 4);
  Start();
  Fx("smoke.fx", "Type Sprite\nFilename smoke1.dds\nFilename smoke2.dds\nAdditive true\nSpinning_Sprite true\n");
  Fx("drop.fx", "Type BloodDrop\nFilename smoke2.dds\n");
  Load();
  const int32_t first = Renderer.AddTexture("smoke1.dds", false);
  const int32_t second = Renderer.AddTexture("smoke2.dds", false);
  bool seen[2] = {};
  for (int i = 0; i < 40; ++i) {
    strFXInstance* fx = FX.CreateEffect("smoke", nullptr);
    ASSERT_TRUE(fx->m_hTexture == first || fx->m_hTexture == second);
    seen[fx->m_hTexture == second] = true;
    EXPECT_TRUE(fx->m_bAdditiveBatch);
    EXPECT_TRUE(fx->m_bRotatingSprite);
  }
  EXPECT_TRUE(seen[0] && seen[1]);
  EXPECT_EQ(FX.CreateEffect("drop", nullptr)->m_hTexture, second);
}

// Random offsets are drawn only for positive ranges and stay within half
// of them; the random parts of the life, gravity, growth and spin add to
// the values.
TEST_F(FxInstances, RandomPartsStayWithinTheirRanges) {
  strFXDef def = Spark();
  def.Pos_Rand = {2.0f, 0.0f, -4.0f};
  def.Scale_Rand = {0.5f, 0.5f, 0.5f};
  def.Vel = {0.0f, 1.0f, 0.0f};
  def.Vel_Rand = {1.0f, 0.0f, 0.0f};
  def.Life_Time = 1.0f;
  def.Life_Time_Rand = 0.5f;
  def.Gravity = 9.0f;
  def.Gravity_Rand = 1.0f;
  def.Grow = 0.1f;
  def.Grow_Rand = 0.2f;
  def.Spinning_Sprite = true;
  def.Spinning_Speed = 180.0f;
  def.Spinning_Speed_Rand = 180.0f;
  def.Random_Rotation_On_Start = true;
  bool negative = false, positive = false;
  for (int i = 0; i < 200; ++i) {
    strFXInstance& fx = *Create(def);
    EXPECT_LT(std::fabs(fx.m_vPos.x), 1.0f);
    EXPECT_EQ(fx.m_vPos.y, 0.0f);
    EXPECT_EQ(fx.m_vPos.z, 0.0f) << "a negative range gives no offset";
    negative |= fx.m_vPos.x < 0.0f;
    positive |= fx.m_vPos.x > 0.0f;
    EXPECT_LT(std::fabs(fx.m_vScale.y - 1.0f), 0.25f);
    EXPECT_LT(std::fabs(fx.m_vVel.x), 0.5f);
    EXPECT_GE(fx.m_fLife, 1.0f);
    EXPECT_LT(fx.m_fLife, 1.5f);
    EXPECT_EQ(fx.m_fLifeLeft, fx.m_fLife);
    EXPECT_GE(fx.m_fGravity, 9.0f);
    EXPECT_LT(fx.m_fGravity, 10.0f);
    EXPECT_GE(fx.m_fGrow, 0.1f);
    EXPECT_LT(fx.m_fGrow, 0.3f);
    EXPECT_GE(fx.m_fSpinSpeed, kPi - 1e-5f);
    EXPECT_LT(fx.m_fSpinSpeed, 2.0f * kPi);
    EXPECT_GE(fx.m_fStartAngle, 0.0f);
    EXPECT_LT(fx.m_fStartAngle, 2.0f * kPi);
    EXPECT_TRUE(fx.m_bRandomStartAngle);
    FX.DeleteInstance(&fx);
  }
  EXPECT_TRUE(negative && positive);
}

TEST_F(FxInstances, SpinDirectionAndTextureAnimation) {
  strFXDef def = Spark();
  def.Spin_Left = true;
  def.Animated_Sprite_FPS = 10.0f;
  def.Animated_Sprite_Num_Frames = 8;
  def.Animated_Sprite_First_Frame = 60;
  const strFXInstance& left = *Create(def);
  EXPECT_TRUE(left.m_bSpinLeft);
  EXPECT_EQ(left.m_fSpinSpeed, 0.0f) << "only a spinning sprite has a speed";
  EXPECT_EQ(left.m_nFirstFrame, 60);
  EXPECT_FLOAT_EQ(left.m_fFrameDuration, 0.1f);
  EXPECT_FLOAT_EQ(left.m_fAnimLength, 0.8f);

  def.Spin_Left = false;
  def.Spin_Random = true;
  def.Random_Animated_Frame = true;
  def.Animated_Sprite_FPS = 0.0f;
  bool spins[2] = {};
  for (int i = 0; i < 40; ++i) {
    const strFXInstance& fx = *Create(def);
    spins[fx.m_bSpinLeft] = true;
    EXPECT_GE(fx.m_nFirstFrame, 0);
    EXPECT_LT(fx.m_nFirstFrame, 8);
    EXPECT_EQ(fx.m_fFrameDuration, 30.0f) << "a texture without a rate holds its frame";
  }
  EXPECT_TRUE(spins[0] && spins[1]);
}

// With its own orientation a definition turns its velocity: the direction
// of the velocity followed by the orientation.
TEST_F(FxInstances, UseRotationTurnsTheVelocity) {
  strFXDef def = Spark();
  def.Use_Rotation = true;
  def.Vel = {0.0f, 0.0f, 3.0f};
  def.m_Orientation.SetAngles(kPi / 2.0f, 0.0f, 0.0f);
  const strFXInstance& turned = *Create(def);
  ExpectNear(turned.m_vVel, def.m_Orientation.forward * 3.0f);
  ExpectNear(turned.m_Orientation.forward, def.m_Orientation.forward);

  def.Use_Rotation = false;
  ExpectNear(Create(def)->m_vVel, {0.0f, 0.0f, 3.0f});

  Fx("rising.fx", "Use_Rotation true\nVel 0 2 0\nLife_Time -1\n");
  Load();
  ExpectNear(FX.CreateEffect("rising", nullptr)->m_vVel, {0.0f, 2.0f, 0.0f});
}

// Offsets and velocities are given in the transform's axes; the speed adds
// along its forward axis. A range turned negative gives no offset.
TEST_F(FxInstances, AlignedEffectsTakeTheAxesOfTheTransform) {
  strFXDef def = Spark();
  def.Pos = {1.0f, 2.0f, 3.0f};
  def.Pos_Rand = {0.0f, 0.0f, 1.0f};
  def.Vel = {0.0f, 0.0f, 2.0f};
  Orientation transform;
  transform.SetAngles(kPi, 0.0f, 0.0f);
  const math::Float3 at{100.0f, 0.0f, 0.0f};
  for (int i = 0; i < 20; ++i) {
    const strFXInstance& fx = *FX.CreateAlignedFromDefinition(&def, at, transform, 3.0f);
    ExpectNear(fx.m_vPos, at + transform.right * 1.0f + transform.up * 2.0f + transform.forward * 3.0f);
    ExpectNear(fx.m_vVel, transform.forward * 5.0f);
    EXPECT_TRUE(fx.m_bAligned);
    EXPECT_EQ(fx.m_fAlignSpeed, 3.0f);
    ExpectNear(fx.m_AlignTransform.forward, transform.forward);
  }
  EXPECT_EQ(FX.CreateAlignedFromDefinition(nullptr, at, transform, 1.0f), nullptr);
  EXPECT_EQ(FX.CreateEffectAligned("nothing", at, transform, 1.0f), nullptr);
}

class FxOnObjects : public FxInstances {
 protected:
  void SetUp() override {
    FxInstances::SetUp();
    StrSocketFile& file = MeshSockets.m_Files[0];
    std::strcpy(file.szMeshFileName, "meshes\\box.x");
    std::strcpy(file.sockets[0].szName, "chimney");
    file.sockets[0].p3 = 4.0f;  // (0, 4, 0) in the mesh's own space
    file.dwSockets = 1;
    MeshSockets.m_nFiles = 1;
    MeshSocketsChanged();  // edited in place
    box = Object(OBJ_MESH, {5.0f, 0.0f, 5.0f});
    Orientation turned;
    turned.SetAngles(kPi / 2.0f, 0.0f, 0.0f);
    Engine.SetObjectOrientation(box, turned);
  }
  void TearDown() override {
    MeshSockets.m_nFiles = 0;
    FxInstances::TearDown();
  }
  HOBJECT box = nullptr;
};

// A still effect stands at the socket, its offset turned with it; without
// such a socket it stands at the object. The socket name is the effect's own
// copy.
TEST_F(FxOnObjects, StillEffectsStandAtTheSocket) {
  strFXDef def = Spark();
  char socket[16] = "chimney";
  const strFXInstance& at = *Create(def, box, socket, true);
  socket[0] = 0;
  ExpectNear(at.m_vPos, {5.0f, 4.0f, 5.0f});
  ExpectNear(at.m_vWorldPos, at.m_vPos);
  EXPECT_STREQ(at.m_szSocket, "chimney");
  EXPECT_EQ(at.m_hAttached, box);
  EXPECT_TRUE(at.m_bFollow);
  ExpectNear(at.m_Orientation.forward, box->orientation.forward);

  def.Pos = {0.0f, 0.0f, 2.0f};
  const strFXInstance& offset = *Create(def, box, "chimney");
  ExpectNear(offset.m_vPos, math::Float3{5.0f, 4.0f, 5.0f} + box->orientation.forward * 2.0f);

  def.Pos = {};
  const strFXInstance& lacking = *Create(def, box, "roof", true);
  ExpectNear(lacking.m_vPos, box->position);
  EXPECT_EQ(lacking.m_Orientation.quaternion.w, 1.0f);

  const strFXInstance& noSocket = *FX.CreateInstance(&def, box, nullptr, true);
  ExpectNear(noSocket.m_vPos, {0.0f, 0.0f, 0.0f});  // without a socket the follow step places it
  EXPECT_EQ(noSocket.m_szSocket[0], 0);
}

// A moving effect leaves the object in the object's turn and starts at the
// socket.
TEST_F(FxOnObjects, MovingEffectsTakeTheObjectsTurn) {
  strFXDef def = Spark();
  def.Move = true;
  def.Vel = {0.0f, 0.0f, 2.0f};
  const strFXInstance& fx = *Create(def, box, "chimney", true);
  ExpectNear(fx.m_vVel, box->orientation.forward * 2.0f);
  ExpectNear(fx.m_vPos, {5.0f, 4.0f, 5.0f});

  def.Vel = {};
  def.Pos = {1.0f, 1.0f, 1.0f};
  const strFXInstance& still = *Create(def, box, "roof", true);
  ExpectNear(still.m_vVel, {0.0f, 0.0f, 0.0f});
  ExpectNear(still.m_vPos, {1.0f, 1.0f, 1.0f});

  def.Rotation_From_Parent = true;
  const strFXInstance& parent = *Create(def, box);
  EXPECT_TRUE(parent.m_bHasParentRotation);
  ExpectNear(parent.m_ParentRotation.forward, box->orientation.forward);
}

TEST_F(FxOnObjects, MeshEffectsOwnAnEngineObject) {
  strFXDef def = Spark();
  def.dwType = FX_MESH;
  std::strcpy(def.Filename[0], "meshes\\box.x");
  def.dwFiles = 1;
  def.Pos = {1.0f, 2.0f, 3.0f};
  def.Scale = {2.0f, 2.0f, 2.0f};
  def.Mesh_Is_Water = true;
  strFXInstance* fx = Create(def);
  HOBJECT mesh = fx->m_hMesh;
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->flags, 0x81u);
  EXPECT_EQ(mesh->flags2, 0x18010020u);
  EXPECT_EQ(mesh->flags3, 4u);
  EXPECT_TRUE(mesh->bEffectMesh);
  EXPECT_TRUE(mesh->bWater);
  ExpectNear(mesh->position, {1.0f, 2.0f, 3.0f});
  ExpectNear(mesh->scale, {2.0f, 2.0f, 2.0f});
  FX.DeleteInstance(fx);
  EXPECT_FALSE(mesh->bUsed);
  EXPECT_EQ(fx->m_hMesh, nullptr);
  EXPECT_FALSE(fx->m_bUsed);
  FX.DeleteInstance(fx);  // a free slot: nothing

  def.Filename[0][0] = 0;
  def.dwFiles = 0;
  fx = Create(def);
  EXPECT_TRUE(Logged("spark creates noname mesh!"));
  EXPECT_TRUE(Logged("Failed to add hObject for fx "));
  EXPECT_TRUE(fx->m_bUsed) << "it runs on without a mesh";
  EXPECT_EQ(fx->m_hMesh, nullptr);
}

TEST_F(FxOnObjects, DeletingAnObjectDeletesItsEffect) {
  HOBJECT lamp = Object(OBJ_LIGHT);
  strFXInstance* fx = Create(Spark(), lamp);
  lamp->pFXInstance = fx;
  Engine.DeleteObject(lamp);
  EXPECT_FALSE(fx->m_bUsed);
  strFXInstance* other = Create(Spark(), box);
  EXPECT_EQ(other, fx) << "the slot is free at once";
}

// Before the 15th game frame the object keeps the name only; then the
// effect is made at the object, and the object's moves carry it.
TEST_F(FxOnObjects, AnObjectsEffectByNameFollowsTheObject) {
  Fx("smoke.fx", "Pos 0 1 0\nLife_Time -1\nMove true\nVel 0 0 2\nRotation_From_Parent true\n");
  Fx("glow.fx", "Light_Sprite true\nLife_Time -1\n");
  Load();
  MainGame.m_nFrame = 14;
  Engine.SetObjectFX(box, "smoke");
  EXPECT_STREQ(box->szEffectName.get(), "smoke");
  EXPECT_EQ(box->pFXInstance, nullptr);

  MainGame.m_nFrame = 15;
  Engine.SetObjectFX(box, box->szEffectName.get());  // as the object update retries
  strFXInstance* fx = box->pFXInstance;
  ASSERT_NE(fx, nullptr);
  ExpectNear(fx->m_vPos, {5.0f, 1.0f, 5.0f});
  ExpectNear(fx->m_vVel, box->orientation.forward * 2.0f);  // given in the object's axes
  EXPECT_EQ(fx->m_hAttached, box);
  EXPECT_FALSE(fx->m_bFollow);
  EXPECT_TRUE(fx->m_bHasParentRotation);

  Engine.SetObjectPosition(box, {7.0f, 0.0f, 7.0f}, false);
  ExpectNear(fx->m_vPos, {7.0f, 0.0f, 7.0f});
  ExpectNear(fx->m_vWorldPos, {7.0f, 0.0f, 7.0f});
  Orientation yaw;
  yaw.SetAngles(1.0f, 0.0f, 0.0f);
  Engine.SetObjectOrientation(box, yaw);
  ExpectNear(fx->m_ParentRotation.forward, yaw.forward);
  Orientation pitch;
  pitch.SetAngles(0.0f, 0.5f, 0.0f);
  Engine.SetObjectTransform(box, {1.0f, 2.0f, 3.0f}, pitch, false);
  ExpectNear(fx->m_vPos, {1.0f, 2.0f, 3.0f});
  ExpectNear(fx->m_Orientation.forward, pitch.forward);
  ExpectNear(fx->m_ParentRotation.forward, pitch.forward);

  HOBJECT light = Object(OBJ_LIGHT, {0.0f, 4.0f, 0.0f});
  Engine.SetObjectFX(light, "glow");
  ASSERT_NE(light->pFXInstance, nullptr);
  EXPECT_EQ(light->pFXInstance->m_hAttached, light);
  EXPECT_FALSE(light->pFXInstance->m_bFollow);
  Engine.SetObjectFX(box, "glow");
  EXPECT_EQ(box->pFXInstance->m_hAttached, nullptr) << "only a light owns its glow";

  Engine.SetObjectFX(box, "nothing");
  EXPECT_EQ(box->pFXInstance, nullptr);
  EXPECT_STREQ(box->szEffectName.get(), "nothing");
  EXPECT_EQ(Running(), 1u) << "the replaced effects are gone";
  Engine.SetObjectFX(light, "");
  EXPECT_EQ(light->szEffectName, nullptr);
  EXPECT_EQ(Running(), 0u);
}

TEST_F(FxInstances, EnteringAWorldLoadsTheDefinitionsAndLeavingEndsEveryEffect) {
  Fx("a_smoke.fx", "Type Sprite\nFilename smoke.dds\n");
  Fx("b_glow.fx", "Type Sprite\nFilename smoke.dds\nAdditive true\n");
  Fx("c_splash.fx", "Type Mesh\nFilename meshes\\box.x\nLife_Time -1\n");
  Pack();
  Fill(40);
  FX.OnEnterWorld();
  EXPECT_EQ(Running(), 0u);
  EXPECT_NE(FX.FindDefinition("b_glow"), nullptr);
  EXPECT_TRUE(game.Exists("!fx_bugs.txt"));
  for (uint32_t i = 0; i < kFXFreeSlotCache; ++i) EXPECT_EQ(FX.m_dwFreeSlots[i], i + 1);

  strFXInstance* splash = FX.CreateEffect("c_splash", nullptr);
  HOBJECT mesh = splash->m_hMesh;
  ASSERT_NE(mesh, nullptr);
  Fill(5);
  FX.OnLeaveWorld();
  EXPECT_EQ(Running(), 0u);
  EXPECT_FALSE(mesh->bUsed);
}

// An effect of life 0 made outside the update is updated in three frames
// and ends in the update of the fourth; an unlimited one lives on.
TEST_F(FxInstances, TheFrameEndsEffectsWhoseLifeIsUsedUp) {
  strFXInstance* brief = Create(Spark(0.0f));
  strFXInstance* lasting = Create(Spark(-1.0f));
  strFXInstance* second = Create(Spark(1.1f));
  second->Water_Normal = true;
  lasting->Distortion_Normal = true;
  Frames(3);
  EXPECT_TRUE(brief->m_bUsed);
  EXPECT_EQ(brief->m_dwFrames, 3u);
  EXPECT_EQ(FX.m_nFXRendered, 3u);
  EXPECT_TRUE(FX.m_bAnyWaterNormal && FX.m_bAnyDistortion);
  EXPECT_EQ(FX.m_fFrameTime, 0.25f);
  Frames(1);
  EXPECT_FALSE(brief->m_bUsed);
  EXPECT_EQ(FX.m_nFXRendered, 2u);
  EXPECT_TRUE(second->m_bUsed) << "a tenth of a second is left";
  EXPECT_EQ(FX.m_dwFreeSlots[0], 1u) << "the refresh after the frame finds the freed slot";
  Frames(1);
  EXPECT_FALSE(second->m_bUsed);
  EXPECT_FALSE(FX.m_bAnyWaterNormal);
  EXPECT_EQ(lasting->m_dwFrames, 5u);
  EXPECT_EQ(lasting->m_fLifeLeft, -1.0f);

  g_Settings.UpdateFX = 0;
  Frames(2);
  EXPECT_EQ(lasting->m_dwFrames, 5u) << "with UpdateFX off nothing runs";
}

}  // namespace
