// The per-frame step of running effects: motion with gravity and the
// acceleration keys, spin, following an object, distance culling, the
// children (After once, Every repeatedly, both held while far), light glows,
// grain delivered to a tank, a storage or a sale point, and a parent that
// fills the table with its own children.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "physics/physics.h"
#include "player/action.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/fx.h"
#include "tests/render/fx_fixture.h"
#include "tests/support/hud_messages.h"
#include "world/env.h"
#include "world/field_mgr.h"

using render_testing::FxTest;
using render_testing::Spark;

namespace {

constexpr float kPi = 3.14159265f;
// A quarter of a second is exact in binary floating point, so the sums over several frames below
// can be compared closely without rounding drift.
constexpr float kDt = 0.25f;

// Runs the effects by FX.Update alone, with nothing prepared or drawn. The tests read the results
// straight from the instance records, also after an effect has ended, so a pointer from Create is
// used as a view of a table slot and not as something owned.
class FxUpdate : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    // A fixed frame time makes each Update one known step. The camera at the origin with a far
    // distance of 1000 is what the culling, facing and glow tests measure from.
    Engine.m_fFrameTime = kDt;
    Camera.m_vPosition = {};
    Camera.m_fFar = 1000.0f;
  }
  void TearDown() override {
    // Only tests that entered the physics world have bodies to remove. They go before the world is
    // left, and both before the base fixture takes down the rest.
    if (Physics.HasWorld()) {
      for (StrObject& o : Engine.m_Objects) Physics.RemoveObjectBody(&o);
      Physics.OnLeaveWorld();
    }
    FxTest::TearDown();
  }
  static strFXInstance* Create(const strFXDef& def, HOBJECT object = nullptr, const char* socket = nullptr,
                               bool follow = false) {
    return FX.CreateInstance(&def, object, socket, follow);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) FX.Update();
  }
};

TEST_F(FxUpdate, MovingEffectsFallAndFaceTheirMotion) {
  strFXDef def = Spark();
  def.Move = true;
  def.Vel = {0, 0, 10};
  def.Gravity = 4;
  strFXInstance* fx = Create(def);
  Frames(1);
  // The velocity is changed before the position: 4 * 0.25 makes it -1, and -1 * 0.25 moves the
  // effect by -0.25 in the same frame. Moving first would leave y at 0.
  EXPECT_FLOAT_EQ(fx->m_vVel.y, -1.0f);
  EXPECT_FLOAT_EQ(fx->m_vPos.y, -0.25f);
  EXPECT_FLOAT_EQ(fx->m_vPos.z, 2.5f);
  EXPECT_FLOAT_EQ(fx->m_vWorldPos.z, 2.5f);
  Frames(1);
  // The direction lags one frame behind. The first step fell 1 for every 10 forward, which gives
  // 10 / sqrt(101) = 0.995; the second step, 2 for every 10, would give 0.981.
  EXPECT_NEAR(fx->m_vDir.z, 0.995f, 1e-3f) << "the direction of the last step";
  EXPECT_FLOAT_EQ(fx->m_vPrevPos[0].z, 2.5f);
}

// Speed 10 slowed by 2 per second for 3 seconds ends at 4 and keeps it; a
// coefficient that would reverse the motion stops it.
TEST_F(FxUpdate, AccelerationChangesTheSpeedForItsTime) {
  // A positive coefficient slows and a negative one speeds up. With a delay of 1 s, the fourth
  // frame already takes one step: 10 - 2 * 0.25 = 9.5. With coefficient 20 the speed goes 10, 5, 0
  // and the third frame must leave it at 0 instead of turning it to -5. With -2 for 1 s it rises
  // to 12 and stays there through the second second.
  struct Case {
    float after, coef, time;
    int frames;
    float speed;
  } cases[] = {{0, 2, 3, 12, 4}, {0, 2, 3, 40, 4}, {1, 2, 3, 4, 9.5f}, {0, 20, 3, 3, 0}, {0, -2, 1, 8, 12}};
  for (const Case& c : cases) {
    strFXDef def = Spark();
    def.Move = true;
    def.Vel = {10, 0, 0};
    def.Accelerate_After = c.after;
    def.Accelerate_Coef = c.coef;
    def.Accelerate_For = c.time;
    strFXInstance* fx = Create(def);
    Frames(c.frames);
    EXPECT_NEAR(std::fabs(fx->m_vVel.x), c.speed, 1e-4f) << c.coef << " after " << c.frames;
    FX.DeleteInstance(fx);
  }
}

