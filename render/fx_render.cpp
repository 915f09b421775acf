// Drawing the sprite effects, batched by texture.
#include "render/fx.h"

// The sprite batches and the water-normal and distortion targets are not
// made yet, so nothing is drawn and nothing is held.
void CFX::Render(gpu::DeviceContext*) {}
void CFX::CreateRenderTargets() {}
void CFX::ReleaseRenderTargets() {}
void CFX::ReleaseSpriteBatches() {}
