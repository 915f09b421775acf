// Any bytes as a dialog script under "scripts\dialogs", read by both
// readers as world entry reads it: every dialog and hero dialog has a name
// and keys ending within their fields, lines numbered in file order with
// actors 0..2, at most eight answers a line, and no hero dialog "temp".
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/strings.h"
#include "people/dialog.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"

namespace {

using fuzzing::Terminated;

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED void CheckHeroLine(const HeroDialogLine& line) {
  Check(Terminated(line.szLabel) && Terminated(line.szKey) && Terminated(line.szLineGotoLabel));
  Check(line.nAnswers >= 0 && line.nAnswers <= kMaxAnswers && line.nSpeaker >= 0 && line.nSpeaker <= 1);
  for (int a = 0; a < kMaxAnswers; ++a)
    Check(Terminated(line.szAnswers[a]) && Terminated(line.szStartQuest[a]) && Terminated(line.szActivateQuest[a]) &&
          Terminated(line.szGotoLabel[a]) && Terminated(line.szDefaultDialogActor[a]) &&
          Terminated(line.szDefaultDialog[a]));
}

FUZZ_UNTRACED void CheckDialogs() {
  for (const auto& d : Dialog.m_Dialogs) {
    Check(Terminated(d->szName) && Terminated(d->szEndAction));
    for (const auto& phase : d->szEndPhase) Check(Terminated(phase));
    int32_t index = 0;
    for (const DialogLine& line : d->lines)
      Check(Terminated(line.szKey) && line.nIndex == index++ && line.nActor >= 0 && line.nActor <= 2);
    Check(Dialog.FindDialog(d->szName) != nullptr);
  }
  for (const auto& h : Dialog.m_HeroDialogs) {
    Check(Terminated(h->szName) && Terminated(h->szEndAction) && CompareNoCase(h->szName, "temp") != 0);
    for (const HeroDialogLine& line : h->lines) CheckHeroLine(line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  const fuzzing::Container& container = fuzzing::EnterScriptGame();
  container.Reset();
  container.Add("scripts\\dialogs\\fuzz.txt", data, size, true);
  Dialog.LoadDialogs();
  Dialog.LoadHeroDialog();
  CheckDialogs();
  Dialog.OnLeaveWorld();
  return 0;
}
