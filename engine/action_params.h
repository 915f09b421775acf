#pragma once
// The scripted action of an engine object.
#include <cstdint>

struct StrActionParams {
  int32_t enabled = 0;  // a record stored with 0 is discarded
  int32_t usable = 0;   // may be started on the player's behalf
};
