/*
 * Keeps every static mesh in a fixed table of atomic slots, so that a file asked for twice yields
 * one shared record. Init reads two text scripts first, because a mesh picks up its creation
 * parameters and LOD entry from them while it loads. GetMesh then looks the name up, claims a
 * slot, reads the file and fetches the LOD meshes through itself. CreateVideoObjects turns a
 * record's arrays into GPU buffers and collision arrays, and DrawSubset draws from those buffers,
 * leaving counters that UpdateRenderStats publishes and clears. Slot claims take a spin lock,
 * while lookups rely on the atomics alone.
 */
#include "render/mesh_mgr.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/debug.h"
#include "physics/physics.h"
#include "render/d3dmain.h"
#include "render/renderer.h"

EMeshMgr MeshMgr;

namespace {

constexpr size_t kScriptLine = 256;
// The limit is exclusive: a mesh of 62,999 vertices gets collision arrays, one of 63,000 does not.
constexpr int32_t kMaxPhysicsVertices = 63000;

// The first word of `word` as the name of a LOD mesh: "*" means none.
void CopyLodName(char (&destination)[256], const std::string& word) {
  // A missing word arrives as an empty string, whose [0] is the terminator, so it also ends up as
  // an empty name, which LoadLod takes as no LOD.
  CopyLeft(destination, word[0] == '*' ? "" : word.c_str(), sizeof destination - 1);
}

// A key equal for names equal without regard to case, 0 for none (the
// merged meshes are nameless): the lookup compares names only where the
// keys agree, where it compared the name with every mesh of the table.
size_t MeshNameKey(const char* name) { return name[0] ? NoCaseHash{}(name) : 0; }

}  // namespace

HRESULT CreateFilledBuffer(uint32_t bind, const void* data, uint32_t bytes, gpu::Buffer** buffer) {
  *buffer = nullptr;
  if (!g_D3DMain.g_pd3dDevice) return E_FAIL;
  gpu::BufferDesc desc;
  desc.byteWidth = bytes;
  desc.usage = gpu::Usage::Default;
  desc.bindFlags = bind;
  gpu::SubresourceData initial;
  initial.sysMem = data;
  return g_D3DMain.g_pd3dDevice->CreateBuffer(&desc, &initial, buffer);
}

// Deletes the records only. The GPU buffers are raw pointers that DeleteMesh releases, so Release
// has to run before this, and it leaves nothing here to delete.
EMeshMgr::~EMeshMgr() {
  for (auto& slot : m_pMeshes) delete slot.exchange(nullptr);
}

// --- scripts ---

void EMeshMgr::Init() {
  StepTimer timer;
  ReadCreationParams();
  timer.Lap("16 1 init time == ");
  ReadMeshLods();
  timer.Lap("16 2 init time == ");
}

void EMeshMgr::ReadCreationParams() {
  if (!FileMgr.OpenTextFile("GameData", "scripts\\creation_params.txt")) return;
  char line[kScriptLine + 1];
  StrCreationParams* entry = nullptr;
  bool full = false;
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLine(line, kScriptLine);
    const std::string word0 = GetWord(line, 0);
    // rfind with position 0 tests just the start of the word, so a comment line needs its slashes
    // first.
    if (word0.rfind("//", 0) == 0) continue;
    if (IsKeyword(line, "wildcart")) {
      // Once the table is full the flag stays set, so the "physics" line of a dropped entry cannot
      // overwrite the last entry kept.
      full = m_nCreationParams == kMaxCreationParams;
      if (full) continue;
      entry = &m_CreationParams[m_nCreationParams++];
      CopyLeft(entry->szWildcard, GetWord(line, 1).c_str(), sizeof entry->szWildcard - 1);
    } else if (IsKeyword(line, "physics") && entry && !full) {
      entry->iPhysicsType = std::atoi(GetWord(line, 1).c_str());
      const float mass = static_cast<float>(std::atof(GetWord(line, 2).c_str()));
      // A missing mass reads as 0, and a negative one such as -5 is raised to 0.
      entry->fPhysicsMass = mass < 0.0f ? 0.0f : mass;
      CopyLeft(entry->szPhysicsSource, GetWord(line, 3).c_str(), sizeof entry->szPhysicsSource - 1);
    }
  }
  FileMgr.CloseTextFile();
}

