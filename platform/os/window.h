#pragma once
// Window classes, windows, the message queue, window timers and message
// boxes, headless. Windows live in this process; messages are queued per
// thread as on Windows, creation sends the usual messages synchronously, and
// a window's existence is visible to other processes (FindWindow) through a
// lock file that dies with the process.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace os {

struct Window;
using WindowHandle = Window*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WindowProc = LRESULT (*)(WindowHandle, uint32_t message, WPARAM, LPARAM);

// Messages (the values Windows gives them).
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_ENABLE = 0x000A;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
// The key and button states that mouse messages carry in wParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;
constexpr WPARAM DBT_DEVNODES_CHANGED = 0x0007;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

// Class and window styles, show commands, resources.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t WS_OVERLAPPED = 0x00000000;  // Windows gives it a caption and a border
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;
constexpr int COLOR_WINDOW = 5;
constexpr int IDC_ARROW = 32512;

constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr int IDOK = 1;

constexpr LPARAM MakeLParam(int lo, int hi) {
  return static_cast<LPARAM>((static_cast<uint32_t>(hi & 0xFFFF) << 16) | static_cast<uint32_t>(lo & 0xFFFF));
}
constexpr int LoWord(LPARAM v) { return static_cast<int>(v & 0xFFFF); }
constexpr int HiWord(LPARAM v) { return static_cast<int>((v >> 16) & 0xFFFF); }

struct WindowClass {
  uint32_t style = 0;
  WindowProc procedure = nullptr;
  int classExtraBytes = 0;
  int windowExtraBytes = 0;
  void* instance = nullptr;
  int icon = 0;       // resource id
  int smallIcon = 0;  // resource id
  int cursor = 0;
  int background = 0;  // system colour index + 1
  const char* menuName = nullptr;
  const char* className = nullptr;
};

// The class atom, or 0 when the class exists already, has no name or
// procedure, or the creation was told to fail.
uint16_t RegisterClassEx(const WindowClass& wc);

WindowHandle CreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style, int x, int y,
                            int width, int height, WindowHandle parent, void* menu, void* instance, void* param);
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
bool ShowWindow(WindowHandle window, int command);  // the previous visibility
bool UpdateWindow(WindowHandle window);
bool BringWindowToTop(WindowHandle window);

struct Rect {
  int32_t left, top, right, bottom;
};
bool GetClientRect(WindowHandle window, Rect& rect);

// A window of this class and title, in this process or in another one
// (another process's window can only be seen, not sent to).
WindowHandle FindWindow(const char* className, const char* title);

LRESULT SendMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
bool PostMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

struct Message {
  WindowHandle window = nullptr;
  uint32_t message = WM_NULL;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
// Never blocks. Order: posted messages, the quit request, windows to paint,
// then due timers (at most one pending per timer, as on Windows).
bool PeekMessage(Message& message, bool remove);
bool TranslateMessage(const Message& message);
LRESULT DispatchMessage(const Message& message);
LRESULT DefWindowProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);

uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds);  // 0 on failure
bool KillTimer(WindowHandle window, uintptr_t id);

struct PaintStruct {
  bool erase = false;
  Rect paint{};
};
bool BeginPaint(WindowHandle window, PaintStruct& paint);
bool EndPaint(WindowHandle window, const PaintStruct& paint);

// Never blocks: the box is written to standard error and recorded; the
// answer is the one a user gives to an OK box.
int MessageBox(WindowHandle window, const char* text, const char* caption, uint32_t type);

// --- for the program's harness and for tests ---
// Runs whenever PeekMessage finds nothing to return (the frame loop then
// runs a frame).
void SetIdleHook(std::function<void()> hook);

struct MessageBoxRecord {
  std::string caption;
  std::string text;
};
std::vector<MessageBoxRecord> MessageBoxes();

struct WindowInfo {
  std::string className;
  std::string title;
  uint32_t style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
  bool foreign = false;     // a window of another process
  bool onDesktop = false;   // a real window on the display (platform/os/desktop.h)
  bool fullscreen = false;  // covering its display
};
bool GetWindowInfo(WindowHandle window, WindowInfo& info);

// Sees every message of the window before its procedure does, as a
// subclass of the window would (the display layer's swap chain watches its
// window so). Returns the hook's id, 0 for a window that does not exist.
using MessageHook = std::function<void(WindowHandle, uint32_t message, WPARAM, LPARAM)>;
int AddMessageHook(WindowHandle window, MessageHook hook);
void RemoveMessageHook(WindowHandle window, int id);

// The size a default-sized window gets (the desktop), 1920 x 1080 at first.
void SetDesktopSize(int width, int height);
// Where the lock files that make windows visible to other processes live:
// TILLHOLM_LOCK_DIR, else XDG_RUNTIME_DIR, else "tillholm" in the user's
// data folder (XDG_DATA_HOME or ~/.local/share), made private; /tmp only
// when the user has no home.
std::string InstanceLockFolder();

}  // namespace os
