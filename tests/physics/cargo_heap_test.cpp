// Trailer cargo: the grain heap copied from its mesh's vertex buffer, that
// grows only where it is lowest, never above 3.4 times the load scale nor
// below the mesh; the cargo mesh hidden when nearly empty and textured by
// the kind; and the beacon of a tractor towing something full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "physics/cargo_heap.h"
#include "physics/truck_features.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "tests/physics/vehicle_fixture.h"

namespace {

constexpr const char* kTrailerMesh = "vehicles\\grain_trailer.x";
constexpr const char* kHeapMesh = "vehicles\\heap.x";
constexpr float kScale = 0.5f;  // the trailer's load scale S
constexpr int kGrid = 9;        // heap vertices each way

// A flat .x grid of kGrid x kGrid vertices at y = 0, from -1 to 1 in x and z.
std::string GridMeshX() {
  std::string text =
      "xof 0303txt 0032\nMaterial Plain {\n 1.000000;1.000000;1.000000;1.000000;;\n 0.000000;\n"
      " 0.000000;0.000000;0.000000;;\n 0.000000;0.000000;0.000000;;\n TextureFilename {\n  \"plain.dds\";\n }\n}\n"
      "Mesh Grid {\n";
  char line[128];
  std::snprintf(line, sizeof line, " %d;\n", kGrid * kGrid);
  text += line;
  for (int i = 0; i < kGrid * kGrid; ++i) {
    std::snprintf(line, sizeof line, " %f;0.000000;%f;%s\n", -1.0f + 2.0f * (i % kGrid) / (kGrid - 1),
                  -1.0f + 2.0f * (i / kGrid) / (kGrid - 1), i + 1 < kGrid * kGrid ? "," : ";");
    text += line;
  }
  const int faces = (kGrid - 1) * (kGrid - 1) * 2;
  std::snprintf(line, sizeof line, " %d;\n", faces);
  text += line;
  int written = 0;
  for (int z = 0; z + 1 < kGrid; ++z) {
    for (int x = 0; x + 1 < kGrid; ++x) {
      const int a = z * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
      const int triangles[2][3] = {{a, c, d}, {a, d, b}};
      for (const int* f : triangles) {
        ++written;
        std::snprintf(line, sizeof line, " 3;%d,%d,%d;%s\n", f[0], f[1], f[2], written < faces ? "," : ";");
        text += line;
      }
    }
  }
  std::snprintf(line, sizeof line, " MeshMaterialList {\n  1;\n  %d;\n", faces);
  text += line;
  for (int f = 0; f < faces; ++f) text += f + 1 < faces ? "  0,\n" : "  0;\n";
  text += "  { Plain }\n }\n}\n";
  return text;
}

}  // namespace

class CargoHeap : public physics_testing::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    UseDevice();
    game.Write("vehicles/heap.x", GridMeshX());
  }
  // A grain trailer whose heap (attachment 0) sits at its "cargo" socket.
  HOBJECT GrainTrailer() {
    VehicleDsc& d = Define(kTrailerMesh);
    d.przyczepa = 1;
    d.grain = 1;
    d.grain_capacity = 1000.0;
    d.mnoznik_skali_ladunku = kScale;
    AttachmentSlot heap = d.Attachment(d.dwAttachments++);
    std::strcpy(heap.szMesh, kHeapMesh);
    std::strcpy(heap.szSocket, "cargo");
    heap.bZboze = 1;
    Socket(kTrailerMesh, "cargo", {0.0f, 0.2f, 0.0f});
    HOBJECT o = AddVehicle(kTrailerMesh, {0.0f, 5.0f, 0.0f}, {-1.0f, -0.5f, -2.0f}, {1.0f, 0.5f, 2.0f});
    EXPECT_TRUE(o && o->hTruck && o->hTruck->hAttachments[0]);
    UpdateTrailerCargoVisual(o);
    return o;
  }
  static HOBJECT Heap(HOBJECT trailer) { return trailer->hTruck->hAttachments[0]; }

};

