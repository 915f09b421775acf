// Merged building meshes: parts moved into the display object's space and
// grouped by texture, their limits and refusals, the worker's build in
// memory and the main thread's upload, a rebuild, the building manager's
// choice of parts, and the hand-over from a real worker thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/action_params.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/worker_handles.h"
#include "platform/gpu/record.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"
#include "player/buildings.h"
#include "render/d3dmain.h"
#include "render/mesh_merge.h"
#include "render/mesh_mgr.h"
#include "render/renderer.h"
#include "tests/render_mesh/mesh_fixture.h"
#include "tests/render_mesh/x_fixtures.h"
#include "tests/support/x_meshes.h"

namespace mesh_testing {
namespace {

namespace fs = std::filesystem;

// The expected values take another route through the matrices than the merge does, so the last
// digits of the floats may differ.
void ExpectNear(const math::Float3& actual, const math::Float3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// A subset of a part's mesh, as it should reach the merge.
struct Source {
  // The checks read this object's pStrMesh and not its first LOD, so a part merged from its LOD
  // cannot be described this way.
  HOBJECT part;
  int subset;
};

// A test works on marker 0 of the global building manager, with a marker object and a display
// object in place and no parts yet. Part() adds parts, Build() stages the merge on the marker, and
// CheckIfRebuild or the manager's Update() puts it on the display object. The managers are global,
// so TearDown has to empty them for the next test.
class MergedMeshes : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    StartDevice();
    const char* root = std::getenv("TILLHOLM_SOURCE_DIR");
    // A failure here ends SetUp and the test body is not run, but TearDown still is, so it must
    // not rely on `m`.
    ASSERT_NE(root, nullptr);
    const fs::path white = fs::path(root) / "game/textures/misc/system_white.dds";
    fs::create_directories(game / "textures");
    // One picture serves under every name, since the tests tell textures apart by name and flags
    // and not by their pixels.
    for (const char* name : {"system_white.dds", "wood.dds", "roof.dds", "glass.dds", "straw.dds"})
      fs::copy_file(white, fs::path(game / "textures") / name);
    // Wood and roof have no entry and so stay opaque; glass and straw supply the two flags that
    // the upload test looks for.
    game.Write("scripts/textures.txt", "texture glass.dds\ntransparent\ntexture straw.dds\ntranslucent\n");
    PackScripts();
    // Comes after the picture files are copied and the descriptions packed, so that both are there
    // to be indexed.
    Renderer.IndexTextures();

    game.Write("marker.x", testing_support::kTriangleX);
    BuildingMgr.m_nMarkers = 1;
    m = &BuildingMgr.m_Markers[0];
    m->hMarker = Object("marker.x", "building", {10, 0, 5});
    // Moved and also turned, so the display object's space differs from the world's and a merge
    // that left out the inverse matrix would fail the position checks.
    m->hDisplay = Object("marker.x", "building_disp", {10, 0, 5}, Orientation::FromAngles(0.5f, 0.0f, 0.0f));
    // Kept here because the upload replaces the display object's pStrMesh, and the tests still
    // need the mesh it had before.
    ownMesh = m->hDisplay->pStrMesh;
  }
  void TearDown() override {
    // The building manager lets go of its markers before the objects they point to are deleted.
    // The base class comes last, because it releases the device that the textures and buffers were
    // made with.
    BuildingMgr.OnLeaveWorld();
    Engine.DeleteAllObjects();
    Renderer.ReleaseAllTextures();
    Renderer.FreeTextureDescriptions();
    MeshTest::TearDown();
  }