TEST_F(FxUpdate, SpinningSpritesTurnAtTheirSpeed) {
  for (bool left : {false, true}) {
    strFXDef def = Spark();
    def.Spinning_Sprite = true;
    def.Spinning_Speed = 360;
    def.Spin_Left = left;
    strFXInstance* fx = Create(def);
    Frames(1);
    // 360 degrees a second for 0.25 s is a quarter turn, negative when spinning left. Four more
    // frames add a whole turn, so the angle must come back to the same quarter instead of growing
    // to 450 degrees.
    EXPECT_NEAR(fx->m_fSpinAngle, left ? -kPi / 2 : kPi / 2, 1e-4f);
    Frames(4);
    EXPECT_NEAR(std::fabs(fx->m_fSpinAngle), kPi / 2, 1e-3f) << "one turn a second, kept within 2 pi";
    FX.DeleteInstance(fx);
  }
}

TEST_F(FxUpdate, FollowingEffectsStayOnTheirObject) {
  HOBJECT o = Object(OBJ_MESH, {5, 0, 0});
  strFXDef def = Spark();
  strFXInstance* plain = Create(def, o, nullptr, true);
  strFXInstance* socketless = Create(def, o, "no_such_socket", true);
  // Without following, the object's position is not taken even at creation: the effect is expected
  // at x = 0, not at the 5 where the object stood.
  strFXInstance* loose = Create(def, o, nullptr, false);
  Engine.SetObjectPosition(o, {7, 1, 2}, false);
  Frames(1);
  EXPECT_FLOAT_EQ(plain->m_vWorldPos.x, 7.0f);
  EXPECT_FLOAT_EQ(socketless->m_vWorldPos.x, 7.0f) << "a missing socket leaves the object's position";
  EXPECT_FLOAT_EQ(loose->m_vWorldPos.x, 0.0f) << "one that does not follow stays where it was made";

  o->bUsed = false;
  Frames(1);
  EXPECT_EQ(plain->m_hAttached, nullptr) << "an object no longer in use is let go";
  o->bUsed = true;
}

// A mesh effect carries its object: moved, grown and turned with it.
TEST_F(FxUpdate, AMeshEffectMovesItsObject) {
  strFXDef def = Spark();
  def.dwType = FX_MESH;
  std::strcpy(def.Filename[0], "meshes\\box.x");
  def.dwFiles = 1;
  def.Move = true;
  def.Vel = {4, 0, 0};
  def.Grow = 2;
  def.Spinning_Sprite = true;
  def.Spinning_Speed = 90;
  strFXInstance* fx = Create(def);
  ASSERT_NE(fx->m_hMesh, nullptr);
  Frames(1);
  // One frame moves the mesh by 4 * 0.25 = 1. Growth is added to the scale at 2 per second, so 1
  // becomes 1.5.
  EXPECT_FLOAT_EQ(fx->m_hMesh->position.x, 1.0f);
  EXPECT_FLOAT_EQ(fx->m_hMesh->scale.x, 1.5f);
  EXPECT_FLOAT_EQ(fx->m_vDrawScale.y, 1.5f);
  const math::Float3 forward = fx->m_hMesh->orientation.forward;
  // The dot product of two unit vectors is 1 only when they point the same way, so this compares
  // the directions without fixing the axis or sense of the turn.
  EXPECT_NEAR(math::Dot(forward, fx->m_Orientation.forward), 1.0f, 1e-4f);
  EXPECT_NEAR(math::Dot(fx->m_vDir, fx->m_Orientation.forward), 1.0f, 1e-4f) << "the axes of its turn";
}

