// The physics section of a save: six lists each ended by a 0 byte; the
// couplings written from a vehicle's partners and formed again only after
// the load has settled; a world of vehicles, cargo, bales and goods that
// comes back as it was saved; and damaged sections that stop at the bad
// record, keeping what came before it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/action_params.h"
#include "engine/core/save_stream.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "physics/cargo.h"
#include "physics/cargo_heap.h"
#include "physics/hitching.h"
#include "physics/physics_save.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "tests/physics/physics_save_compare.h"
#include "tests/physics/vehicle_fixture.h"

namespace {

using physics_testing::BoxMeshX;
using physics_testing::SameBytes;

constexpr const char* kTractorMesh = "vehicles\\tractor.x";
constexpr const char* kGrainTrailerMesh = "vehicles\\grain_trailer.x";
constexpr const char* kHeapMesh = "vehicles\\heap.x";
constexpr const char* kBaleTrailerMesh = "vehicles\\bale_trailer.x";
constexpr const char* kRoundBaleMesh = "props\\hay.x";
constexpr const char* kSquareBaleMesh = "props\\straw_box.x";
constexpr const char* kSackMesh = "props\\sack.x";
constexpr const char* kCrateMesh = "props\\crate.x";

// A vehicle record's bytes by the section's table: tag, two strings,
// position, orientation, seven doubles, four 4-byte fields, two bytes, two
// counts, the item slots, the item kind, the scale, the items and the
// grain surface.
size_t VehicleRecordBytes(size_t name, size_t file, size_t kind, size_t items, size_t vertices) {
  return 1 + (4 + name) + (4 + file) + 12 + 116 + 7 * 8 + 4 * 4 + 2 + 2 * 4 + 1536 + (4 + kind) + 4 +
         items * (1 + 11 * 4) + 4 + vertices * 2 * 56;
}
// Where the item count lies in such a record.
size_t ItemCountOffset(size_t name, size_t file) { return 1 + (4 + name) + (4 + file) + 12 + 116 + 7 * 8 + 4 * 4 + 2; }

constexpr const char* kMark = "--- physics save test mark ---";

// Logged since the last mark (the whole log without one).
bool Logged(const std::string& text) {
  for (int i = 0; i < EConsole::kLines; ++i) {
    const std::string line = Console.GetLine(i);
    if (line == kMark) return false;
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

PhysicsSaveSection ReadSection(const std::vector<uint8_t>& bytes) {
  SaveStream stream(bytes);
  PhysicsSaveSection section;
  ReadPhysicsSaveSection(&stream, &section);
  return section;
}

std::vector<uint8_t> WriteSection(const PhysicsSaveSection& section) {
  SaveStream stream;
  WritePhysicsSaveSection(&stream, section);
  return stream.Bytes();
}

float Distance(const math::Float3& a, const math::Float3& b) { return math::Length(a - b); }

}  // namespace

class PhysicsSave : public physics_testing::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    UseDevice();  // grain heaps copy their meshes' vertex buffers
    Console.Print(kMark);
  }
  void TearDown() override {
    SaveMgr.m_bFromSave = false;
    SaveMgr.m_nFramesSinceLoad = 0;
    VehicleTest::TearDown();
  }

