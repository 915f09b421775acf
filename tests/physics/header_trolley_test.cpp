// Header trolleys: a combine finds the nearest empty trolley for its header,
// puts the header on it (frozen, at the trolley's "header" socket turned a
// quarter turn) where the physics frame keeps it as the trolley moves,
// finds a header on a trolley ahead of it by class and heading and takes it
// back; after a load the trolleys take their headers again at post-load
// frame 44.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "physics/hitching.h"
#include "tests/physics/vehicle_fixture.h"

namespace {

using physics_testing::BoxMeshX;
using physics_testing::ExpectNear;

constexpr const char* kCombineMesh = "vehicles\\combine.x";
constexpr const char* kHeaderMesh = "vehicles\\header.x";
constexpr const char* kTrolleyMesh = "vehicles\\trolley.x";
constexpr const char* kLiftMesh = "vehicles\\lift.x";
constexpr float kHalfPi = 1.5707964f;

bool Logged(const char* line) {
  for (int i = 0; i < EConsole::kLines; ++i)
    if (std::strcmp(Console.GetLine(i), line) == 0) return true;
  return false;
}

}  // namespace

class HeaderTrolleys : public physics_testing::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    Ground();
    game.Write("vehicles/lift.x", BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
    // A combine of class 1 whose header lift (the part command 0 turns)
    // sits ahead of it; a header of that class; a trolley whose "header"
    // socket is 1 above its centre.
    VehicleDsc& c = Define(kCombineMesh);
    c.kombajn = 1;
    c.kombajn_id = 1;
    AttachmentSlot lift = c.Attachment(c.dwAttachments++);
    std::strcpy(lift.szMesh, kLiftMesh);
    std::strcpy(lift.szSocket, "lift");
    lift.rotate_cmd0_angle = 0.3f;
    Socket(kCombineMesh, "lift", {0.0f, 0.0f, 2.0f});
    Socket(kLiftMesh, "header", {0.0f, 0.0f, 0.5f});
    VehicleDsc& h = Define(kHeaderMesh);
    h.heder = 1;
    h.kombajn_id = 1;
    Socket(kHeaderMesh, "header", {0.0f, 0.0f, -0.5f});
    VehicleDsc& t = Define(kTrolleyMesh);
    t.przyczepa = 1;
    t.header_trolley = 1;
    Socket(kTrolleyMesh, "header", {0.0f, 1.0f, 0.0f});
  }
  void TearDown() override {
    SaveMgr.m_bFromSave = false;
    SaveMgr.m_nFramesSinceLoad = 0;
    VehicleTest::TearDown();
  }
  HOBJECT Combine(const math::Float3& at) { return Add(kCombineMesh, at, {-1.5f, -0.5f, -2.0f}, {1.5f, 0.5f, 2.0f}); }
  HOBJECT Header(const math::Float3& at) { return Add(kHeaderMesh, at, {-2.0f, -0.4f, -0.5f}, {2.0f, 0.4f, 0.5f}); }
  HOBJECT Trolley(const math::Float3& at) { return Add(kTrolleyMesh, at, {-1.0f, -0.5f, -2.5f}, {1.0f, 0.5f, 2.5f}); }
  HOBJECT Add(const char* mesh, const math::Float3& at, const math::Float3& min, const math::Float3& max) {
    HOBJECT o = AddVehicle(mesh, at, min, max);
    EXPECT_TRUE(o && o->hTruck);
    return o;
  }
  // Where a trolley carries its header: its socket, a quarter turn about up.
  static void ExpectOn(HOBJECT header, HOBJECT trolley, const char* what) {
    math::Float3 socket;
    Orientation o;
    ASSERT_TRUE(Engine.GetObjectSocket(trolley, "header", &socket, &o));
    o.RotateAboutUp(kHalfPi);
    ExpectNear(header->position, socket, 0.12f, what);
    ExpectNear(header->orientation.forward, o.forward, 1e-3f, what);
  }
  static void Turn(HOBJECT vehicle, float angle) {
    Orientation o = vehicle->orientation;
    o.RotateAboutUp(angle);
    TeleportTruck(vehicle, vehicle->position, o);
  }
};

