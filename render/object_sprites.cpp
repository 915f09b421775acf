// Far instances of sprite definitions drawn as upright camera-facing quads
// in one draw: the sprite buffers, their rebuild and their draw, and the
// per-world capture of the sprite images.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/gpu/device.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/mesh_mgr.h"
#include "render/object_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"

namespace {

// Render leaves without drawing while the frame counter is below this, because the sprite images
// are not captured before then.
constexpr uint32_t kCaptureFrame = 22;
// Size of the whole vertex table. It is used both to create the buffer and to copy m_Vertices into
// it, so the table must have its full length before RebuildVB copies it.
constexpr uint32_t kVBBytes = kObjectMgrSpriteVertices * sizeof(OmVertex);
constexpr uint32_t kIBBytes = kObjectMgrSpriteIndices * sizeof(uint16_t);
constexpr uint32_t kSpriteArraySlot = 4;

}  // namespace

// --- buffers ---

void EObjectMgr::CreateBuffers() {
  // Releasing first drops the buffers of an earlier call and zeroes the sprite and index counts,
  // so DrawSprites has nothing to draw until the next rebuild.
  ReleaseBuffers();
  // A failure here is only logged. RebuildVB returns at once without a vertex buffer, and
  // DrawSprites needs both buffers.
  if (FAILED(g_D3DMain.CreateVertexBuffer(kVBBytes, &m_VB, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE)))
    Console.Print("ObjectMgr FAILED to create m_VB!");
  if (FAILED(g_D3DMain.CreateIndexBuffer(kIBBytes, &m_IB, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE)))
    Console.Print("ObjectMgr FAILED to create m_IB!");
  // The tables are kept from one world to the next and only what the
  // rebuilds wrote is cleared: filling the whole megabyte at every world
  // entry cost more than the rest of the entry's sprite work.
  if (m_Vertices.size() != kObjectMgrSpriteVertices || m_Indices.size() != kObjectMgrSpriteIndices) {
    m_Vertices.assign(kObjectMgrSpriteVertices, OmVertex{});
    m_Indices.assign(kObjectMgrSpriteIndices, 0);
  } else {
    // Clears just the front part that rebuilds have touched. Everything behind the two written
    // marks is still zero from the assign above.
    std::fill_n(m_Vertices.begin(), m_nVerticesWritten, OmVertex{});
    std::fill_n(m_Indices.begin(), m_nIndicesWritten, uint16_t{0});
  }
  m_nVerticesWritten = m_nIndicesWritten = 0;
}

void EObjectMgr::ReleaseBuffers() {
  SafeRelease(&m_VB);
  SafeRelease(&m_IB);
  m_nSprites = 0;
  m_nIndices = 0;
}

// Also frees captured images that were not yet turned into an array. m_bTexturesBuilt and the slot
// numbers stay as they are, and both must be reset before the sprites can be captured again.
void EObjectMgr::ReleaseTextureArray() {
  SafeRelease(&m_pTextureArrayView);
  SafeRelease(&m_pTextureArray);
  for (CapturedImage& image : m_Images) ReleaseImage(&image);
  m_Images.clear();
}

// --- rebuild ---

void EObjectMgr::CheckRebuild(gpu::DeviceContext* context) {
  if (m_bRebuildSprites) RebuildVB(context);
}