  static HOBJECT Object(const char* file, const char* name, math::Float3 position, Orientation orientation = {},
                        math::Float3 scale = {1, 1, 1}) {
    HOBJECT o = Engine.CreateObject(OBJ_MESH, file, 13, 0, &position, &scale, &orientation);
    EXPECT_NE(o, nullptr) << file;
    // A failed creation is reported above and handed on as null, so callers that use the result at
    // once need the mesh file to be in place.
    if (o) Engine.SetObjectName(o, name);
    return o;
  }
  // A part of the marker's building from a mesh of one triangle per texture.
  HOBJECT Part(const std::string& file, const std::vector<std::string>& textures, math::Float3 position,
               Orientation orientation = {}, math::Float3 scale = {1, 1, 1}) {
    // The mesh file has to be written before the object is created from it.
    game.Write(file, TexturedTriangles(textures));
    HOBJECT o = Object(file.c_str(), file.c_str(), position, orientation, scale);
    // The old count is the index of the new slot, so parts stand in the order of the calls. That
    // order also decides the order of the merged entries.
    m->Slot(m->nParts++).hObject = o;
    // The marker's copy is renewed after its slots change; a test that fills slots by hand has to
    // do the same.
    BuildingMgr.RefreshCopy(*m);
    return o;
  }
  // The part's mesh added as the worker adds it: moved into the display
  // object's space.
  bool AddPartMesh(HOBJECT part) const {
    // The part's world matrix is applied first and the display object's inverse second. Swapped,
    // the two would give wrong places as soon as either object is turned.
    return MeshMgr.AddMesh(m, part->pStrMesh, MatrixMultiply(part->world, m->hDisplay->worldInverse));
  }
  // The whole build the building worker runs, on this thread.
  bool Build() {
    if (!MeshMgr.BeginAddingMeshes(m)) return false;
    // The single results are not looked at, so a part that is refused does not stop the build; a
    // test that cares has to check the counters on the marker.
    for (uint32_t i = 0; i < m->nParts; ++i) AddPartMesh(m->parts[i].hObject);
    return MeshMgr.EndAddingMeshes(m);
  }
  // Goes through the world in two engine calls and not through one combined matrix, which makes it
  // an independent check of the matrix in AddPartMesh.
  math::Float3 IntoDisplay(HOBJECT part, const math::Float3& point) const {
    math::Float3 world, local;
    Engine.LocalToWorld(part, point, &world);
    Engine.WorldToLocal(m->hDisplay, world, &local);
    return local;
  }
  // As IntoDisplay, but for directions, which turn with the objects and are not shifted by their
  // positions.
  math::Float3 DirectionIntoDisplay(HOBJECT part, const math::Float3& direction) const {
    math::Float3 world, local;
    Engine.LocalDirToWorld(part, direction, &world);
    Engine.WorldDirToLocal(m->hDisplay, world, &local);
    return local;
  }
  // The staged subset holds the sources' vertices moved into the display
  // object's space, one after the other, with their indices offset by the
  // vertices before them.
  void ExpectStagedSubset(int subset, const std::vector<Source>& sources) const {
    // `sources` must be listed in the order they were added, since the walk below compares vertex
    // by vertex and index by index.
    SCOPED_TRACE("staged subset " + std::to_string(subset));
    const strMesh& merged = *m->pMergedMesh;
    int32_t vertex = merged.dwMTSubsetVertexStart[subset];
    // Face starts count triangles and the index array holds three entries for each, so a subset
    // that starts at face 3 starts at index 9.
    size_t index = 3 * static_cast<size_t>(merged.dwMTSubsetFaceStart[subset]);
    uint32_t offset = 0;
    int32_t faces = 0;
    for (const Source& s : sources) {
      const strMesh& mesh = *s.part->pStrMesh;
      for (int32_t k = 0; k < mesh.dwSubsetVertexCount[s.subset]; ++k) {
        const AR_VERTEX& in = mesh.pArVertex[mesh.dwSubsetVertexStart[s.subset] + k];
        const AR_VERTEX& out = merged.pMTArVertex[vertex++];
        ExpectNear(out.position, IntoDisplay(s.part, in.position));
        ExpectNear(out.normal, DirectionIntoDisplay(s.part, in.normal));
        ExpectNear(out.tangent, DirectionIntoDisplay(s.part, in.tangent));
        ExpectNear(out.binormal, DirectionIntoDisplay(s.part, in.binormal));
        // Texture coordinates are not transformed, so they must match exactly where the vectors
        // above are compared with a tolerance.
        EXPECT_EQ(out.u, in.u);
        EXPECT_EQ(out.v, in.v);
      }
      const size_t first = 3 * static_cast<size_t>(mesh.dwSubsetFaceStart[s.subset]);
      for (size_t i = 0; i < 3 * static_cast<size_t>(mesh.dwSubsetFaceCount[s.subset]); ++i)
        EXPECT_EQ(merged.pMTIndices[index++], mesh.pIndices[first + i] + offset);
      // Grows by the vertices just checked: after a source of 3 vertices, index 0 of the next
      // source is expected as 3.
      offset += static_cast<uint32_t>(mesh.dwSubsetVertexCount[s.subset]);
      faces += mesh.dwSubsetFaceCount[s.subset];
    }
    // The loops above visit only what the sources hold; the totals also catch anything extra in
    // the merged subset.
    EXPECT_EQ(merged.dwMTSubsetVertexCount[subset], static_cast<int32_t>(offset));
    EXPECT_EQ(merged.dwMTSubsetFaceCount[subset], faces);
  }
  std::string ErrorFile() const { return game.Read("!error.txt"); }

