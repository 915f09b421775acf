#pragma once
// The dialog tests' game folder: dialog scripts in GameData read as world
// entry reads them, a few talking villagers, the player's figure, and
// frames of the dialogs at a fixed frame time. "!error.txt" lands in the
// game folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/command_mgr.h"
#include "engine/mouse.h"
#include "people/dialog.h"
#include "people/pmgr.h"
#include "tests/people/quest_fixture.h"

namespace people_testing {

class DialogTest : public QuestTest {
 protected:
  void SetUp() override {
    QuestTest::SetUp();
    game.Write("prefabs/models/hero/hero.x", testing_support::kSkinnedModelX);
    Script(
        "actor talker\nmodel models\\villager.x\ndefault_phase stand\nphase stand\nloop\nanimation idle1\n"
        "actor woman\nmodel models\\villager.x\nwoman\ndefault_phase stand\nphase stand\nloop\nanimation idle1\n");
  }
  void TearDown() override {
    Dialog.OnLeaveWorld();
    for (int key = 0; key < kKeyCodes; ++key) CommandMgr.SetKeyState(key, false);
    Mouse.m_State = MouseState{};
    QuestTest::TearDown();
  }

  // The text as "scripts\dialogs\<file>.txt", then every dialog script read.
  void Dialogs(const std::string& text, const std::string& file = "test") {
    const std::string name = "scripts\\dialogs\\" + file + ".txt";
    game.Write("scripts/dialogs/" + file + ".txt", text);
    FileMgr.AddFile("GameData", name.c_str(), true);
    Dialog.OnLeaveWorld();
    Dialog.LoadDialogs();
    Dialog.LoadHeroDialog();
  }
  // A villager of the actor with its own unique name, standing in its
  // scripted phase (off the daily routine).
  static Postac* Talker(const char* name, const char* actor = "talker", const math::Float3& at = {}) {
    Postac* p = Villager(actor, at);
    if (!p) return nullptr;
    CopyLeft(p->szUniqueName, name, sizeof p->szUniqueName - 1);
    SetPhase(p, "stand");
    return p;
  }
  // Seconds of the dialogs' frames.
  static void Play(float seconds) {
    Engine.m_fFrameTime = kFrame;
    for (float t = 0.0f; t < seconds; t += kFrame) Dialog.Update();
  }
  // Frames until the hero dialog ends, at most the seconds.
  static void PlayHeroDialog(float seconds) {
    Engine.m_fFrameTime = kFrame;
    for (float t = 0.0f; t < seconds && Dialog.IsHeroDialogActive(); t += kFrame) Dialog.Update();
  }
  // A key pressed for a frame of the dialogs and let go in the next.
  static void TapKey(int scanCode) {
    CommandMgr.SetKeyState(scanCode, true);
    Play(kFrame);
    CommandMgr.SetKeyState(scanCode, false);
    Play(kFrame);
  }
  static std::vector<std::string> Keys(const HeroDialog* d) {
    std::vector<std::string> keys;
    if (d)
      for (const HeroDialogLine& line : d->lines) keys.emplace_back(line.bChoice ? "<choice>" : line.szKey);
    return keys;
  }
};

}  // namespace people_testing