// Rebuilds the list from nothing: AddSprite appends quads to the tables in memory, then both
// tables are copied to the GPU in one go.
void EObjectMgr::RebuildVB(gpu::DeviceContext* context) {
  // Leaves m_bRebuildSprites set, so the request is not lost and CheckRebuild tries again on its
  // next call.
  if (!m_VB) return;
  m_nSprites = 0;
  m_nIndices = 0;
  if (g_Settings.Debug) Console.PrintStrUint("ObjectMgr RebuildVB ", MainGame.m_nFrame);
  Debug.StartTimeMeasure();
  // AddSprite writes through this pointer and returns at once when it is null, so it works only
  // between here and the reset at the end.
  m_pWrite = m_Vertices.data();
  const float far = Camera.m_fFar;
  for (size_t i = 0; i < m_Defs.size(); ++i) {
    const ObjectDef& def = m_Defs[i];
    if (!def.bSprite) continue;
    for (const ObjectInstance& instance : def.instances) {
      // An instance whose live object sits in a disabled sector passes this test and gets a sprite
      // in place of its mesh.
      if (instance.hObject && !instance.hObject->bSectorDisabled) continue;  // drawn as a mesh
      if (instance.bCut) continue;
      if (math::Length(instance.position - Camera.m_vPosition) > far) continue;
      // The cap also bounds the tables: 6599 sprites take 26396 vertices and 39594 indices, which
      // fit in 26424 and 52848. The break leaves only this definition's loop, so a later sprite
      // definition can print the message again.
      if (m_nSprites >= MAX_OBJECTMGR_TREES) {
        Console.Print("MAX_OBJECTMGR_TREES EXCEEDED!");
        break;
      }
      AddSprite(static_cast<int32_t>(i), instance);
    }
  }
  m_bRebuildSprites = false;
  // A high-water mark, because a short rebuild leaves the tail of a longer one in the tables.
  // After 100 sprites and then 60, it stays at 400 vertices, and CreateBuffers clears that many.
  m_nVerticesWritten = std::max(m_nVerticesWritten, static_cast<size_t>(m_pWrite - m_Vertices.data()));
  m_nIndicesWritten = std::max<size_t>(m_nIndicesWritten, m_nIndices);
  // The full tables are copied, old tail included. The tail is not drawn, since DrawSprites passes
  // m_nIndices as its index count.
  g_D3DMain.MapAndCopy(context, m_VB, m_Vertices.data(), kVBBytes, "ObjectMgr m_pVB");
  g_D3DMain.MapAndCopy(context, m_IB, m_Indices.data(), kIBBytes, "ObjectMgr m_pIB");
  Debug.LogTimeMeasure("Timeof EObjectMgr::RebuildVB == ");
  m_pWrite = nullptr;
  if (g_Settings.Debug) Console.Print("ObjectMgr RebuildVB exit.");
}

// Appends one square quad that turns to the camera about the vertical axis only. Position, size
// and image number are fixed here, so a moving camera sees the old facing until the next rebuild.
void EObjectMgr::AddSprite(int32_t index, const ObjectInstance& instance) {
  if (!m_pWrite) return;
  const ObjectDef& def = m_Defs[static_cast<size_t>(index)];
  const float d = math::Length(instance.position - Camera.m_vPosition);
  // Far sprites are thinned by a hash of their position, so the same ones
  // stay from frame to frame.
  if (d > 1600.0f && PointNoise(&instance.position) % 3 != 0) return;
  // In this band even hashes stay, while beyond 1600 multiples of three stay. A hash of 4 is drawn
  // here and dropped farther out; a hash of 3 does the opposite.
  if (d > 1220.0f && d <= 1600.0f && PointNoise(&instance.position) % 2 != 0) return;
  // The mesh box times the instance's scale, enlarged by a tenth and halved, with a cap of 30. A
  // box 20 high at scale 1 gives 11; one 60 high would give 33 and is cut to 30.
  const float halfHeight = std::min((def.vMax.y - def.vMin.y) * instance.scale.y * 1.1f * 0.5f, 30.0f);
  const float halfWidth = std::min((def.vMax.x - def.vMin.x) * instance.scale.x * 1.1f * 0.5f, 20.0f);
  // The quad is square because RenderObject frames the mesh in a square of its larger side. A box
  // 8 wide and 20 high has halves 4.4 and 11, so the quad is 22 by 22 and the image keeps its
  // proportions.
  const float s = std::max(halfHeight, halfWidth);
  math::Float3 centre = instance.position + (def.vMin + def.vMax) * 0.5f;
  centre.y -= 0.4f;
  math::Float3 forward = centre - Camera.m_vPosition;
  // Without the height difference the quad stays upright, however far above or below it the camera
  // is.
  forward.y = 0.0f;
  // A camera straight above or below the centre leaves a zero vector, which has no direction to
  // normalize, so a fixed one is used.
  forward = math::Length(forward) > 0.0f ? math::Normalize(forward) : math::Float3{0.0f, 0.0f, 1.0f};
  const math::Float3 right = math::Normalize(math::Cross(math::Float3{0.0f, 1.0f, 0.0f}, forward));
  const math::Float3 up = math::Cross(forward, right);
  if (m_nIndices >= MAX_OBJECTMGR_INDICES) {
    Console.Print("MAX_OBJECTMGR_INDICES EXCEEDED!");
    return;
  }
  // The array slice travels as the third texture coordinate. It is copied from the slot at rebuild
  // time, so a slot filled later shows up only after another rebuild.
  const float slice = static_cast<float>(m_SpriteSlots[index].nImage);
  // The facing vector leans out at the quad's edges for the pixel shader's
  // lighting.
  const math::Float3 corners[4] = {centre - right * s + up * s, centre + right * s + up * s,
                                   centre + right * s - up * s, centre - right * s - up * s};
  // The corners run top left, top right, bottom right, bottom left. U stops at 0.5 because a
  // captured image holds two views side by side and the sprite shows the left one.
  const float us[4] = {0.0f, 0.5f, 0.5f, 0.0f}, vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int c = 0; c < 4; ++c) {
    const float side = us[c] > 0.0f ? 1.0f : -1.0f;
    math::Float3 facing = -forward + right * side * 0.5f;
    // The height part is set, not added, and the vector is not normalized. With forward (0, 0, 1)
    // a right-hand corner gets (0.5, 1, -1), of length 1.5.
    facing.y = 1.0f;
    *m_pWrite++ =
        OmVertex{{corners[c].x, corners[c].y, corners[c].z}, {facing.x, facing.y, facing.z}, {us[c], vs[c], slice}};
  }
  // Four vertices belong to each sprite, so sprite 1 starts at vertex 4 and its indices are 4, 6,
  // 7, 4, 5, 6. The highest index under the sprite cap is 26395, well inside 16 bits.
  const uint16_t base = static_cast<uint16_t>(m_nSprites * 4);
  const uint16_t quad[6] = {base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3),
                            base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)};
  std::copy(std::begin(quad), std::end(quad), m_Indices.begin() + m_nIndices);
  // The counts move only after a complete quad is written, so a sprite dropped by an early return
  // leaves no gap.
  ++m_nSprites;
  m_nIndices += 6;
}