  BuildingMarker* m = nullptr;
  strMesh* ownMesh = nullptr;  // the display object's mesh
};

// Shed and fence bring four subsets with three textures, as wood.dds and WOOD.DDS are one. The
// shed is also scaled along x and both parts are turned about different axes, so scale, turn and
// shift are all covered.
TEST_F(MergedMeshes, PartsMoveIntoTheDisplaySpaceAndShareOneSubsetPerTexture) {
  HOBJECT shed = Part("shed.x", {"wood.dds", "roof.dds"}, {12, 1, 3}, Orientation::FromAngles(1.2f, 0, 0), {2, 1, 1});
  HOBJECT fence = Part("fence.x", {"WOOD.DDS", "glass.dds"}, {8, 0, 9}, Orientation::FromAngles(0, 0.3f, 0));
  ASSERT_TRUE(Build());

  // Entries in the order their textures were met; letter case does not
  // part them, and the first spelling names the entry.
  const strMesh& merged = *m->pMergedMesh;
  ASSERT_EQ(merged.dwMTSubsets, 3);
  ASSERT_EQ(m->nAddMeshSubsets, 3);
  EXPECT_STREQ(m->pAddMesh[0].szTexture, "wood.dds");
  EXPECT_STREQ(m->pAddMesh[1].szTexture, "roof.dds");
  EXPECT_STREQ(m->pAddMesh[2].szTexture, "glass.dds");
  ExpectStagedSubset(0, {{shed, 0}, {fence, 0}});
  ExpectStagedSubset(1, {{shed, 1}});
  ExpectStagedSubset(2, {{fence, 1}});
  // Subsets lie one after the other without gaps. Wood has 6 vertices and 2 faces and roof 1 face,
  // so roof starts at vertex 6 and glass at face 3.
  EXPECT_EQ(merged.dwMTSubsetVertexStart[1], merged.dwMTSubsetVertexCount[0]);
  EXPECT_EQ(merged.dwMTSubsetFaceStart[2], merged.dwMTSubsetFaceCount[0] + merged.dwMTSubsetFaceCount[1]);
  EXPECT_EQ(merged.dwMTVertices, 4 * 3);
  EXPECT_EQ(merged.dwMTFaces, 4);
  // This counts the subsets taken from the parts, four here, and not the three entries they were
  // grouped into.
  EXPECT_EQ(m->nAddedSubsets, 4);
  EXPECT_EQ(m->nAddedMeshes, 2);

  // The bounds and radius are those of the merged geometry in the display
  // object's space, around its origin.
  math::Float3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  float radius = 0.0f;
  for (HOBJECT part : {shed, fence}) {
    const strMesh& mesh = *part->pStrMesh;
    for (int32_t i = 0; i < mesh.dwVertices; ++i) {
      const math::Float3 p = IntoDisplay(part, mesh.pArVertex[i].position);
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      // Measured from the origin and not from the middle of the box, to agree with the zero
      // vCenter expected below.
      radius = std::max(radius, math::Length(p));
    }
  }
  ExpectNear(merged.vMin, lo);
  ExpectNear(merged.vMax, hi);
  ExpectNear(merged.vCenter, {});
  EXPECT_NEAR(merged.fRadius, radius, 1e-4f);
  EXPECT_GT(radius, 2.0f) << "the parts lie away from the display object";
}

TEST_F(MergedMeshes, APartWithAFirstLodGivesItsLodGeometry) {
  HOBJECT silo = Part("silo.x", {"wood.dds", "glass.dds"}, {3, 0, 0});
  game.Write("silo_lod1.x", TexturedTriangles({"roof.dds"}));
  // The link is set by hand on the loaded mesh. Its texture differs from both of the silo's, so
  // the entry's name shows which geometry was merged.
  silo->pStrMesh->pLod1 = MeshMgr.GetMesh("silo_lod1.x");
  ASSERT_NE(silo->pStrMesh->pLod1, nullptr);
  ASSERT_TRUE(Build());
  ASSERT_EQ(m->nAddMeshSubsets, 1);
  EXPECT_STREQ(m->pAddMesh[0].szTexture, "roof.dds");
  EXPECT_EQ(m->nAddedSubsets, 1);
  EXPECT_EQ(m->pMergedMesh->dwMTVertices, silo->pStrMesh->pLod1->dwVertices);
}

TEST_F(MergedMeshes, Only255TexturesMergeTheRestIsDroppedWithItsLine) {
  std::vector<std::string> first, second;
  // Two meshes of 128 textures make 256 different names, one more than fits. Entries are a0 to
  // a127 and b0 to b126, and b127 is the one dropped.
  for (int i = 0; i < 128; ++i) {
    first.push_back("a" + std::to_string(i) + ".dds");
    second.push_back("b" + std::to_string(i) + ".dds");
  }
  Part("left.x", first, {0, 0, 0});
  Part("right.x", second, {1, 0, 0});
  ASSERT_TRUE(Build());
  EXPECT_EQ(m->nAddMeshSubsets, 255);
  EXPECT_EQ(m->pMergedMesh->dwMTSubsets, 255);
  EXPECT_EQ(m->pMergedMesh->dwMTVertices, 255 * 3);
  // The dropped subset is still counted here, so this number may be one above the entries although
  // no two textures were grouped.
  EXPECT_EQ(m->nAddedSubsets, 256);
  const std::string line = "    MAX_SUBSETS exceeded putting together meshes for building_disp.";
  EXPECT_EQ(CountLogged(line), 1u);
  // The line goes to the error file as well as to the log.
  EXPECT_NE(ErrorFile().find(line + "\n"), std::string::npos);
}

TEST_F(MergedMeshes, AFullMeshTableRefusesTheMerge) {
  // Takes slots until none is left. The meshes are not kept anywhere here; TearDown empties the
  // table.
  while (MeshMgr.AllocMesh()) {
  }
  EXPECT_FALSE(MeshMgr.BeginAddingMeshes(m));
  EXPECT_TRUE(Logged("Too many different meshes!"));
  // A refused begin must leave the marker as it was, without a half-made merge that a later step
  // could take for a real one.
  EXPECT_EQ(m->pAddMesh, nullptr);
  EXPECT_EQ(m->pMergedMesh, nullptr);
}

// The order is begin, add, end, and then the upload. Steps taken out of that order have to return
// false and leave the marker's state alone.
TEST_F(MergedMeshes, EachStepRefusesAMarkerNotInItsState) {
  HOBJECT shed = Part("shed.x", {"wood.dds"}, {1, 0, 0});
  EXPECT_FALSE(AddPartMesh(shed)) << "no merge begun";
  EXPECT_FALSE(MeshMgr.EndAddingMeshes(m)) << "no merge begun";
  EXPECT_FALSE(MeshMgr.BeginAddingMeshes(nullptr));

  HOBJECT display = m->hDisplay;
  m->hDisplay = nullptr;
  EXPECT_FALSE(MeshMgr.BeginAddingMeshes(m)) << "no display object";
  EXPECT_EQ(m->pMergedMesh, nullptr);
  // Put back, because the merge below needs the display object for its matrix and its space.
  m->hDisplay = display;

  ASSERT_TRUE(MeshMgr.BeginAddingMeshes(m));
  ASSERT_TRUE(AddPartMesh(shed));
  EXPECT_FALSE(MeshMgr.AddMesh(m, nullptr, Matrix4x4{})) << "no mesh";
  // A second begin before the upload leaves the first merge as it was.
  const StrMergeSubset* table = m->pAddMesh.get();
  strMesh* merged = m->pMergedMesh;
  EXPECT_FALSE(MeshMgr.BeginAddingMeshes(m));
  EXPECT_EQ(m->pAddMesh.get(), table);
  EXPECT_EQ(m->pMergedMesh, merged);
  EXPECT_EQ(m->nAddMeshSubsets, 1);
  EXPECT_EQ(m->nAddedMeshes, 1);
  ASSERT_TRUE(MeshMgr.EndAddingMeshes(m));
  // The shed's one triangle, added once: neither the null mesh nor the second begin left anything
  // in the merge.
  EXPECT_EQ(merged->dwMTVertices, 3);
}

TEST_F(MergedMeshes, TheUploadRefusesAMarkerItCannotShowWithItsDebugLine) {
  g_Settings.Debug = 1;
  // Left as constructed, it stands for an object slot that is not in use. The light below is in
  // use but is no mesh object, so it gets past that check and fails the next one.
  StrObject unused;
  StrObject light;
  light.bUsed = true;
  light.type = OBJ_LIGHT;
  // A row breaks one condition at a time. The marker's name is part of the line, and a marker
  // without its object is written as *UNKNOWN*.
  const struct {
    HOBJECT marker, display;
    bool merging;
    const char* line;
  } cases[] = {
      {m->hMarker, nullptr, true, "EMeshMgr::CheckIfRebuild building !m->hDisplay"},
      {nullptr, nullptr, true, "EMeshMgr::CheckIfRebuild *UNKNOWN* !m->hDisplay"},
      {m->hMarker, &unused, true, "EMeshMgr::CheckIfRebuild building !m->hDisplay->bUsed"},
      {m->hMarker, &light, true, "EMeshMgr::CheckIfRebuild building !OT_MESH"},
      {m->hMarker, m->hDisplay, false, "EMeshMgr::CheckIfRebuild building !m->pAddMesh"},
  };
  // The rows overwrite both handles, so the real ones are kept for the checks and put back after
  // the loop.
  HOBJECT marker = m->hMarker, display = m->hDisplay;
  ASSERT_TRUE(Build());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    m->hMarker = c.marker;
    m->hDisplay = c.display;
    std::unique_ptr<StrMergeSubset[]> kept;
    // The last row needs a marker without a merge table. The table is moved aside for the call and
    // then returned, so the staged merge survives the loop.
    if (!c.merging) kept = std::move(m->pAddMesh);
    MeshMgr.CheckIfRebuild(m);
    EXPECT_TRUE(Logged(c.line));
    if (kept) m->pAddMesh = std::move(kept);
    // A refusal must leave the shown mesh alone and must not use up the staged merge.
    EXPECT_EQ(display->pStrMesh, ownMesh);
    EXPECT_NE(m->pAddMesh, nullptr);
  }
  m->hMarker = marker;
  m->hDisplay = display;
  EXPECT_FALSE(Logged("EMeshMgr::CheckIfRebuild OK"));
}