// The nearest empty trolley within 6 m of the header; the header goes onto
// it off the combine, frozen, and follows the trolley; a combine of class 4
// has no trolleys.
TEST_F(HeaderTrolleys, AHeaderGoesOnTheNearestEmptyTrolleyAndFollowsIt) {
  HOBJECT combine = Combine({0.0f, 0.5f, 0.0f});
  HOBJECT header = Header({0.0f, 0.4f, 3.0f});
  HOBJECT beyond = Trolley({6.5f, 0.5f, 3.0f});
  HOBJECT farther = Trolley({-5.9f, 0.5f, 3.0f});
  HOBJECT nearest = Trolley({4.0f, 0.5f, 3.0f});
  PastTheGate();
  Physics.Attach(combine, header);
  ASSERT_EQ(combine->hTruck->hFrontPartner, header);
  ASSERT_TRUE(combine->hTruck->pHeaderHinge);
  EXPECT_EQ(FindTrolleyForHeader(combine), nearest);
  nearest->hTruck->hCarriedHeader = beyond;  // taken
  EXPECT_EQ(FindTrolleyForHeader(combine), farther) << "the nearest empty one";
  nearest->hTruck->hCarriedHeader = nullptr;
  combine->hTruck->pDsc->kombajn_id = 4;
  EXPECT_EQ(FindTrolleyForHeader(combine), nullptr) << "class 4 takes no trolley";
  combine->hTruck->pDsc->kombajn_id = 1;

  PutHeaderOnTrolley(combine, nearest);
  EXPECT_EQ(nearest->hTruck->hCarriedHeader, header);
  EXPECT_EQ(combine->hTruck->hFrontPartner, nullptr);
  EXPECT_EQ(header->hTruck->hFrontPartner, nullptr);
  EXPECT_EQ(combine->hTruck->pHeaderHinge, nullptr);
  EXPECT_TRUE(header->hTruck->bFrozen) << "its chain frozen on the trolley";
  ExpectOn(header, nearest, "on the trolley");
  EXPECT_EQ(FindTrolleyForHeader(combine), nullptr) << "the combine carries none";

  // The physics frame keeps it there while the trolley goes.
  Orientation facing = nearest->orientation;
  TeleportTruck(nearest, {20.0f, 0.5f, -10.0f}, facing);
  Frames(1);
  ExpectOn(header, nearest, "after the trolley moved");
  Turn(nearest, 0.7f);
  Frames(3);
  ExpectOn(header, nearest, "after the trolley turned");
}

// A header on a trolley within 5 m of the point 4 m ahead of a combine
// without one, of its class and facing within 23 degrees of it, is found and
// taken back onto the combine's lift.
TEST_F(HeaderTrolleys, ACombineTakesAHeaderOfItsClassFacingItsWayFromATrolleyAhead) {
  HOBJECT combine = Combine({0.0f, 0.5f, 0.0f});
  HOBJECT header = Header({10.0f, 0.4f, 10.0f});
  HOBJECT trolley = Trolley({0.0f, 0.5f, 7.0f});  // 3 m from the probe point
  PastTheGate();
  Turn(trolley, -kHalfPi);  // the carried header then faces the combine's way
  trolley->hTruck->hCarriedHeader = header;
  PlaceHeaderOnTrolley(trolley);
  ExpectOn(header, trolley, "placed");
  Physics.m_fTruckListTimer = 0.0f;
  Physics.RefreshTruckList();
  EXPECT_EQ(FindHeaderOnTrolley(combine), trolley);

  header->hTruck->pDsc->kombajn_id = 2;
  EXPECT_EQ(FindHeaderOnTrolley(combine), nullptr) << "another class";
  header->hTruck->pDsc->kombajn_id = 1;
  combine->hTruck->pDsc->kombajn_id = 4;
  EXPECT_EQ(FindHeaderOnTrolley(combine), nullptr) << "class 4 takes none";
  combine->hTruck->pDsc->kombajn_id = 1;
  Turn(trolley, std::acos(0.92f) + 0.02f);
  PlaceHeaderOnTrolley(trolley);
  EXPECT_EQ(FindHeaderOnTrolley(combine), nullptr) << "turned more than 23 degrees away";
  Turn(trolley, -0.04f);
  PlaceHeaderOnTrolley(trolley);
  EXPECT_EQ(FindHeaderOnTrolley(combine), trolley) << "within 23 degrees";

  TakeHeaderFromTrolley(combine, trolley);
  EXPECT_EQ(trolley->hTruck->hCarriedHeader, nullptr);
  EXPECT_EQ(combine->hTruck->hFrontPartner, header);
  EXPECT_EQ(header->hTruck->hFrontPartner, combine);
  EXPECT_TRUE(combine->hTruck->pHeaderHinge) << "on the lift's hinge again";
  EXPECT_EQ(FindHeaderOnTrolley(combine), nullptr) << "a combine with a header looks for none";
}

