// The terrain's texture array and its draws: the scene (far mesh, then the
// near meshes with or without tessellation), the simple pass of the map
// screen and the mirrors, the environment probe and the sun's shadows.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "platform/math/matrix.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/dds_reader.h"
#include "render/env_probe.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/sky_projector.h"
#include "world/env.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"

namespace {

// A side of 256 has nine levels down to 1, so eight of them end at side 2. In the full form, ten
// levels of 2048 end at side 4.
constexpr uint32_t kFastSide = 256, kFastLevels = 8;
constexpr uint32_t kFullSide = 2048, kFullLevels = 10;
constexpr uint32_t kVertexStride = sizeof(TerrainVertex);
// Colour and normal map alternate as they do for the seven layers, so these names fill slices 14
// to 21. Their order is the slice numbering, so moving an entry moves its slice.
constexpr const char* kFieldSlices[8] = {"field_fallow.dds",     "field_fallow_normal.dds",
                                         "field_plowed.dds",     "field_plowed_normal.dds",
                                         "field_cultivated.dds", "field_cultivated_normal.dds",
                                         "field_sown.dds",       "field_sown_normal.dds"};

// The name of layer i's normal map: the description's own, else "_normal"
// before the extension when such a texture is described; empty otherwise.
std::string LayerNormalName(const char* layer) {
  const strTextureDesc* desc = Renderer.FindTextureDescription(layer);
  // The described name is returned without a lookup of its own. BuildTextureArray looks it up
  // later and reports it there if it has no description.
  if (desc && desc->normalMap[0]) return desc->normalMap;
  const size_t length = std::strlen(layer);
  // The last four characters are taken as the extension, so a name that short has nothing in front
  // of it to extend. For example, "grass.dds" is split into "grass" and ".dds" and gives
  // "grass_normal.dds".
  if (length <= 4) return {};
  const std::string normal = std::string(layer, length - 4) + "_normal" + (layer + length - 4);
  if (Renderer.FindTextureDescription(normal.c_str())) return normal;
  Console.Printf("CANNOT find terrain texture normal %s for %s", normal.c_str(), layer);
  return {};
}

// A staging copy of one slice with its mapped levels.
struct Slice {
  gpu::Resource* texture = nullptr;
  // The entries point into the mapped memory of the staging texture, so they are good only until
  // its levels are unmapped.
  std::vector<gpu::SubresourceData> levels;  // empty unless all of them were mapped
  // Counted apart from the list above, because a slice that fails halfway leaves that list empty
  // but still has levels to unmap.
  uint32_t mapped = 0;                       // levels mapped so far
};

}  // namespace

// --- the texture array ---

void ETerrain::UpdateAlbedoParams() {
  // Before the buffer and the device context exist the call does nothing, and the values stay in
  // m_AlbedoParams for a later call.
  if (!m_pCPAlbedoParams || !g_D3DMain.g_pImmediateContext) return;
  TerrainAlbedo albedo{};
  // The three groups start at elements 0, 4 and 8 of the one flat parameter array.
  std::memcpy(albedo.near, m_AlbedoParams, sizeof albedo.near);
  std::memcpy(albedo.far, m_AlbedoParams + 4, sizeof albedo.far);
  std::memcpy(albedo.last, m_AlbedoParams + 8, sizeof albedo.last);
  g_D3DMain.g_pImmediateContext->UpdateSubresource(m_pCPAlbedoParams, 0, nullptr, &albedo, 0, 0);
}

void ETerrain::ReadTA() { BuildTextureArray(false); }

void ETerrain::ReadTAFastRender() {
  Console.Print("ETerrain::ReadTAFastRender");
  BuildTextureArray(true);
}

