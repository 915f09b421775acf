#pragma once
// The renderer: texture registry, per-frame set-up and the scene passes.

class ERenderer {
 public:
  void ResetPassFlags();
  void Update();
};

extern ERenderer Renderer;
