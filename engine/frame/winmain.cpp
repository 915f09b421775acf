#include "engine/frame/winmain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/console_display.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/program.h"
#include "engine/core/text_mgr.h"
#include "engine/core/timer.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/frame/console_commands.h"
#include "engine/frame/main_loop.h"
#include "engine/input_devices.h"
#include "engine/main_game.h"
#include "engine/platform_achievements.h"
#include "platform/os/env.h"
#include "platform/os/files.h"
#include "platform/os/random.h"
#include "platform/os/thread.h"
#include "player/player_data.h"
#include "render/d3dmain.h"
#include "render/object_mgr.h"
#include "render/shader_effects.h"
#include "render/texture_descs.h"
#include "world/terrain.h"

namespace {

constexpr const char* kClassName = "Tillholm";
constexpr int kIconResource = 107;

void DeletePreviousDiagnostics() {
  static const char* const kFiles[] = {
      "!multi.txt",   "!error.txt",    "!anims.txt",    "!subsets.txt", "!techs.txt",
      "!techsM.txt",  "!textures.txt", "!variables.txt", "MTInfoGH.txt", "MTInfoT.txt",
      "MTInfoPth.txt", "MTInfoF.txt",  "MTInfoPG.txt",  "MTInfoB.txt"};
  for (const char* f : kFiles) os::DeleteFile(f);
}

// Rebuilds each container of the developer layout whose marker file exists.
void RebuildDeveloperContainers() {
  auto marker = [](const char* path) {
    std::FILE* f = os::OpenFile(path, "rb");
    if (f) std::fclose(f);
    return f != nullptr;
  };
  if (marker("scripts\\pory.txt")) {
    FileMgr.DeleteContainer("GameData");
    FileMgr.PackDirectory("GameData", "scripts", "txt", true);
  }
  if (marker("scripts\\lockit\\text_keys.txt")) {
    FileMgr.DeleteContainer("GameText");
    FileMgr.AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
  }
  if (marker("data\\terrain\\map1.txt")) {
    FileMgr.DeleteContainer("GameTerrain");
    FileMgr.PackDirectory("GameTerrain", "data\\terrain", "txt", true);
  }
  if (marker("data\\fx\\afx_harvest.fx")) {
    FileMgr.DeleteContainer("GameFX");
    FileMgr.PackDirectory("GameFX", "data\\fx", "fx", true);
  }
}

void MakeUserFolders() {
  auto appData = os::GetEnv("APPDATA");
  if (!appData) {
    g_AppData.clear();
    g_UserFolder.clear();
    Console.Print("g_AppData UNDEFINED");
    return;
  }
  g_AppData = *appData;
  // Every path built on it is a game path: with the folder's own separators
  // turned too, a path in a message reads with one separator throughout.
  std::string folder = g_AppData;
  std::replace(folder.begin(), folder.end(), '/', '\\');
  g_UserFolder = folder + "\\Tillholm";
  if (g_UserFolder.size() > 260) g_UserFolder.resize(260);
  if (os::CreateDirectory(g_UserFolder) == os::DirResult::Created) Console.Print("Created.");
  os::CreateDirectory(g_UserFolder + "\\Save");
}

// Holds the named mutex "Tillholm" for as long as WinMain runs.
class InstanceMark {
 public:
  InstanceMark() : m_hMutex(os::CreateMutex(false, kClassName)) {}
  ~InstanceMark() { os::CloseHandle(m_hMutex); }
  InstanceMark(const InstanceMark&) = delete;
  InstanceMark& operator=(const InstanceMark&) = delete;

 private:
  os::Mutex* m_hMutex;
};

// The program folder's file as the one who started the program can open it.
std::string ProgramFile(const char* name) {
  const std::string folder = os::ProgramFolder().empty() ? os::GetCurrentDirectory() : os::ProgramFolder();
  return folder + "/" + name;
}

// The first line of a text, without the blanks at its end.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// What reaches stderr when the program ends: a fatal end says why (the
// kept message), and every run that logged errors says how many and shows
// the first, which names the file that failed. Returns the exit status.
int ReportAtExit(bool fatal, const char* message) {
  const ErrorTally errors = ErrorsLogged();
  std::string line = "tillholm: ";
  if (fatal) line += "quit on an error: " + FirstLine(message ? message : "") + "; ";
  if (errors.count) {
    line += std::to_string(errors.count) + (errors.count == 1 ? " error" : " errors") +
            ", the first: " + errors.first + "; see " + ProgramFile("!error.txt");
  } else {
    line += "see " + ProgramFile("!ConsoleLog.txt");
  }
  if (fatal || errors.count) std::fprintf(stderr, "%s\n", line.c_str());
  return fatal ? 1 : 0;
}

}  // namespace

void GenericPreSetup() {
  DeletePreviousDiagnostics();
  Console.RunScript("ar.cfg");
  Console.BackupConsole();
  RebuildDeveloperContainers();
  Console.Print("Tillholm.");
  Console.Print(" ");
  MakeUserFolders();
  StepTimer timer;
  TextMgr.Init(g_UserFolder);
  timer.Lap("TextMgr.Init() time == ");
  os::srand(static_cast<uint32_t>(static_cast<float>(HighResTimer(4)) * 100.0f));
}