void EMeshMgr::ReadMeshLods() {
  if (!FileMgr.OpenTextFile("GameData", "scripts\\mesh_lods.txt")) return;
  char line[kScriptLine + 1];
  StrMeshLod* entry = nullptr;
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLine(line, kScriptLine);
    if (IsKeyword(line, "prefab")) {
      // Cleared before the search: with no free entry left, the LOD lines that follow are skipped
      // instead of changing the previous prefab.
      entry = nullptr;
      for (StrMeshLod& lod : m_Lods)
        if (!lod.bUsed) {
          entry = &lod;
          break;
        }
      if (!entry) continue;
      entry->bUsed = true;
      CopyLeft(entry->szPrefab, GetWord(line, 1).c_str(), sizeof entry->szPrefab - 1);
    } else if (!entry) {
      continue;
    } else if (IsKeyword(line, "LOD1")) {
      CopyLodName(entry->szLod1, GetWord(line, 1));
      entry->iLod1Distance = std::atoi(GetWord(line, 2).c_str());
    } else if (IsKeyword(line, "LOD2")) {
      CopyLodName(entry->szLod2, GetWord(line, 1));
      entry->iLod2Distance = std::atoi(GetWord(line, 2).c_str());
      const int32_t lod1 = entry->iLod1Distance, lod2 = entry->iLod2Distance;
      // The checks only report; the distances are kept as read. They run on the LOD2 line, so LOD1
      // has to come before it: a LOD2 of 30 read first is compared with the default LOD1 distance
      // of 40 and reported. A LOD2 distance of 0 is exempt from both checks.
      if (lod2 != 0 && lod2 < lod1)
        Console.PrintErrorf("%s: Lod1 distance (%u m.) BIGGER than Lod2 distance (%u m.)!", entry->szPrefab,
                            static_cast<unsigned>(lod1), static_cast<unsigned>(lod2));
      if (lod2 >= 1 && lod2 <= 8)
        Console.PrintErrorf("%s: Lod2 distance very small: %u m.", entry->szPrefab, static_cast<unsigned>(lod2));
    }
  }
  FileMgr.CloseTextFile();
}

const StrCreationParams* EMeshMgr::GetCreationParams(HOBJECT object) const {
  return object && object->pStrMesh ? object->pStrMesh->pCreationParams : nullptr;
}

const StrCreationParams* EMeshMgr::FindCreationParams(const char* fileName) const {
  if (!fileName || !fileName[0]) return nullptr;
  // Script order decides between several matches, so a narrow pattern must stand above a broad
  // one: with "house" listed before "house_big", a file house_big.x gets the entry of "house". The
  // result points into the table itself, and mesh records hold on to that pointer.
  for (int i = 0; i < m_nCreationParams; ++i)
    if (ContainsNoCase(fileName, m_CreationParams[i].szWildcard)) return &m_CreationParams[i];
  return nullptr;
}

// --- the table ---

void EMeshMgr::Release() { DeleteAllMeshes(); }

strMesh* EMeshMgr::FindMesh(const char* fileName) {
  if (!fileName) return nullptr;
  const size_t key = MeshNameKey(fileName);
  // Pairs with the release store in AllocMesh: a reader that sees the new end also sees the slot
  // stored before it. Slots freed below the end are null and are stepped over.
  const int end = m_nSlotsEnd.load(std::memory_order_acquire);
  for (int slot = 0; slot < end; ++slot) {
    strMesh* mesh = m_pMeshes[slot].load(std::memory_order_acquire);
    if (mesh && mesh->nNameKey == key && CompareNoCase(mesh->szFileName, fileName) == 0) return mesh;
  }
  return nullptr;
}

// Spins until the flag is free. The inner loop merely reads, so waiting threads do not keep
// writing to the shared flag. The lock is not recursive: taking it again on the same thread would
// never return.
void EMeshMgr::LockAlloc() {
  while (m_AllocFlag.test_and_set(std::memory_order_acquire))
    while (m_AllocFlag.test(std::memory_order_relaxed)) {
    }
}

void EMeshMgr::UnlockAlloc() { m_AllocFlag.clear(std::memory_order_release); }

strMesh* EMeshMgr::AllocMesh() {
  LockAlloc();
  strMesh* mesh = nullptr;
  for (int slot = 0; slot < kMaxMeshes; ++slot) {
    if (m_pMeshes[slot].load(std::memory_order_relaxed)) continue;
    mesh = m_pSpare ? m_pSpare.release() : new strMesh;
    mesh->iSlot = slot;
    // The slot index is set before the record is published, so whoever finds the record can rely
    // on it. The end only grows: reusing slot 3 with the end at 10 leaves it at 10.
    m_pMeshes[slot].store(mesh, std::memory_order_release);
    if (slot >= m_nSlotsEnd.load(std::memory_order_relaxed)) m_nSlotsEnd.store(slot + 1, std::memory_order_release);
    break;
  }
  UnlockAlloc();
  return mesh;
}

