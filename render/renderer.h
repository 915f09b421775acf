#pragma once
// The renderer: texture registry, per-frame set-up and the scene passes.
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
};

extern ERenderer Renderer;
