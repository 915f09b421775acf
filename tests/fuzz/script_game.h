#pragma once
// What the script targets share: a scratch game whose GameData container
// each input fills anew (the fixed first entry an empty file), and the
// check that a text field ends within its bytes.
#include <cstddef>
#include <cstring>

#include "engine/engine.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"

namespace fuzzing {

// Made once: the folders "data", "scripts" and "meshes", the engine
// constructed in them, and the container.
inline const Container& EnterScriptGame() {
  static const Container data = [] {
    EnterScratchFolder();
    CreateFolders({"data", "scripts", "meshes"});
    WriteFile("data\\empty.txt", "");
    Engine.Construct();
    return Container("GameData", "data\\empty.txt", true);
  }();
  return data;
}

template <size_t N>
FUZZ_UNTRACED bool Terminated(const char (&text)[N]) {
  return std::memchr(text, 0, N) != nullptr;
}

}  // namespace fuzzing
