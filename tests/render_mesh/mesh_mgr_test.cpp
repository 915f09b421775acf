// The mesh table: sharing by name, the slot limit and the threads that claim
// slots, deleting, the two scripts, levels of detail, the GPU buffers and
// collision arrays, drawing subsets and the frame statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "tests/render_mesh/mesh_fixture.h"
#include "tests/render_mesh/x_fixtures.h"
#include "tests/support/x_meshes.h"

namespace mesh_testing {
namespace {

using MeshTable = MeshTest;

// The table is keyed by file name without regard to case, so a request in other capitals must
// return the record already there instead of filling a second slot with the same mesh. The record
// keeps the spelling of the first request.
TEST_F(MeshTable, OneRecordPerNameWhateverItsCase) {
  game.Write("prefabs/farm/barn.x", kBarnX);
  strMesh* barn = MeshMgr.GetMesh("prefabs\\farm\\barn.x");
  ASSERT_NE(barn, nullptr);
  EXPECT_EQ(MeshMgr.GetMesh("PREFABS\\FARM\\BARN.X"), barn);
  EXPECT_EQ(MeshMgr.FindMesh("Prefabs\\Farm\\Barn.x"), barn);
  EXPECT_EQ(CountLogged("Czytanie z X mesha prefabs\\farm\\barn.x"), 1u);
  EXPECT_STREQ(barn->szFileName, "prefabs\\farm\\barn.x");
  // FindMesh looks only among records already in the table, while GetMesh reads the file when it
  // finds none. An empty or null name gives null from GetMesh.
  EXPECT_EQ(MeshMgr.FindMesh("prefabs\\farm\\shed.x"), nullptr);
  EXPECT_EQ(MeshMgr.GetMesh(""), nullptr);
  EXPECT_EQ(MeshMgr.GetMesh(nullptr), nullptr);
}

// A name past the record's 255 characters is kept cut: the cut name, in any
// case, finds the record, the whole name (which never equals it) reads anew.
TEST_F(MeshTable, ANameCutToTheRecordIsFoundByItsCutSpelling) {
  // The folders take 8 + 120 + 1 + 120 + 1 = 250 characters and the file name 62, 312 in all, so
  // the cut at 255 falls after the fifth f and loses the extension. Splitting the length over two
  // folders keeps each path component under the 255 that common file systems allow.
  const std::string folders = "prefabs\\" + std::string(120, 'd') + "\\" + std::string(120, 'e') + "\\";
  const std::string name = folders + std::string(60, 'f') + ".x";
  std::string onDisk = name;
  // Mesh names use backslashes, while the path given to game.Write uses forward slashes.
  for (char& c : onDisk) c = c == '\\' ? '/' : c;
  game.Write(onDisk, testing_support::kTriangleX);
  strMesh* mesh = MeshMgr.GetMesh(name.c_str());
  ASSERT_NE(mesh, nullptr);
  const std::string cut = name.substr(0, 255);
  EXPECT_EQ(mesh->szFileName, cut);
  std::string shouted = cut;
  // Subtracting 32 turns an ASCII small letter into its capital; the backslashes stay as they are.
  for (char& c : shouted) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  EXPECT_EQ(MeshMgr.FindMesh(shouted.c_str()), mesh);
  EXPECT_EQ(MeshMgr.FindMesh(name.c_str()), nullptr);
  strMesh* again = MeshMgr.GetMesh(name.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, mesh);
}

TEST_F(MeshTable, TheTableHolds4600Meshes) {
  std::vector<strMesh*> claimed;
  // Claiming records directly fills the table without any files. The first claim gets slot 0 and
  // the last kMaxMeshes - 1, so the GetMesh below fails for want of a slot, although its file
  // exists.
  for (int i = 0; i < EMeshMgr::kMaxMeshes; ++i) claimed.push_back(MeshMgr.AllocMesh());
  EXPECT_EQ(claimed.front()->iSlot, 0);
  EXPECT_EQ(claimed.back()->iSlot, EMeshMgr::kMaxMeshes - 1);
  game.Write("one_more.x", testing_support::kTriangleX);
  EXPECT_EQ(MeshMgr.GetMesh("one_more.x"), nullptr);
  EXPECT_TRUE(Logged("Too many different strmeshes!"));

  // A freed slot is the next one claimed.
  MeshMgr.DeleteMesh(claimed[17]);
  // Slot 17 is the only one free, and the earlier refusal of this same name must not stop it from
  // loading now.
  strMesh* mesh = MeshMgr.GetMesh("one_more.x");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->iSlot, 17);
}

// The record of a file that could not be read serves the next claim: it
// must come back as fresh as a new one, whatever the failed read left.
TEST_F(MeshTable, ARecordClaimedAfterAFailedReadIsFresh) {
  // The pattern _crate occurs in both failing names below, so a failed read has creation
  // parameters it could leave behind in the record. The script has to be written and packed before
  // Init, which reads it into the table.
  game.Write("scripts/creation_params.txt", "wildcart _crate\nphysics 1 25 box.x\n");
  PackScripts();
  MeshMgr.Init();
  // Its material is read before the vertex list ends early.
  game.Write("broken_crate.x", XMaterial("Wood", "wood.dds") + "Mesh M {\n 3;\n 0;0;0;,\n 1;0;0;,\n");
  // The first name has no file at all. The second has one that announces three vertices and ends
  // after two, so the read fails with part of the record already filled.
  for (const char* name : {"missing_crate.x", "broken_crate.x"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(MeshMgr.GetMesh(name), nullptr);
    strMesh* claimed = MeshMgr.AllocMesh();
    ASSERT_NE(claimed, nullptr);
    // Getting slot 0 shows that the failed read gave its slot back; the checks after it cover the
    // fields a partial read could have set.
    EXPECT_EQ(claimed->iSlot, 0);
    EXPECT_STREQ(claimed->szFileName, "");
    EXPECT_EQ(claimed->pCreationParams, nullptr);
    EXPECT_TRUE(claimed->szMaterialName.empty() && claimed->szMaterialTexture.empty());
    EXPECT_EQ(claimed->dwMaterials, 0);
    EXPECT_EQ(claimed->dwVertices, 0);
    EXPECT_EQ(claimed->pArVertex, nullptr);
    EXPECT_FALSE(claimed->bCenter);
    // Without this the second round would be handed slot 1 instead of the slot its own failed read
    // used.
    MeshMgr.DeleteMesh(claimed);
  }
  // The table is empty again here, so a good file that matches the same pattern goes through the
  // reused record and must load normally.
  game.Write("barn_crate.x", kBarnX);
  strMesh* barn = MeshMgr.GetMesh("barn_crate.x");
  ASSERT_NE(barn, nullptr);
  EXPECT_STREQ(barn->szFileName, "barn_crate.x");
  EXPECT_GT(barn->dwVertices, 0);
}

TEST_F(MeshTable, ThreadsClaimDistinctSlots) {
  // Four threads with 500 claims each make 2000, well under the table's limit, so no claim may
  // come back null. Each thread appends only to its own list, and the outer vector has its full
  // size before they start, which leaves AllocMesh as the only contended call.
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<strMesh*>> got(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread spins here until all have been created, so that their claims overlap instead
      // of running one thread after another.
      while (!go) {
      }
      for (int i = 0; i < kEach; ++i) got[t].push_back(MeshMgr.AllocMesh());
    });
  go = true;
  for (std::thread& t : threads) t.join();
  std::set<int> slots;
  for (const auto& list : got)
    for (strMesh* mesh : list) {
      ASSERT_NE(mesh, nullptr);
      slots.insert(mesh->iSlot);
    }
  EXPECT_EQ(slots.size(), static_cast<size_t>(kThreads * kEach));
  // 2000 distinct slots with 1999 as the highest mean that the threads filled 0 to 1999 without a
  // gap or a slot handed out twice.
  EXPECT_EQ(*slots.rbegin(), kThreads * kEach - 1);
}

TEST_F(MeshTable, DeletingTracesItsStepsUnderDebugAndLeavesTheLods) {
  // A device is needed for the meshes to get GPU buffers, which the live buffer count at the end
  // of this test relies on.
  StartDevice();
  game.Write("scripts/mesh_lods.txt", "prefab house.x\nLOD1 house_lod1.x 50\n");
  PackScripts();
  MeshMgr.Init();
  game.Write("house.x", testing_support::kTriangleX);
  game.Write("house_lod1.x", testing_support::kTriangleX);
  strMesh* house = MeshMgr.GetMesh("house.x");
  ASSERT_NE(house, nullptr);
  ASSERT_NE(house->pLod1, nullptr);
  const int slot = house->iSlot;
  // DeleteMesh writes its numbered steps only with this setting, which is turned on after loading
  // so that it affects just the delete.
  g_Settings.Debug = 1;
  MeshMgr.DeleteMesh(house);
  EXPECT_EQ(MeshMgr.FindMesh("house.x"), nullptr);
  // A level of detail is a full record under its own name. Deleting the mesh that points to it
  // must leave it in the table, where it can still be found.
  EXPECT_NE(MeshMgr.FindMesh("house_lod1.x"), nullptr);
  const std::vector<std::string> log = Log();
  const std::vector<std::string> steps = {"  10", "  20", "  30", "  40", "  50", "  60",
                                          "  70", "  80", "  90: " + std::to_string(slot), "  95"};
  ASSERT_GE(log.size(), steps.size());
  // Only the tail of the log is compared, so the ten steps must be its last lines, in this order
  // and with nothing between them. The ninth carries the slot number.
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(steps.size()), log.end()), steps);

  MeshMgr.DeleteAllMeshes();
  EXPECT_EQ(MeshMgr.FindMesh("house_lod1.x"), nullptr);
  EXPECT_TRUE(Logged("EMeshMgr::DeleteAllMeshes()"));
  // Zero live buffers show that both ways of deleting gave back the GPU buffers, for the house as
  // well as for the level left behind.
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Buffer), 0u);
}

