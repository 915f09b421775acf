#pragma once
// The smallest mesh the .x reader takes: one material, one triangle.
#include <string_view>

namespace testing_support {

inline constexpr std::string_view kTriangleX = R"(xof 0303txt 0032
Material Plain {
 1.000000;1.000000;1.000000;1.000000;;
 0.000000;
 0.000000;0.000000;0.000000;;
 0.000000;0.000000;0.000000;;
 TextureFilename {
  "plain.dds";
 }
}
Mesh Triangle {
 3;
 0.000000;0.000000;0.000000;,
 1.000000;0.000000;0.000000;,
 0.000000;1.000000;0.000000;;
 1;
 3;0,2,1;;
 MeshMaterialList {
  1;
  1;
  0;
  { Plain }
 }
}
)";

}  // namespace testing_support
