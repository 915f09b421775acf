// Any bytes as "scripts\cutscenes\wedding.txt", read as the wedding reads
// it in a world of two named objects: at most 32 actors, hair and
// attachments only on actors made, every name, key, socket, animation and
// music file ending within its field, each shot's move flags only with
// their targets; the end of the wedding leaves nothing of it in the world.
#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "player/action.h"
#include "tests/fuzz/bare_triangle.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"

namespace {

using fuzzing::Terminated;

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED int UsedObjects() {
  int n = 0;
  for (const StrObject& o : Engine.UsedObjects()) n += o.bUsed;
  return n;
}

FUZZ_UNTRACED void CheckCutscene(const WeddingCutscene& w) {
  Check(w.nActors >= 0 && w.nActors <= kCutsceneActors && w.nCurrent == -1);
  for (int i = 0; i < kCutsceneActors; ++i) {
    Check(Terminated(w.szHairSocket[i]) && Terminated(w.szAttachmentSocket[i]));
    if (i >= w.nActors || !w.hActors[i]) Check(!w.hHair[i] && !w.hAttachments[i]);
  }
  for (const CutsceneShot& s : w.shots) {
    Check(Terminated(s.szName) && Terminated(s.szText) && Terminated(s.szMusic));
    Check(!s.bMoveCamera || (s.hCameraTarget && s.hCameraLookAt));
    for (int i = 0; i < kCutsceneActors; ++i) {
      Check(Terminated(s.szAnimation[i]));
      Check(!s.bMoveActor[i] || s.hMoveTarget[i]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::Container& container = fuzzing::EnterScriptGame();
  static const int placed = [] {
    fuzzing::WriteFile("meshes\\box.x", fuzzing::kBareTriangleX);
    for (const char* name : {"cam", "spot"}) {
      HOBJECT o = Engine.CreateObject(OBJ_MESH, "meshes\\box.x", FLAG_VISIBLE, 0, nullptr, nullptr, nullptr);
      Check(o != nullptr);
      Engine.SetObjectName(o, name);
    }
    return UsedObjects();
  }();
  fuzzing::EnterScratchFolder();
  container.Reset();
  container.Add("scripts\\cutscenes\\wedding.txt", data, size, true);
  Check(Action.ReadCutscene());
  CheckCutscene(Action.m_Wedding);
  Action.DeinitWedding();
  Check(Action.m_Wedding.shots.empty() && Action.m_Wedding.nActors == 0 && UsedObjects() == placed);
  return 0;
}
