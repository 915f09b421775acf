#pragma once
// The ground and box meshes of the physics benchmarks, written as .x text.
#include <cstdio>
#include <string>

// A box mesh of the half sizes, as .x text.
inline std::string BoxMesh(float half, float halfHeight) {
  std::string text =
      "xof 0303txt 0032\nMaterial Plain {\n 1.0;1.0;1.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n}\n"
      "Mesh Box {\n 8;\n";
  char line[96];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(line, sizeof line, " %f;%f;%f;%s\n", i & 1 ? half : -half, i & 2 ? halfHeight : -halfHeight,
                  i & 4 ? half : -half, i < 7 ? "," : ";");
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
