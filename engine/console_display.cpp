// The developer console, the message lines and the loading screen.
#include "engine/console_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/core/text_reader.h"
#include "engine/core/timer.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/os/files.h"
#include "platform/os/random.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/rect.h"
#include "render/render_states.h"
#include "ui/menu.h"

// Draws the developer console, the message lines at the foot of the screen and the loading screen,
// and edits the console's typed line. Render chooses between the console and the message lines for
// a game frame, while OnKey changes m_szInput and hands the finished line to Interpret on Enter. A
// load begins with StartLoadingScreen, which works out the expected steps; AddLoadingProgress then
// counts steps and redraws through RenderLoadingScreen until HideLoadingScreen ends it. The
// rectangles and the loading counts are shared through g_Screens, so Open or StartLoadingScreen
// has to set up a rectangle before it is drawn.
bool g_bLoadingScreenDrawn = false;
bool g_bLoadingScreenSuppressed = false;

namespace {

// Virtual keys of the line editor.
constexpr uint32_t kKeyBackspace = 8, kKeyTab = 9, kKeyEnter = 13, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39,
                   kKeyDown = 40, kKeyDelete = 46, kKeyConsole = 192;
constexpr int kMaxTyped = 79;

// The console shows this many of the newest log lines.
constexpr int kShownLines = 25;

// The loading screen: the steps every load expects besides the world's
// meshes, the redraw interval, and how long a hint stays.
constexpr int kBaseLoadingSteps = 321;
constexpr double kRedrawSeconds = 0.05;
constexpr double kHintSeconds = 12.0;
constexpr int kHints = 33;
constexpr int kHintLines = 4, kHintWidth = 80;
constexpr float kMinFill = 0.002f;
// The loading screen is not drawn once the game frame has run this long
// after a world entry.
constexpr int32_t kLastLoadingFrame = 48;

struct Screens {
  ERect console;  // the console's background
  bool loadingShown = false;
  // StartLoadingScreen sets both counts anew. HideLoadingScreen leaves them alone, so they still
  // show the last load's values after it.
  int expected = 0, done = 0;
  ERect background, white;
  // Unset until the loading screen is first drawn (or a hint first chosen)
  // after it started, so that draw and that hint are never held back.
  std::optional<double> lastDraw, hintTime;
  int hint = 0;
  int printedPercent = -1;  // the fill last written to standard error
};
Screens g_Screens;
bool g_bDeveloperConsole = false;

// The character a key types into the line, 0 for a key that types none.
char TypedChar(uint32_t key) {
  if (key == 32 || (key >= 48 && key <= 57) || key == 92 || key == 95) return static_cast<char>(key);
  // Letters come out in lower case because only the key is known here, not Shift: 65 gives 'a'.
  // Commands still match, since their names are compared without regard to case.
  if (key >= 65 && key <= 90) return static_cast<char>(key - 'A' + 'a');
  if (key == 45 || key == 189) return '_';
  if (key == 190) return '.';
  if (key == 220) return '\\';
  return 0;
}

// "mesh" lines of a world file; 0 when it cannot be opened.
int CountMeshLines(const char* worldFile) {
  FilePtr stream(os::OpenFile(worldFile, "rt"));
  if (!stream) return 0;
  int count = 0;
  char line[257];
  while (!std::feof(stream.get()) && !std::ferror(stream.get())) {
    // Emptied before each read, so a read that stores nothing cannot count the previous line a
    // second time.
    line[0] = 0;
    ReadFileLineWithKeys(stream.get(), line, 256);
    if (GetWord(line, 0) == "mesh") ++count;
  }
  return count;
}

void DrawConsole(const EConsole& console) {
  const float sx = g_D3DMain.ScaleX, sy = g_D3DMain.ScaleY;
  const uint32_t colour = Menu.m_nHighlightColor;
  ERect& background = g_Screens.console;
  background.SetPosition(-100 * sx, 380 * sy, 1124 * sx, 1204 * sy);
  background.SetColor(0x80000020);
  ERect::Begin2D();
  background.Render(true);
  ERect::End2D();

  const float x = std::trunc(14 * sx);
  const float step = std::trunc(14 * sy);
  for (int i = 0; i < kShownLines; ++i)
    Font.DrawText(console.GetLine(kShownLines - 1 - i), colour, 12, 0, false, false, x,
                  std::trunc(384 * sy + 8 + static_cast<float>(i) * step));

  const float y = 384 * sy + 8 * sy + 8 + kShownLines * step;
  const std::string_view typed = console.m_szInput;
  // The cursor is forced into 0..size because substr throws for a start beyond the end. The cursor
  // itself is drawn as a "|" put into a copy of the text, so m_szInput stays unchanged.
  const size_t cursor = std::min(static_cast<size_t>(std::max(console.m_nCursor, 0)), typed.size());
  const std::string input = std::string(typed.substr(0, cursor)) + "|" + std::string(typed.substr(cursor));
  Font.DrawText(">", colour, 12, 1, false, false, 14 * sx, y);
  Font.DrawText(input.c_str(), colour, 12, 1, false, false, 22 * sx, y);
}

void DrawMessageLines(const EConsole& console) {
  // The block is anchored to the bottom of a 768-high layout. With three lines at scale 1 they
  // start at 768 - 42 = 726, then 740 and 754, the newest lowest. Each is drawn twice, the dark
  // copy one pixel right and down as a shadow.
  const int n = std::clamp(console.m_nMessageLines, 0, EConsole::kLines);
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (n == 0 || !context) return;
  const float sy = g_D3DMain.ScaleY;
  SetBlendState(context, 3);
  for (int i = 0; i < n; ++i) {
    const char* line = console.GetLine(n - 1 - i);
    const float y = static_cast<float>(768 - 14 * n) * sy + 14 * sy * static_cast<float>(i);
    Font.DrawText(line, 0x80000000, 13, 0, false, false, 3, y + 1);
    Font.DrawText(line, Menu.m_nHighlightColor, 13, 0, false, false, 2, y);
  }
  SetBlendState(context, 0);
}

// A new hint now and then; its text wrapped and centred above the bar.
void DrawHint(float fill, double now) {
  Screens& s = g_Screens;
  // Near the end of the bar (0.96 and up) the current hint stays. StartLoadingScreen does not
  // reset hintTime, so a load that begins within twelve seconds of the last choice goes on with
  // the same hint.
  if ((!s.hintTime || now - *s.hintTime > kHintSeconds) && fill < 0.96f) {
    s.hint = 1 + os::rand() % kHints;
    s.hintTime = now;
  }
  if (s.hint == 0) return;
  char key[16];
  std::snprintf(key, sizeof key, s.hint < 10 ? ">HP0%d" : ">HP%d", s.hint);
  char lines[kHintLines][kHintWidth];
  const int n = WrapText(TextMgr.GetText(key), &lines[0][0], kHintWidth, kHintLines);
  const float sx = g_D3DMain.ScaleX, sy = g_D3DMain.ScaleY;
  for (int i = 0; i < n; ++i) {
    // The text grows upwards and ends 8 units above the bar at 702. Two lines at scale 1 start at
    // 702 - 52 - 8 = 642 and 668.
    const float y = static_cast<float>(702 - 26 * n - 8) * sy + 26 * sy * static_cast<float>(i);
    Font.DrawText(lines[i], Menu.m_nShadowColor, 20, 4, true, false, 512 * sx + 1, y + 1);
    Font.DrawText(lines[i], Menu.m_nTextColor, 20, 4, true, false, 512 * sx, y);
  }
}

// The bar: its whole length in the shadow colour, then the filled part
// growing from the centre to both sides.
void DrawBar(gpu::DeviceContext* context, float fill) {
  const float sx = g_D3DMain.ScaleX, sy = g_D3DMain.ScaleY;
  const float centre = 512 * sx, half = 320 * sx;
  ERect& bar = g_Screens.white;
  ERect::Begin2D();
  gpu::SamplerState* point[] = {g_D3DMain.GetSampler(Sampler::Point), g_D3DMain.GetSampler(Sampler::Point)};
  // Both sampler slots switch to point sampling for the bar only. The linear and anisotropic
  // samplers have to be put back afterwards, or later drawing would inherit point sampling.
  context->SetSamplers(gpu::Stage::Pixel, 0, 2, point);
  bar.SetPosition(centre - half, 702 * sy, centre + half, 708 * sy);
  bar.SetColor(Menu.m_nShadowColor);
  bar.Render(true);
  // The same rectangle is reused for the filled part. At scale 1 the whole bar spans 192 to 832; a
  // fill of 0.5 covers 352 to 672.
  bar.SetPosition(centre - half * fill, 702 * sy, centre + half * fill, 708 * sy);
  bar.SetColor(Menu.m_nHighlightColor);
  bar.Render(true);
  gpu::SamplerState* usual[] = {g_D3DMain.GetSampler(Sampler::Linear), g_D3DMain.GetSampler(Sampler::Anisotropic)};
  context->SetSamplers(gpu::Stage::Pixel, 0, 2, usual);
  ERect::End2D();
}

// Headless, nobody sees the screen: the bar goes to standard error as well,
// a line whenever its whole percentage changes.
void PrintProgress(float fill) {
  constexpr int kWidth = 40;
  const int percent = static_cast<int>(std::lround(fill * 100));
  // Comparing whole percentages keeps the frequent redraws from flooding the terminal.
  // StartLoadingScreen sets the stored value to -1, so the first draw of a load prints its line
  // whatever the percentage.
  if (percent == g_Screens.printedPercent) return;
  g_Screens.printedPercent = percent;
  const std::string bar(static_cast<size_t>(std::lround(fill * kWidth)), '#');
  std::fprintf(stderr, "Loading [%-*s] %3d%%\n", kWidth, bar.c_str(), percent);
}

}  // namespace