TEST_F(MergedMeshes, TheWorkerBuildsInMemoryTheMainThreadUploadsAndShowsIt) {
  // Wood and glass come from the shed, straw from the fence, and the fence's WOOD.dds joins entry
  // 0. This gives the order wood, glass, straw that the table below expects.
  Part("shed.x", {"wood.dds", "glass.dds"}, {12, 1, 3}, Orientation::FromAngles(1.2f, 0, 0));
  Part("fence.x", {"straw.dds", "WOOD.dds"}, {8, 0, 9});
  const gpu::Record& record = gpu::GetRecord();
  // Created() counts from the start of the recording, so the parts' own buffers are already in it;
  // the build must add nothing to this sum.
  const uint32_t created = record.Created(gpu::ObjectKind::Buffer) + record.Created(gpu::ObjectKind::Texture2D);
  ASSERT_TRUE(Build());
  strMesh* merged = m->pMergedMesh;
  EXPECT_EQ(record.Created(gpu::ObjectKind::Buffer) + record.Created(gpu::ObjectKind::Texture2D), created);
  EXPECT_EQ(merged->pVB, nullptr);
  EXPECT_EQ(merged->dwSubsets, 0) << "nothing is live before the upload";
  EXPECT_EQ(m->hDisplay->pStrMesh, ownMesh);

  g_Settings.Debug = 1;
  // Read before the upload, which takes the staged geometry over.
  const int32_t vertices = merged->dwMTVertices, faces = merged->dwMTFaces;
  MeshMgr.CheckIfRebuild(m);
  EXPECT_TRUE(Logged("EMeshMgr::CheckIfRebuild building"));
  EXPECT_TRUE(Logged("EMeshMgr::CheckIfRebuild OK"));
  EXPECT_EQ(m->hDisplay->pStrMesh, merged);
  EXPECT_EQ(m->pDisplayOwnMesh, ownMesh);
  EXPECT_EQ(m->pAddMesh, nullptr);
  EXPECT_EQ(m->nAddMeshSubsets, 0);

  // The staged geometry is taken over and uploaded, without collision arrays.
  EXPECT_EQ(merged->pMTArVertex, nullptr);
  EXPECT_EQ(merged->pMTIndices, nullptr);
  ASSERT_EQ(merged->dwSubsets, 3);
  EXPECT_EQ(merged->dwVertices, vertices);
  EXPECT_EQ(merged->dwIndices, faces);
  for (int s = 0; s < 3; ++s) {
    // The staged tables of starts and counts can still be read after the upload, although the
    // staged vertex and index arrays are gone.
    EXPECT_EQ(merged->dwSubsetVertexStart[s], merged->dwMTSubsetVertexStart[s]);
    EXPECT_EQ(merged->dwSubsetFaceCount[s], merged->dwMTSubsetFaceCount[s]);
  }
  const std::vector<uint8_t> vb = BufferBytes(merged->pVB), ib = BufferBytes(merged->pIB);
  ASSERT_EQ(vb.size(), sizeof(AR_VERTEX) * vertices);
  EXPECT_EQ(std::memcmp(vb.data(), merged->pArVertex.get(), vb.size()), 0);
  // A triangle takes 12 bytes: three indices of four bytes.
  ASSERT_EQ(ib.size(), 12u * faces);
  EXPECT_EQ(std::memcmp(ib.data(), merged->pIndices.get(), ib.size()), 0);
  EXPECT_EQ(merged->dwPhysVertices, 0);
  EXPECT_TRUE(merged->pPhysVertices.empty());

  // Each subset is a user of its texture, with the texture's flags; the
  // display object is no user of its own mesh's texture any more.
  const struct {
    const char* texture;
    bool transparent, translucent;
  } subsets[] = {{"wood.dds", false, false}, {"glass.dds", true, false}, {"straw.dds", false, true}};
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(subsets[s].texture);
    EXPECT_EQ(merged->szSubsetTexture[s], subsets[s].texture);
    const strTexture* texture = Renderer.GetTexture(merged->hSubsetTexture[s]);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->name, subsets[s].texture);
    EXPECT_EQ(merged->bTransparent[s], subsets[s].transparent);
    EXPECT_EQ(merged->bTranslucent[s], subsets[s].translucent);
    std::vector<const TextureMeshUser*> display;
    for (const TextureMeshUser& user : texture->meshUsers)
      if (user.object == m->hDisplay) display.push_back(&user);
    // Exactly one entry per texture: none would mean the merged mesh was not registered, and two
    // that an earlier registration was left behind.
    ASSERT_EQ(display.size(), 1u);
    EXPECT_EQ(display[0]->mesh, merged);
    EXPECT_EQ(display[0]->subset, static_cast<uint32_t>(s));
  }
  for (const TextureMeshUser& user : Renderer.GetTexture(ownMesh->hSubsetTexture[0])->meshUsers)
    EXPECT_NE(user.object, m->hDisplay);
}

