// settingsgen: writes the sample game's own "save\keys.cfg", the settings a
// first start reads beside the program: the default key bindings and
// control settings, with the ambient music always on (mode 2), so a run of
// the sample game plays its day and night tracks.
// usage: settingsgen GAME_FOLDER
#include <cstdio>

#include "engine/command_mgr.h"
#include "engine/core/save_stream.h"
#include "platform/os/files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: settingsgen GAME_FOLDER\n", stderr);
    return 2;
  }
  if (!os::SetCurrentDirectory(argv[1])) {
    std::fprintf(stderr, "settingsgen: cannot enter %s\n", argv[1]);
    return 2;
  }
  os::CreateDirectory("save");
  CommandMgr.SetDefaultBindings();
  g_KeySettings = KeySettings{};
  g_KeySettings.MusicMode = 2;
  std::unique_ptr<SaveStream> stream = SaveStream::Open("save\\keys.cfg", "wb");
  if (!stream) {
    std::fputs("settingsgen: cannot write save\\keys.cfg\n", stderr);
    return 1;
  }
  CommandMgr.WriteKeySettings(stream.get());
  return stream->Close() ? 0 : 1;
}
