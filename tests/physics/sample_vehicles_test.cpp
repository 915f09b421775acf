// The sample game's vehicle scripts, read as the world is prepared: the
// tractor, the plough, the trailer, the seeder, the combine and its header
// find their records, their wheels, hitches and working sockets sit at
// sockets of their meshes, and their chassis boxes fit the centred meshes.
#include <gtest/gtest.h>

#include "engine/core/file_helpers.h"
#include "engine/engine_object.h"
#include "physics/physics.h"
#include "render/mesh_mgr.h"
#include "render/mesh_sockets.h"
#include "render/skin_mesh.h"
#include "tests/engine/sample_game_fixture.h"

namespace {

constexpr const char* kTractor = "prefabs\\vehicles\\tractor.x";
constexpr const char* kPlough = "prefabs\\implements\\plough.x";
constexpr const char* kTrailer = "prefabs\\vehicles\\trailer.x";
constexpr const char* kSeeder = "prefabs\\implements\\seeder.x";
constexpr const char* kCombine = "prefabs\\vehicles\\combine.x";
constexpr const char* kHeader = "prefabs\\vehicles\\header.x";

}  // namespace

class SampleVehicles : public SampleGameFrame {
 protected:
  void SetUp() override {
    SampleGameFrame::SetUp();
    EnterSampleWorld(2);
  }
  // An object of the prefab, set up as every new object is.
  static HOBJECT Vehicle(const char* prefab) {
    HOBJECT o = Engine.CreateObject(OBJ_MESH, prefab, 13, 0, nullptr, nullptr, nullptr);
    EngineObject.SetupObject(o);
    return o;
  }
  static bool HasSocket(HOBJECT o, const char* socket) {
    math::Float3 offset;
    return GetMeshSocketOffset(o, socket, &offset);
  }
  // The chassis box's vertical extent matches the centred mesh's.
  static void ExpectBoxFits(HOBJECT o, const VehicleDsc& d) {
    ASSERT_TRUE(o->pStrMesh);
    const float top = d.przesuniecie_fizyki_gora + d.mnoznik_fizyki_y;
    const float bottom = d.przesuniecie_fizyki_gora - d.mnoznik_fizyki_y;
    EXPECT_NEAR(top, o->pStrMesh->vMax.y, 0.05f) << d.szName;
    EXPECT_NEAR(bottom, o->pStrMesh->vMin.y, 0.05f) << d.szName;
  }
};

TEST_F(SampleVehicles, PreparingTheWorldReadsEverySampleVehicle) {
  ASSERT_STREQ(Engine.m_szCurrentWorld, "maps\\map1.map");
  EXPECT_EQ(Physics.m_dwVehicleDscs, 10u) << "the six sample vehicles and the four start vehicles";
  const VehicleDsc* trailer = GetVehicleDscByName(kTrailer);
  ASSERT_TRUE(trailer);
  EXPECT_EQ(trailer->przyczepa + trailer->grain, 2);
  EXPECT_EQ(trailer->grain_capacity, 8000.0);
  EXPECT_STREQ(trailer->szZaczepPrefab, "prefabs\\vehicles\\trailer_drawbar.x");
  EXPECT_STREQ(trailer->szThillSocketB, "hak");
  EXPECT_EQ(trailer->iTrolleyAttachment, 0);
  EXPECT_EQ(trailer->bZboze[1], 1);
  EXPECT_EQ(trailer->iParentAttachment[1], 0) << "the heap on the body";
  const VehicleDsc* tractor = GetVehicleDscByName(kTractor);
  const VehicleDsc* plough = GetVehicleDscByName(kPlough);
  ASSERT_TRUE(tractor && plough);
  EXPECT_EQ(tractor->traktor, 1);
  EXPECT_EQ(tractor->player_can_drive, 1);
  EXPECT_EQ(tractor->Mass, 800.0f);
  EXPECT_EQ(plough->przyczepa + plough->plug, 2);
  EXPECT_EQ(plough->zaczep3p, 1);
  EXPECT_GT(plough->width, 0.0f);
}

TEST_F(SampleVehicles, TheTractorStandsOnFourWheelsAtItsSocketsAndHitchesAtItsHitch) {
  HOBJECT tractor = Vehicle(kTractor);
  ASSERT_TRUE(tractor && tractor->hTruck);
  const VehicleDsc& d = *tractor->hTruck->pDsc;
  EXPECT_EQ(&d, GetVehicleDscByName(kTractor));
  EXPECT_EQ(tractor->hTruck->hObject, tractor);
  ASSERT_EQ(d.dwWheels, 4u);
  EXPECT_EQ(d.bWheelFront[0] + d.bWheelFront[1], 2);
  EXPECT_EQ(d.bWheelRear[2] + d.bWheelRear[3], 2);
  for (uint32_t i = 0; i < d.dwWheels; ++i) {
    EXPECT_TRUE(HasSocket(tractor, d.szWheelSocket[i])) << d.szWheelSocket[i];
    EXPECT_STREQ(d.szWheelMesh[i], "prefabs\\vehicles\\tractor_wheel.x");
  }
  EXPECT_TRUE(FileExists(d.szWheelMesh[0]));
  EXPECT_EQ(d.zaczep3p, 1);
  EXPECT_TRUE(HasSocket(tractor, d.szZaczep3PSocket)) << d.szZaczep3PSocket;
  ExpectBoxFits(tractor, d);
  Engine.DeleteObject(tractor);
}

TEST_F(SampleVehicles, ThePloughHitchesAtItsHitchAndItsBoxFits) {
  HOBJECT plough = Vehicle(kPlough);
  ASSERT_TRUE(plough && plough->hTruck);
  const VehicleDsc& d = *plough->hTruck->pDsc;
  EXPECT_TRUE(HasSocket(plough, d.szZaczep3PSocket)) << d.szZaczep3PSocket;
  ExpectBoxFits(plough, d);
  Engine.DeleteObject(plough);
}

