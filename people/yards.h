#pragma once
// Villager homes: the yard objects of the world with their doors and the
// action places their people work at. Until the yards are built the table
// stays empty and a villager has no yard.
#include <cstdint>

#include "engine/object.h"

constexpr uint32_t MAX_YARDS = 64;

struct Yard {
  HOBJECT hObject = nullptr;  // its name identifies the yard
};
