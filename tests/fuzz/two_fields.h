#pragma once
// The field file the field targets play in, shared with the seed maker.
#include <cstdint>
#include <cstring>
#include <string>

#include "world/field_mgr.h"

namespace fuzzing {

// Two fields of 2 x 2 plants, written as the file lays them out.
inline std::string TwoFields() {
  auto append = [](std::string& out, const auto& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
  };
  std::string file;
  append(file, uint32_t{12});
  append(file, uint32_t{2});
  for (int f = 0; f < 2; ++f) {
    std::string record(396, '\0');
    const float box[9] = {10.0f * f + 1, 0, 1, 10.0f * f, 0, 0, 10.0f * f + 2, 0, 2};
    std::memcpy(record.data() + 8, box, sizeof box);
    const uint32_t grid[2] = {2, 2};
    std::memcpy(record.data() + 56, grid, sizeof grid);
    record[76] = static_cast<char>('a' + f);
    file += record;
    append(file, uint32_t{4});
    for (int p = 0; p < 4; ++p) {
      append(file, 0.0f);
      append(file, uint32_t{PF_IN_FIELD | PF_ARABLE});
    }
  }
  return file;
}

}  // namespace fuzzing