void SetDeveloperConsole(bool on) { g_bDeveloperConsole = on; }

bool IsDeveloperConsole() { return g_bDeveloperConsole; }

// The share of steps done is scaled by 0.57 and raised to 1.2, so the bar starts slowly and stands
// at about 0.51 when done equals expected. Fewer than ten steps count as ten: 0 of 321 gives about
// 0.008. Steps beyond the expected number still move the bar, up to 1, and an expected count of
// zero or less gives the minimum instead of dividing by it.
float LoadingBarFill(int done, int expected) {
  if (expected <= 0) return kMinFill;
  const float share = static_cast<float>(std::max(done, 10)) / static_cast<float>(expected) * 0.57f;
  return std::clamp(std::pow(std::clamp(share, 0.0f, 1.0f), 1.2f), kMinFill, 1.0f);
}

LoadingScreenState GetLoadingScreenState() {
  return {g_Screens.loadingShown, g_Screens.expected, g_Screens.done, g_Screens.hint};
}

// Does nothing when already open, without the developer flag, or while the menu is active. The
// flag is checked only here, so clearing it does not close an open console. The snapshot brings
// the variables up to date, so that a name typed alone shows the setting's present value.
void EConsole::Open() {
  if (m_bOpen || !g_bDeveloperConsole || Menu.m_bActive) return;
  const float width = static_cast<float>(g_D3DMain.ScreenWidth);
  const float height = static_cast<float>(g_D3DMain.ScreenHeight);
  g_Screens.console.Init(0, 0, "system_white.tga", width, height / 2);
  g_Screens.console.SetColor(0x80000000);
  m_bOpen = true;
  Engine.DisableDirectKeyboard();
  TakeSnapshot();
}

