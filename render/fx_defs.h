#pragma once
// Effect definitions: what every running effect is made from. They are read
// from the .fx files under "data\fx" in the "GameFX" container on each world
// entry, into the effect manager's cache, or built in code (vehicle lights).
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/core/orientation.h"
#include "platform/math/vector.h"

constexpr uint32_t MAX_FXCACHE = 256;
constexpr uint32_t kFXNameLength = 256;  // names and file names, with the terminator
constexpr uint32_t kFXFileSlots = 8;
constexpr uint32_t kFXMaxFiles = 7;  // filled file names at most
constexpr uint32_t kFXKeys = 8;      // entries of each colour and alpha key list
constexpr uint32_t kFXChildren = 8;  // After children, and Every children

// Definition kinds (`dwType`). Kinds 0 and 4 live, move and start children
// but draw nothing; a blood drop is a sprite of one constant colour.
constexpr int32_t FX_NONE = 0;
constexpr int32_t FX_SPRITE = 1;
constexpr int32_t FX_MESH = 2;
constexpr int32_t FX_SPARK = 4;
constexpr int32_t FX_BLOOD_DROP = 5;

// Vectors are x, y, z; colours and alphas are on a 0..255 scale; key times
// are fractions of the life. A cache slot is free while its name is empty.
struct strFXDef {
  // The defaults of definitions built in code (identity orientations, then
  // Clear). Definitions read from files start all zero instead.
  strFXDef();
  // Everything 0 except: scale (1, 1, 1), colours (1, 1, 1), alphas 1, life
  // 1 s, spin 90 degrees/s, 25 animation frames/s of 64 frames. The two
  // orientations are kept.
  void Clear();

  char szName[kFXNameLength];
  int32_t dwType;
  char Filename[kFXFileSlots][kFXNameLength];  // textures of sprites, meshes of mesh effects
  uint32_t dwFiles;
  // Set on the working copy of an aligned creation: the transform and the
  // extra speed along its forward axis.
  bool m_bAligned;
  Orientation m_AlignTransform;
  float m_fAlignSpeed;
  math::Float3 Pos, Pos_Rand;
  math::Float3 Scale, Scale_Rand;
  bool Move;
  math::Float3 Vel, Vel_Rand;  // units per second
  // Bright only when seen from the side the forward axis points to (or the
  // opposite side); set by definitions built in code.
  bool m_bFacing, m_bFacingBack;
  math::Float3 Color[kFXKeys];
  float Color_Time[kFXKeys];
  float Alpha[kFXKeys];
  float Alpha_Time[kFXKeys];
  float AlphaT[kFXKeys];  // the alpha-test threshold of Transparent_As_Treshold sprites
  float Alpha_TimeT[kFXKeys];
  uint32_t dwColor, dwAlpha, dwAlphaT;  // valid entries of the three key lists
  Orientation m_Orientation;
  bool Use_Rotation, Random_Rotation_On_Start, Spinning_Sprite;
  float Spinning_Speed, Spinning_Speed_Rand;  // degrees per second
  bool Spin_Left, Spin_Random;
  float Accelerate_After, Accelerate_Coef, Accelerate_For;
  float Life_Time, Life_Time_Rand;  // seconds; negative: until deleted
  float Gravity, Gravity_Rand;
  float Grow, Grow_Rand;     // relative growth of the scale per second
  float Disappear_Distance;  // camera distance of culling, used above 1
  float Hurt_Player, Explosion_Power;
  bool Additive, Light_Sprite, Apply_Physics_To_Mesh, Animated_Sprite_Texture, Random_Animated_Frame;
  float Animated_Sprite_FPS;
  bool HQ_Lighting;
  bool Flat_Rotation, Rotation_From_Parent, Water_Normal, Distortion_Normal, Transparent_As_Treshold, Mesh_Is_Water;
  int32_t Animated_Sprite_First_Frame, Animated_Sprite_Num_Frames;
  // Children started once after a delay, and children started at every
  // interval; the definitions are resolved by name into the cache after
  // loading (null when the name is empty or unknown). A count covers the
  // last named child.
  float m_fAfterDelay[kFXChildren];
  float m_fAfterRand[kFXChildren];
  char m_szAfterName[kFXChildren][kFXNameLength];
  const strFXDef* m_pAfterDef[kFXChildren];
  uint32_t m_dwAfter;
  float m_fEveryInterval[kFXChildren];
  float m_fEveryRand[kFXChildren];
  char m_szEveryName[kFXChildren][kFXNameLength];
  const strFXDef* m_pEveryDef[kFXChildren];
  uint32_t m_dwEvery;
};

// A list of texture names loaded ahead of use ("scripts\BloodDrops.txt").
struct FXTextureList {
  static constexpr uint32_t kNames = 32;
  static constexpr uint32_t kNameLength = 64;  // at most 63 characters
  char names[kNames][kNameLength];
  uint32_t count;
};

// Sets every byte of a record to 0 (orientations included), the state of a
// free cache or table slot.
template <typename T>
void ZeroFill(T& record) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(static_cast<void*>(&record), 0, sizeof record);
}