// Loads every slice as a CPU-readable staging copy, maps its levels and hands all the pointers to
// one CreateTexture2D call, which fills the array as it is made. The result is all or nothing: a
// single missing, wrongly sized or short slice leaves the terrain without an array.
void ETerrain::BuildTextureArray(bool fast) {
  // The old array goes first, since the new pointers are written over the same members. A failure
  // further down therefore leaves no array rather than the previous one.
  ReleaseTextureArray();
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!device || !context) return;

  std::string names[kTextureSlices];
  for (uint32_t i = 0; i < 7; ++i) {
    const char* layer = Renderer.m_TerrainTextures.rows[i].baseName;
    // Layer i takes slice 2i for its colour and 2i + 1 for its normal map, so layer 3 fills slices
    // 6 and 7.
    names[2 * i] = layer;
    if (!Renderer.FindTextureDescription(layer)) Console.PrintStr2("FAILED to find texture path ", layer);
    names[2 * i + 1] = LayerNormalName(layer);
  }
  for (uint32_t i = 0; i < 8; ++i) names[14 + i] = kFieldSlices[i];

  // The base: slice 0 gives the format and the size.
  const strTextureDesc* baseDesc = Renderer.FindTextureDescription(names[0].c_str());
  if (!baseDesc) return Console.PrintStr2("FAILED to find texture path ", names[0].c_str());
  gpu::Resource* base = nullptr;
  gpu::ShaderResourceView* baseView = nullptr;
  // The fast form passes 256 as the size and the full form passes 0. The size that really came
  // back is read from the texture's description below and not assumed.
  if (FAILED(LoadDDSTextureEx(device, ToWide(baseDesc->path).c_str(), fast ? kFastSide : 0, gpu::Usage::Default,
                              gpu::BIND_SHADER_RESOURCE, 0, &base, &baseView)))
    return Console.PrintStr2("FAILED to CreateDDSTextureFromFileEx ", baseDesc->path);
  if (!base) return Console.PrintStr2("FAILED - no resource obtained for ", baseDesc->path);
  if (!baseView) {
    SafeRelease(&base);
    return Console.PrintStr2("FAILED - no resource view obtained for ", baseDesc->path);
  }
  // The base is loaded only to learn its format and size, so both objects are released at once.
  // Slice 0 is loaded again in the loop below, as a staging copy like the others.
  gpu::Texture2DDesc baseInfo;
  static_cast<gpu::Texture2D*>(base)->GetDesc(&baseInfo);
  SafeRelease(&baseView);
  SafeRelease(&base);
  if (fast) {
    Console.Printf("Texture format: %x", static_cast<uint32_t>(baseInfo.format));
    Console.PrintStrUint("Width: ", baseInfo.width);
    Console.PrintStrUint("Height: ", baseInfo.height);
  }
  const uint32_t levels = fast ? kFastLevels : kFullLevels;

  Slice slices[kTextureSlices];
  for (uint32_t i = 0; i < kTextureSlices; ++i) {
    Slice& slice = slices[i];
    // An empty name is skipped without a message here, while a name lacking a description is
    // reported. Either way the slice keeps no levels, and the completeness check below then
    // refuses the whole array.
    const strTextureDesc* desc = names[i].empty() ? nullptr : Renderer.FindTextureDescription(names[i].c_str());
    if (!desc) {
      if (!names[i].empty()) Console.PrintStr2("FAILED to find texture path ", names[i].c_str());
      continue;
    }
    // A staging texture can be mapped by the CPU but not bound to a shader, hence the bind flags
    // of 0. The fast form passes the width the base really has, so that the slices come out at the
    // same size.
    if (FAILED(LoadDDSTextureEx(device, ToWide(desc->path).c_str(), fast ? baseInfo.width : 0, gpu::Usage::Staging, 0,
                                gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE, &slice.texture, nullptr))) {
      Console.PrintStr2("FAILED to CreateDDSTextureFromFileEx ", desc->path);
      continue;
    }
    if (!slice.texture) {
      Console.PrintStr2("FAILED - no resource obtained for ", desc->path);
      continue;
    }
    gpu::Texture2DDesc info;
    static_cast<gpu::Texture2D*>(slice.texture)->GetDesc(&info);
    // All slices of a texture array share one size. A slice refused here keeps its texture with no
    // level mapped, and the cleanup at the end still releases it.
    if (info.width != baseInfo.width) {
      constexpr const char* kWidth = "Terrain texture width %u not equal base %u for texture %s";
      Console.Printf(kWidth, info.width, baseInfo.width, desc->path);
      LogErrorf(kWidth, info.width, baseInfo.width, desc->path);
      continue;
    }
    if (info.height != baseInfo.height) {
      constexpr const char* kHeight = "Terrain texture height %u not equal base %u for texture %s";
      Console.Printf(kHeight, info.height, baseInfo.height, desc->path);
      LogErrorf(kHeight, info.height, baseInfo.height, desc->path);
      continue;
    }
    std::vector<gpu::SubresourceData> data;
    // The staging copy is a single texture, so its subresource index is simply the level. A file
    // with fewer levels than needed ends the loop at the first one it lacks.
    for (uint32_t level = 0; level < levels; ++level) {
      gpu::MappedSubresource mapped{};
      if (level >= info.mipLevels ||
          FAILED(context->Map(slice.texture, gpu::CalcSubresource(level, 0, info.mipLevels), gpu::Map::Read, 0,
                              &mapped))) {
        Console.PrintStrUint("Failed to map mipmap #", level);
        break;
      }
      ++slice.mapped;
      data.push_back({mapped.data, mapped.rowPitch, mapped.depthPitch});
    }
    // A partial chain is dropped: if eight levels are needed and the file has five, data holds
    // five entries and slice.levels stays empty, while slice.mapped is 5 for the cleanup.
    if (data.size() == levels) slice.levels = std::move(data);
  }

  // Every slice whole, and in the full form every one 2048 square: the
  // array would otherwise be made from empty or short data.
  bool complete = !fast ? baseInfo.width == kFullSide && baseInfo.height == kFullSide : true;
  // Subresources are expected slice by slice, with all levels of one slice together: entry = slice
  // * levels + level. In the full form, level 2 of slice 3 is entry 32.
  std::vector<gpu::SubresourceData> initial;
  for (const Slice& slice : slices) {
    // Once one slice falls short, complete stays false and nothing more is gathered.
    complete = complete && slice.levels.size() == levels;
    if (complete) initial.insert(initial.end(), slice.levels.begin(), slice.levels.end());
  }
  gpu::Texture2DDesc desc;
  desc.width = fast ? baseInfo.width : kFullSide;
  desc.height = fast ? baseInfo.height : kFullSide;
  desc.mipLevels = levels;
  desc.arraySize = kTextureSlices;
  desc.format = baseInfo.format;
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  // CreateTexture2D reads one entry for every level of every slice, so it must not be reached with
  // a shorter list. The test of complete comes first and prevents that.
  bool made = complete && SUCCEEDED(device->CreateTexture2D(&desc, initial.data(), &m_pTextureArray));
  if (!made) Console.Print("FAILED to create ETerrain def target texture2D ");
  if (made) {
    gpu::ShaderResourceViewDesc view;
    view.format = desc.format;
    view.viewDimension = gpu::ViewDimension::Texture2DArray;
    view.arraySize = kTextureSlices;
    // If the view fails the texture is released too, so the array and its view exist together or
    // not at all.
    made = SUCCEEDED(device->CreateShaderResourceView(m_pTextureArray, &view, &m_pTextureArraySRV));
    if (!made) {
      Console.Print("FAILED to create EFieldMgr def target RV texture2D!");
      SafeRelease(&m_pTextureArray);
    }
  }
  // Runs whether or not the array was made, and must follow CreateTexture2D, which reads through
  // the mapped pointers. A slice that never loaded has a count of 0, so its null texture is not
  // asked for a description.
  for (Slice& slice : slices) {
    for (uint32_t level = 0; level < slice.mapped; ++level) {
      gpu::Texture2DDesc info;
      static_cast<gpu::Texture2D*>(slice.texture)->GetDesc(&info);
      context->Unmap(slice.texture, gpu::CalcSubresource(level, 0, info.mipLevels));
    }
    SafeRelease(&slice.texture);
  }
  if (made && fast) Console.Print("exit ETerrain::ReadTAFastRender");
}