TEST_F(MeshTable, CreationParametersMatchByPatternInFileOrder) {
  // A physics line belongs to the wildcard line above it, so the first one here, with no wildcard
  // yet, is dropped. That leaves three entries, and the last of them has no physics line.
  game.Write("scripts/creation_params.txt",
             "// the physics of props\n"
             "physics 3 10 ignored.x\n"
             "wildcart _crate\n"
             "physics 1 25.5 box.x\n"
             "wildcart prefabs\\props\n"
             "physics 4 -3 prefabs\\props\\hull.x\n"
             "wildcart _barrel");
  PackScripts();
  MeshMgr.Init();
  ASSERT_EQ(MeshMgr.CreationParamsCount(), 3);
  // This name contains both _crate and prefabs\\props, so two entries match, and the capitals in
  // it must not matter.
  const StrCreationParams* crate = MeshMgr.FindCreationParams("prefabs\\props\\big_CRATE.x");
  ASSERT_NE(crate, nullptr);
  EXPECT_STREQ(crate->szWildcard, "_crate") << "the first entry in file order wins";
  EXPECT_EQ(crate->iPhysicsType, 1);
  EXPECT_FLOAT_EQ(crate->fPhysicsMass, 25.5f);
  EXPECT_STREQ(crate->szPhysicsSource, "box.x");
  const StrCreationParams* prop = MeshMgr.FindCreationParams("prefabs\\props\\lamp.x");
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->iPhysicsType, 4);
  EXPECT_FLOAT_EQ(prop->fPhysicsMass, 0.0f) << "a negative mass becomes 0";
  // The name lacks the underscore of _barrel and lies outside prefabs\\props, so no pattern occurs
  // in it.
  EXPECT_EQ(MeshMgr.FindCreationParams("prefabs\\farm\\barrel.x"), nullptr);
  EXPECT_NE(MeshMgr.FindCreationParams("x_barrel"), nullptr) << "the last line counts without a line feed";
  EXPECT_EQ(MeshMgr.FindCreationParams(""), nullptr);

  game.Write("prefabs/props/big_crate.x", testing_support::kTriangleX);
  strMesh* mesh = MeshMgr.GetMesh("prefabs\\props\\big_crate.x");
  ASSERT_NE(mesh, nullptr);
  // The record points at the table's own entry instead of holding a copy, so equal pointers are
  // expected here and through the object below.
  EXPECT_EQ(mesh->pCreationParams, crate);
  StrObject object;
  object.pStrMesh = mesh;
  EXPECT_EQ(MeshMgr.GetCreationParams(&object), crate);
  EXPECT_EQ(MeshMgr.GetCreationParams(nullptr), nullptr);
}