// --- drawing ---

void EObjectMgr::Render(gpu::DeviceContext* context) {
  // Switching the setting off also puts off the capture, which then happens on the first call
  // after it is on again.
  if (!g_Settings.DrawOM) return;
  if (!m_bTexturesBuilt) {
    if (MainGame.m_nFrame < kCaptureFrame) return;
    // The order matters: CaptureSprites fills m_Images and numbers the slots, and
    // BuildTextureArray turns those images into slices and releases them.
    CaptureSprites(context);
    BuildTextureArray(context);
    // Set even when the capture or the array failed, so a failure is not repeated in every frame.
    m_bTexturesBuilt = true;
    m_vLastUpdate = {-9999.0f, -9999.0f, 9999.0f};
  }
  DrawSprites(context);
}

void EObjectMgr::DrawSprites(gpu::DeviceContext* context) {
  if (m_nSprites == 0 || !m_VB || !m_IB) return;
  PassEvent event(context, "ObjectMgr sprites");
  context->IASetInputLayout(g_pOmVertexLayout);
  SetEffect(context, EffectId(Fx::OM));
  SetDepthStencilState(context, true, true);
  SetBlendState(context, 0);
  SetRasterizerState(context, false, 0, false);
  context->SetShaderResources(gpu::Stage::Pixel, kSpriteArraySlot, 1, &m_pTextureArrayView);
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBMatrices, CBMatrices);
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBMovementParams, g_pCBMovementParams);
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);
  BindCB(context, kPixel, kSlotCBMovementParams, g_pCBMovementParams);
  const uint32_t stride = sizeof(OmVertex), offset = 0;
  // The stride must agree with g_pOmVertexLayout, so a change to OmVertex has to be made in the
  // layout and the shader as well.
  context->IASetVertexBuffers(0, 1, &m_VB, &stride, &offset);
  context->IASetIndexBuffer(m_IB, gpu::Format::R16_UINT, 0);
  context->DrawIndexed(m_nIndices, 0, 0);
}

// --- capture ---

namespace {

// Captured images, staging copies and the array share this count. At 1024 by 512 the four levels
// end at 128 by 64.
constexpr uint32_t kImageMips = 4;
constexpr float kCaptureClear[4] = {0.06f, 0.192f, 0.05f, 0.0f};  // alpha 0 outside the object

// One description for images, staging copies and array keeps size, format and mip count equal, as
// CopyResource requires. Generating mips needs both bind flags, so callers that clear the bind
// flags or narrow them also clear the misc flag.
gpu::Texture2DDesc ImageDesc(uint32_t width, uint32_t height) {
  gpu::Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.mipLevels = kImageMips;
  desc.format = gpu::Format::R8G8B8A8_UNORM;
  desc.bindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
  desc.miscFlags = gpu::RESOURCE_MISC_GENERATE_MIPS;
  return desc;
}

}  // namespace