void ETerrain::ReleaseTextureArray() {
  SafeRelease(&m_pTextureArraySRV);
  SafeRelease(&m_pTextureArray);
}

// --- shared pass steps ---

void ETerrain::UploadRenderParams(gpu::DeviceContext* context, const math::Matrix& viewProjection) {
  TerrainRenderParams params{};
  // The seven layer scales are spread over two vectors, layers 0 to 3 in A and 4 to 6 in B.
  float* scales[7] = {&params.inverseScaleA[0], &params.inverseScaleA[1], &params.inverseScaleA[2],
                      &params.inverseScaleA[3], &params.inverseScaleB[0], &params.inverseScaleB[1],
                      &params.inverseScaleB[2]};
  for (int i = 0; i < 7; ++i) {
    // The shader gets the reciprocal: a base1 of 4 gives 0.25. Zero, negative and NaN values fail
    // the comparison and give 1, which avoids dividing by zero.
    const float scale = Renderer.m_TerrainTextures.rows[i].base1;
    *scales[i] = scale > 0.0f ? 1.0f / scale : 1.0f;
  }
  // HLSL reads constant buffer matrices column by column by default, so the matrix is transposed
  // on its way in.
  params.viewProjection = math::MatrixTranspose(viewProjection);
  // The far, near and simple passes share this buffer, so each must upload its own matrix before
  // it draws.
  g_D3DMain.MapAndCopy(context, m_pRenderParams, &params, sizeof params, "Terrain m_pRenderParams");
}