// The heap's first shape is the mesh as its vertex buffer holds it, copied
// through a staging buffer; the object then draws its own buffer.
TEST_F(CargoHeap, TheHeapStartsAsACopyOfTheMeshsVertexBuffer) {
  HOBJECT trailer = GrainTrailer();
  HOBJECT heap = Heap(trailer);
  ASSERT_TRUE(heap->pStrMesh && heap->pStrMesh->pVB);
  trailer->hTruck->dFill = 0.5;
  AddTrailerCargo(trailer, heap->position, 100.0f);
  const GrainSurface* s = heap->pGrainSurface;
  ASSERT_TRUE(s);
  ASSERT_EQ(s->dwVertices, static_cast<uint32_t>(heap->pStrMesh->dwVertices));
  for (uint32_t i = 0; i < s->dwVertices; ++i)
    physics_testing::ExpectNear(s->pBase[i].position, heap->pStrMesh->pArVertex[i].position, 0.0f, "base vertex");
  ASSERT_TRUE(s->holder.pVB);
  EXPECT_EQ(heap->pVBOverride, &s->holder);
  gpu::BufferDesc desc;
  s->holder.pVB->GetDesc(&desc);
  EXPECT_EQ(desc.byteWidth, s->dwVertices * 56u);
  EXPECT_EQ(desc.usage, gpu::Usage::Dynamic);
}

// Pouring into a full trailer or out of an empty one moves nothing (and
// makes no heap); pouring in piles up no higher than 3.4 S, pouring out
// sinks no lower than the mesh.
TEST_F(CargoHeap, TheHeapRisesWhereGrainLandsWithinItsLimitsAndNeverMovesWhenFullOrEmpty) {
  HOBJECT trailer = GrainTrailer();
  HTRUCK& t = *trailer->hTruck;
  HOBJECT heap = Heap(trailer);
  t.dFill = 1.0;
  AddTrailerCargo(trailer, heap->position, 100.0f);
  t.dFill = 0.0;
  AddTrailerCargo(trailer, heap->position, -100.0f);
  EXPECT_FALSE(heap->pGrainSurface) << "neither pour touched the heap";

  t.dFill = 0.5;
  const uint32_t uploads = g_D3DMain.NumMapAndCopyThisFrame;
  AddTrailerCargo(trailer, heap->position, 100.0f);
  const GrainSurface& s = *heap->pGrainSurface;
  EXPECT_GT(g_D3DMain.NumMapAndCopyThisFrame, uploads) << "the changed heap is uploaded";
  auto highest = [&] {
    float y = 0.0f;
    for (uint32_t i = 0; i < s.dwVertices; ++i) y = std::max(y, s.pWorking[i].position.y);
    return y;
  };
  EXPECT_GT(highest(), 0.0f);
  for (int i = 0; i < 3000; ++i) AddTrailerCargo(trailer, heap->position, 100.0f);
  EXPECT_FLOAT_EQ(highest(), 3.4f * kScale) << "piled up to the limit";
  for (uint32_t i = 0; i < s.dwVertices; ++i) {
    const math::Float3& v = s.pWorking[i].position;
    EXPECT_LE(v.y, 3.4f * kScale);
    EXPECT_FLOAT_EQ(v.x, s.pBase[i].position.x);
    EXPECT_FLOAT_EQ(v.z, s.pBase[i].position.z);
  }
  for (int i = 0; i < 3000; ++i) AddTrailerCargo(trailer, heap->position, -500.0f);
  for (uint32_t i = 0; i < s.dwVertices; ++i) EXPECT_GE(s.pWorking[i].position.y, s.pBase[i].position.y);
  EXPECT_LT(highest(), 3.4f * kScale) << "poured out, it sank";

  for (int i = 0; i < 50; ++i) AddTrailerCargo(trailer, heap->position, 100.0f);
  ResetCargoHeap(trailer);
  EXPECT_EQ(highest(), 0.0f) << "reset to the mesh";
}

