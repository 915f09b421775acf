/*
 * Draws coloured segments on the immediate context by switching it to line state, issuing one draw
 * and switching it back to triangles. DrawLineList does this switching itself, so its callers only
 * supply a filled vertex buffer.
 */
#include "render/line_drawer.h"

#include "engine/core/color.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/shader_effects.h"

void FillLineVertices(const math::Float3& from, const math::Float3& to, LineVertex* out, uint32_t color) {
  if (!out) return;
  const math::Float4 rgba = ColorToFloat4(color);
  for (int i = 0; i < 2; ++i) {
    const math::Float3& p = i == 0 ? from : to;
    out[i] = {{p.x, p.y, p.z}, {rgba.x, rgba.y, rgba.z, rgba.w}};
  }
}

void SetLineState(bool on) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context) return;
  // Only topology and layout go back; the depth state and the effect stay as the lines left them.
  if (!on) {
    context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
    context->IASetInputLayout(g_pArVertexLayout);
    return;
  }
  context->IASetPrimitiveTopology(gpu::Topology::LineList);
  context->IASetInputLayout(g_pLineVertexLayout);
  SetDepthStencilState(context, true, false);
  context->SetConstantBuffers(gpu::Stage::Vertex, kSlotCBMatrices, 1, &CBMatrices);
  SetEffect(context, EffectId(Fx::Line));
}

void DrawLineList(gpu::Buffer* vertexBuffer, uint32_t segments, bool clipSpace) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context || !vertexBuffer || segments == 0) return;
  SetLineState(true);
  // Must follow SetLineState(true), which would otherwise put the depth test and the camera-space
  // effect back.
  if (clipSpace) {
    SetDepthStencilState(context, false, false);
    SetEffect(context, EffectId(Fx::LineFlat));
  }
  const uint32_t stride = sizeof(LineVertex), offset = 0;
  context->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &offset);
  // Three segments draw six vertices.
  context->Draw(2 * segments, 0);
  SetLineState(false);
}