// Sets the pixel stage only and leaves sampler slot 2 alone. The near pass does not call this,
// because it binds the same resources to the domain stage as well and picks its own first sampler.
void ETerrain::BindSceneResources(gpu::DeviceContext* context) {
  gpu::SamplerState* linear = g_D3DMain.GetSampler(Sampler::Linear);
  gpu::SamplerState* anisotropic = g_D3DMain.GetSampler(Sampler::Anisotropic);
  gpu::SamplerState* shadow = g_D3DMain.GetSampler(Sampler::ShadowComparison);
  context->SetSamplers(gpu::Stage::Pixel, 0, 1, &linear);
  context->SetSamplers(gpu::Stage::Pixel, 1, 1, &anisotropic);
  context->SetSamplers(gpu::Stage::Pixel, 3, 1, &shadow);
  gpu::Buffer* scene = SharedSceneBuffer();
  context->SetConstantBuffers(gpu::Stage::Pixel, 1, 1, &scene);
  context->SetShaderResources(gpu::Stage::Pixel, 0, 1, &m_pTextureArraySRV);
  gpu::ShaderResourceView* clouds = Renderer.m_pClouds ? Renderer.m_pClouds->view : nullptr;
  context->SetShaderResources(gpu::Stage::Pixel, 1, 1, &clouds);
}

// The last argument counts indices, not triangles. Callers pass dwElements * 3 for the far and
// environment meshes but plain dwElements for the detail, inner and Z meshes, so 200 elements mean
// 600 indices in the first case and 200 in the second.
void ETerrain::DrawMesh(gpu::DeviceContext* context, gpu::Buffer* vb, gpu::Buffer* ib, uint32_t indices) {
  const uint32_t stride = kVertexStride, offset = 0;
  context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
  context->IASetIndexBuffer(ib, gpu::Format::R32_UINT, 0);
  context->DrawIndexed(indices, 0, 0);
}

namespace {

// The layout and the fixed states every terrain pass starts from.
void BeginTerrainPass(gpu::DeviceContext* context, gpu::Topology topology) {
  // One vertex layout, that of Fx::TerrainT, serves every pass, whichever effect is set
  // afterwards. This also sets the rasterizer state, so a pass that wants another one must set it
  // after this call.
  SetInputLayoutOf(context, Fx::TerrainT);
  context->IASetPrimitiveTopology(topology);
  SetDepthStencilState(context, true, true);
  SetBlendState(context, 0);
  SetRasterizerState(context, true, 0, false);
}

// A missing texture gives a null view. Binding that empties the slot, where skipping the call
// would leave whatever an earlier draw had put there.
gpu::ShaderResourceView* ViewOf(const strTexture* texture) { return texture ? texture->view : nullptr; }

}  // namespace

// --- the scene ---

