#pragma once
// The camera of the simple views (the cab mirrors, the map screen): what
// their passes read from `CBMatricesSimple`.
#include "platform/gpu/context.h"
#include "platform/math/matrix.h"

// Uploads the transposed product of view and projection (what the passes
// read first), then the view and the projection, each transposed.
void UploadSimpleCamera(gpu::DeviceContext* context, const math::Matrix& view, const math::Matrix& projection,
                        const char* label);
