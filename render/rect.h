#pragma once
// ERect: a textured, coloured rectangle of the 2D layer, given in pixels of
// a reference screen (the back buffer unless set) and drawn as six vertices
// from a 240-byte dynamic buffer of its own; or, in the 3D mode, a small
// quad lying in the world.
#include <cstdint>
#include <deque>

#include "platform/gpu/context.h"
#include "platform/math/vector.h"

// One ERect::Render as drawn, for tests to read: its box in pixels, the
// colour given (0xAARRGGBB), the texture handle it bound itself (0 when the
// caller bound one or it has its own pixels) and the index of its draw in
// the device's record of the frame.
struct ERectDraw {
  float left = 0, top = 0, right = 0, bottom = 0;
  uint32_t colour = 0;
  int32_t texture = 0;
  size_t draw = 0;
};

class ERect {
 public:
  static constexpr uint32_t kVertices = 6;
  static constexpr uint32_t kVertexBytes = 40;

  ERect() = default;
  virtual ~ERect();
  ERect(const ERect&) = delete;
  ERect& operator=(const ERect&) = delete;

  // Registers the texture by name; a name the renderer cannot resolve
  // leaves the rectangle uninitialised ("FAILED to init ERect with ").
  void Init(float left, float top, const char* textureName, float right, float bottom);
  // A texture of its own from width x height pixels in B, G, R byte order.
  void InitFromPixels(uint32_t width, uint32_t height, const uint8_t* pixels);
  void Release();

  // Each change only marks the buffer stale; the refill comes at the next draw.
  void SetPosition(float left, float top, float right, float bottom);
  void SetColor(uint32_t argb);
  // The map screen's coordinates (0..2048 by 0..1024) placed in an area.
  void SetPositionInArea(float areaLeft, float areaRight, float areaTop, float areaBottom, float x1, float y1,
                         float x2, float y2);
  // Writes and uploads the six vertices from four pixel corners (top-left,
  // top-right, bottom-right, bottom-left of the texture).
  void SetQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float uLeft,
               float uRight, float vTop, float vBottom);
  // The 3D mode's 2 x 2 quad in the horizontal plane around the point.
  void SetWorldCorners(const math::Float3& point);

  // 0 for either means the back-buffer size.
  static void SetReferenceSize(int32_t width, int32_t height);
  static void Begin2D();
  static void Begin3D();
  static void End2D();
  void Render(bool bindTexture);

  // The newest draws, oldest first; at most kDrawRecordCapacity are kept.
  static constexpr size_t kDrawRecordCapacity = 4096;
  static const std::deque<ERectDraw>& DrawRecords();
  static void ClearDrawRecords();

  bool IsInit() const { return m_bInit; }
  bool IsVBValid() const { return m_bVBValid; }
  gpu::Buffer* VertexBuffer() const { return m_pVB; }
  float Aspect() const { return m_fAspect; }
  const float* Color() const { return m_fColor; }
  const float* Area() const { return m_fArea; }

 private:
  // Pixels of the reference screen to clip space (halves in whole pixels).
  static math::Float2 ToClip(float x, float y);
  void CreateVB();
  void FillVB();

  char m_szTexture[128] = {};
  bool m_bInit = false;
  bool m_bVBValid = false;
  int32_t m_hTexture = 0;
  gpu::Buffer* m_pVB = nullptr;
  gpu::Texture2D* m_pOwnTexture = nullptr;
  gpu::ShaderResourceView* m_pOwnView = nullptr;
  float m_fLeft = 0, m_fTop = 0, m_fRight = 0, m_fBottom = 0;
  math::Float3 m_Corners[4] = {};
  float m_fColor[4] = {1, 1, 1, 1};
  uint32_t m_dwColor = 0xffffffff;
  float m_fAspect = 1;
  float m_fArea[4] = {};

  static int32_t s_nReferenceWidth, s_nReferenceHeight;
  static bool s_b3D;
};