void EMeshMgr::FreeUnreadMesh(strMesh* mesh) {
  // The slot is emptied first, so no new lookup finds the record while it is torn down, and its
  // index is read while the record is still alive. The buffers go next, since destroying the
  // record would not release them.
  m_pMeshes[mesh->iSlot].store(nullptr, std::memory_order_release);
  ReleaseMeshBuffers(mesh);
  // Made again in place: assigning a fresh record built all 13 KB of it a
  // second time and copied them over, for every mesh that is missing.
  std::destroy_at(mesh);
  std::construct_at(mesh);
  LockAlloc();
  // One spare is enough for a run of missing files; if one is already held, this record is
  // deleted, outside the lock.
  const bool keep = !m_pSpare;
  if (keep) m_pSpare.reset(mesh);
  UnlockAlloc();
  if (!keep) delete mesh;
}

strMesh* EMeshMgr::GetMesh(const char* fileName) {
  // An empty name must not reach FindMesh, where its key 0 would match a nameless merged mesh.
  if (!fileName || !fileName[0]) return nullptr;
  if (strMesh* mesh = FindMesh(fileName)) return mesh;
  strMesh* mesh = AllocMesh();
  if (!mesh) {
    Console.Print("Too many different strmeshes!");
    return nullptr;
  }
  // Name and key are set before anything else is loaded, so a nested request for the same file
  // finds this record instead of starting a second read.
  CopyLeft(mesh->szFileName, fileName, sizeof mesh->szFileName - 1);
  mesh->nNameKey = MeshNameKey(mesh->szFileName);
  mesh->pCreationParams = FindCreationParams(fileName);
  if (ReadMesh(fileName, mesh)) {
    // Needs the finished record, because subsets are matched by their textures. A LOD that cannot
    // be loaded does not fail the mesh.
    LoadLods(mesh);
    Console.AddLoadingProgress(1);  // one step of the loading bar per mesh file
    return mesh;
  }
  FreeUnreadMesh(mesh);
  // Kept from call to call: a world of missing meshes built a new string
  // for each one.
  thread_local std::string line;
  line.assign("*** Mesh ").append(fileName).append(" failed!");
  Console.PrintError(line.c_str());
  return nullptr;
}

void EMeshMgr::ReleaseMeshBuffers(strMesh* mesh) {
  if (!mesh) return;
  gpu::ReleaseAndNull(mesh->pVB);
  gpu::ReleaseAndNull(mesh->pIB);
}

void EMeshMgr::DeleteMesh(strMesh* mesh) {
  if (!mesh) return;
  const bool trace = g_Settings.Debug != 0;
  auto step = [trace](const char* label) {
    if (trace) Console.Print(label);
  };
  step("  10");
  ReleaseMeshBuffers(mesh);
  step("  20");
  // The shape lies over the mesh interface, so it is destroyed first, and the collision arrays are
  // cleared only after both.
  mesh->pPhysShape.reset();
  step("  30");
  mesh->pPhysMeshInterface.reset();
  step("  40");
  mesh->pPhysVertices.clear();
  step("  50");
  mesh->pPhysIndices.clear();
  step("  60");
  mesh->pArVertex.reset();
  mesh->dwVertices = 0;
  step("  70");
  mesh->pIndices.reset();
  mesh->dwIndices = 0;
  step("  80");
  if (trace) Console.PrintStrInt("  90: ", mesh->iSlot);
  // Emptied before the delete, so that the table never holds a pointer to a freed record.
  m_pMeshes[mesh->iSlot].store(nullptr, std::memory_order_release);
  delete mesh;
  step("  95");
}

void EMeshMgr::DeleteAllMeshes() {
  Console.Print("EMeshMgr::DeleteAllMeshes()");
  // LOD meshes have slots of their own and are deleted through those; pLod1 and pLod2 own nothing.
  for (auto& slot : m_pMeshes)
    if (strMesh* mesh = slot.load(std::memory_order_acquire)) DeleteMesh(mesh);
}

// --- levels of detail ---

void EMeshMgr::LoadLods(strMesh* mesh) {
  if (!mesh) return;
  LoadLod(mesh, 2);
  LoadLod(mesh, 1);
}