void ETerrain::Render(gpu::DeviceContext* context) {
  if (!context) return;
  RenderFar(context);
  // Both branches arrive in RenderNearTessellated, which reads the detail level again to choose
  // its variant.
  if (g_D3DMain.m_VideoSettings.TerrainDetail < 0)
    RenderNear(context);
  else
    RenderNearTessellated(context);
}

void ETerrain::RenderFar(gpu::DeviceContext* context) {
  if (!m_pVertexBuffer || !m_pIndexBuffer || !m_FarMesh.Render.dwVertices || !m_FarMesh.Render.dwElements ||
      !g_Settings.DrawTerrain)
    return;
  const TerrainTextures& t = Renderer.m_TerrainTextures;
  BeginTerrainPass(context, gpu::Topology::TriangleList);
  if (g_Settings.WireFrame) SetRasterizerStateWireframe(context, true);
  SetEffect(context, EffectId(t.globalTexture ? Fx::TerrainGT : Fx::Terrain));
  const math::Matrix viewProjection = math::MatrixMultiply(Camera.m_mView, Camera.m_mProjection);
  UploadRenderParams(context, viewProjection);
  context->SetConstantBuffers(gpu::Stage::Vertex, 0, 1, &m_pRenderParams);
  context->SetConstantBuffers(gpu::Stage::Pixel, 0, 1, &m_pRenderParams);
  BindSceneResources(context);
  context->SetConstantBuffers(gpu::Stage::Pixel, 4, 1, &m_pCPAlbedoParams);
  // Slots 2 and 3 are set only when the global texture effect is in use; otherwise they keep what
  // was bound before.
  if (t.globalTexture) {
    gpu::ShaderResourceView* global[2] = {ViewOf(t.pGlobalTexture), ViewOf(t.pGlobalNormal)};
    context->SetShaderResources(gpu::Stage::Pixel, 2, 2, global);
  }
  gpu::ShaderResourceView* noise = ViewOf(Renderer.m_pFertilizerNoise);
  context->SetShaderResources(gpu::Stage::Pixel, 5, 1, &noise);
  DrawMesh(context, m_pVertexBuffer, m_pIndexBuffer, m_FarMesh.Render.dwElements * 3);
  if (g_Settings.WireFrame) SetRasterizerState(context, true, 0, false);
}

