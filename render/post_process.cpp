#include "render/post_process.h"

EPostProcess PostProcess;

void EPostProcess::UpdateSunFlare() {}
