#pragma once
// The reader of static meshes in the text .x layout our exporter writes:
// one value group per line, a blank before every "{" of a keyword line.
// It flattens every mesh of the file into one vertex list (each moved by the
// latest frame matrix), completes normals, texture coordinates and tangent
// frames, welds equal vertices, cuts one subset per material, reorders each
// subset for the vertex cache, optionally centres the mesh, writes the mesh
// cache and creates the GPU buffers.
#include <string_view>

#include "platform/math/vector.h"
#include "render/mesh_mgr.h"

// Reads the file into the record; true when it was filled and its buffers
// created. A name with characters other than letters, digits and "!-.\_"
// ends the program.
bool ReadMeshFromXFile(const char* fileName, strMesh* mesh, bool bCenter);
// The same over the file's bytes already in memory.
bool ReadMeshFromXText(const char* fileName, std::string_view text, strMesh* mesh, bool bCenter);

// Replaces every '"', ',', ';', '{' and '}' by a blank.
void StripXPunctuation(char* line);
// Axis-aligned bounds of the positions; nothing for a null array.
void ComputeBounds(const AR_VERTEX* vertices, int count, math::Float3* min, math::Float3* max);
// Centre (0, 0, 0) and the largest distance of a position from the origin;
// nothing for a null array.
void ComputeRadius(const AR_VERTEX* vertices, int count, math::Float3* center, float* radius);