void ETerrain::RenderNearTessellated(gpu::DeviceContext* context) {
  // Besides its own buffers, the near terrain needs the collision sectors: nothing is drawn here
  // until CreateSectors has made them.
  if (!m_pVB || !m_pIB || !m_DetailMesh.Render.dwVertices || !m_DetailMesh.Render.dwElements || !m_pTerrainPhysics ||
      !g_Settings.DrawTerrain)
    return;
  const TerrainTextures& t = Renderer.m_TerrainTextures;
  const int32_t level = g_D3DMain.m_VideoSettings.TerrainDetail;
  const bool tessellated = level >= 0;
  // A patch of three control points takes three indices just as a triangle does, so the same index
  // buffer serves both topologies.
  BeginTerrainPass(context, tessellated ? gpu::Topology::PatchList3 : gpu::Topology::TriangleList);
  if (g_Settings.WireFrame) SetRasterizerStateWireframe(context, true);
  const Fx flat = t.globalTexture ? Fx::TerrainGT : Fx::Terrain;
  // Level 0 takes the TND effects and level 1 and above the others. A negative level ignores this
  // choice and uses flat.
  const Fx patches = level >= 1 ? (t.globalTexture ? Fx::TerrainTGT : Fx::TerrainT)
                                : (t.globalTexture ? Fx::TerrainTGTND : Fx::TerrainTND);
  SetEffect(context, EffectId(tessellated ? patches : flat));

  const math::Matrix viewProjection = math::MatrixMultiply(Camera.m_mView, Camera.m_mProjection);
  UploadRenderParams(context, viewProjection);
  // The far mesh's pass left vertex slot 0 to the same buffer; the near
  // stages read it too.
  for (gpu::Stage stage : {gpu::Stage::Vertex, gpu::Stage::Pixel, gpu::Stage::Hull, gpu::Stage::Domain})
    context->SetConstantBuffers(stage, 0, 1, &m_pRenderParams);
  gpu::Buffer* scene = SharedSceneBuffer();
  for (gpu::Stage stage : {gpu::Stage::Hull, gpu::Stage::Domain, gpu::Stage::Pixel})
    context->SetConstantBuffers(stage, 1, 1, &scene);
  // Sampler slot 0 is linear at level 0 and below and anisotropic from level 1 up.
  gpu::SamplerState* first =
      g_D3DMain.GetSampler(tessellated && level >= 1 ? Sampler::Anisotropic : Sampler::Linear);
  gpu::SamplerState* anisotropic = g_D3DMain.GetSampler(Sampler::Anisotropic);
  gpu::SamplerState* shadow = g_D3DMain.GetSampler(Sampler::ShadowComparison);
  gpu::ShaderResourceView* clouds = ViewOf(Renderer.m_pClouds);
  for (gpu::Stage stage : {gpu::Stage::Pixel, gpu::Stage::Domain}) {
    context->SetSamplers(stage, 0, 1, &first);
    context->SetSamplers(stage, 1, 1, &anisotropic);
    context->SetSamplers(stage, 3, 1, &shadow);
    context->SetShaderResources(stage, 0, 1, &m_pTextureArraySRV);
    context->SetShaderResources(stage, 1, 1, &clouds);
  }
  context->SetConstantBuffers(gpu::Stage::Pixel, 4, 1, &m_pCPAlbedoParams);
  if (t.globalTexture) {
    // A missing global map is only reported. The draw goes on with an empty slot, and the message
    // comes again with each call.
    if (!t.pGlobalTexture) Console.Print("NIE MA Renderer.m_TerrainTextures.pGlobalTexture");
    if (!t.pGlobalNormal) Console.Print("NIE MA Renderer.m_TerrainTextures.pGlobalNormal");
    gpu::ShaderResourceView* global[2] = {ViewOf(t.pGlobalTexture), ViewOf(t.pGlobalNormal)};
    context->SetShaderResources(gpu::Stage::Pixel, 2, 2, global);
  }
  // Shader resource slot 4 is separate from the constant buffer slot 4 that holds the albedo
  // parameters, so the two do not collide.
  for (gpu::Stage stage : {gpu::Stage::Pixel, gpu::Stage::Domain})
    context->SetShaderResources(stage, 4, 1, &m_pDefTargetSRV);
  DrawMesh(context, m_pVB, m_pIB, m_DetailMesh.Render.dwElements);

  gpu::ShaderResourceView* noise = ViewOf(Renderer.m_pFertilizerNoise);
  context->SetShaderResources(gpu::Stage::Pixel, 5, 1, &noise);
  // The inner mesh is optional and is drawn with the effect and topology already set for the
  // detail mesh.
  if (m_pVBIn && m_pIBIn && m_InnerMesh.Render.dwElements)
    DrawMesh(context, m_pVBIn, m_pIBIn, m_InnerMesh.Render.dwElements);

  // The Z mesh is drawn with the flat effect, so the patch topology must go first: patches can
  // only be drawn with a hull shader bound.
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  if (g_Settings.DrawZTerrain && m_pVBZ && m_pIBZ && m_ZMesh.Render.dwVertices && m_ZMesh.Render.dwElements) {
    SetEffect(context, EffectId(flat));
    context->SetShaderResources(gpu::Stage::Pixel, 5, 1, &noise);
    DrawMesh(context, m_pVBZ, m_pIBZ, m_ZMesh.Render.dwElements);
  }
  // Done without testing WireFrame, so later passes start from the usual state in either case.
  SetRasterizerState(context, true, 0, false);
}

// The untessellated near pass differs only in its topology, effect and
// first sampler, which RenderNearTessellated takes from the detail level.
void ETerrain::RenderNear(gpu::DeviceContext* context) { RenderNearTessellated(context); }

// --- the other passes ---

