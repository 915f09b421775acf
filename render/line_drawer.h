#pragma once
// Coloured line segments in the world, for the debug views of paths: the
// caller owns a dynamic vertex buffer, fills it two vertices per segment
// (with a write-discard map of D3DMain) and draws it as a line list.
#include <cstdint>

#include "platform/gpu/resources.h"
#include "platform/math/vector.h"
#include "render/shader_slots.h"

// Writes the segment's two vertices, `from` then `to`, in the colour
// 0xAARRGGBB with each channel scaled to 0..1; nothing for a null out.
void FillLineVertices(const math::Float3& from, const math::Float3& to, LineVertex* out, uint32_t color);
// On: line-list topology, the line layout, depth test without depth writes,
// the camera's matrices in vertex slot 0 and the line effect. Off: back to
// triangle-list topology and the mesh layout.
void SetLineState(bool on);
// Draws the buffer's first 2 x segments vertices (28 bytes each) as lines
// between the line state's on and off; nothing without a context, a buffer
// or a segment. Lines in clip space (the HUD's) are drawn as they are, over
// everything.
void DrawLineList(gpu::Buffer* vertexBuffer, uint32_t segments, bool clipSpace = false);