TEST_F(MeshTable, TheCreationTableHolds512Entries) {
  std::string text;
  // Each entry's mass is its index, so w511_ must carry 511 and the two entries after it are
  // dropped. The closing underscore matters because patterns match anywhere in a name: without it
  // w5 would be found inside w511 and win as the earlier entry.
  for (int i = 0; i < 514; ++i) text += "wildcart w" + std::to_string(i) + "_\nphysics 1 " + std::to_string(i) + " s\n";
  game.Write("scripts/creation_params.txt", text);
  PackScripts();
  MeshMgr.Init();
  EXPECT_EQ(MeshMgr.CreationParamsCount(), 512);
  EXPECT_FLOAT_EQ(MeshMgr.FindCreationParams("w511_")->fPhysicsMass, 511.0f);
  EXPECT_EQ(MeshMgr.FindCreationParams("w512_"), nullptr);
}

TEST_F(MeshTable, LodScriptDistancesAndTheirWarnings) {
  // Four prefabs give entries 0 to 3 in file order: one with both distances out of order and a
  // tiny second one, one only out of order, one with a first level of "*", and one without any LOD
  // line.
  game.Write("scripts/mesh_lods.txt",
             "LOD1 early.x 10\n"
             "prefab a.x\nLOD1 a1.x 40\nLOD2 a2.x 5\n"
             "prefab b.x\nLOD1 b1.x 60\nLOD2 b2.x 30\n"
             "prefab c.x\nLOD1 * 20\nLOD2 c2.x 0\n"
             "prefab d.x\n");
  PackScripts();
  MeshMgr.Init();
  EXPECT_TRUE(Logged("a.x: Lod2 distance very small: 5 m."));
  // The order warning comes when the first distance exceeds the second, as 40 does 5 and 60 does
  // 30. For c.x 20 exceeds 0 too, but a second distance of 0 is exempt.
  EXPECT_TRUE(Logged("a.x: Lod1 distance (40 m.) BIGGER than Lod2 distance (5 m.)!"));
  EXPECT_TRUE(Logged("b.x: Lod1 distance (60 m.) BIGGER than Lod2 distance (30 m.)!"));
  EXPECT_FALSE(Logged("c.x: Lod1 distance (20 m.) BIGGER than Lod2 distance (0 m.)!"));
  // The warning goes to the error file as well as to the log.
  const std::string errors = game.Read("!error.txt");
  EXPECT_NE(errors.find("a.x: Lod2 distance very small: 5 m."), std::string::npos);

  EXPECT_STREQ(MeshMgr.Lod(0).szPrefab, "a.x") << "LOD lines before the first prefab are ignored";
  EXPECT_STREQ(MeshMgr.Lod(2).szLod1, "") << "\"*\" means none";
  EXPECT_EQ(MeshMgr.Lod(2).iLod1Distance, 20);
  EXPECT_EQ(MeshMgr.Lod(3).iLod1Distance, 40) << "defaults";
  EXPECT_EQ(MeshMgr.Lod(3).iLod2Distance, 100);
  EXPECT_FALSE(MeshMgr.Lod(4).bUsed);
}