// Undoes what Open did: the direct keyboard comes back and the background is released. The typed
// text is kept, so reopening continues the same line.
void EConsole::Close() {
  m_bOpen = false;
  Engine.EnableDirectKeyboard();
  g_Screens.console.Release();
}

void EConsole::OnKey(uint32_t key) {
  if (key == kKeyConsole) return Close();
  const int length = static_cast<int>(std::strlen(m_szInput));
  // The cursor is brought back into the text before any pointer is built from it; the byte counts
  // of the moves below rely on it lying in 0..length.
  m_nCursor = std::clamp(m_nCursor, 0, length);
  char* at = m_szInput + m_nCursor;
  if (const char c = TypedChar(key)) {
    if (length >= kMaxTyped) return;
    // The extra byte carries the terminating zero along. Typing into "ab" at cursor 1 moves "b"
    // and the zero, two bytes, and leaves a gap for the new character.
    std::memmove(at + 1, at, static_cast<size_t>(length - m_nCursor) + 1);
    *at = c;
    ++m_nCursor;
    return;
  }
  // Replaces the whole typed line by the history entry and puts the cursor at its end; edits not
  // yet entered are lost.
  auto recall = [this] {
    CopyLeft(m_szInput, m_History[m_nHistoryIndex], kInputLength - 1);
    m_nCursor = static_cast<int>(std::strlen(m_szInput));
  };
  switch (key) {
    case kKeyBackspace:
      if (m_nCursor > 0) {
        std::memmove(at - 1, at, static_cast<size_t>(length - m_nCursor) + 1);
        --m_nCursor;
      }
      break;
    case kKeyDelete:
      // Starting one byte further on, this count already includes the terminating zero: "abc" at
      // cursor 1 moves "c" and the zero.
      if (m_nCursor < length) std::memmove(at, at + 1, static_cast<size_t>(length - m_nCursor));
      break;
    case kKeyLeft:
      if (m_nCursor > 0) --m_nCursor;
      break;
    case kKeyRight:
      if (m_nCursor < length) ++m_nCursor;
      break;
    case kKeyUp:
      // Interpret stores the newest line in slot 1 and sets the index to 0, so the first Up
      // reaches the newest line. An empty slot marks the end of what has been entered.
      if (m_nHistoryIndex < kHistoryLines - 1 && m_History[m_nHistoryIndex + 1][0]) {
        ++m_nHistoryIndex;
        recall();
      }
      break;
    case kKeyDown:
      if (m_nHistoryIndex > 0) {
        --m_nHistoryIndex;
        recall();
      }
      break;
    case kKeyTab:
      CompleteVariable();
      break;
    case kKeyEnter:
      Interpret();
      break;
    default:
      break;
  }
}