void EMeshMgr::LoadLod(strMesh* mesh, int level) {
  strMesh*& lod = level == 1 ? mesh->pLod1 : mesh->pLod2;
  if (lod) return;
  const StrMeshLod* entry = nullptr;
  for (const StrMeshLod& candidate : m_Lods)
    if (candidate.bUsed && CompareNoCase(candidate.szPrefab, mesh->szFileName) == 0) {
      entry = &candidate;
      break;
    }
  if (!entry) return;
  const char* name = level == 1 ? entry->szLod1 : entry->szLod2;
  if (!name[0]) return;
  // GetMesh loads the LOD's own LODs in turn. Two meshes naming each other still come to an end,
  // as the first is already in the table under its name.
  lod = GetMesh(name);
  (level == 1 ? mesh->fLod1Distance : mesh->fLod2Distance) =
      static_cast<float>(level == 1 ? entry->iLod1Distance : entry->iLod2Distance);
  if (!lod) return;
  int32_t* map = level == 1 ? mesh->iLod1Subset : mesh->iLod2Subset;
  // Maps each subset to the LOD subset with the same texture: textures {wall, glass} against a LOD
  // with {glass} give {256, 0}. With duplicates in the LOD the last match stands.
  for (int i = 0; i < mesh->dwSubsets; ++i) {
    map[i] = kNoLodSubset;
    for (int j = 0; j < lod->dwSubsets; ++j)
      if (CompareNoCase(lod->szSubsetTexture[j].c_str(), mesh->szSubsetTexture[i].c_str()) == 0) map[i] = j;
  }
}

// --- GPU buffers and collision arrays ---

void EMeshMgr::CreateVideoObjects(strMesh* mesh, bool bPhysics) {
  if (!mesh) return;
  if (!mesh->pArVertex || !mesh->pIndices) {
    Console.PrintStr2("EmeshMgr::CreateVideoObjects failed - no content for ", mesh->szFileName);
    return;
  }
  float report = 0.0f;
  if (Console.GetVariable("raportsubsets", report) && report != 0.0f) {
    Console.Print(" ");
    Console.PrintStr2("Subsets for ", mesh->szFileName);
    for (int i = 0; i < mesh->dwSubsets; ++i) {
      Console.Printf("%u: %s. Vertices: %u, faces: %u", static_cast<unsigned>(i), mesh->szSubsetTexture[i].c_str(),
                     static_cast<unsigned>(mesh->dwSubsetVertexCount[i]),
                     static_cast<unsigned>(mesh->dwSubsetFaceCount[i]));
    }
  }
  // Lets a record be uploaded again without leaking its former buffers.
  ReleaseMeshBuffers(mesh);
  const auto vertices = static_cast<uint32_t>(mesh->dwVertices);
  if (FAILED(CreateFilledBuffer(gpu::BIND_VERTEX_BUFFER, mesh->pArVertex.get(), vertices * sizeof(AR_VERTEX),
                                &mesh->pVB))) {
    Console.PrintStr3Uint("FAILED  to create vertex buffer for ", mesh->szFileName, " vertices: ", vertices);
    return;
  }
  const auto faces = static_cast<uint32_t>(mesh->dwIndices);
  // dwIndices counts triangles, so 100 faces take 100 x 3 x 4 = 1,200 bytes.
  if (FAILED(CreateFilledBuffer(gpu::BIND_INDEX_BUFFER, mesh->pIndices.get(), faces * 3 * sizeof(uint32_t),
                                &mesh->pIB))) {
    Console.PrintStr3Uint("FAILED  to create index buffer for ", mesh->szFileName, " faces: ", faces);
    return;
  }
  // Vehicle meshes get no collision arrays here, and neither does a mesh whose buffers could not
  // be created, since those paths have already returned.
  if (bPhysics && !GetVehicleDscByName(mesh->szFileName) && mesh->dwVertices < kMaxPhysicsVertices)
    CreateVerticesAndIndices(mesh);
}

