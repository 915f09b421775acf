#include "world/dust.h"

CDust Dust;

void CDust::Render(gpu::DeviceContext*) {}