void EObjectMgr::ReleaseImage(CapturedImage* image) {
  SafeRelease(&image->colourView);
  SafeRelease(&image->normalView);
  SafeRelease(&image->colourTarget);
  SafeRelease(&image->normalTarget);
  SafeRelease(&image->colour);
  SafeRelease(&image->normal);
}

// Gives each sprite definition an image number, rendering one image per sprite group. Targets and
// viewport are saved before and put back after, as this runs in the middle of the scene's drawing.
void EObjectMgr::CaptureSprites(gpu::DeviceContext* context) {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::Texture2DDesc depth;
  // Depth and colour targets bound together must have the same size, so this follows the image
  // size.
  depth.width = m_nImageWidth;
  depth.height = m_nImageHeight;
  depth.format = gpu::Format::R16_TYPELESS;
  depth.bindFlags = gpu::BIND_DEPTH_STENCIL;
  if (FAILED(device->CreateTexture2D(&depth, nullptr, &m_pRTZ))) Console.Print("Failed to create EObjectMgr m_pRTZ ");
  gpu::DepthStencilViewDesc view;
  view.format = gpu::Format::D16_UNORM;
  view.viewDimension = gpu::ViewDimension::Texture2D;
  if (m_pRTZ && FAILED(device->CreateDepthStencilView(m_pRTZ, &view, &m_pZView)))
    Console.Print("Failed to create EObjectMgr m_pZView ");

  gpu::RenderTargetView* target = nullptr;
  gpu::DepthStencilView* depthView = nullptr;
  // This call adds a reference to both views it returns, which is why they are released after
  // being bound again.
  context->OMGetRenderTargets(1, &target, &depthView);
  uint32_t viewports = 1;
  gpu::Viewport viewport;
  context->RSGetViewports(&viewports, &viewport);

  uint32_t captured = 0;
  for (size_t i = 0; i < m_Defs.size(); ++i) {
    ObjectDef& def = m_Defs[i];
    if (!def.bSprite) continue;
    StrSpriteSlot& slot = m_SpriteSlots[i];
    // Without a group there is no image to share or make, so the definition stops being a sprite
    // and RebuildVB skips it from now on.
    if (!slot.szSpriteGroup[0]) {
      def.bSprite = false;
      continue;
    }
    // Takes the number of an earlier definition in the same group. Groups "oak", "pine" and "OAK"
    // get images 0, 1 and 0, with two captures.
    for (size_t j = 0; j < i && slot.nImage < 0; ++j)
      if (m_Defs[j].bSprite && CompareNoCase(m_SpriteSlots[j].szSpriteGroup, slot.szSpriteGroup) == 0)
        slot.nImage = m_SpriteSlots[j].nImage;
    if (slot.nImage >= 0) continue;
    if (!RenderObject(context, def.szFileName)) {
      Console.PrintStr2("ObjectMgr failed to render object ", def.szFileName);
      // The first failure ends the capture: this definition and the ones after it keep the slot
      // numbers they had.
      break;
    }
    // RenderObject has just appended its image to m_Images, so with that list empty at the start
    // this number is both its index there and its slice in the array.
    slot.nImage = static_cast<int32_t>(captured++);
  }

  context->OMSetRenderTargets(1, &target, depthView);
  context->RSSetViewports(viewports, &viewport);
  SafeRelease(&target);
  SafeRelease(&depthView);
  SafeRelease(&m_pZView);
  SafeRelease(&m_pRTZ);
}

bool EObjectMgr::CreateImage(CapturedImage* image) {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  // The views below take no description, so the shader views cover the whole mip chain, which
  // GenerateMips fills from the top level.
  const gpu::Texture2DDesc desc = ImageDesc(m_nImageWidth, m_nImageHeight);
  const char* failure = nullptr;
  if (FAILED(device->CreateTexture2D(&desc, nullptr, &image->colour)))
    failure = "FAILED to create EObjectMgr def target texture2D!";
  else if (FAILED(device->CreateTexture2D(&desc, nullptr, &image->normal)))
    failure = "FAILED to create EObjectMgr def normal target texture2D!";
  else if (FAILED(device->CreateRenderTargetView(image->colour, nullptr, &image->colourTarget)))
    failure = "FAILED to create EObjectMgr def target RTV texture2D!";
  else if (FAILED(device->CreateRenderTargetView(image->normal, nullptr, &image->normalTarget)))
    failure = "FAILED to create EObjectMgr def normal target RTNTV texture2D!";
  else if (FAILED(device->CreateShaderResourceView(image->colour, nullptr, &image->colourView)))
    failure = "FAILED to create EObjectMgr def target RV texture2D!";
  else if (FAILED(device->CreateShaderResourceView(image->normal, nullptr, &image->normalView)))
    failure = "FAILED to create EObjectMgr def normal target RV texture2D!";
  if (!failure) return true;
  Console.Print(failure);
  // The steps stop at the first failure, so the members after it are still null, and ReleaseImage
  // frees just what was made.
  ReleaseImage(image);
  return false;
}