// A code-built glow facing one way is bright only from that side.
TEST_F(FxUpdate, FacingSpritesAreBrightFromTheirSide) {
  strFXDef def = Spark();
  def.m_bFacing = true;
  def.Pos = {0, 0, 10};
  const Orientation towardsCamera = Orientation::LookAlong({0, 0, -1});
  strFXInstance* front = FX.CreateEffectFromDefinition(&def, nullptr, &towardsCamera);
  def.m_bFacingBack = true;
  strFXInstance* back = FX.CreateEffectFromDefinition(&def, nullptr, &towardsCamera);
  Frames(1);
  EXPECT_NEAR(front->m_fFacing, 1.0f, 1e-5f);
  // The value is held at 0 from the wrong side, not carried on to -1, which is why it can be
  // compared exactly.
  EXPECT_EQ(back->m_fFacing, 0.0f);
}

TEST_F(FxUpdate, MortalEffectsBeyondTheirDistanceEnd) {
  strFXDef def = Spark(10.0f);
  def.Disappear_Distance = 50;
  def.Pos = {0, 0, 60};
  strFXInstance* mortal = Create(def);
  // Copied while the position is still 60, so this effect is beyond its distance of 50 too and
  // survives only because its life has no end.
  strFXDef forever = def;
  forever.Life_Time = -1;
  strFXInstance* unlimited = Create(forever);
  def.Pos = {0, 0, 40};
  strFXInstance* near = Create(def);
  Frames(1);
  EXPECT_FALSE(mortal->m_bUsed);
  EXPECT_TRUE(unlimited->m_bUsed);
  EXPECT_TRUE(near->m_bUsed);
  EXPECT_FLOAT_EQ(near->m_fCullDistance, 50.0f);
  EXPECT_TRUE(near->m_bMortal);
}

// Adds a child definition that parents start by After or Every. The child has no end to its life,
// so the count of children never drops by age and shows how many were started.
class FxChildren : public FxUpdate {
 protected:
  void SetUp() override {
    FxUpdate::SetUp();
    child = Spark(-1.0f);
    std::strcpy(child.szName, "child");
  }
  // The returned definition points at the fixture's own child, not at a copy. A test that needs a
  // special child changes that member before the parent runs, and the member must outlive the
  // instances that refer to it.
  strFXDef Parent(bool every, float time) {
    strFXDef def = Spark(-1.0f);
    std::strcpy(every ? def.m_szEveryName[0] : def.m_szAfterName[0], "child");
    if (every) {
      def.m_fEveryInterval[0] = time;
      def.m_pEveryDef[0] = &child;
      def.m_dwEvery = 1;
    } else {
      def.m_fAfterDelay[0] = time;
      def.m_pAfterDef[0] = &child;
      def.m_dwAfter = 1;
    }
    return def;
  }
  static uint32_t Children() {
    uint32_t n = 0;
    // Walks the whole table, free slots included, so the used flag is asked before the name. Each
    // match adds 1.
    for (const strFXInstance& fx : FX.m_Instances) n += fx.m_bUsed && std::strcmp(fx.szName, "child") == 0;
    return n;
  }
  strFXDef child;
};

TEST_F(FxChildren, AnAfterChildStartsOnceAtTheParent) {
  strFXDef def = Parent(false, 0.5f);
  def.Pos = {3, 0, 0};
  strFXInstance* parent = Create(def);
  Frames(1);
  EXPECT_EQ(Children(), 0u);
  EXPECT_FALSE(parent->m_bMortal) << "an effect with an After child waiting is not mortal";
  Frames(1);
  ASSERT_EQ(Children(), 1u);
  // The cleared pointer is what marks the child as started; four more frames, twice the delay,
  // must not start another.
  EXPECT_EQ(parent->m_pAfterDef[0], nullptr);
  Frames(4);
  EXPECT_EQ(Children(), 1u);
  for (const strFXInstance& fx : FX.m_Instances)
    if (fx.m_bUsed && std::strcmp(fx.szName, "child") == 0) {
      EXPECT_FLOAT_EQ(fx.m_vPos.x, 3.0f);
    }
}

