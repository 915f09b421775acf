#pragma once
// The engine object record and the slot ranges of its table.
#include <cstdint>

constexpr uint32_t MAX_OBJECTS = 11600;
constexpr uint32_t FIRST_MESH_SLOT = 0;
constexpr uint32_t FIRST_SKINNED_SLOT = 10200;
constexpr uint32_t FIRST_LIGHT_SLOT = 10800;
constexpr uint32_t FIRST_PROJECTOR_SLOT = 11200;

struct StrObject {
  bool bInUse = false;
  bool bMarkedForDeletion = false;
  char szName[128] = {};
};