void EConsole::Init() {
  m_szInput[0] = 0;
  m_nCursor = 0;
  g_Screens.loadingShown = false;
}

// With the menu active the message lines are drawn whatever the frame number. Otherwise nothing
// appears before frame 1, and an open console takes the place of the message lines.
void EConsole::Render() {
  if (!Menu.m_bActive) {
    if (MainGame.m_nFrame < 1) return;
    if (m_bOpen) return DrawConsole(*this);
  }
  DrawMessageLines(*this);
}

// A world file with 500 mesh lines expects 321 + 500 = 821 steps. Clearing lastDraw lets the first
// picture through at once, but RenderLoadingScreen still refuses it unless the engine is loading a
// world or has one loaded, so that state must be set first.
void EConsole::StartLoadingScreen(const char* worldFile, const char* texture) {
  if (!worldFile || !texture) return;
  Screens& s = g_Screens;
  s.done = 0;
  s.expected = kBaseLoadingSteps + CountMeshLines(worldFile);
  s.lastDraw.reset();
  s.printedPercent = -1;
  s.loadingShown = true;
  const float width = static_cast<float>(g_D3DMain.ScreenWidth);
  const float height = static_cast<float>(g_D3DMain.ScreenHeight);
  s.background.Init(0, 0, texture, width, height);
  s.white.Init(0, 0, "system_white.tga", width, height);
  RenderLoadingScreen(true);
}

void EConsole::AddExpectedLoadingStep() { ++g_Screens.expected; }

// With 321 expected steps, going from 40 to 41 changes 320 / 321 = 0 into 328 / 321 = 1, so that
// call only counts. The check for a positive expected count guards these divisions.
void EConsole::AddLoadingProgress(int steps) {
  Screens& s = g_Screens;
  if (s.expected <= 0) return;
  const int old = s.done;
  s.done += steps;
  // The call that enters a new eighth of the expected steps does not draw.
  if (old * 8 / s.expected == s.done * 8 / s.expected && s.loadingShown) RenderLoadingScreen(true);
}

// Called from inside loading work, so it sets its own viewport, topology and targets instead of
// relying on what was bound. The drawn flag is set before the time check: a call held back by the
// redraw interval still counts as drawn for this frame.
void EConsole::RenderLoadingScreen(bool present) {
  if (MainGame.m_nFrame > kLastLoadingFrame || Menu.m_bActive ||
      (!Engine.m_bLoadingWorld && !Engine.m_bWorldLoaded) || g_bLoadingScreenSuppressed)
    return;
  g_bLoadingScreenDrawn = true;
  Screens& s = g_Screens;
  const double now = HighResTimer(4);
  if (s.lastDraw && now - *s.lastDraw < kRedrawSeconds) return;
  s.lastDraw = now;
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context) return;

  static constexpr float kBlack[4] = {0, 0, 0, 1};
  context->ClearRenderTargetView(g_D3DMain.g_pRenderTargetView, kBlack);
  context->ClearDepthStencilView(g_D3DMain.g_pDepthStencilView, gpu::CLEAR_DEPTH, 1.0f, 0);
  const gpu::Viewport screen{0, 0, static_cast<float>(g_D3DMain.ScreenWidth),
                             static_cast<float>(g_D3DMain.ScreenHeight), 0, 1};
  context->RSSetViewports(1, &screen);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);

  DrawFullScreenRect(&s.background);
  const float fill = LoadingBarFill(s.done, s.expected);
  DrawHint(fill, now);
  DrawBar(context, fill);
  if (present && g_D3DMain.g_pSwapChain) g_D3DMain.g_pSwapChain->Present(0, 0);
  PrintProgress(fill);
}

// Frees the background picture alone; the bar and loadingShown stay until HideLoadingScreen.
void EConsole::HideLoadingBackground() { g_Screens.background.Release(); }

// The full line is printed only while loadingShown is set, so a second call, such as the one from
// ReleaseScreens, does not print it again.
void EConsole::HideLoadingScreen() {
  // The bar on the screen stops where the loading left it (about half of
  // it at the expected steps); the terminal's says the world is entered.
  if (g_Screens.loadingShown && Engine.m_bWorldLoaded) PrintProgress(1.0f);
  g_Screens.white.Release();
  g_Screens.background.Release();
  g_Screens.loadingShown = false;
}

void EConsole::ReleaseScreens() {
  g_Screens.console.Release();
  HideLoadingScreen();
}