// Every children start each interval while the parent is near and stand
// still, timers kept, while it is beyond the far distance.
TEST_F(FxChildren, EveryChildrenRepeatWhileTheParentIsNear) {
  strFXInstance* parent = Create(Parent(true, 0.5f));
  Frames(4);
  EXPECT_EQ(Children(), 2u);
  // One frame more leaves the timer halfway through an interval. At 2000 units, past the far
  // distance of 1000, eight frames would otherwise bring four children. Back in range, a single
  // frame completes the kept half and starts the third.
  Frames(1);
  const float timer = parent->m_fEveryTimer[0];
  Camera.m_vPosition = {0, 0, 2000};
  Frames(8);
  EXPECT_EQ(Children(), 2u);
  EXPECT_FLOAT_EQ(parent->m_fEveryTimer[0], timer);
  Camera.m_vPosition = {};
  Frames(1);
  EXPECT_EQ(Children(), 3u);
}

// A mortal parent whose children find the table full must not evict itself
// to make room: its update would go on in a record that is no longer its.
TEST_F(FxChildren, AParentIsNeverEvictedForItsOwnChild) {
  // Set before entering the world, so that the table is filled at its size for this mode: the
  // parent and 218 unlimited effects, 219 in all. The parent is the one mortal effect among them,
  // and its interval of 0.02 s is shorter than a frame, so a child is due in each update.
  g_D3DMain.FastRender = true;
  FX.OnEnterWorld();
  strFXDef def = Parent(true, 0.02f);
  def.Life_Time = 100;
  strFXInstance* parent = Create(def);
  const strFXDef forever = Spark();
  for (int i = 0; i < 218; ++i) ASSERT_TRUE(Create(forever)->m_bUsed);
  Frames(3);
  EXPECT_TRUE(parent->m_bUsed);
  // Had the slot been given to the child, the record would still be in use but carry the child's
  // name, so the used flag alone would not show it.
  EXPECT_STREQ(parent->szName, "spark");
  EXPECT_EQ(Children(), 0u) << "the child is lost, the parent lives";
}

// A moving child of an attached parent starts at an offset in the object's
// axes from the parent.
TEST_F(FxChildren, AChildsOffsetTurnsWithTheParentsObject) {
  HOBJECT o = Object(OBJ_MESH, {5, 0, 0});
  Engine.SetObjectOrientation(o, Orientation::LookAlong({1, 0, 0}));
  child.Move = true;
  child.Pos = {0, 0, 2};
  strFXInstance* parent = Create(Parent(false, 0.1f), o, nullptr, true);
  Frames(1);
  for (const strFXInstance& fx : FX.m_Instances) {
    if (!fx.m_bUsed || std::strcmp(fx.szName, "child") != 0) continue;
    // The object looks along x, so the child's offset of 2 forward, given along z, becomes 2 along
    // x and leaves z alone.
    EXPECT_NEAR(fx.m_vPos.x, parent->m_vPos.x + 2, 1e-4f);
    EXPECT_NEAR(fx.m_vPos.z, parent->m_vPos.z, 1e-4f);
    EXPECT_EQ(fx.m_hAttached, o);
  }
  // Without this count the loop above would pass even if no child had been started.
  EXPECT_EQ(Children(), 1u);
}

TEST_F(FxUpdate, LightGlowsFadeWithTheirLampAndDistance) {
  strFXDef def = Spark();
  def.Light_Sprite = true;
  def.Disappear_Distance = 100;
  def.Pos = {0, 0, 10};
  strFXInstance* glow = Create(def);
  def.Disappear_Distance = 0;
  strFXInstance* never = Create(def);
  Frames(1);
  EXPECT_TRUE(glow->m_bLightVisible);
  // At 10 of 100 units, 0.9 of the distance is left; the power of 0.1 keeps the glow near full,
  // about 0.99, until it comes close to its limit.
  EXPECT_NEAR(glow->m_fLight, std::pow(0.9f, 0.1f), 1e-4f) << "dimmed towards its distance";
  EXPECT_FALSE(never->m_bLightVisible);
  EXPECT_EQ(never->m_fLight, 0.0f);
  EXPECT_GT(glow->m_fOcclusionTimer, 0.19f);

  // A night light glows only from hour 21 to 4.
  HOBJECT lamp = Object(OBJ_MESH, {0, 0, 10});
  lamp->bLightLike = true;
  lamp->bLightOn = true;
  lamp->flags |= 0x800;
  glow->m_hAttached = lamp;
  // The lit hours run across midnight and both ends belong to them: 20.5 is dark, while 21 and 4
  // are lit.
  for (auto [hour, lit] : {std::pair{12.0f, false}, {20.5f, false}, {21.0f, true}, {4.0f, true}}) {
    Env.m_fHour = hour;
    Frames(1);
    EXPECT_EQ(glow->m_bLightVisible, lit) << hour;
  }
  // The hour is still 4, within the lit range, so the glow goes out because of the lamp's switch
  // alone.
  lamp->bLightOn = false;
  Frames(1);
  EXPECT_FALSE(glow->m_bLightVisible);
}

