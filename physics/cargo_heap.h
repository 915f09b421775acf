#pragma once
// The grain heap of a trailer, tank or potato harvester: a deformable copy
// of its cargo mesh that rises where grain is poured in and sinks where it
// is poured out, drawn from an own vertex buffer.
#include <cstdint>
#include <memory>

#include "engine/object.h"
#include "physics/vehicle_dsc.h"
#include "render/mesh_mgr.h"

// Owned by the cargo mesh's engine object from the first deformation (or a
// load) until the object is deleted. The position is the first three
// floats of each 56-byte vertex.
struct GrainSurface {
  uint32_t dwVertices = 0;
  std::unique_ptr<AR_VERTEX[]> pBase;     // the mesh's own shape
  std::unique_ptr<AR_VERTEX[]> pWorking;  // the heap as it is now
  VertexBufferHolder holder;              // the object's own dynamic buffer, drawn in place of the mesh's
};

// The object's grain surface, made from its mesh's vertex buffer (copied
// through a staging buffer) on the first call; null when the object has no
// mesh with vertices or a buffer cannot be made.
GrainSurface* CreateGrainSurface(HOBJECT object);
// Raises (amount > 0) or lowers (amount < 0) the heap around the world
// point: the lowest vertices near it grow first, none rises above 3.4
// times the definition's load scale or sinks below its base. True when a vertex moved
// (the buffer was uploaded then).
bool DeformCargoHeap(HOBJECT object, const VehicleDsc& dsc, const math::Float3& point, float amount);
// Writes the working vertices to the object's buffer.
void UploadGrainSurface(GrainSurface* surface);
void ReleaseGrainSurface(GrainSurface* surface);
