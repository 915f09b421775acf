#pragma once
// The sun's lens flare: up to 32 textured quads placed along the line from
// the sun's point in the sky through the centre of the view, faded in and
// out by the angle between the view and the sun, by a ray towards the sun
// and by the weather. The sprites come from a lens-flare script; a sprite at
// distance 0 is the sun disc, which the sky draws with the texture offered
// here.
//
// Script keys (the first word of a line, any case; lines before the first
// "flare" are skipped, numbers are the rest of the line):
//   flare <texture>            starts the next sprite
//   distance <d>               along the line: 0 the sun, 20 the view centre
//   scale <s>                  the quad's half size
//   alpha <a>                  its opacity
//   additive                   drawn additively, else alpha blended
//   scalable_with_distance     sized by its distance from the sun's point
// The two switches act on the key alone. What a script leaves out keeps the
// value the sprite had in the script before.
#include <cstdint>

#include "platform/math/vector.h"

namespace gpu {
class Buffer;
class DeviceContext;
}

constexpr uint32_t MAX_LENSFLARE_SPRITES = 32;

struct FlareSprite {
  gpu::Buffer* pVB = nullptr;  // six sprite vertices; null for an unused sprite
  int32_t hTexture = 0;
  float fLineDistance = 0.0f;
  float fScale = 0.0f;
  bool bAdditive = false;
  float fAlpha = 1.0f;
  bool bScalableWithDistance = false;
  // Computed each frame.
  float fSizeFactor = 1.0f;
  float fAlphaFactor = 1.0f;
  math::Float3 vPos;
  math::Float3 vUp{0.0f, 1.0f, 0.0f};
  math::Float3 vRight{0.0f, 0.0f, 1.0f};
};

class ELensFlare {
 public:
  // Releases the sprites, then reads the script of that name from GameData
  // (nothing more for a null or empty name). A script that cannot be opened
  // is logged and leaves no sprites; after a read the flare is active,
  // hidden and faded out.
  void ReadScript(const char* name);
  // World entry: the day script; the sprites start far below the world and
  // no sun texture is offered until the next update.
  void OnEnterWorld();
  // Inactive and hidden, the sprites released.
  void OnLeaveWorld();
  // Every used sprite's vertex buffer and switches go; the count and the sun
  // direction become 0.
  void ReleaseSprites();
  // Per frame before the effect sprites: the sun texture, the sun direction,
  // the camera, the fade by the angle and the occlusion ray, the placement.
  void Update();
  // Per frame right after Update: the fade, and each sprite's six vertices.
  void UpdateVertices();
  // In the effects pass: every sprite but the sun disc.
  void Render(gpu::DeviceContext* context);
  // True while the sun is hidden behind something; the ray is cast again
  // only every 0.2 to 0.4 s.
  bool CheckRay();
  void Show() { m_bShown = true; }
  void Hide() { m_bShown = false; }

  FlareSprite m_Sprites[MAX_LENSFLARE_SPRITES];
  uint32_t m_dwSprites = 0;
  math::Float3 m_vSunDir;  // the way the sunlight travels, normalised
  math::Float3 m_vCameraPosition;
  math::Float3 m_vCameraForward;
  float m_fFade = 0.0f;         // 0..1, follows m_bShown in 1/8 s
  float m_fAngleFactor = 0.0f;  // 0..1
  float m_fRayTimer = 0.0f;     // seconds until the next occlusion ray
  bool m_bOccluded = false;     // what the last ray found
  char m_szScript[256] = {};
  bool m_bActive = false;  // a script was read
  bool m_bShown = true;    // the fade's target
  int32_t m_hSunTexture = 0;  // the sun disc's texture for the sky, 0 for none
};

extern ELensFlare LensFlare;