// Needs the physics world, since a particle finds what lies below it by its height over a body.
// Entering it here is matched by the base TearDown, which removes the bodies and leaves the world.
class FxGrain : public FxUpdate {
 protected:
  void SetUp() override {
    FxUpdate::SetUp();
    Physics.OnEnterWorld();
  }
  // A static box 40 across whose top is 1 above the point.
  HOBJECT Ground(const math::Float3& at) {
    // Each call takes the next entry from 100 on. The counter starts again with every test, as the
    // framework builds a new fixture for each.
    StrObject& o = Engine.m_Objects[100 + m_nGround++];
    o.bUsed = true;
    o.type = OBJ_MESH;
    o.position = at;
    o.scale = {20, 1, 20};
    // Position and scale were written straight into the record, so the matrices are brought up to
    // date before the body is added. The scale acts as a half size: 20 gives a box 40 across.
    Engine.UpdateObjectMatrices(&o, true);
    Physics.AddBoxBody(&o, 0.0f);
    return &o;
  }
  int m_nGround = 0;
  // A grain particle falling from above the point.
  static strFXInstance* Pour(const math::Float3& at, int32_t kind) {
    strFXDef def = Spark(10.0f);
    def.Move = true;
    def.Gravity = 10;
    def.Pos = at + math::Float3{0, 5, 0};
    strFXInstance* fx = FX.CreateInstance(&def, nullptr, nullptr, false);
    // These are set on the instance, not the definition, and must be in place before the first
    // update, which already looks for the landing place and delivers the grain.
    fx->m_bPourIntoStorage = true;
    fx->m_dwCargoKind = kind;
    return fx;
  }
};

TEST_F(FxGrain, GrainFillsATankOfTheSameOrNoCargo) {
  HOBJECT trailer = Ground({0, 0, 0});
  VehicleDsc trailerDsc;
  trailerDsc.grain_capacity = 100;
  HTRUCK tank;
  tank.pDsc = &trailerDsc;
  tank.bPrzyczepa = tank.bGrain = true;
  trailer->hTruck = &tank;
  // One particle brings 5 units of kind 1. At 5% full the tank counts as empty, so its kind 2
  // gives way and 5 becomes 10. Half full of kind 2, it refuses with a message. Of the same kind,
  // 50 becomes 55. At 99 the sum of 104 is cut to the capacity of 100, also with a message.
  struct Case {
    double fill;
    int32_t kind;
    double cargo;
    int32_t kindAfter;
    bool warned;
  } cases[] = {{0.05, 2, 10, 1, false}, {0.5, 2, 50, 2, true}, {0.5, 1, 55, 1, false}, {0.99, 1, 100, 1, true}};
  testing_support::LoadSampleTexts();
  for (const Case& c : cases) {
    tank.dFill = c.fill;
    tank.dCargo = c.fill * 100;
    tank.dwCargoKind = c.kind;
    testing_support::ClearHudMessages();
    strFXInstance* fx = Pour({0, 0, 0}, 1);
    // The grain is credited in the first frame, while the particle is still over 4 units up, not
    // when it reaches the tank.
    Frames(1);
    EXPECT_TRUE(fx->m_bLandingDone);
    EXPECT_DOUBLE_EQ(tank.dCargo, c.cargo) << c.fill;
    EXPECT_EQ(tank.dwCargoKind, c.kindAfter);
    EXPECT_DOUBLE_EQ(tank.dFill, tank.dCargo / 100);
    EXPECT_EQ(testing_support::QueuedMessages().size(), c.warned ? 1u : 0u) << c.fill;
    FX.DeleteInstance(fx);
  }
  // The tank is a local variable, so the object must not keep its address once the test returns.
  trailer->hTruck = nullptr;
}