// Makes a temporary object of the mesh, draws it from two sides into a new image and appends that
// to m_Images. From the creation on, each way out must delete the object.
bool EObjectMgr::RenderObject(gpu::DeviceContext* context, const char* meshName) {
  if (m_Images.size() >= MAX_OBJECTMGR_TEXTURES) {
    Console.Print("MAX_OBJECTMGR_TEXTURES exceeded!");
    return false;
  }
  const math::Float3 origin;
  HOBJECT object = Engine.CreateObject(OBJ_MESH, meshName, 13, 0, &origin, nullptr, nullptr);
  if (!object) {
    Console.Print("EObjectMgr::RenderObject hObj==0!");
    return false;
  }
  CapturedImage image;
  if (!CreateImage(&image)) {
    Engine.DeleteObject(object);
    return false;
  }
  PassEvent event(context, "ObjectMgr capture");
  gpu::RenderTargetView* targets[2] = {image.colourTarget, image.normalTarget};
  context->OMSetRenderTargets(2, targets, m_pZView);
  context->ClearRenderTargetView(image.colourTarget, kCaptureClear);
  context->ClearRenderTargetView(image.normalTarget, kCaptureClear);
  if (m_pZView) context->ClearDepthStencilView(m_pZView, gpu::CLEAR_DEPTH, 1.0f, 0);
  context->IASetInputLayout(g_pArVertexLayout);
  SetEffect(context, EffectId(Fx::MeshOMTransparent));
  BindSamplers(context, kPixel,
               {{kSamplerSlotLinear, Sampler::Linear},
                {kSamplerSlotAnisotropic, Sampler::Anisotropic},
                {kSamplerSlotShadow, Sampler::ShadowComparison}});
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, true);
  SetRasterizerState(context, true, 0, false);
  BindCB(context, kVertexPixel, kSlotCBMatrices, CBMatricesSimple);
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);

  // The box framed square and orthographic, seen from 20 in front of its
  // centre; the second view turned half round.
  const math::Float3 size = object->localMax - object->localMin;
  const math::Float3 centre = (object->localMax + object->localMin) * 0.5f;
  // The larger of width and height plus one percent: a box 8 by 20 is framed 20.2 by 20.2. Depth
  // plays no part in the framing.
  const float extent = std::max(size.x, size.y) * 1.01f;
  const Matrix4x4 projection = math::MatrixOrthographicLH(extent, extent, 0.01f, 100.0f);
  // With the eye 20 in front and planes at 0.01 and 100, the view covers from 19.99 before the
  // centre to 80 behind it.
  const Matrix4x4 view =
      math::MatrixLookAtLH({centre.x, centre.y, centre.z - 20.0f}, centre, math::Float3{0.0f, 1.0f, 0.0f});
  Orientation turn;
  const math::Float3 vertical{0.0f, 1.0f, 0.0f};
  const float side = static_cast<float>(m_nImageHeight);
  for (int v = 0; v < 2; ++v) {
    // At 1024 by 512 the two square views start at x 0 and 512 and fill the image. This works out
    // only while the width is twice the height.
    const gpu::Viewport viewport{v * m_nImageWidth * 0.5f, 0.0f, side, side, 0.0f, 1.0f};
    context->RSSetViewports(1, &viewport);
    CBMatricesData data{};
    data.camera = math::MatrixTranspose(math::MatrixMultiply(math::MatrixMultiply(turn.matrix, view), projection));
    data.up[1] = 1.0f;
    g_D3DMain.MapAndCopy(context, CBMatricesSimple, &data, sizeof data, "ObjectMgr g_pCBMatricesSimple");
    // Turned after this view's matrix is already uploaded, so it takes effect in the second pass
    // only.
    turn.RotateAboutAxis(-3.14159265f, &vertical);
    DrawCaptureSubsets(context, object);
  }
  // Mips come from the top level, so both views must be drawn first.
  context->GenerateMips(image.colourView);
  context->GenerateMips(image.normalView);
  // The list now holds the only handles to the image; ReleaseImage must run on that entry later.
  m_Images.push_back(image);
  Engine.DeleteObject(object);
  return true;
}