TEST_F(MergedMeshes, ARebuildReplacesThePreviousMergedMeshWithoutALeak) {
  HOBJECT shed = Part("shed.x", {"wood.dds", "glass.dds"}, {12, 1, 3});
  ASSERT_TRUE(Build());
  MeshMgr.CheckIfRebuild(m);
  strMesh* first = m->pMergedMesh;
  // Read now, because the next upload frees this mesh; afterwards `first` serves only as an
  // address to compare with.
  const int32_t firstSlot = first->iSlot;
  const gpu::Record& record = gpu::GetRecord();
  // Live() counts the buffers that exist now. The second merge makes new ones and frees those of
  // the first, so the number must come out the same.
  const uint32_t buffers = record.Live(gpu::ObjectKind::Buffer);

  Engine.SetObjectPosition(shed, {14, 1, 3}, false);
  // AddPartMesh reads the part's world matrix, so the matrix has to follow the new position before
  // the next build.
  Engine.UpdateObjectMatrices(shed, true);
  ASSERT_TRUE(Build());
  MeshMgr.CheckIfRebuild(m);
  strMesh* second = m->pMergedMesh;
  // The second mesh is built while the first is still shown, so the two cannot share a slot.
  ASSERT_NE(second, first);
  EXPECT_EQ(m->hDisplay->pStrMesh, second);
  // The mesh replaced this time was a merged one; storing it here would lose the way back to the
  // display object's own mesh.
  EXPECT_EQ(m->pDisplayOwnMesh, ownMesh) << "still the display object's own mesh";
  EXPECT_EQ(MeshMgr.FindMesh("marker.x"), ownMesh) << "the own mesh is kept";
  EXPECT_EQ(record.Live(gpu::ObjectKind::Buffer), buffers) << "the first merged mesh's buffers are released";
  // The first merged mesh's slot is free again.
  strMesh* probe = MeshMgr.AllocMesh();
  // The next free slot handed out is the one the first merged mesh had, which shows that it was
  // given back.
  EXPECT_EQ(probe->iSlot, firstSlot);
  MeshMgr.DeleteMesh(probe);
  // The texture lists know the display object with its new mesh only.
  for (int s = 0; s < second->dwSubsets; ++s) {
    const strTexture* texture = Renderer.GetTexture(second->hSubsetTexture[s]);
    for (const TextureMeshUser& user : texture->meshUsers) {
      if (user.object == m->hDisplay) {
        EXPECT_EQ(user.mesh, second);
      }
    }
  }
}

