#pragma once
// The renderer: texture registry, per-frame set-up and the scene passes.
#include <cstdint>

#include "platform/gpu/context.h"
#include "engine/object.h"

struct strMesh;

class ERenderer {
 public:
  void Init();
  void Release();
  void OnEnterWorld();
  void OnLeaveWorld();
  // Registers the texture of a mesh subset as used by the object.
  void AddMeshTexture(HOBJECT object, strMesh* mesh, int subset);
  void RemoveObjectFromTextures(HOBJECT object);
  void ResetPassFlags();
  void Update();

  // --- texture registry (not built yet: no texture can be registered) ---
  // The handle of the named texture (1..2047), 0 when it cannot be had.
  int32_t AddTexture(const char* name, bool loadCompanions);
  // The size of the texture's top level; false for an unknown handle.
  bool GetTextureSize(int32_t handle, uint32_t* width, uint32_t* height) const;
  // Binds the texture's view to a pixel-shader slot; an unknown handle logs
  // "Cannot find texture " with the handle and binds nothing.
  void BindTexture(gpu::DeviceContext* context, uint32_t slot, int32_t handle);
};

extern ERenderer Renderer;