TEST_F(MeshTable, LodMeshesAndTheirSubsetMaps) {
  game.Write("scripts/mesh_lods.txt", "prefab tractor.x\nLOD1 tractor_lod1.x 45\nLOD2 tractor_lod2.x 120\n");
  PackScripts();
  MeshMgr.Init();
  // Each texture gives one triangle and one subset. The two spellings of body.dds are not merged,
  // which is why the tractor has three subsets and needs three entries in each map.
  game.Write("tractor.x", TexturedTriangles({"body.dds", "BODY.DDS", "glass.dds"}));
  game.Write("tractor_lod1.x", TexturedTriangles({"wheel.dds", "body.dds"}));
  game.Write("tractor_lod2.x", TexturedTriangles({"body.dds", "glass.dds", "body.dds"}));
  strMesh* tractor = MeshMgr.GetMesh("tractor.x");
  ASSERT_NE(tractor, nullptr);
  ASSERT_EQ(tractor->dwSubsets, 3);
  ASSERT_NE(tractor->pLod1, nullptr);
  ASSERT_NE(tractor->pLod2, nullptr);
  EXPECT_EQ(tractor->pLod1, MeshMgr.FindMesh("tractor_lod1.x"));
  EXPECT_FLOAT_EQ(tractor->fLod1Distance, 45.0f);
  EXPECT_FLOAT_EQ(tractor->fLod2Distance, 120.0f);
  // Both body subsets map to the LOD's body; the last match wins.
  EXPECT_EQ(std::vector<int32_t>(tractor->iLod1Subset, tractor->iLod1Subset + 3), (std::vector<int32_t>{1, 1, 256}));
  // Entry i names the LOD subset whose texture equals that of the mesh's subset i, ignoring case.
  // Body stands at 0 and 2 in the second level, so both body subsets get 2, and glass gets 1. The
  // first level has no glass, and 256 marks a subset without a counterpart.
  EXPECT_EQ(std::vector<int32_t>(tractor->iLod2Subset, tractor->iLod2Subset + 3), (std::vector<int32_t>{2, 2, 1}));
}