// Only the wall may be merged. Each of the others has one thing that keeps it out: action
// parameters, the placed mark, a vehicle or vehicle part flag, or a small radius. The display
// object itself and an empty slot are in the list too and must be passed over.
TEST_F(MergedMeshes, TheBuildingManagerMergesTheAcceptedPartsThenShowsTheWholeBuilding) {
  HOBJECT kept = Part("wall.x", {"wood.dds"}, {11, 0, 5});
  HOBJECT scripted = Part("door.x", {"roof.dds"}, {11, 0, 6});
  scripted->pActionParams = std::make_unique<StrActionParams>();
  Part("placed.x", {"roof.dds"}, {11, 0, 7})->bPlaced = true;
  Part("tractor.x", {"roof.dds"}, {11, 0, 8})->flags3 = 0x800;
  Part("wheel.x", {"roof.dds"}, {11, 0, 9})->flags3 = 0x2000;
  Part("nail.x", {"roof.dds"}, {11, 0, 10})->fRadius = 0.39f;
  m->Slot(m->nParts++).hObject = m->hDisplay;
  m->Slot(m->nParts++).hObject = nullptr;
  BuildingMgr.RefreshCopy(*m);

  // The step that the worker thread runs, called here directly: it stages the merge and sets the
  // status to built, and Update() then uploads it.
  ASSERT_TRUE(BuildingMgr.MTStworzDaneVerteksowIIndeksow(0));
  EXPECT_EQ(m->iStatus.load(), kMarkerBuilt);
  EXPECT_EQ(m->nAddedMeshes, 1);
  ASSERT_EQ(m->nAddMeshSubsets, 1);
  EXPECT_STREQ(m->pAddMesh[0].szTexture, "wood.dds");
  EXPECT_TRUE(Logged("Marker building has VEHICLE, rejecting"));
  EXPECT_TRUE(Logged("Marker building has VEHICLE_PART, rejecting"));

  BuildingMgr.Update();
  EXPECT_EQ(m->iStatus.load(), kMarkerWhole);
  EXPECT_EQ(m->hDisplay->pStrMesh, m->pMergedMesh);
  EXPECT_NE(m->hDisplay->flags & FLAG_VISIBLE, 0u);
  // The slot keeps its place and the mesh name, so the part is still known without an object.
  EXPECT_EQ(m->parts[0].hObject, nullptr) << "the merged part is kept as a description";
  EXPECT_TRUE(m->parts[0].bStored);
  EXPECT_STREQ(m->parts[0].szMesh, "wall.x");
  // Fails only if the object is still in use under the same file name. A place in use again for
  // another object would be no fault.
  EXPECT_FALSE(kept->bUsed && CompareNoCase(kept->szFileName, "wall.x") == 0) << "and its object deleted";
  EXPECT_EQ(m->parts[1].hObject, scripted) << "a scripted part stays an object";
  EXPECT_TRUE(m->hDisplay->bUsed);
  BuildingMgr.Update();  // nothing more to take over
  EXPECT_EQ(m->iStatus.load(), kMarkerWhole);
}