// Finds the object's parts through the texture records, so its subsets are drawn grouped by
// texture. Alpha-tested ones are kept, while translucent and additive ones are left out.
void EObjectMgr::DrawCaptureSubsets(gpu::DeviceContext* context, HOBJECT object) {
  const SubsetDrawRules rules;
  for (strTexture& texture : Renderer.TextureRecords()) {
    const TextureDrawFlags& f = texture.flags;
    if (f.doNotRender || f.translucent || f.additive) continue;
    SetRasterizerState(context, !f.transparent, 0, false);
    for (const TextureMeshUser& user : texture.meshUsers) {
      if (user.object != object || !user.mesh) continue;
      Renderer.BindMaterialTextures(context, &texture, true, false);
      BindCB(context, kPixel, kSlotCBTextureParams, texture.params);
      BindObjectWorld(context, object, rules);
      MeshMgr.DrawSubset(context, user.mesh, static_cast<int>(user.subset));
    }
  }
  // Puts back the state RenderObject set, since the loop leaves the choice of the last texture
  // drawn.
  SetRasterizerState(context, true, 0, false);
}

// Goes through memory: each colour image is copied to a staging texture and mapped, and the array
// is created from the mapped pointers.
void EObjectMgr::BuildTextureArray(gpu::DeviceContext* context) {
  if (m_Images.empty()) {
    Console.Print("ObjectMgr:: no textures for texture array!");
    return;
  }
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::Texture2DDesc staging = ImageDesc(m_nImageWidth, m_nImageHeight);
  staging.usage = gpu::Usage::Staging;
  staging.bindFlags = 0;
  staging.miscFlags = 0;
  staging.cpuAccessFlags = gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE;
  std::vector<gpu::Texture2D*> copies(m_Images.size(), nullptr);
  // The entries follow the order D3D11 expects, mips within slices: mip 1 of image 2 is entry 9.
  std::vector<gpu::SubresourceData> initial(m_Images.size() * kImageMips);
  for (size_t i = 0; i < m_Images.size(); ++i) {
    if (FAILED(device->CreateTexture2D(&staging, nullptr, &copies[i]))) {
      Console.Print("FAILED to create EObjectMgr def target texture2D!");
      Console.PrintStrUint("FAILED - no STAGING texture for #", static_cast<uint32_t>(i));
      // The entries of this image stay null, so the completeness test below refuses to create the
      // array.
      continue;
    }
    context->CopyResource(copies[i], m_Images[i].colour);
    for (uint32_t mip = 0; mip < kImageMips; ++mip) {
      gpu::MappedSubresource mapped;
      if (FAILED(context->Map(copies[i], mip, gpu::Map::Read, 0, &mapped))) {
        Console.PrintStrUint("Failed to map mipmap #", mip);
        continue;
      }
      initial[i * kImageMips + mip] = {mapped.data, mapped.rowPitch, 0};
    }
  }
  gpu::Texture2DDesc desc = ImageDesc(m_nImageWidth, m_nImageHeight);
  desc.arraySize = static_cast<uint32_t>(m_Images.size());
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  desc.miscFlags = 0;
  // A slice without its copy leaves nothing to make the array from.
  const bool complete =
      std::all_of(initial.begin(), initial.end(), [](const gpu::SubresourceData& d) { return d.sysMem; });
  if (!complete || FAILED(device->CreateTexture2D(&desc, initial.data(), &m_pTextureArray)))
    Console.Print("FAILED to create EObjectMgr def target textureArray ");
  else if (FAILED(device->CreateShaderResourceView(m_pTextureArray, nullptr, &m_pTextureArrayView)))
    Console.Print("FAILED to create EObjectMgr def target textureArray view");
  // Unmapping has to wait until here, because the initial data points into the mapped memory while
  // the array is created.
  for (gpu::Texture2D*& copy : copies) {
    if (!copy) continue;
    for (uint32_t mip = 0; mip < kImageMips; ++mip) context->Unmap(copy, mip);
    SafeRelease(&copy);
  }
  // The array has its own copy of the pixels, so the captured images can go.
  for (CapturedImage& image : m_Images) ReleaseImage(&image);
  m_Images.clear();
}
