#pragma once
// A box mesh as .x text, for tests and benchmarks that need a solid of a
// given size: eight corners numbered by their x, y and z bits, two
// triangles per face, one material.
#include <cstdio>
#include <string>

#include "platform/math/vector.h"

namespace testing_support {

// The box from `min` to `max`; its material names the texture, or none
// when null.
inline std::string BoxMeshX(const math::Float3& min, const math::Float3& max, const char* texture) {
  std::string text =
      "xof 0303txt 0032\nMaterial Plain {\n 1.000000;1.000000;1.000000;1.000000;;\n 0.000000;\n"
      " 0.000000;0.000000;0.000000;;\n 0.000000;0.000000;0.000000;;\n";
  if (texture) text += std::string(" TextureFilename {\n  \"") + texture + "\";\n }\n";
  text += "}\nMesh Box {\n 8;\n";
  char line[128];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(line, sizeof line, " %f;%f;%f;%s\n", i & 1 ? max.x : min.x, i & 2 ? max.y : min.y,
                  i & 4 ? max.z : min.z, i < 7 ? "," : ";");
    text += line;
  }
  const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                            {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  text += " 12;\n";
  for (int f = 0; f < 12; ++f) {
    std::snprintf(line, sizeof line, " 3;%d,%d,%d;%s\n", faces[f][0], faces[f][1], faces[f][2], f < 11 ? "," : ";");
    text += line;
  }
  text += " MeshMaterialList {\n  1;\n  12;\n";
  for (int f = 0; f < 12; ++f) text += f < 11 ? "  0,\n" : "  0;\n";
  return text + "  { Plain }\n }\n}\n";
}

}  // namespace testing_support