TEST_F(MergedMeshes, TheBuildingManagerRefusesMarkersItCannotMerge) {
  // Only marker 0 counts as present here, so index 1 is the first one out of range.
  EXPECT_FALSE(BuildingMgr.MTStworzDaneVerteksowIIndeksow(1)) << "beyond the markers";
  BuildingMgr.m_nMarkers = 2;
  EXPECT_FALSE(BuildingMgr.MTStworzDaneVerteksowIIndeksow(1));
  EXPECT_TRUE(Logged("CBuildingMgr::MTStworzDaneVerteksowIIndeksow Brak markera 1"));
  // With the marker object set, the first check is passed and the missing display object is what
  // stops the build.
  BuildingMgr.m_Markers[1].hMarker = m->hMarker;
  BuildingMgr.RefreshCopy(BuildingMgr.m_Markers[1]);
  EXPECT_FALSE(BuildingMgr.MTStworzDaneVerteksowIIndeksow(1));
  const std::string line = "CBuildingMgr::MTStworzDaneVerteksowIIndeksow Brak obiektu hDisplay dla markera building";
  EXPECT_TRUE(Logged(line));
  EXPECT_NE(ErrorFile().find(line + "\n"), std::string::npos);
  // A refused marker stays with its separate parts, so Update() finds nothing built to take over.
  EXPECT_EQ(BuildingMgr.m_Markers[1].iStatus.load(), kMarkerParts);
}