HRESULT InitWindow(void* instance, int showCommand, const char* className) {
  os::WindowClass wc;
  wc.style = os::CS_HREDRAW | os::CS_VREDRAW;
  wc.procedure = WndProc;
  wc.instance = instance;
  wc.icon = kIconResource;
  wc.smallIcon = kIconResource;
  wc.cursor = os::IDC_ARROW;
  wc.background = os::COLOR_WINDOW + 1;
  wc.className = className;
  if (!os::RegisterClassEx(wc)) {
    Console.Print("RegisterClassEx FAILED");
    return E_FAIL;
  }
  g_hInstance = instance;
  if (g_D3DMain.m_VideoSettings.Windowed)
    g_hWnd = os::CreateWindowEx(0, className, className, os::WS_POPUP | os::WS_VISIBLE, os::CW_USEDEFAULT,
                                os::CW_USEDEFAULT, 1280, 720, nullptr, nullptr, instance, nullptr);
  else
    g_hWnd = os::CreateWindowEx(0, className, className, os::WS_VISIBLE, os::CW_USEDEFAULT, os::CW_USEDEFAULT,
                                os::CW_USEDEFAULT, os::CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!g_hWnd) {
    Console.Print("!g_hWnd");
    return E_FAIL;
  }
  os::ShowWindow(g_hWnd, showCommand);
  os::UpdateWindow(g_hWnd);
  os::BringWindowToTop(g_hWnd);
  return S_OK;
}

os::LRESULT WndProc(os::WindowHandle window, uint32_t message, os::WPARAM wParam, os::LPARAM lParam) {
  g_D3DMain.HandleWindowMessage(window, message, wParam, lParam);
  switch (message) {
    case os::WM_DESTROY:
      os::PostQuitMessage(0);
      return 0;
    case os::WM_SIZE:
      g_D3DMain.OnResize();
      return 0;
    case os::WM_ACTIVATE:
    case os::WM_ENABLE:
      return 0;
    case os::WM_SETFOCUS:
      if (Console.IsOpen()) Console.Close();
      Engine.DisableDirectKeyboard();
      Engine.EnableDirectKeyboard();
      g_D3DMain.OnSetFocus();
      return 0;
    case os::WM_PAINT: {
      os::PaintStruct ps;
      os::BeginPaint(window, ps);
      os::EndPaint(window, ps);
      return 0;
    }
    default:
      return os::DefWindowProc(window, message, wParam, lParam);
  }
}

int WinMain(void* instance, void*, const char*, int showCommand) {
  if (os::FindWindow(kClassName, kClassName)) {
    // Without a word the second start looks like a program that does nothing.
    std::fprintf(stderr, "tillholm: Tillholm is already running for this user; this start ends here\n");
    return 0;
  }
  // The named mutex marks the running instance; it is never waited on.
  InstanceMark mark;

  // Commands run from the first command file on.
  InstallConsoleCommands();
  Engine.Construct();
  Terrain.Construct();
  g_PlayerData.Reset();  // the status record starts as a new game's
  LoadTextureSubstitutes();
  StepTimer timer;
  GenericPreSetup();
  timer.Lap("GenericPreSetup time == ");
  // After the developer layout's containers are packed, which hold the script.
  ObjectMgr.ReadWildcards();

  os::CoInitializeEx(os::COINIT_SPEED_OVER_MEMORY | os::COINIT_DISABLE_OLE1DDE);
  g_D3DMain.LoadVideoSettings();
  timer.Lap("g_D3DMain.LoadVideoSettings() time == ");

  if (FAILED(InitWindow(instance, showCommand, kClassName))) {
    Console.Print("Init window failed");
    return ReportAtExit(true, "Init window failed");
  }
  timer.Lap("InitWindow time == ");
  os::ShowWindow(g_hWnd, os::SW_RESTORE);
  os::UpdateWindow(g_hWnd);
  os::BringWindowToTop(g_hWnd);

  SteamMgr.SteamInit(g_hWnd);
  timer.Lap("SteamMgr.SteamInit(g_hWnd) time == ");

  if (FAILED(g_D3DMain.InitDevice())) {
    const char* box = Engine.m_bQuitMessage
                          ? Engine.m_szQuitMessage
                          : "Failed to init device.\nMake sure your hardware and Windows supports DirectX11.";
    os::MessageBox(g_hWnd, box, "Error!", os::MB_OK);
    g_D3DMain.ReleaseDevice();
    return ReportAtExit(true, box);
  }
  timer.Lap("g_D3DMain.InitDevice() time == ");

  CreateDirectInput();
  timer.Lap("Input init time == ");
  Engine.Init();
  timer.Lap("Engine init time == ");
  MainGame.Init();
  timer.Lap("MainGame init time == ");
  RebuildShaderContainer();

  RunMainLoop();

  MainGame.Exit();
  Engine.Release();
  FreeTextureDescriptions();
  FreeTextureSubstitutes();
  g_D3DMain.ReleaseDevice();

  Console.FreeVariables();
  os::CoUninitialize();
  ReleaseInput();
  if (Engine.m_bQuitMessage) os::MessageBox(g_hWnd, Engine.m_szQuitMessage, "Exit info:", os::MB_OK);
  Console.Print(" ");
  Console.Print("Tillholm exit clean.");
  // A quit with a message is a fatal one: reporting it as success would hide
  // a broken game folder or shader from whoever started the program; errors
  // logged on the way would otherwise be found only by opening "!error.txt".
  return ReportAtExit(Engine.m_bQuitMessage, Engine.m_szQuitMessage);
}