// The save keeps the header where it lay on its trolley; at post-load frame
// 44 exactly each empty trolley takes the first header in table order
// within 5 m (at exactly 5 m too), and carries it from then on.
TEST_F(HeaderTrolleys, ALoadedGameSeatsItsHeadersAtPostLoadFrame44) {
  HOBJECT trolley = Trolley({0.0f, 0.5f, 0.0f});
  HOBJECT header = Header({0.0f, 0.4f, 8.0f});
  HOBJECT other = Header({20.0f, 0.4f, -20.0f});
  Engine.SetObjectName(trolley, "Trolley1");
  Engine.SetObjectName(header, "Header1");
  Engine.SetObjectName(other, "Header2");
  PastTheGate();
  trolley->hTruck->hCarriedHeader = header;
  Frames(5);
  ExpectOn(header, trolley, "carried before the save");
  SaveStream out;
  Physics.Save(&out);

  Engine.DeleteAllObjects();
  Ground();
  MainGame.m_nFrame = 9;
  SaveMgr.m_bFromSave = true;
  SaveMgr.m_nFramesSinceLoad = 0;
  SaveMgr.m_bLoading = true;
  SaveStream in(out.Bytes());
  Physics.Load(&in);
  SaveMgr.m_bLoading = false;
  trolley = Engine.FindObject("Trolley1");
  header = Engine.FindObject("Header1");
  other = Engine.FindObject("Header2");
  ASSERT_TRUE(trolley && trolley->hTruck && header && header->hTruck && other && other->hTruck);
  ASSERT_LT(header->nSlot, other->nSlot) << "the first in table order";
  ExpectOn(header, trolley, "loaded where it lay");

  while (SaveMgr.m_nFramesSinceLoad < 43) {
    ++SaveMgr.m_nFramesSinceLoad;
    Frames(1);
    ASSERT_EQ(trolley->hTruck->hCarriedHeader, nullptr) << "post-load frame " << SaveMgr.m_nFramesSinceLoad;
  }
  // The first header exactly 5 m from the trolley, the second nearer.
  Engine.SetObjectPosition(header, trolley->position + math::Float3{3.0f, 0.0f, 4.0f}, true);
  Engine.SetObjectPosition(other, trolley->position + math::Float3{0.0f, 0.0f, 2.0f}, true);
  ++SaveMgr.m_nFramesSinceLoad;
  Frames(1);
  ASSERT_EQ(trolley->hTruck->hCarriedHeader, header);
  char line[640];
  std::snprintf(line, sizeof line, "PostLoadUpdate, m_dwTrucks == %u", Physics.m_dwTrucks);
  EXPECT_TRUE(Logged(line)) << line;
  std::snprintf(line, sizeof line, "PostLoadUpdate: hitch %s to %s", header->hTruck->szDscName,
                trolley->hTruck->szDscName);
  EXPECT_TRUE(Logged(line)) << line;
  ExpectOn(header, trolley, "seated at post-load frame 44");
  Orientation facing = trolley->orientation;
  TeleportTruck(trolley, {-30.0f, 0.5f, 30.0f}, facing);
  ++SaveMgr.m_nFramesSinceLoad;
  Frames(1);
  ExpectOn(header, trolley, "carried on");
}

// Without a load nothing is seated again at frame 44.
TEST_F(HeaderTrolleys, OnlyALoadedGameSeatsHeadersAgain) {
  HOBJECT trolley = Trolley({0.0f, 0.5f, 0.0f});
  Header({0.0f, 0.4f, 2.0f});
  PastTheGate();
  SaveMgr.m_nFramesSinceLoad = 43;
  Frames(2);
  EXPECT_EQ(trolley->hTruck->hCarriedHeader, nullptr);
  EXPECT_FALSE(Logged("PostLoadUpdate, m_dwTrucks == 2"));
}