// Built with ThreadSanitizer this shows that the worker's build and the main
// thread's frames share nothing unguarded: the main thread draws the parts
// and takes the merge over only once the marker's status says it is built.
TEST_F(MergedMeshes, ARealWorkerThreadHandsTheMergeOverThroughTheMarkersStatus) {
  std::vector<HOBJECT> parts;
  // Even parts bring roof and odd ones wood, and all of them bring glass: three entries, and 40 *
  // 2 * 3 = 240 vertices.
  for (int i = 0; i < 40; ++i)
    parts.push_back(Part("part" + std::to_string(i) + ".x", {i % 2 ? "wood.dds" : "roof.dds", "glass.dds"},
                         {static_cast<float>(i), 0, 5}));
  const gpu::Record& record = gpu::GetRecord();
  // Taken after the parts have made their own buffers and before the worker starts, so any later
  // change belongs to the merge.
  const uint32_t buffers = record.Created(gpu::ObjectKind::Buffer);

  g_hBuildingMgrUpdateMutex = os::CreateMutex(false);
  ASSERT_NE(g_hBuildingMgrUpdateMutex, nullptr);
  bool built = false;
  os::Thread* worker = os::CreateThread([&built] {
    // The worker holds the update mutex for the whole build and releases it before it ends.
    os::WaitForSingleObject(g_hBuildingMgrUpdateMutex, os::INFINITE_WAIT);
    // Written by the worker without a lock, so the main thread may read it only after waiting for
    // the thread to end.
    built = BuildingMgr.MTStworzDaneVerteksowIIndeksow(0);
    os::ReleaseMutex(g_hBuildingMgrUpdateMutex);
    return 0u;
  });
  ASSERT_NE(worker, nullptr);
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  int frames = 0;
  // The atomic status is what the two threads meet on: the worker sets it to built, and Update()
  // on this thread turns it into whole.
  while (m->iStatus.load() != kMarkerWhole) {
    // Update() deletes the merged parts' objects in the same call that sets the status to whole,
    // so the loop ends before these pointers could be used again.
    for (HOBJECT part : parts) MeshMgr.DrawSubset(context, part->pStrMesh, 0);  // the parts are drawn meanwhile
    MeshMgr.UpdateRenderStats();
    // Checked before Update(), the one call in the loop that may upload, so the worker's build
    // alone can never raise the number.
    EXPECT_EQ(record.Created(gpu::ObjectKind::Buffer), buffers) << "nothing made before the take-over";
    BuildingMgr.Update();
    ++frames;
    os::Sleep(1);
  }
  // The status is set before the worker has released its mutex and returned, so its end is awaited
  // before the handles are closed and `built` is read.
  ASSERT_EQ(os::WaitForSingleObject(worker, os::INFINITE_WAIT), os::WaitResult::Signaled);
  os::CloseHandle(worker);
  os::CloseHandle(g_hBuildingMgrUpdateMutex);
  g_hBuildingMgrUpdateMutex = nullptr;

  EXPECT_TRUE(built);
  EXPECT_GE(frames, 1);
  // No call to the immediate context came from a thread other than its own, the worker's included.
  EXPECT_EQ(record.offThreadContextCalls, 0u);
  EXPECT_EQ(record.Created(gpu::ObjectKind::Buffer), buffers + 2) << "the merged mesh's two buffers, made here";
  EXPECT_EQ(m->hDisplay->pStrMesh, m->pMergedMesh);
  EXPECT_EQ(m->pMergedMesh->dwSubsets, 3);
  EXPECT_EQ(m->pMergedMesh->dwVertices, 40 * 2 * 3);
  // Every part was accepted, so each slot holds a stored description and no object any more.
  for (uint32_t i = 0; i < m->nParts; ++i) EXPECT_TRUE(m->parts[i].bStored && !m->parts[i].hObject) << i;
}

}  // namespace
}  // namespace mesh_testing
