#pragma once
// Meshes drawn see-through in one tint over the finished scene: the glow of
// the wild plants and the ghosts of the scaffold places. Blended and depth
// tested without depth writes, so they never hide what stands behind them.
#include "engine/object.h"
#include "render/subset_pass.h"

class GhostPass {
 public:
  // Sets up the pass (its event named `label`) for as long as it lives.
  GhostPass(gpu::DeviceContext* context, const char* label);
  ~GhostPass();
  GhostPass(const GhostPass&) = delete;
  GhostPass& operator=(const GhostPass&) = delete;

  // Every subset of the object's mesh, with the tint value and its
  // strength (0..1) in the effect's constant buffer.
  void Draw(HOBJECT object, float tint, float strength);

 private:
  gpu::DeviceContext* m_context;
  PassEvent m_event;
};
