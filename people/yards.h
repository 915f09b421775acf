#pragma once
// Villager homes: the yard objects of the world with their doors and the
// action places their people work at, found on every world entry.
#include <cstdint>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"

constexpr uint32_t MAX_YARDS = 64;
constexpr uint32_t MAX_YARD_PARTS = 12;

// A place of a yard: where its people work or rest.
struct YardPart {
  int32_t nActionPlace = 0;
  HOBJECT hObject = nullptr;
  math::Float3 vPosition;
  Matrix4x4 world;
};

struct Yard {
  HOBJECT hObject = nullptr;  // its name identifies the yard
  uint8_t bPlayers = 0;       // the player's own home
  YardPart Parts[MAX_YARD_PARTS];
  uint32_t nParts = 0;
  HOBJECT hDoor = nullptr;  // null when none stands within 80 m
  math::Float3 vDoorPoint;  // in front of the door, half a metre to its right
  math::Float3 vDoorDirection;
  uint8_t bDoorPushed = 0;  // this frame
  float fDoorAngle = 0.0f;  // radians, -pi/2..pi/2, 0 closed
};