// The trailer's wheels, drawbar hinge, body and spill point are sockets of
// its chassis, the heap's of its body, and the drawbar has its hinge, hitch
// and thill sockets; the tractor offers the tow hook the thill reaches.
TEST_F(SampleVehicles, TheTrailerAndItsPartsHaveTheirSocketsAndItsBoxFits) {
  HOBJECT trailer = Vehicle(kTrailer);
  ASSERT_TRUE(trailer && trailer->hTruck);
  const VehicleDsc& d = *trailer->hTruck->pDsc;
  ASSERT_EQ(d.dwWheels, 2u);
  for (const char* socket : {d.szWheelSocket[0], d.szWheelSocket[1], d.szZaczepHitchSocket, "trolley", "trailer"})
    EXPECT_TRUE(HasSocket(trailer, socket)) << socket;
  ExpectBoxFits(trailer, d);
  HOBJECT body = Vehicle("prefabs\\vehicles\\trailer_body.x");
  EXPECT_TRUE(HasSocket(body, "grain"));
  HOBJECT drawbar = Vehicle(d.szZaczepPrefab);
  for (const char* socket : {d.szZaczepTrailerSocket, d.szZaczepTractorSocket, d.szThillSocketA})
    EXPECT_TRUE(HasSocket(drawbar, socket)) << socket;
  HOBJECT tractor = Vehicle(kTractor);
  EXPECT_TRUE(HasSocket(tractor, d.szThillSocketB));
  EXPECT_TRUE(tractor->hTruck->bHook);
  for (HOBJECT o : {trailer, body, drawbar, tractor}) Engine.DeleteObject(o);
}

// The seeder sows along "s0".."s1" and raises dust at its working socket;
// the combine hangs its header on the feeder (its first attachment turning
// under command 0) at the two "header" sockets and drops straw at "wysyp";
// the header gives its cutting line from "s0" and "s1".
TEST_F(SampleVehicles, TheSeederTheCombineAndItsHeaderHaveTheirWorkingSockets) {
  HOBJECT seeder = Vehicle(kSeeder);
  ASSERT_TRUE(seeder && seeder->hTruck);
  const VehicleDsc& s = *seeder->hTruck->pDsc;
  EXPECT_EQ(s.przyczepa + s.siewnik + s.zaczep3p, 3);
  EXPECT_EQ(s.suitable_for[0], 1) << "wheat seed";
  EXPECT_EQ(s.grain_capacity, 1000.0);
  ASSERT_EQ(s.dwWorkingFx, 1u);
  EXPECT_STREQ(s.szWorkingFxName[0], "dust");
  for (const char* socket : {s.szZaczep3PSocket, "s0", "s1", s.szWorkingFxSocket[0]})
    EXPECT_TRUE(HasSocket(seeder, socket)) << socket;
  ExpectBoxFits(seeder, s);

  HOBJECT combine = Vehicle(kCombine);
  ASSERT_TRUE(combine && combine->hTruck);
  VehicleDsc& c = *combine->hTruck->pDsc;
  EXPECT_EQ(c.kombajn + c.player_can_drive, 2);
  EXPECT_EQ(c.grain_capacity, 6000.0);
  ASSERT_EQ(c.dwWheels, 4u);
  for (uint32_t i = 0; i < c.dwWheels; ++i) EXPECT_TRUE(HasSocket(combine, c.szWheelSocket[i])) << c.szWheelSocket[i];
  for (const char* socket : {"wysyp", "kierowca"}) EXPECT_TRUE(HasSocket(combine, socket)) << socket;
  ASSERT_GE(c.dwAttachments, 1u);
  EXPECT_NE(c.Attachment(0).rotate_cmd0_angle, 0.0f) << "the feeder lifts the header";
  EXPECT_TRUE(HasSocket(combine, c.Attachment(0).szSocket));
  ExpectBoxFits(combine, c);
  HOBJECT feeder = Vehicle(c.Attachment(0).szMesh);
  EXPECT_TRUE(HasSocket(feeder, "header"));

  HOBJECT header = Vehicle(kHeader);
  ASSERT_TRUE(header && header->hTruck);
  VehicleDsc& h = *header->hTruck->pDsc;
  EXPECT_EQ(h.heder + h.standard_heder, 2);
  EXPECT_EQ(h.corn, 0);
  EXPECT_EQ(h.dwAttachments, 3u) << "reel, knife and auger";
  for (const char* socket : {"header", "s0", "s1"}) EXPECT_TRUE(HasSocket(header, socket)) << socket;
  for (uint32_t i = 0; i < h.dwAttachments; ++i)
    EXPECT_TRUE(HasSocket(header, h.Attachment(i).szSocket)) << h.Attachment(i).szSocket;
  ExpectBoxFits(header, h);
  for (HOBJECT o : {seeder, combine, feeder, header}) Engine.DeleteObject(o);
}

TEST_F(SampleVehicles, TheTractorSeatsTheFarmerAsItsDriverPlayingDrive) {
  HOBJECT tractor = Vehicle(kTractor);
  ASSERT_TRUE(tractor && tractor->hTruck);
  EXPECT_TRUE(HasSocket(tractor, "kierowca"));
  AddTruckDriver(tractor);
  HOBJECT figure = tractor->hTruck->hDriver;
  ASSERT_TRUE(figure);
  ASSERT_TRUE(figure->pSkinMesh);
  EXPECT_TRUE(figure->pSkinMesh->HasAnimation("drive"));
  Engine.DeleteObject(tractor);
  EXPECT_FALSE(figure->bUsed) << "the figure goes with its vehicle";
}
