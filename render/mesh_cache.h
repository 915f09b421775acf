#pragma once
// The mesh cache: every mesh read from its .x source is written to a binary
// file of the finished record (subsets, vertices, indices, bounds), the .ard
// format, version 14, read in place of the source while it is not older.
// Little-endian, field by field, nothing after the radius:
//   int32 version, int32 N subsets, N x (u32 length, texture name without
//   terminator), u8 centred, int32[256] x 4 (first vertex, vertex count,
//   first triangle, triangle count per subset), int32 V, V x 56-byte
//   AR_VERTEX, int32 T, T x 3 u32 indices (relative to their subset's first
//   vertex), float[3] min, max, centre, float radius.
#include <cstdint>

#include "engine/core/save_stream.h"
#include "render/mesh_mgr.h"

// "!ard\" + the name with its backslashes as "_" + "vx.ard"; a "mods\..."
// name keeps its place: name + "vx.ard". Empty for a name shorter than 2
// characters and for one with a ".." part, which would leave the game
// folder. Valid until the next call.
const char* GetArdPath(const char* fileName);
// Writes the cache of a freshly read mesh (nothing with "UseOPT" off),
// making the "!ard" folder when it is missing.
bool SaveMeshToOpt(const char* fileName, strMesh* mesh);
// Reads a cache into the record and creates its buffers: the cache of the
// name with bFromCache, else the named .ard file itself. A cache whose
// counts, lengths or indices do not fit its bytes is refused.
bool ReadMeshFromYFile(const char* fileName, strMesh* mesh, bool bFromCache);
// The checked reading of a cache's `size` bytes from the stream into the
// record (no buffers are created); `label` names it in the log.
bool ReadArd(SaveStream* stream, uint64_t size, const char* label, strMesh* mesh);
// The body of a cache after its version (subset count to radius), as the
// building files carry a merged mesh too. The reader takes its bytes from
// `left` and refuses counts and lengths beyond it, and with `endsStream`
// bytes after the radius.
void WriteArdBody(SaveStream* stream, const strMesh* mesh);
bool ReadArdBody(SaveStream* stream, uint64_t* left, const char* label, strMesh* mesh, bool endsStream);
