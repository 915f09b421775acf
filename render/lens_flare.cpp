#include "render/lens_flare.h"

ELensFlare LensFlare;

void ELensFlare::OnEnterWorld() {}
void ELensFlare::OnLeaveWorld() {}
void ELensFlare::Render(gpu::DeviceContext*) {}
