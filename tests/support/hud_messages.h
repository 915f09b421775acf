#pragma once
// The HUD's message box as tests read it: what the queue holds, with the
// sample game's texts loaded so that warnings and keyed messages have the
// texts the program shows.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The sample game's language file as the current folder's GameText entry,
// loaded as the program loads its texts.
void LoadSampleTexts();
// The text of each queued message (its wrapped lines joined), oldest first.
std::vector<std::string> QueuedMessages();
// The code of each queued message whose text is a warning's, oldest first.
std::vector<int32_t> QueuedWarnings();
// Whether a queued message is the warning's.
bool WarningQueued(int32_t code);
// No message queued and no warning held back for its 30 s.
void ClearHudMessages();

}  // namespace testing_support
