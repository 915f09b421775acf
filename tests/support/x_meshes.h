#pragma once
// Small .x files for tests: the smallest mesh the .x reader takes (one
// material, one triangle), and a skinned model with an animation of its
// neck that Assimp reads.
#include <string>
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

// A skinned model: the frames Root, mixamorig_Hips 1 above it and
// mixamorig_Neck 0.5 above that; a quad of "skin.dds" from y 1 to 2 whose
// lower corners (y 1) hang on the hips and upper corners (y 2) on the neck,
// weight 1 each.
inline constexpr std::string_view kSkinnedModelX = R"(xof 0303txt 0032
Material Skin {
 1.000000;1.000000;1.000000;1.000000;;
 0.000000;
 0.000000;0.000000;0.000000;;
 0.000000;0.000000;0.000000;;
 TextureFilename {
  "skin.dds";
 }
}
Frame Root {
 FrameTransformMatrix {
  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;
 }
 Frame mixamorig_Hips {
  FrameTransformMatrix {
   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,1.0,0.0,1.0;;
  }
  Frame mixamorig_Neck {
   FrameTransformMatrix {
    1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.5,0.0,1.0;;
   }
  }
 }
 Frame Body {
  FrameTransformMatrix {
   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;
  }
  Mesh Body {
   4;
   -0.5;1;0;,
   0.5;1;0;,
   0.5;2;0;,
   -0.5;2;0;;
   2;
   3;0,3,2;,
   3;0,2,1;;
   MeshNormals {
    4;
    0;0;-1;,
    0;0;-1;,
    0;0;-1;,
    0;0;-1;;
    2;
    3;0,3,2;,
    3;0,2,1;;
   }
   MeshTextureCoords {
    4;
    0;1;,
    1;1;,
    1;0;,
    0;0;;
   }
   MeshMaterialList {
    1;
    2;
    0,
    0;
    { Skin }
   }
   XSkinMeshHeader {
    2;
    2;
    2;
   }
   SkinWeights {
    "mixamorig_Hips";
    2;
    0,
    1;
    1,
    1;
    1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,-1.0,0.0,1.0;;
   }
   SkinWeights {
    "mixamorig_Neck";
    2;
    2,
    3;
    1,
    1;
    1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,-1.5,0.0,1.0;;
   }
  }
 }
}
)";

// An animation file for kSkinnedModelX's skeleton, with the tiny mesh
// Assimp wants in every file: the animation `name` turns the node `neck` a
// quarter turn about y from tick 0 to tick 30 (the file's key order), 30
// ticks a second when `ticksPerSecond`, else with no rate at all.
inline std::string NeckTurnAnimationX(std::string_view name, bool ticksPerSecond = true,
                                      std::string_view neck = "mixamorig_Neck") {
  std::string x = R"(xof 0303txt 0032
Frame Root {
 FrameTransformMatrix {
  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;
 }
 Frame mixamorig_Hips {
  FrameTransformMatrix {
   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,1.0,0.0,1.0;;
  }
  Frame NECK {
   FrameTransformMatrix {
    1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.5,0.0,1.0;;
   }
  }
 }
 Mesh Dummy {
  3;
  0;0;0;,
  0.01;0;0;,
  0;0.01;0;;
  1;
  3;0,1,2;;
 }
}
)";
  x.replace(x.find("NECK"), 4, neck);
  if (ticksPerSecond) x += "AnimTicksPerSecond {\n 30;\n}\n";
  x += "AnimationSet " + std::string(name) + " {\n Animation {\n  { " + std::string(neck) + " }\n";
  x += "  AnimationKey {\n   0;\n   2;\n   0;4;1.0,0.0,0.0,0.0;;,\n   30;4;0.707107,0.0,0.707107,0.0;;;\n  }\n";
  x += "  AnimationKey {\n   2;\n   2;\n   0;3;0.0,0.5,0.0;;,\n   30;3;0.0,0.5,0.0;;;\n  }\n }\n}\n";
  return x;
}

}  // namespace testing_support