TEST_F(MeshTable, AMissingLodLeavesTheLevelEmpty) {
  game.Write("scripts/mesh_lods.txt", "prefab plough.x\nLOD1 plough_lod1.x 30\n");
  PackScripts();
  MeshMgr.Init();
  game.Write("plough.x", testing_support::kTriangleX);
  strMesh* plough = MeshMgr.GetMesh("plough.x");
  ASSERT_NE(plough, nullptr);
  EXPECT_EQ(plough->pLod1, nullptr);
  // The distance from the script is stored even though the level failed to load, so a distance
  // above zero is no sign that pLod1 can be used.
  EXPECT_FLOAT_EQ(plough->fLod1Distance, 30.0f);
  EXPECT_TRUE(Logged("*** Mesh plough_lod1.x failed!"));
}

TEST_F(MeshTable, BufferFailuresAreLoggedAndTheMeshIsStillReturned) {
  StartDevice();
  game.Write("barn.x", kBarnX);
  game.Write("shed.x", kBarnX);
  // The count starts anew at each FailNth call. The vertex buffer is created first, so 1 makes it
  // fail for the barn, and 2 lets the shed's vertex buffer through and fails its index buffer.
  gpu::FailNth(gpu::Fault::Buffer, 1);
  strMesh* barn = MeshMgr.GetMesh("barn.x");
  ASSERT_NE(barn, nullptr);
  EXPECT_EQ(barn->pVB, nullptr);
  EXPECT_TRUE(Logged("FAILED  to create vertex buffer for barn.x vertices: 4"));
  gpu::FailNth(gpu::Fault::Buffer, 2);
  strMesh* shed = MeshMgr.GetMesh("shed.x");
  // Since a mesh comes back even when a buffer failed, a non-null record does not promise that pVB
  // and pIB are set.
  ASSERT_NE(shed, nullptr);
  EXPECT_NE(shed->pVB, nullptr);
  EXPECT_EQ(shed->pIB, nullptr);
  EXPECT_TRUE(Logged("FAILED  to create index buffer for shed.x faces: 2"));

  strMesh empty;
  CopyLeft(empty.szFileName, "empty.x", 255);
  MeshMgr.CreateVideoObjects(&empty, true);
  EXPECT_TRUE(Logged("EmeshMgr::CreateVideoObjects failed - no content for empty.x"));
}

