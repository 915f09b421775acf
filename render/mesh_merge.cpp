// Merged building meshes. The building worker builds the geometry in memory
// (BeginAddingMeshes, AddMesh per part, EndAddingMeshes) and touches only
// the marker's scratch table, the merged mesh's staging fields and its
// bounds; the main thread's CheckIfRebuild, after the worker has handed the
// marker over, is the only step that creates GPU objects and registers
// textures.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "player/buildings.h"
#include "render/mesh_merge.h"
#include "render/mesh_mgr.h"
#include "render/renderer.h"
#include "render/x_reader.h"

namespace {

// A merge is under way: the worker reads no object, so the display object
// is only asked to exist.
bool MergeUnderWay(const BuildingMarker& m) { return m.hDisplay && m.pAddMesh && m.pMergedMesh; }

const char* SubsetTexture(const strMesh& mesh, int subset) {
  return subset < static_cast<int>(mesh.szSubsetTexture.size()) ? mesh.szSubsetTexture[subset].c_str() : "";
}

// The entry in use with the texture (without regard to case), else the next
// entry, named after it; null when every entry a merge may use is taken.
StrMergeSubset* EntryFor(BuildingMarker& m, const char* texture) {
  for (int i = 0; i < m.nAddMeshSubsets; ++i)
    if (CompareNoCase(m.pAddMesh[i].szTexture, texture) == 0) return &m.pAddMesh[i];
  if (m.nAddMeshSubsets >= kMaxMergeSubsets) return nullptr;
  StrMergeSubset& entry = m.pAddMesh[m.nAddMeshSubsets++];
  entry = StrMergeSubset{};
  CopyLeft(entry.szTexture, texture, sizeof entry.szTexture - 1);
  return &entry;
}

// Appends one subset of the source to the entry: its vertices moved by the
// matrix (directions without the translation), its indices offset by the
// vertices the entry held before. Out of memory the subset is left out.
void AppendSubset(StrMergeSubset& entry, const strMesh& source, int subset, const Matrix4x4& toDisplay) {
  const int32_t firstVertex = source.dwSubsetVertexStart[subset], vertices = source.dwSubsetVertexCount[subset];
  const int32_t firstFace = source.dwSubsetFaceStart[subset], faces = source.dwSubsetFaceCount[subset];
  const size_t vertexBase = entry.pArVertex.size(), indexBase = entry.pIndices.size();
  try {
    entry.pArVertex.resize(vertexBase + static_cast<size_t>(vertices));
    entry.pIndices.resize(indexBase + 3 * static_cast<size_t>(faces));
  } catch (const std::bad_alloc&) {
    entry.pArVertex.resize(vertexBase);
    Console.PrintStrUint("    FAILED to allocate vertices, total: ", static_cast<uint32_t>(vertexBase + vertices));
    return;
  }
  for (int32_t i = 0; i < vertices; ++i) {
    const AR_VERTEX& in = source.pArVertex[firstVertex + i];
    AR_VERTEX& out = entry.pArVertex[vertexBase + i];
    out = in;
    out.position = TransformPoint(in.position, toDisplay);
    out.normal = math::TransformNormal(in.normal, toDisplay);
    out.tangent = math::TransformNormal(in.tangent, toDisplay);
    out.binormal = math::TransformNormal(in.binormal, toDisplay);
  }
  const uint32_t* indices = source.pIndices.get() + 3 * static_cast<size_t>(firstFace);
  for (size_t i = 0; i < 3 * static_cast<size_t>(faces); ++i)
    entry.pIndices[indexBase + i] = indices[i] + static_cast<uint32_t>(vertexBase);
}

// A mesh the display object showed before that is a merged one (never read
// from a file, so nameless) and no longer anyone's.
bool IsReplacedMergedMesh(const strMesh* shown, const BuildingMarker& m) {
  return shown && shown != m.pDisplayOwnMesh && shown != m.pMergedMesh && shown->szFileName[0] == '\0';
}

}  // namespace

bool EMeshMgr::BeginAddingMeshes(BuildingMarker* marker) {
  if (!marker || !marker->hDisplay || marker->pAddMesh) return false;
  strMesh* merged = AllocMesh();
  if (!merged) {
    Console.Print("Too many different meshes!");
    return false;
  }
  marker->pMergedMesh = merged;
  marker->pAddMesh = std::make_unique<StrMergeSubset[]>(kMergeTableEntries);
  marker->nAddMeshSubsets = 0;
  marker->nAddedSubsets = 0;
  marker->nAddedMeshes = 0;
  return true;
}

bool EMeshMgr::AddMesh(BuildingMarker* marker, const strMesh* mesh, const Matrix4x4& toDisplay) {
  if (!marker || !MergeUnderWay(*marker) || !mesh) return false;
  const strMesh* source = mesh->pLod1 ? mesh->pLod1 : mesh;
  marker->nAddedSubsets += source->dwSubsets;
  ++marker->nAddedMeshes;
  for (int subset = 0; subset < source->dwSubsets; ++subset) {
    StrMergeSubset* entry = EntryFor(*marker, SubsetTexture(*source, subset));
    if (!entry) {
      Console.PrintErrorf("    MAX_SUBSETS exceeded putting together meshes for %s_disp.", marker->Name());
      continue;
    }
    AppendSubset(*entry, *source, subset, toDisplay);
  }
  return true;
}

