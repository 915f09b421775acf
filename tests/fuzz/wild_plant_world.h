#pragma once
// The world the wild-plant target plays in, shared with the seed maker: one
// "WILD_MUSHROOMS" marker far from the origin and the five plant meshes,
// entered in the current folder past the 60th frame.
#include <string>

#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "tests/fuzz/bare_triangle.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/support/x_meshes.h"

namespace fuzzing {

// Where the marker stands: a block of zeros puts every plant at the origin,
// far from it.
constexpr math::Float3 kWildPlantMarker{5000.0f, 0.0f, 5000.0f};

// Makes the folder's files and enters the world once; the marker, or null
// when it could not be made.
inline HOBJECT EnterWildPlantWorld() {
  static const HOBJECT marker = [] {
    CreateFolders({"meshes", "prefabs", "prefabs\\grass"});
    WriteFile("meshes\\marker.x", testing_support::kTriangleX);
    // Plants without a texture: a missing one is looked for and reported
    // again for every plant object made.
    for (const char* mesh : {"mushroom_001", "mushroom_002", "mushroom_003", "mushroom_004", "wild_strawberry"})
      WriteFile(std::string("prefabs\\grass\\") + mesh + "_nocenter.x", kBareTriangleX);
    Engine.Construct();
    HOBJECT made = Engine.CreateObject(OBJ_MESH, "meshes\\marker.x", 13, 0, &kWildPlantMarker, nullptr, nullptr);
    if (made) made->nActionPlace = static_cast<int32_t>(HashName("WILD_MUSHROOMS"));
    MainGame.m_nFrame = 100;
    return made;
  }();
  return marker;
}

}  // namespace fuzzing