  static std::vector<uint8_t> Save() {
    SaveStream stream;
    Physics.Save(&stream);
    return stream.Bytes();
  }
  // A new world of the same game: the objects gone, the ground back, the
  // frame counters where a load leaves them.
  void FreshWorld() {
    Engine.DeleteAllObjects();
    Ground();
    MainGame.m_nFrame = 9;
  }
  // Loads the section as the save manager does.
  static void Load(const std::vector<uint8_t>& bytes) {
    SaveMgr.m_bFromSave = true;
    SaveMgr.m_nFramesSinceLoad = 0;
    SaveMgr.m_bLoading = true;
    SaveStream stream(bytes);
    Physics.Load(&stream);
    SaveMgr.m_bLoading = false;
  }
  // A game frame after a load: the post-load counter first, then physics.
  void LoadedFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      ++SaveMgr.m_nFramesSinceLoad;
      Frames(1);
    }
  }

  // The fixture's tractor with a light plough on its three-point hitch,
  // coupled and raised.
  void DefineTractorAndPlough() {
    DefineTractor();
    DefineLightPlough();
  }
  void TractorAndPlough() {
    Ground();
    DefineTractorAndPlough();
    tractor = AddTractor({0.0f, 1.7f, 0.0f});
    plough = AddLightPlough();
    ASSERT_TRUE(Build(tractor) && Build(plough));
    Engine.SetObjectName(tractor, "Tractor1");
    Engine.SetObjectName(plough, "Plough1");
    Frames(60);
    Attach3PTo3P(tractor, plough);
    ASSERT_TRUE(tractor->hTruck->p3PJoint);
    Frames(400);
  }
  // A grain trailer whose heap (attachment 0) sits at its "cargo" socket.
  void DefineGrainTrailer() {
    game.Write("vehicles/heap.x", BoxMeshX({-0.9f, 0.0f, -1.8f}, {0.9f, 0.3f, 1.8f}));
    VehicleDsc& d = DefineTrailer();
    std::strcpy(d.prefab, kGrainTrailerMesh);
    d.grain = 1;
    d.grain_capacity = 1000.0;
    d.mnoznik_skali_ladunku = 0.5f;
    AttachmentSlot heap = d.Attachment(d.dwAttachments++);
    std::strcpy(heap.szMesh, kHeapMesh);
    std::strcpy(heap.szSocket, "cargo");
    heap.bZboze = 1;
    Socket(kGrainTrailerMesh, "cargo", {0.0f, 0.2f, 0.0f});
    Socket(kGrainTrailerMesh, "wheel_l", {-1.0f, -0.5f, 0.0f});
    Socket(kGrainTrailerMesh, "wheel_r", {1.0f, -0.5f, 0.0f});
  }
  // A bale trailer with one bale slot and two item slots.
  void DefineBaleTrailer() {
    VehicleDsc& d = DefineTrailer();
    std::strcpy(d.prefab, kBaleTrailerMesh);
    d.bale = 1;
    Socket(kBaleTrailerMesh, "wheel_l", {-1.0f, -0.5f, 0.0f});
    Socket(kBaleTrailerMesh, "wheel_r", {1.0f, -0.5f, 0.0f});
    Socket(kBaleTrailerMesh, "b01", {0.0f, 1.1f, -1.0f});
    Socket(kBaleTrailerMesh, "x1", {-0.5f, 0.8f, 1.0f});
    Socket(kBaleTrailerMesh, "x2", {0.5f, 0.8f, 1.0f});
  }
  HOBJECT AddTrailer(const char* prefab, const math::Float3& at) {
    return AddVehicle(prefab, at, {-1.1f, -0.5f, -1.8f}, {1.1f, 0.5f, 1.8f});
  }

  HOBJECT tractor = nullptr;
  HOBJECT plough = nullptr;
};

TEST_F(PhysicsSave, AnEmptyWorldWritesSixEmptyLists) {
  Ground();
  EXPECT_EQ(Save(), std::vector<uint8_t>(6, 0));
}

TEST_F(PhysicsSave, AVehicleRecordHasTheSizeOfItsFieldsAndItsItemCountWhereTheTableSaysIt) {
  Ground();
  DefineTractor();
  tractor = AddTractor({0.0f, 1.7f, 0.0f});
  Engine.SetObjectName(tractor, "T1");
  const std::vector<uint8_t> bytes = Save();
  const size_t record = VehicleRecordBytes(2, std::strlen(kTractorMesh), 0, 0, 0);
  ASSERT_EQ(bytes.size(), record + 6) << "one record and the six end bytes";
  EXPECT_EQ(bytes[0], 1) << "the record's tag";
  EXPECT_EQ(bytes[record], 0) << "the vehicles' end";
  int32_t itemCount = -1;
  std::memcpy(&itemCount, bytes.data() + ItemCountOffset(2, std::strlen(kTractorMesh)), 4);
  EXPECT_EQ(itemCount, 0);
}

