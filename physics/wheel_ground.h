#pragma once
// The ground under a vehicle's wheels: what their grip reads of it and what
// their ruts press into it, asked through one small interface whose own
// answers are the terrain's (its surface under a point, its detailed
// collision sectors). Tests put a ground of their own in its place. Main
// thread only: the pressed heights and touch maps belong to it.
#include <cstdint>

#include "platform/math/vector.h"

// What a wheel learns of the ground at a point.
struct WheelGroundSample {
  float fSoftness = 0.0f;  // 0..1
  bool bOnTerrain = false;
  bool bInField = false;
  int32_t dwFieldIndex = 0;
  bool bOverWater = false;
  int32_t dwLayer = 0;     // dominant terrain layer 0..6
  float fWaterTop = 0.0f;  // meaningful only over water
};

// A detailed terrain sample a wheel may press: its sector and sample, and
// its height, undeformed height and touch byte (1 once pressed this frame).
struct PressableSample {
  uint32_t dwSector = 0;
  uint32_t dwSample = 0;
  float* pHeight = nullptr;
  const float* pBase = nullptr;
  uint8_t* pTouch = nullptr;
};

class WheelGround {
 public:
  virtual ~WheelGround() = default;
  // The surface at the point (the terrain's surface softness query).
  virtual WheelGroundSample Sample(const math::Float3& point) const;
  // The terrain's collision sectors exist and its detail level lets wheels
  // press them.
  virtual bool CanPress() const;
  // The detailed sample under the point, when its sector is detailed and
  // has heights, base heights and a touch map; false otherwise.
  virtual bool FindPressable(const math::Float3& point, PressableSample* sample);
  // The terrain's pressing rule on the sample (its touch byte, the hold
  // around its base); true when the height was written.
  bool Press(const PressableSample& sample, float height);
  // After a pressed sample was lowered: the neighbouring sectors' edges
  // follow it.
  virtual void SyncSectorEdges(uint32_t sector, uint32_t sample);
  // Queues a coverage stamp of the kind at the position, facing the
  // direction; the stamps come with the terrain's deformation.
  virtual void AddCoverageStamp(float value, int32_t kind, const math::Float3& position,
                                const math::Float3& direction);
};

// The ground the wheels use now.
WheelGround& GetWheelGround();
// Puts a ground in place of the current one; null brings the terrain back.
void SetWheelGround(WheelGround* ground);