void ETerrain::RenderSimple(gpu::DeviceContext* context, const math::Matrix& view, const math::Matrix& projection) {
  if (!context || !m_pVertexBufferE || !m_pIndexBufferE || !m_EnvMesh.Render.dwVertices ||
      !m_EnvMesh.Render.dwElements || !g_Settings.DrawTerrain || g_D3DMain.FastRender)
    return;
  BeginTerrainPass(context, gpu::Topology::TriangleList);
  SetEffect(context, EffectId(m_bDrawingMap ? Fx::TerrainSimplePad : Fx::TerrainSimple));
  const math::Matrix viewProjection = math::MatrixMultiply(view, projection);
  // This overwrites the scene's matrix in the shared buffer, which the scene passes upload afresh
  // when they next draw.
  UploadRenderParams(context, viewProjection);
  context->SetConstantBuffers(gpu::Stage::Vertex, 0, 1, &m_pRenderParams);
  context->SetConstantBuffers(gpu::Stage::Pixel, 0, 1, &m_pRenderParams);
  BindSceneResources(context);
  DrawMesh(context, m_pVertexBufferE, m_pIndexBufferE, m_EnvMesh.Render.dwElements * 3);
}

void ETerrain::RenderEnvProbe(gpu::DeviceContext* context) {
  // DrawTerrain is not consulted here or in RenderShadow, so switching the terrain off in the
  // scene does not remove it from the probe or the shadows.
  if (!context || !m_pVertexBufferE || !m_pIndexBufferE || !m_EnvMesh.Render.dwVertices ||
      !m_EnvMesh.Render.dwElements || g_D3DMain.FastRender)
    return;
  BeginTerrainPass(context, gpu::Topology::TriangleList);
  SetEffect(context, EffectId(Fx::TerrainEnvProbe));
  BindSceneResources(context);
  // The matrices come from the probe rather than from UploadRenderParams, so m_pRenderParams is
  // neither written nor bound in this pass.
  EEnvProbe::BindFaceMatrices(context);
  DrawMesh(context, m_pVertexBufferE, m_pIndexBufferE, m_EnvMesh.Render.dwElements * 3);
}

void ETerrain::RenderShadow(gpu::DeviceContext* context, int cascade) {
  // The cascade number indexes SkyProjector.m_Cascades below, so anything outside 0 to
  // kShadowCascades - 1 is refused before any state changes.
  if (!context || !m_pVertexBufferE || !m_pIndexBufferE || !m_EnvMesh.Render.dwVertices ||
      !m_EnvMesh.Render.dwElements || g_D3DMain.FastRender || cascade < 0 || cascade >= kShadowCascades ||
      !Env.m_pRenderParamsVS)
    return;
  BeginTerrainPass(context, gpu::Topology::TriangleList);
  // Replaces the rasterizer state BeginTerrainPass has just set, so it has to come after it. The
  // last line of the method puts the usual state back.
  SetRasterizerState(context, false, 0, false);
  SetEffect(context, EffectId(Fx::ShadowMapTerrain));
  // The array index is the sampler slot. Two calls bind slots 0 to 1 and slot 3, so the null at
  // index 2 is never bound and slot 2 keeps its sampler.
  gpu::SamplerState* samplers[4] = {g_D3DMain.GetSampler(Sampler::Linear), g_D3DMain.GetSampler(Sampler::Anisotropic),
                                    nullptr, g_D3DMain.GetSampler(Sampler::ShadowComparison)};
  context->SetSamplers(gpu::Stage::Pixel, 0, 2, samplers);
  context->SetSamplers(gpu::Stage::Pixel, 3, 1, &samplers[3]);
  // The cascade stores its matrices already transposed, so they are copied as they are, view and
  // projection apart.
  const ShadowCascade& c = SkyProjector.m_Cascades[cascade];
  const TerrainShadowMatrices matrices{c.viewTransposed, c.projectionTransposed};
  // The buffer belongs to Env and is rewritten on each call, so the upload for a cascade must come
  // before its draw.
  g_D3DMain.MapAndCopy(context, Env.m_pRenderParamsVS, &matrices, sizeof matrices, "Terrain Env m_pRenderParamsVS");
  context->SetConstantBuffers(gpu::Stage::Vertex, 0, 1, &Env.m_pRenderParamsVS);
  DrawMesh(context, m_pVertexBufferE, m_pIndexBufferE, m_EnvMesh.Render.dwElements * 3);
  SetRasterizerState(context, true, 0, false);
}