// Below 0.001 the cargo mesh is hidden; a grain trailer's kind 8 shows the
// potato texture on subset 0, kind 2 no override.
TEST_F(CargoHeap, TheCargoMeshHidesWhenNearlyEmptyAndTakesTheTextureOfItsKind) {
  HOBJECT trailer = GrainTrailer();
  HTRUCK& t = *trailer->hTruck;
  HOBJECT heap = Heap(trailer);
  ASSERT_TRUE(trailer->flags & FLAG_VISIBLE);
  t.dFill = 0.0009;
  UpdateTrailerCargoVisual(trailer);
  EXPECT_FALSE(heap->flags & FLAG_VISIBLE);
  t.dFill = 0.001;
  t.dwCargoKind = 8;
  UpdateTrailerCargoVisual(trailer);
  EXPECT_TRUE(heap->flags & FLAG_VISIBLE);
  EXPECT_TRUE(heap->bTextureOverride);
  EXPECT_EQ(heap->nOverrideSubset, 0);
  t.dwCargoKind = 2;
  UpdateTrailerCargoVisual(trailer);
  EXPECT_FALSE(heap->bTextureOverride);
}

// A tractor's beacon turns while what it tows is full: a self-loading
// wagon only within 120 m of the camera, a round baler at any distance.
TEST_F(CargoHeap, ATractorsBeaconTurnsForAFullSelfLoadingWagonOnlyNearTheCamera) {
  game.Write("vehicles/lamp.x", physics_testing::BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
  VehicleDsc& d = DefineTractor();
  AttachmentSlot lamp = d.Attachment(d.dwAttachments++);
  std::strcpy(lamp.szMesh, "vehicles\\lamp.x");
  std::strcpy(lamp.szSocket, "roof");
  lamp.bAlarmLamp = 1;
  Socket("vehicles\\tractor.x", "roof", {0.0f, 1.2f, 0.0f});
  HOBJECT tractor = AddTractor({0.0f, 5.0f, 0.0f});
  ASSERT_TRUE(tractor && tractor->hTruck);
  HTRUCK& t = *tractor->hTruck;
  VehicleDsc& wagonDsc = Define("vehicles\\wagon.x");
  wagonDsc.przyczepa = 1;
  wagonDsc.samozbierajaca = 1;
  HOBJECT wagon = AddVehicle("vehicles\\wagon.x", {0.0f, 5.0f, -6.0f}, {-1, -0.5f, -2}, {1, 0.5f, 2});
  ASSERT_TRUE(wagon && wagon->hTruck);
  t.hRearPartner = wagon;
  wagon->hTruck->dFill = 0.95;
  Physics.m_fPhysicsFrameTime = 0.1f;

  tractor->fCameraDistance = 150.0f;
  UpdateBeacon(tractor, 0);
  EXPECT_EQ(t.fBeaconAngle[0], 0.0f) << "too far from the camera";
  EXPECT_FALSE(t.hBeaconProjectors[0]);
  tractor->fCameraDistance = 100.0f;
  UpdateBeacon(tractor, 0);
  EXPECT_NEAR(t.fBeaconAngle[0], 3.14159265f * 0.1f, 1e-5f);
  ASSERT_TRUE(t.hBeaconProjectors[0]);
  EXPECT_EQ(t.hBeaconProjectors[0]->type, OBJ_PROJECTOR);

  wagon->hTruck->dFill = 0.0;
  UpdateBeacon(tractor, 0);
  EXPECT_FALSE(t.hBeaconProjectors[0]) << "off: the projector is deleted";
  EXPECT_FALSE(t.hBeaconFx[0]);

  wagon->hTruck->pDsc->samozbierajaca = 0;
  wagon->hTruck->bPrasa = 1;
  wagon->hTruck->dBalerFill = 0.95;
  tractor->fCameraDistance = 1000.0f;
  const float before = t.fBeaconAngle[0];
  UpdateBeacon(tractor, 0);
  EXPECT_GT(t.fBeaconAngle[0], before) << "a full round baler's beacon turns at any distance";
}