bool EMeshMgr::EndAddingMeshes(BuildingMarker* marker) {
  if (!marker || !MergeUnderWay(*marker)) return false;
  strMesh* merged = marker->pMergedMesh;
  const StrMergeSubset* entries = marker->pAddMesh.get();
  const int count = marker->nAddMeshSubsets;
  merged->pMTArVertex.reset();
  merged->pMTIndices.reset();
  merged->dwMTVertices = 0;
  merged->dwMTFaces = 0;
  for (int i = 0; i < count; ++i) {
    merged->dwMTVertices += entries[i].dwVertices();
    merged->dwMTFaces += entries[i].dwFaces();
  }
  const auto vertices = static_cast<uint32_t>(merged->dwMTVertices);
  const auto indices = 3 * static_cast<uint32_t>(merged->dwMTFaces);
  merged->pMTArVertex.reset(new (std::nothrow) AR_VERTEX[vertices]);
  if (!merged->pMTArVertex) {
    Console.PrintStrUint("FATAL! EMeshMgr::EndAddingMeshes FAILED to allocate pMTArVertex of ", vertices);
    return false;
  }
  merged->pMTIndices.reset(new (std::nothrow) uint32_t[indices]);
  if (!merged->pMTIndices) {
    Console.PrintStrUint("FATAL! EMeshMgr::EndAddingMeshes FAILED to allocate pIndices of ", indices);
    return false;
  }
  // Entry i becomes subset i; its indices stay relative to its first vertex.
  int32_t vertex = 0, face = 0;
  for (int i = 0; i < count; ++i) {
    const StrMergeSubset& entry = entries[i];
    merged->dwMTSubsetVertexStart[i] = vertex;
    merged->dwMTSubsetVertexCount[i] = entry.dwVertices();
    merged->dwMTSubsetFaceStart[i] = face;
    merged->dwMTSubsetFaceCount[i] = entry.dwFaces();
    std::copy(entry.pArVertex.begin(), entry.pArVertex.end(), merged->pMTArVertex.get() + vertex);
    std::copy(entry.pIndices.begin(), entry.pIndices.end(), merged->pMTIndices.get() + 3 * static_cast<size_t>(face));
    vertex += entry.dwVertices();
    face += entry.dwFaces();
  }
  merged->dwMTSubsets = count;
  ComputeBounds(merged->pMTArVertex.get(), merged->dwMTVertices, &merged->vMin, &merged->vMax);
  ComputeRadius(merged->pMTArVertex.get(), merged->dwMTVertices, &merged->vCenter, &merged->fRadius);
  return true;
}

void EMeshMgr::CheckIfRebuild(BuildingMarker* marker) {
  if (!marker) return;
  const bool debug = g_Settings.Debug != 0;
  const char* name = marker->hMarker ? marker->hMarker->szName : "*UNKNOWN*";
  auto refuse = [&](const char* reason) {
    if (debug) Console.PrintStr3("EMeshMgr::CheckIfRebuild ", name, reason);
  };
  HOBJECT display = marker->hDisplay;
  if (!display) return refuse(" !m->hDisplay");
  if (!display->bUsed) return refuse(" !m->hDisplay->bUsed");
  if (display->type != OBJ_MESH) return refuse(" !OT_MESH");
  if (!marker->pAddMesh || !marker->pMergedMesh) return refuse(" !m->pAddMesh");
  if (debug) Console.PrintStr2("EMeshMgr::CheckIfRebuild ", name);

  strMesh* merged = marker->pMergedMesh;
  strMesh* shown = display->pStrMesh;
  if (!marker->pDisplayOwnMesh) marker->pDisplayOwnMesh = shown;
  display->pStrMesh = merged;
  // The display object draws its new mesh alone: what it registered before
  // leaves the texture lists, and a merged mesh it showed before is deleted.
  Renderer.RemoveObjectFromTextures(display);
  if (IsReplacedMergedMesh(shown, *marker)) DeleteMesh(shown);

  const int count = marker->nAddMeshSubsets;
  merged->dwSubsets = merged->dwMTSubsets;
  merged->dwVertices = merged->dwMTVertices;
  merged->dwIndices = merged->dwMTFaces;
  merged->pArVertex = std::move(merged->pMTArVertex);
  merged->pIndices = std::move(merged->pMTIndices);
  std::copy_n(merged->dwMTSubsetVertexStart, count, merged->dwSubsetVertexStart);
  std::copy_n(merged->dwMTSubsetVertexCount, count, merged->dwSubsetVertexCount);
  std::copy_n(merged->dwMTSubsetFaceStart, count, merged->dwSubsetFaceStart);
  std::copy_n(merged->dwMTSubsetFaceCount, count, merged->dwSubsetFaceCount);
  CreateVideoObjects(merged, false);

  merged->szSubsetTexture.clear();
  for (int i = 0; i < count; ++i) merged->szSubsetTexture.emplace_back(marker->pAddMesh[i].szTexture);
  RegisterSubsetTextures(display);

  marker->pAddMesh.reset();
  marker->nAddMeshSubsets = 0;
  if (debug) Console.Print("EMeshMgr::CheckIfRebuild OK");
}
