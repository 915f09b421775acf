#include "render/camera.h"

ECamera Camera;

void ECamera::BuildProjection() {}