TEST_F(MeshTable, RaportSubsetsListsEachSubset) {
  StartDevice();
  // The list is written while the mesh is being loaded, so the variable has to be set before
  // GetMesh.
  Console.SetVariable("raportsubsets", 1.0f);
  game.Write("cart.x", TexturedTriangles({"wood.dds", "iron.dds"}));
  ASSERT_NE(MeshMgr.GetMesh("cart.x"), nullptr);
  EXPECT_TRUE(Logged("Subsets for cart.x"));
  EXPECT_TRUE(Logged("0: wood.dds. Vertices: 3, faces: 1"));
  EXPECT_TRUE(Logged("1: iron.dds. Vertices: 3, faces: 1"));
}

TEST_F(MeshTable, CollisionArraysHoldAbsoluteIndices) {
  StartDevice();
  game.Write("cart.x", TexturedTriangles({"wood.dds", "iron.dds"}));
  strMesh* cart = MeshMgr.GetMesh("cart.x");
  ASSERT_NE(cart, nullptr);
  ASSERT_EQ(cart->dwPhysVertices, 6);
  ASSERT_EQ(cart->dwPhysFaces, 2);
  ASSERT_EQ(cart->pPhysIndices.size(), 6u);
  // A start address divisible by 16 is what aligned loads of four floats at a time require.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(cart->pPhysVertices.data()) % 16, 0u);
  for (int f = 0; f < 2; ++f)
    for (int c = 0; c < 3; ++c) {
      // The drawing indices count from the first vertex of their subset, the collision indices
      // from the first vertex of the mesh. The second triangle's 0, 1 and 2 therefore become 3, 4
      // and 5. Using f as the subset number works because each subset here has one triangle.
      const uint32_t absolute = cart->pPhysIndices[3 * f + c];
      const math::Float3& p = cart->pArVertex[absolute].position;
      const PhysVertex& q = cart->pPhysVertices[absolute];
      EXPECT_EQ(absolute, cart->pIndices[3 * f + c] + static_cast<uint32_t>(cart->dwSubsetVertexStart[f]));
      EXPECT_EQ(q.x, p.x);
      EXPECT_EQ(q.z, p.z);
      EXPECT_EQ(q.w, 0.0f);
    }

  // Meshes of 63000 vertices or more get none.
  strMesh big;
  CopyLeft(big.szFileName, "big.x", 255);
  // 63000 is the smallest count that gets no collision arrays, while the vertex buffer is still
  // created.
  big.dwVertices = 63000;
  big.dwIndices = 1;
  big.dwSubsets = 1;
  big.dwSubsetFaceCount[0] = 1;
  big.pArVertex = std::make_unique<AR_VERTEX[]>(63000);
  big.pIndices = std::make_unique<uint32_t[]>(3);
  MeshMgr.CreateVideoObjects(&big, true);
  EXPECT_NE(big.pVB, nullptr);
  EXPECT_TRUE(big.pPhysVertices.empty());
  // This record is not in the table, so DeleteAllMeshes would not reach its buffers and they are
  // released by hand.
  MeshMgr.ReleaseMeshBuffers(&big);

  // A subset table that claims more triangles than the mesh has stops.
  big.dwVertices = 3;
  // pIndices has room for one triangle and the subset now claims two, so going on would read past
  // the end of the array.
  big.dwSubsetFaceCount[0] = 2;
  CreateVerticesAndIndices(&big);
  EXPECT_TRUE(Logged("CreateVerticesAndIndices num_faces OVERFLOWN for big.x"));
}