void CreateVerticesAndIndices(strMesh* mesh) {
  if (!mesh) return;
  mesh->dwPhysVertices = mesh->dwVertices;
  mesh->dwPhysFaces = mesh->dwIndices;
  mesh->pPhysVertices.assign(static_cast<size_t>(mesh->dwVertices), PhysVertex{});
  for (int32_t i = 0; i < mesh->dwVertices; ++i) {
    const math::Float3& p = mesh->pArVertex[i].position;
    mesh->pPhysVertices[i] = {p.x, p.y, p.z, 0.0f};
  }
  mesh->pPhysIndices.assign(static_cast<size_t>(mesh->dwIndices) * 3, 0);
  int32_t seen = 0;
  for (int s = 0; s < mesh->dwSubsets; ++s) {
    const int32_t first = mesh->dwSubsetFaceStart[s], base = mesh->dwSubsetVertexStart[s];
    for (int32_t f = first; f < first + mesh->dwSubsetFaceCount[s]; ++f) {
      // Guards both arrays against subset ranges that claim more triangles than the mesh has. On
      // overflow the remaining collision indices stay 0.
      if (++seen > mesh->dwPhysFaces || f >= mesh->dwPhysFaces) {
        Console.PrintStr2("CreateVerticesAndIndices num_faces OVERFLOWN for ", mesh->szFileName);
        return;
      }
      // Collision uses one array for the whole mesh, so the subset's first vertex is added: index
      // 2 in a subset starting at vertex 100 becomes 102.
      for (int c = 0; c < 3; ++c)
        mesh->pPhysIndices[3 * f + c] = mesh->pIndices[3 * f + c] + static_cast<uint32_t>(base);
    }
  }
}

void RegisterSubsetTextures(HOBJECT object) {
  strMesh* mesh = object ? object->pStrMesh : nullptr;
  if (!mesh) return;
  for (int32_t subset = 0; subset < mesh->dwSubsets; ++subset) {
    const char* name = subset < static_cast<int32_t>(mesh->szSubsetTexture.size())
                           ? mesh->szSubsetTexture[subset].c_str()
                           : "";
    mesh->hSubsetTexture[subset] = Renderer.AddMeshTexture(name, object, static_cast<uint32_t>(subset));
    const strTexture* texture = Renderer.GetTexture(mesh->hSubsetTexture[subset]);
    // A subset whose texture is not found counts as opaque.
    mesh->bTransparent[subset] = texture && texture->flags.transparent;
    mesh->bTranslucent[subset] = texture && texture->flags.translucent;
  }
}

// --- drawing ---

int EMeshMgr::DrawSubset(gpu::DeviceContext* context, strMesh* mesh, int subset, const VertexBufferHolder* holder) {
  if (!context || !mesh || subset < 0 || subset >= mesh->dwSubsets || mesh->dwSubsetFaceCount[subset] <= 0)
    return 0;
  ++mesh->dwSubsetDraws[subset];
  // A replacement buffer is read with the mesh's own subset offsets and stride, so it must have
  // the same vertex layout and order.
  gpu::Buffer* vb = holder && holder->pVB ? holder->pVB : mesh->pVB;
  const uint32_t stride = sizeof(AR_VERTEX);
  // Indices are relative to the subset, so the buffer is bound at its first vertex: vertex 10
  // gives byte 560. The index buffer is offset likewise, face 20 giving byte 240, which is why
  // DrawIndexed starts at 0 with base vertex 0.
  const uint32_t offset = static_cast<uint32_t>(mesh->dwSubsetVertexStart[subset]) * stride;
  context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
  context->IASetIndexBuffer(mesh->pIB, gpu::Format::R32_UINT,
                            static_cast<uint32_t>(mesh->dwSubsetFaceStart[subset]) * 3 * sizeof(uint32_t));
  const int triangles = mesh->dwSubsetFaceCount[subset];
  context->DrawIndexed(static_cast<uint32_t>(triangles) * 3, 0, 0);
  mesh->bDrawnThisFrame = true;
  return triangles;
}

void EMeshMgr::UpdateRenderStats() {
  int meshes = 0, subsets = 0;
  for (const auto& slot : m_pMeshes) {
    strMesh* mesh = slot.load(std::memory_order_acquire);
    if (!mesh) continue;
    if (mesh->bDrawnThisFrame) {
      ++meshes;
      // Adds all subsets of a drawn mesh, even those not drawn themselves.
      subsets += mesh->dwSubsets;
    }
    // Draws add up until this runs, so it belongs once per frame, after the drawing.
    for (int32_t& draws : mesh->dwSubsetDraws) draws = 0;
    mesh->bDrawnThisFrame = false;
  }
  static KeptConsoleVar kNumRenderedUniqueMeshes{"NumRenderedUniqueMeshes"};
  Console.SetVariable(kNumRenderedUniqueMeshes, static_cast<float>(meshes));
  static KeptConsoleVar kNumRenderedUniqueSubsets{"NumRenderedUniqueSubsets"};
  Console.SetVariable(kNumRenderedUniqueSubsets, static_cast<float>(subsets));
}
