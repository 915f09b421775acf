#pragma once
// The test triangle without a material: nothing to look for on disk when an
// object of it is made, so a target that makes many objects of it spends
// its time on its input.
#include <string_view>

namespace fuzzing {

inline constexpr std::string_view kBareTriangleX = R"(xof 0303txt 0032
Mesh Triangle {
 3;
 0.000000;0.000000;0.000000;,
 1.000000;0.000000;0.000000;,
 0.000000;1.000000;0.000000;;
 1;
 3;0,2,1;;
}
)";

}  // namespace fuzzing