TEST_F(FxGrain, ParticlesEndAtTheirLandingHeight) {
  Ground({0, 0, 0});
  strFXInstance* fx = Pour({0, 0, 0}, 0);
  Frames(1);
  EXPECT_FLOAT_EQ(fx->m_fLandingHeight, 1.75f) << "the box top and 0.75";
  // Falling from 5, the particle is at 4.375, 3.125 and 1.25 after three frames, so it passes 1.75
  // in the third. Its life of 10 s is far from over, which shows that the landing ends it.
  Frames(10);
  EXPECT_FALSE(fx->m_bUsed);

  strFXInstance* missed = Pour({500, 0, 0}, 0);
  Frames(1);
  // The height is counted from the start at 5, before the first step, and lies just past the reach
  // of the search.
  EXPECT_NEAR(missed->m_fLandingHeight, 5 - 20.1f, 1e-4f) << "nothing within 20 units";
}

// Grain that no storage takes is sold at a sale point: the second buys every
// kind, the third only kinds 0 and 2, at a better price.
TEST_F(FxGrain, GrainAtASalePointIsPaid) {
  FieldMgr.CropSalePrice[0] = 100;
  FieldMgr.YearPriceFactor[0] = 1.2f;
  FieldMgr.CropSalePrice[1] = 100;
  FieldMgr.YearPriceFactor[1] = 1.0f;
  Action.m_HomeStorage[2].position = {100, 0, 0};
  Action.m_HomeStorage[3].position = {0, 0, 100};
  // Entries 0 and 1 are moved far from all the boxes, so that only the points at entries 2 and 3
  // are near enough to matter.
  Action.m_HomeStorage[0].position = {1000, 0, 1000};
  Action.m_HomeStorage[1].position = {1000, 0, 1000};
  Ground({100, 0, 0});
  Ground({0, 0, 100});
  Ground({-100, 0, 0});
  // The 5 units earn 0.5 at a price of 100, so 0.005 of the price. The third point pays half as
  // much again: 100 * 1.2 * 0.005 * 1.5 = 0.9. The first case lands 5 units off its point and
  // still counts. A kind the point does not buy gives warning 30, and a landing far from any point
  // gives 15.
  struct Case {
    math::Float3 at;
    int32_t kind;
    float money;
    int32_t warning;
  } cases[] = {{{100, 0, 5}, 1, 0.5f, 0}, {{0, 0, 100}, 0, 0.9f, 0}, {{0, 0, 100}, 1, 0, 30}, {{-100, 0, 0}, 0, 0, 15}};
  testing_support::LoadSampleTexts();
  for (const Case& c : cases) {
    g_PlayerData.money = 0;
    testing_support::ClearHudMessages();
    strFXInstance* fx = Pour(c.at, c.kind);
    Frames(1);
    EXPECT_NEAR(g_PlayerData.money, c.money, 1e-4f) << c.at.x << " " << c.at.z << " kind " << c.kind;
    const std::vector<int32_t> shown = c.warning ? std::vector<int32_t>{c.warning} : std::vector<int32_t>{};
    EXPECT_EQ(testing_support::QueuedWarnings(), shown);
    FX.DeleteInstance(fx);
  }
}

TEST_F(FxGrain, AHomeStorageTakesGrainFirst) {
  // An empty storage takes on the kind of the first grain, and its capacity of 8 holds the whole
  // particle of 5. The sale point is set at the same spot, so both could claim the grain.
  Action.m_HomeStorage[0] = HomeStorage{.bUsed = true, .fCapacity = 8};
  Action.m_HomeStorage[2].position = {0, 0, 0};
  Ground({0, 0, 0});
  g_PlayerData.money = 0;
  strFXInstance* fx = Pour({0, 0, 0}, 3);
  Frames(1);
  EXPECT_TRUE(fx->m_bLandingDone);
  EXPECT_EQ(Action.m_HomeStorage[0].nKind, 3);
  EXPECT_FLOAT_EQ(Action.m_HomeStorage[0].fAmount, 5.0f);
  EXPECT_EQ(g_PlayerData.money, 0.0f);
}

}  // namespace