TEST_F(MeshTable, DrawSubsetBindsTheSubsetsRangesAndCountsTheFrame) {
  StartDevice();
  game.Write("cart.x", TexturedTriangles({"wood.dds", "iron.dds"}));
  strMesh* cart = MeshMgr.GetMesh("cart.x");
  ASSERT_NE(cart, nullptr);
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  // Drawing one subset twice separates the two counts: its own draw counter reaches 2, yet it adds
  // only one to the unique subsets.
  EXPECT_EQ(MeshMgr.DrawSubset(context, cart, 1), 1);
  EXPECT_EQ(MeshMgr.DrawSubset(context, cart, 1), 1);
  const std::vector<gpu::DrawCall>& draws = gpu::GetRecord().frame.draws;
  ASSERT_EQ(draws.size(), 2u);
  // Subset 1 follows three vertices of 56 bytes and three indices of 4 bytes, so its data begins
  // at byte 168 and byte 12. The offsets are in the buffer bindings, which is why start and
  // baseVertex stay 0.
  const gpu::DrawCall& draw = draws[0];
  EXPECT_EQ(draw.kind, gpu::DrawKind::DrawIndexed);
  EXPECT_EQ(draw.count, 3u);
  EXPECT_EQ(draw.start, 0u);
  EXPECT_EQ(draw.baseVertex, 0);
  ASSERT_FALSE(draw.vertexBuffers.empty());
  EXPECT_EQ(draw.vertexBuffers[0].stride, 56u);
  EXPECT_EQ(draw.vertexBuffers[0].offset, 3u * 56);
  EXPECT_EQ(draw.indexFormat, gpu::Format::R32_UINT);
  EXPECT_EQ(draw.indexOffset, 12u);
  EXPECT_EQ(cart->dwSubsetDraws[1], 2);
  EXPECT_TRUE(cart->bDrawnThisFrame);

  // Nothing for a subset index at the count, a null record or a null context.
  EXPECT_EQ(MeshMgr.DrawSubset(context, cart, 2), 0);
  EXPECT_EQ(MeshMgr.DrawSubset(context, nullptr, 0), 0);
  EXPECT_EQ(gpu::GetRecord().frame.draws.size(), 2u);

  // A holder's buffer replaces the mesh's own.
  VertexBufferHolder holder;
  // Six vertices of 56 bytes match the size of the cart's own buffer, so the subset's range stays
  // valid in the replacement.
  ASSERT_EQ(g_D3DMain.CreateVertexBuffer(6 * 56, &holder.pVB, gpu::Usage::Default, 0), S_OK);
  MeshMgr.DrawSubset(context, cart, 0, &holder);
  EXPECT_EQ(gpu::GetRecord().frame.draws.back().vertexBuffers[0].buffer, holder.pVB->Id());
  gpu::ReleaseAndNull(holder.pVB);

  game.Write("barn.x", kBarnX);
  // The barn is loaded but not drawn, so the unique mesh count must be 1 and not the number of
  // meshes in the table.
  ASSERT_NE(MeshMgr.GetMesh("barn.x"), nullptr);
  // This publishes the frame's counts and then clears them, so it belongs after the frame's draws.
  // The two unique subsets are the cart's 1, drawn twice, and its 0, drawn once through the
  // holder.
  MeshMgr.UpdateRenderStats();
  float meshes = -1, subsets = -1;
  ASSERT_TRUE(Console.GetVariable("NumRenderedUniqueMeshes", meshes));
  ASSERT_TRUE(Console.GetVariable("NumRenderedUniqueSubsets", subsets));
  EXPECT_EQ(meshes, 1.0f);
  EXPECT_EQ(subsets, 2.0f);
  EXPECT_EQ(cart->dwSubsetDraws[1], 0);
  EXPECT_FALSE(cart->bDrawnThisFrame);
}

}  // namespace
}  // namespace mesh_testing