// The couplings list is written from the partner links: a rear three-point
// implement is tag 1, a front implement tag 2, also without a rear partner.
TEST_F(PhysicsSave, TheCouplingsAreWrittenFromTheRearAndFrontPartners) {
  TractorAndPlough();
  HOBJECT front = AddTrailer(kTractorMesh, {20.0f, 1.7f, 0.0f});
  Engine.SetObjectName(front, "Front1");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<PhysicsSaveCoupling> expected;
  };
  const Case cases[] = {
      {"the rear three-point plough alone", [] {}, {{1, "Tractor1", "Plough1"}}},
      // The save reads only the partner links.
      {"the plough and a front implement", [&] { tractor->hTruck->hFrontPartner = front; },
       {{1, "Tractor1", "Plough1"}, {2, "Tractor1", "Front1"}}},
      {"the front implement alone",
       [&] {
         Physics.DetachRear(tractor, false);
         tractor->hTruck->hFrontPartner = front;
       },
       {{2, "Tractor1", "Front1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const PhysicsSaveSection s = ReadSection(Save());
    ASSERT_EQ(s.couplings.size(), c.expected.size());
    for (size_t i = 0; i < s.couplings.size(); ++i) {
      EXPECT_EQ(s.couplings[i].tag, c.expected[i].tag) << "record " << i;
      EXPECT_EQ(s.couplings[i].vehicle, c.expected[i].vehicle) << "record " << i;
      EXPECT_EQ(s.couplings[i].partner, c.expected[i].partner) << "record " << i;
    }
  }
  tractor->hTruck->hFrontPartner = nullptr;
}

// After a load the coupling waits for post-load frame 31, then for its
// countdown of 8 frames, and is formed in the frame that finds it at 0.
TEST_F(PhysicsSave, ALoadedThreePointCouplingIsFormedOnlyOnceItsCountdownRanOutAfterPostLoadFrame30) {
  TractorAndPlough();
  const std::vector<uint8_t> bytes = Save();
  ASSERT_EQ(ReadSection(bytes).couplings.size(), 1u);
  FreshWorld();
  Load(bytes);
  HOBJECT t = Engine.FindObject("Tractor1");
  HOBJECT p = Engine.FindObject("Plough1");
  ASSERT_TRUE(t && t->hTruck && p && p->hTruck);
  EXPECT_EQ(t->hTruck->hPendingAttach3P, p);
  EXPECT_EQ(t->hTruck->iPendingCountdown, 8);
  ASSERT_TRUE(Build(t) && Build(p)) << "built while the post-load counter stays at 0";
  for (int frame = 1; frame <= 30 + 8; ++frame) {
    LoadedFrames(1);
    ASSERT_EQ(t->hTruck->p3PJoint, nullptr) << "post-load frame " << frame;
  }
  EXPECT_EQ(t->hTruck->iPendingCountdown, 0);
  LoadedFrames(1);
  EXPECT_NE(t->hTruck->p3PJoint, nullptr) << "post-load frame 39";
  EXPECT_EQ(t->hTruck->hRearPartner, p);
}

// Everything the section keeps, saved, loaded into a new world, run until
// the couplings are formed and settled, and saved again.
TEST_F(PhysicsSave, AWorldOfVehiclesCargoBalesAndGoodsComesBackAsItWasSaved) {
  Ground();
  DefineTractorAndPlough();
  DefineGrainTrailer();
  DefineBaleTrailer();
  tractor = AddTractor({0.0f, 1.7f, 0.0f});
  plough = AddLightPlough();
  HOBJECT grain = AddTrailer(kGrainTrailerMesh, {12.0f, 1.2f, 0.0f});
  HOBJECT bales = AddTrailer(kBaleTrailerMesh, {-12.0f, 1.2f, 0.0f});
  ASSERT_TRUE(Build(tractor) && Build(plough) && Build(grain) && Build(bales));
  Engine.SetObjectName(tractor, "Tractor1");
  Engine.SetObjectName(plough, "Plough1");
  Engine.SetObjectName(grain, "Grain1");
  Engine.SetObjectName(bales, "Bales1");
  Frames(60);
  Attach3PTo3P(tractor, plough);

  HTRUCK& g = *grain->hTruck;
  g.dCargo = 500.0;
  g.dFill = 0.5;
  g.dwCargoKind = 3;
  HOBJECT heap = g.hAttachments[0];
  ASSERT_TRUE(heap);
  AddTrailerCargo(grain, heap->position + math::Float3{0.3f, 0.0f, 0.5f}, 400.0f);
  ASSERT_TRUE(heap->pGrainSurface) << "the heap is shaped";

  HOBJECT slotted = Mesh(kRoundBaleMesh, bales->position + math::Float3{0.0f, 1.0f, -1.0f});
  Physics.CreateObjectBody(slotted, nullptr);
  ASSERT_TRUE(slotted->bBale);
  Physics.AttachBaleSockets(bales);
  ASSERT_TRUE(slotted->bInSlot);
  // Cargo in a slot has no body (a kept one presses the trailer into the ground).
  Physics.RemoveObjectBody(slotted);
  HOBJECT sack = Mesh(kSackMesh, {-20.0f, 0.5f, 5.0f});
  sack->bContents = true;
  for (int w = 0; w < 11; ++w) sack->nContents[w] = w + 1;
  ASSERT_TRUE(LoadItemOnTruck(bales, sack));
  ASSERT_TRUE(LoadItemOnTruck(bales, Mesh(kSackMesh, {-20.0f, 0.5f, 8.0f})));
  ASSERT_EQ(bales->hTruck->dwItems, 2u);

  HOBJECT wrapped = Mesh(kRoundBaleMesh, {5.0f, 0.5f, 10.0f});
  HOBJECT barely = Mesh(kRoundBaleMesh, {8.0f, 0.5f, 10.0f});
  HOBJECT square = Mesh(kSquareBaleMesh, {11.0f, 0.5f, 10.0f});
  HOBJECT crate = Mesh(kCrateMesh, {14.0f, 0.5f, 10.0f});
  for (HOBJECT b : {wrapped, barely}) Physics.CreateObjectBody(b, nullptr);
  wrapped->fWrapProgress = 0.2f;
  barely->fWrapProgress = 0.05f;
  barely->bGrassHay = true;
  square->bSquareBale = true;
  crate->bContents = true;
  crate->nContents[0] = 7;
  crate->nContentsTotal = 7;
  Frames(400);

  const std::vector<uint8_t> first = Save();
  const PhysicsSaveSection a = ReadSection(first);
  ASSERT_FALSE(a.bDamaged) << a.szDamage;
  ASSERT_EQ(a.vehicles.size(), 4u);
  ASSERT_EQ(a.couplings.size(), 1u);
  EXPECT_EQ(a.roundBales.size(), 3u) << "the slotted bale is written as a loose one";
  EXPECT_EQ(a.squareBales.size(), 1u);
  EXPECT_EQ(a.goods.size(), 1u);

  FreshWorld();
  Load(first);
  EXPECT_FALSE(Logged("ERROR")) << "nothing failed";
  HOBJECT t = Engine.FindObject("Tractor1");
  ASSERT_TRUE(t && t->hTruck);
  for (int frame = 0; frame < 200 && !t->hTruck->p3PJoint; ++frame) LoadedFrames(1);
  ASSERT_TRUE(t->hTruck->p3PJoint) << "coupled again";
  LoadedFrames(400);
  const PhysicsSaveSection b = ReadSection(Save());
  ASSERT_FALSE(b.bDamaged) << b.szDamage;

  physics_testing::ExpectSameVehicles(a, b);
  EXPECT_FALSE(a.vehicles[2].surface.empty()) << "the grain trailer's heap was saved";
  EXPECT_EQ(a.vehicles[3].items.size(), 2u);
  EXPECT_EQ(a.vehicles[3].items[0].nContents[8], 9) << "the kept contents words";

  ASSERT_EQ(b.couplings.size(), 1u);
  EXPECT_EQ(b.couplings[0].tag, a.couplings[0].tag);
  EXPECT_EQ(b.couplings[0].partner, "Plough1");
  ASSERT_EQ(b.roundBales.size(), a.roundBales.size());
  for (size_t i = 0; i < a.roundBales.size(); ++i) {
    SCOPED_TRACE("round bale " + std::to_string(i));
    EXPECT_EQ(b.roundBales[i].tag, a.roundBales[i].tag);
    EXPECT_EQ(b.roundBales[i].file, a.roundBales[i].file);
    EXPECT_LT(Distance(b.roundBales[i].position, a.roundBales[i].position), 0.2f);
    // A wrap begun beyond 0.1 comes back finished.
    const float wrap = a.roundBales[i].fWrapProgress > 0.1f ? 1.0f : a.roundBales[i].fWrapProgress;
    EXPECT_EQ(b.roundBales[i].fWrapProgress, wrap);
  }
  ASSERT_EQ(b.squareBales.size(), 1u);
  EXPECT_LT(Distance(b.squareBales[0].position, a.squareBales[0].position), 0.2f);
  ASSERT_EQ(b.goods.size(), 1u);
  EXPECT_EQ(b.goods[0].file, kCrateMesh);
  EXPECT_EQ(b.goods[0].nContents[0], 7);
  EXPECT_EQ(b.goods[0].nTotal, 7);
  EXPECT_LT(Distance(b.goods[0].position, a.goods[0].position), 0.2f);

  // The loaded items are objects of the kind in the trailer's slots, and
  // the bale lying at its slot is in the slot again.
  const HTRUCK& loaded = *Engine.FindObject("Bales1")->hTruck;
  ASSERT_TRUE(loaded.bBaleSlotUsed[0] && loaded.hBaleSlots[0]);
  EXPECT_TRUE(loaded.hBaleSlots[0]->bInSlot);
  EXPECT_EQ(loaded.hBaleSlots[0]->pbtRigidBody, nullptr) << "cargo in a slot has no body";
  ASSERT_EQ(loaded.dwItems, 2u);
  EXPECT_TRUE(loaded.hItems[0]->bContents && loaded.hItems[0]->bItemInSlot);
  EXPECT_EQ(loaded.hItems[0]->nContentsTotal, 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9);
  EXPECT_TRUE(loaded.hItems[1]->bInSlot && loaded.hItems[1]->bSquareBale) << "an item without contents";
}

// A saved vehicle whose object is in the world is moved to its saved place;
// one the save does not know is deleted; one whose object is gone is made
// anew, and one whose file is no vehicle's makes nothing.
TEST_F(PhysicsSave, TheWorldsVehiclesBecomeTheSavedOnes) {
  Ground();
  DefineTractor();
  tractor = AddTractor({0.0f, 1.7f, 0.0f});
  Engine.SetObjectName(tractor, "Tractor1");
  ASSERT_TRUE(Build(tractor));
  const PhysicsSaveSection saved = ReadSection(Save());
  PhysicsSaveSection s = saved;
  s.vehicles[0].position = {30.0f, 1.7f, 5.0f};
  PhysicsSaveVehicle gone = saved.vehicles[0];
  gone.name = "Tractor2";
  gone.position = {-30.0f, 1.7f, 5.0f};
  PhysicsSaveVehicle unknown = gone;
  unknown.name = "Shed1";
  unknown.file = "buildings\\shed.x";
  s.vehicles.push_back(unknown);
  s.vehicles.push_back(gone);

  HOBJECT unsaved = AddTractor({0.0f, 1.7f, 20.0f});
  Engine.SetObjectName(unsaved, "Tractor9");
  Load(WriteSection(s));
  EXPECT_EQ(Engine.FindObject("Tractor1"), tractor) << "found, not made again";
  physics_testing::ExpectNear(tractor->position, {30.0f, 1.8f, 5.0f}, 1e-4f, "at its saved place, 0.1 higher");
  EXPECT_TRUE(unsaved->bMarkedForDeletion);
  EXPECT_FALSE(tractor->bMarkedForDeletion);
  HOBJECT made = Engine.FindObject("Tractor2");
  ASSERT_TRUE(made && made->hTruck);
  physics_testing::ExpectNear(made->position, {-30.0f, 1.8f, 5.0f}, 1e-4f, "made at its saved place");
  EXPECT_EQ(Engine.FindObject("Shed1"), nullptr);
  EXPECT_TRUE(Logged("FATAL! truck not found buildings\\shed.x"));
}

// A heap is loaded into the attachment it was saved from, not copied into
// every grain attachment; a heap of more vertices than the mesh ends the
// section.
TEST_F(PhysicsSave, ASavedHeapGoesIntoTheFirstGrainAttachmentOnly) {
  Ground();
  DefineGrainTrailer();
  VehicleDsc& d = *GetVehicleDscByName(kGrainTrailerMesh);
  AttachmentSlot second = d.Attachment(d.dwAttachments++);
  std::strcpy(second.szMesh, kHeapMesh);
  std::strcpy(second.szSocket, "cargo");
  second.bZboze = 1;
  HOBJECT grain = AddTrailer(kGrainTrailerMesh, {0.0f, 1.2f, 0.0f});
  Engine.SetObjectName(grain, "Grain1");
  HTRUCK& g = *grain->hTruck;
  ASSERT_TRUE(g.hAttachments[0] && g.hAttachments[1]);
  g.dFill = 0.5;
  AddTrailerCargo(grain, g.hAttachments[0]->position, 400.0f);
  PhysicsSaveSection s = ReadSection(Save());
  ASSERT_FALSE(s.vehicles[0].surface.empty());

  FreshWorld();
  Load(WriteSection(s));
  const HTRUCK& loaded = *Engine.FindObject("Grain1")->hTruck;
  ASSERT_TRUE(loaded.hAttachments[0]->pGrainSurface);
  const GrainSurface& heap = *loaded.hAttachments[0]->pGrainSurface;
  EXPECT_TRUE(SameBytes(std::vector<AR_VERTEX>(heap.pWorking.get(), heap.pWorking.get() + heap.dwVertices),
                        s.vehicles[0].surface));
  EXPECT_EQ(loaded.hAttachments[1]->pGrainSurface, nullptr) << "the second grain attachment keeps its mesh";

  FreshWorld();
  s.vehicles[0].surface.resize(s.vehicles[0].surface.size() + 1);
  s.vehicles[0].surfaceBase.resize(s.vehicles[0].surfaceBase.size() + 1);
  s.roundBales.push_back({1, kRoundBaleMesh, {5.0f, 0.5f, 5.0f}, {}, 0.0f});
  Load(WriteSection(s));
  EXPECT_TRUE(Logged("ERROR in the physics save: grain surface vertices beyond the mesh of"));
  EXPECT_TRUE(Engine.FindObject("Grain1")) << "the vehicle is kept";
  for (StrObject& o : Engine.UsedObjects()) EXPECT_FALSE(o.bBale) << "the later lists are not loaded";
}

std::vector<uint8_t> ZeroFloats(std::vector<uint8_t> bytes, size_t at, size_t count) {
  std::memset(bytes.data() + at, 0, count * sizeof(float));
  return bytes;
}

// Damage in a record ends the section there: the records before it stay
// loaded, the damaged one and every later list are not.
TEST_F(PhysicsSave, ADamagedRecordEndsTheSectionKeepingWhatCameBefore) {
  Ground();
  DefineTractor();
  tractor = AddTractor({0.0f, 1.7f, 0.0f});
  Engine.SetObjectName(tractor, "Good1");
  HOBJECT second = AddTractor({10.0f, 1.7f, 0.0f});
  Engine.SetObjectName(second, "Bad1");
  PhysicsSaveSection s = ReadSection(Save());
  s.roundBales.push_back({1, kRoundBaleMesh, {5.0f, 0.5f, 5.0f}, {}, 0.0f});
  const std::vector<uint8_t> whole = WriteSection(s);
  const size_t firstRecord = VehicleRecordBytes(5, std::strlen(kTractorMesh), 0, 0, 0);
  const size_t items = firstRecord + ItemCountOffset(4, std::strlen(kTractorMesh));
  const size_t itemSlots = items + 4;
  const size_t kind = itemSlots + 4 + 1536;
  const size_t surface = kind + 4 + 4;
  auto with = [&](size_t at, int32_t value) {
    std::vector<uint8_t> bytes = whole;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  auto withFloat = [&](size_t at, float value) {
    std::vector<uint8_t> bytes = whole;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  // The second record's position, its orientation (a quaternion first) and
  // its fuel after the seven doubles of its state.
  const size_t position = firstRecord + 1 + 4 + 4 + 4 + std::strlen(kTractorMesh);
  const size_t orientation = position + 12;
  const size_t fuel = orientation + sizeof(Orientation) + 7 * 8;
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(itemSlots + 4 + 100));
  std::vector<uint8_t> badName = whole;
  badName[firstRecord + 1 + 4 + 4 + 4] = ' ';
  std::vector<uint8_t> badTag = whole;
  badTag[firstRecord] = 3;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* logged;
  };
  const Case cases[] = {
      {"128 items", with(items, 128), "item count 128"},
      {"a negative item count", with(items, -1), "item count -1"},
      {"129 item slots", with(itemSlots, 129), "item slot count 129"},
      {"an item kind longer than the bytes left", with(kind, 1 << 30), "item kind of length"},
      {"a surface larger than the bytes left", with(surface, 1000), "grain surface vertex count"},
      {"a record cut short", cut, "item slots 4"},
      {"an unknown tag", badTag, "unknown record tag 3"},
      // The mesh manager ends the program on such a name.
      {"a file name that is no proper file name", badName, "improper file name"},
      // Numbers that are none, or a rotation no rotation has, reached the
      // physics library as boxes of no place (found by the fuzzer).
      {"a position that is no number", withFloat(position + 4, std::nanf("")), "vehicle position not finite"},
      {"an infinite fuel", withFloat(fuel, INFINITY), "vehicle fuel not finite"},
      {"a quaternion of 1e30", withFloat(orientation, 1e30f), "vehicle orientation not a rotation"},
      {"a matrix number past 1", withFloat(orientation + 16 + 4, 1.5f), "vehicle orientation not a rotation"},
      {"a quaternion of no length", ZeroFloats(whole, orientation, 4), "vehicle orientation not a rotation"},
      // A unit quaternion with a matrix or axes that are not its own: parts
      // placed at a socket by a matrix that is no rotation had no place
      // (found by the fuzzer: a 1 of the matrix become 0, a 0 become 0.5).
      {"a matrix of zeros", ZeroFloats(whole, orientation + 16, 16), "vehicle orientation not a rotation"},
      {"an axis that is not the quaternion's", ZeroFloats(whole, orientation + 16 + 64, 3),
       "vehicle orientation not a rotation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshWorld();
    Console.Print(kMark);
    const PhysicsSaveSection read = ReadSection(c.bytes);
    EXPECT_TRUE(read.bDamaged);
    EXPECT_EQ(read.vehicles.size(), 1u) << "the record before it";
    EXPECT_EQ(read.nListsEnded, 0);
    SaveStream check(c.bytes);
    EXPECT_FALSE(CheckPhysicsSaveSection(&check));
    Load(c.bytes);
    EXPECT_TRUE(Logged(std::string("ERROR in the physics save: ") + c.logged)) << Console.GetLine(0);
    EXPECT_TRUE(Engine.FindObject("Good1")) << "what came before is loaded";
    EXPECT_FALSE(Engine.FindObject("Bad1"));
    for (StrObject& o : Engine.UsedObjects()) EXPECT_FALSE(o.bBale) << "the later lists are not loaded";
  }
  SaveStream check(whole);
  EXPECT_TRUE(CheckPhysicsSaveSection(&check)) << "the undamaged section";
}

// An object with an action is found again by its id; its action runs again
// when the saved state asked for it (the second state byte) and the action
// may be used, and is left alone otherwise.
TEST_F(PhysicsSave, AnActionObjectRunsItsActionAgainWhenItsSavedStateAsksForIt) {
  Ground();
  struct Case {
    const char* name;
    uint8_t atDestination;
    int32_t usable;
    bool runs;
  };
  const Case cases[] = {
      {"saved at its destination, usable", 1, 1, true},
      {"saved at its destination, not usable", 1, 0, false},
      {"saved in its default state", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshWorld();
    HOBJECT door = Mesh(kCrateMesh, {3.0f, 0.5f, 3.0f});
    StrActionParams params;
    params.nEnabled = 1;
    params.nUsable = c.usable;
    Engine.SetActionParams(door, params);
    door->bActionAtDestination = c.atDestination;
    door->fActionAngles = {0.0f, 90.0f, 0.0f};
    const PhysicsSaveSection s = ReadSection(Save());
    ASSERT_EQ(s.actions.size(), 1u);
    EXPECT_EQ(s.actions[0].id, door->pesel);
    EXPECT_EQ(s.actions[0].state[1], c.atDestination);
    EXPECT_EQ(s.actions[0].values[3], 90.0f) << "the angle about the right axis";
    door->bActionAtDestination = 0;  // as the world file leaves it
    Load(WriteSection(s));
    EXPECT_EQ(door->bActionRunning, c.runs);
  }
}
