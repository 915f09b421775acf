/*
 * Keeps windows, their classes, timers and per-thread message queues in one shared state, S(),
 * guarded by a single lock. Messages reach a window procedure through Call, either sent directly
 * or posted and fetched with PeekMessage and DispatchMessage. State is changed under the lock, but
 * procedures, message hooks and the idle hook run outside it, so they can call back into these
 * functions. Painting and timers are not queued: PeekMessage derives them from window flags and
 * due times. The native calls add a real window where a desktop is open, and a lock file per
 * window lets other processes find it.
 */
#include "platform/os/window.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/faults.h"
#include "platform/os/window_state.h"

namespace os {

namespace detail {

// Made on first use and never freed, so it outlives static destructors that still close windows.
// `foreign` is the one handle that stands for any window of another process.
State& S() {
  static State* s = [] {
    auto* st = new State;
    st->foreign.foreign = true;
    st->foreign.alive = true;
    return st;
  }();
  return *s;
}

// True only for a living window of this process. Call it with S().lock held.
bool Alive(WindowHandle w) { return w && w->alive && !w->foreign; }

LRESULT Call(WindowHandle w, uint32_t msg, WPARAM wp, LPARAM lp) {
  WindowProc proc;
  std::vector<std::pair<int, MessageHook>> hooks;
  {
    std::lock_guard g(S().lock);
    if (!Alive(w)) return 0;
    proc = w->procedure;
    // Copied so that a hook may add or remove hooks while the loop runs; the change takes effect
    // with the next message.
    hooks = w->hooks;
  }
  for (auto& [id, hook] : hooks) hook(w, msg, wp, lp);
  return proc ? proc(w, msg, wp, lp) : 0;
}

}  // namespace detail

using detail::Alive;
using detail::Call;
using detail::S;
using detail::Timer;

namespace {

std::string LockFile(const std::string& cls, const std::string& title) {
  // FNV-1a over "class\ntitle" keeps the file name short and safe.
  uint64_t h = 1469598103934665603ull;
  // The newline keeps class "ab" with title "c" apart from "a" with "bc". The cast stops a
  // negative char from being sign-extended into the hash.
  for (char c : cls + "\n" + title) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char name[96];
  std::snprintf(name, sizeof name, "/tillholm-window-%u-%016llx.lock", static_cast<unsigned>(::getuid()),
                static_cast<unsigned long long>(h));
  return InstanceLockFolder() + name;
}

// Holds the lock file of a new window; -1 when it cannot (another process
// holds it: two windows of one class may coexist, as on Windows).
int TakeLock(const std::string& cls, const std::string& title) {
  // The lock lasts as long as this descriptor stays open; O_CLOEXEC keeps a program started from
  // here from inheriting it and holding the lock after the window is gone.
  int fd = ::open(LockFile(cls, title).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool HeldElsewhere(const std::string& cls, const std::string& title) {
  // No O_CREAT: a missing file simply means no such window.
  int fd = ::open(LockFile(cls, title).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Only a lock file of our own user marks a running instance.
  struct stat info {};
  // A shared lock is refused while a window holds its exclusive one, yet two processes asking at
  // once do not take each other for a window. If granted, it goes with the close below.
  bool held = ::fstat(fd, &info) == 0 && info.st_uid == ::getuid() && ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

}  // namespace

uint16_t RegisterClassEx(const WindowClass& wc) {
  if (!wc.className || !*wc.className || !wc.procedure) return 0;
  if (ShouldFail(Fault::WindowClass)) return 0;
  std::lock_guard g(S().lock);
  auto [it, inserted] = S().classes.emplace(wc.className, wc);
  if (!inserted) return 0;
  // The first class gets 0xC001, so a success is never 0.
  return static_cast<uint16_t>(0xC000 + S().classes.size());
}

WindowHandle CreateWindowEx(uint32_t, const char* className, const char* title, uint32_t style, int x, int y,
                            int width, int height, WindowHandle, void*, void*, void*) {
  if (!className) return nullptr;
  WindowHandle w;
  {
    std::lock_guard g(S().lock);
    auto it = S().classes.find(className);
    if (it == S().classes.end()) return nullptr;
    if (ShouldFail(Fault::Window)) return nullptr;
    auto win = std::make_unique<Window>();
    win->className = className;
    win->title = title ? title : "";
    win->procedure = it->second.procedure;
    win->style = style;
    win->x = x == CW_USEDEFAULT ? 0 : x;
    win->y = y == CW_USEDEFAULT ? 0 : y;
    win->width = width == CW_USEDEFAULT ? S().desktopWidth : width;
    // A default width makes the height default too: with the desktop at 1920 x 1080, a default
    // width and a height of 300 give 1920 x 1080. A default height alone leaves the width as
    // given.
    win->height = (width == CW_USEDEFAULT || height == CW_USEDEFAULT) ? S().desktopHeight : height;
    win->owner = std::this_thread::get_id();
    // Set for CreateNative, which picks its shown or hidden flag from it.
    win->visible = style & WS_VISIBLE;
    if (!detail::CreateNative(*win, x == CW_USEDEFAULT)) return nullptr;
    win->visible = false;  // shown below, with its messages
    // A failed lock is no error: the window works, but this one does not announce itself to other
    // processes.
    win->lockFd = TakeLock(win->className, win->title);
    w = win.get();
    S().windows.push_back(std::move(win));
  }
  // The window is already in the list, so its procedure can use the handle during WM_CREATE. An
  // answer of -1 cancels the creation, and the window still gets its WM_DESTROY.
  if (Call(w, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(w);
    return nullptr;
  }
  if (style & WS_VISIBLE) {
    {
      std::lock_guard g(S().lock);
      w->visible = true;
    }
    Call(w, WM_SHOWWINDOW, 1, 0);
    Call(w, WM_ACTIVATE, WA_ACTIVE, 0);
    Call(w, WM_SETFOCUS, 0, 0);
  }
  // These use the stored size and position, which CreateNative may have replaced with what the
  // desktop really gave.
  Call(w, WM_SIZE, SIZE_RESTORED, MakeLParam(w->width, w->height));
  Call(w, WM_MOVE, 0, MakeLParam(w->x, w->y));
  return w;
}

bool DestroyWindow(WindowHandle w) {
  {
    std::lock_guard g(S().lock);
    if (!Alive(w)) return false;
  }
  // Sent while the window is still alive, since Call drops messages to a dead one.
  Call(w, WM_DESTROY, 0, 0);
  std::lock_guard g(S().lock);
  detail::DestroyNative(*w);
  // The object stays in S().windows, so old handles can still be tested. Its posted messages are
  // discarded later by PeekMessage.
  w->alive = false;
  if (w->lockFd >= 0) {
    ::close(w->lockFd);
    w->lockFd = -1;
  }
  std::erase_if(S().timers, [w](const Timer& t) { return t.window == w; });
  return true;
}

bool IsWindow(WindowHandle w) {
  std::lock_guard g(S().lock);
  // Unlike Alive, this accepts the handle of another process's window.
  return w && w->alive;
}

bool ShowWindow(WindowHandle w, int command) {
  bool was;
  // Every command except SW_HIDE just shows the window.
  bool show = command != SW_HIDE;
  {
    std::lock_guard g(S().lock);
    if (!Alive(w)) return false;
    was = w->visible;
    w->visible = show;
    if (was != show) detail::ShowNative(*w, show);
  }
  if (was != show) Call(w, WM_SHOWWINDOW, show ? 1 : 0, 0);
  return was;
}

bool UpdateWindow(WindowHandle w) {
  bool paint;
  {
    std::lock_guard g(S().lock);
    if (!Alive(w)) return false;
    // The message is sent at once, past the queue, and only if the window is marked for painting
    // and visible.
    paint = w->needsPaint && w->visible;
  }
  if (paint) Call(w, WM_PAINT, 0, 0);
  return true;
}

bool BringWindowToTop(WindowHandle w) {
  std::lock_guard g(S().lock);
  if (!Alive(w)) return false;
  detail::RaiseNative(*w);
  return true;
}

bool GetClientRect(WindowHandle w, Rect& rect) {
  std::lock_guard g(S().lock);
  if (!Alive(w)) return false;
  rect = {0, 0, w->width, w->height};
  return true;
}

WindowHandle FindWindow(const char* className, const char* title) {
  std::lock_guard g(S().lock);
  for (auto& w : S().windows) {
    if (!w->alive) continue;
    // A null class or title matches anything.
    if (className && w->className != className) continue;
    if (title && w->title != title) continue;
    return w.get();
  }
  // The lock file's name is hashed from both strings, so another process's window can be found
  // only when both are given.
  if (className && title && HeldElsewhere(className, title)) return &S().foreign;
  return nullptr;
}

LRESULT SendMessage(WindowHandle w, uint32_t msg, WPARAM wp, LPARAM lp) { return Call(w, msg, wp, lp); }

bool PostMessage(WindowHandle w, uint32_t msg, WPARAM wp, LPARAM lp) {
  std::lock_guard g(S().lock);
  // Without a window the message goes to the caller's own queue; otherwise to that of the thread
  // that created the window.
  std::thread::id owner = std::this_thread::get_id();
  if (w) {
    if (!Alive(w)) return false;
    owner = w->owner;
  }
  S().queues[owner].posted.push_back({w, msg, wp, lp});
  return true;
}

void PostQuitMessage(int exitCode) {
  std::lock_guard g(S().lock);
  auto& q = S().queues[std::this_thread::get_id()];
  // A flag rather than a queued message, so messages posted before or after it are still delivered
  // first.
  q.quit = true;
  q.quitCode = exitCode;
}

bool PeekMessage(Message& msg, bool remove) {
  // Before the lock is taken, because desktop events call window procedures through Call.
  detail::PumpDesktop();
  std::function<void()> idle;
  {
    std::lock_guard g(S().lock);
    auto self = std::this_thread::get_id();
    auto& q = S().queues[self];
    while (!q.posted.empty()) {
      Message m = q.posted.front();
      if (m.window && !m.window->alive) {  // the window went away: its messages go with it
        q.posted.pop_front();
        continue;
      }
      msg = m;
      if (remove) q.posted.pop_front();
      return true;
    }
    if (q.quit) {
      msg = {nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0};
      if (remove) q.quit = false;
      return true;
    }
    for (auto& w : S().windows) {
      // Taking the message does not clear needsPaint; BeginPaint does. Until then WM_PAINT comes
      // back on each call and holds up timers and the idle hook.
      if (w->alive && w->owner == self && w->visible && w->needsPaint) {
        msg = {w.get(), WM_PAINT, 0, 0};
        return true;
      }
    }
    uint64_t now = ClockMilliseconds();
    for (auto& t : S().timers) {
      if (t.window->owner == self && now >= t.due) {
        msg = {t.window, WM_TIMER, t.id, 0};
        // Counted from now, so missed ticks merge: with interval 100 and due 1000, a call at 1350
        // gives one message and the next is due at 1450.
        if (remove) t.due = now + t.interval;
        return true;
      }
    }
    idle = S().idle;
  }
  if (idle) idle();
  return false;
}

// Posts no WM_CHAR; the result only tells whether this was a WM_KEYDOWN or WM_KEYUP.
bool TranslateMessage(const Message& msg) { return msg.message == WM_KEYDOWN || msg.message == WM_KEYUP; }

LRESULT DispatchMessage(const Message& msg) {
  // Thread messages and WM_QUIT have no window and so reach no procedure.
  if (!msg.window) return 0;
  return Call(msg.window, msg.message, msg.wParam, msg.lParam);
}

LRESULT DefWindowProc(WindowHandle w, uint32_t msg, WPARAM, LPARAM) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case WM_PAINT: {
      PaintStruct ps;
      // Clears the paint mark, so a procedure that leaves WM_PAINT to this function does not get
      // it forever.
      BeginPaint(w, ps);
      EndPaint(w, ps);
      return 0;
    }
    default:
      return 0;
  }
}

uintptr_t SetTimer(WindowHandle w, uintptr_t id, uint32_t milliseconds) {
  std::lock_guard g(S().lock);
  if (!Alive(w)) return 0;
  uint64_t now = ClockMilliseconds();
  for (auto& t : S().timers)
    if (t.window == w && t.id == id) {
      t.interval = milliseconds;
      t.due = now + milliseconds;
      // An id of 0 is answered with 1, since 0 means failure.
      return id ? id : 1;
    }
  S().timers.push_back({w, id, milliseconds, now + milliseconds});
  return id ? id : 1;
}

bool KillTimer(WindowHandle w, uintptr_t id) {
  std::lock_guard g(S().lock);
  return std::erase_if(S().timers, [&](const Timer& t) { return t.window == w && t.id == id; }) > 0;
}

bool BeginPaint(WindowHandle w, PaintStruct& paint) {
  std::lock_guard g(S().lock);
  if (!Alive(w)) return false;
  paint.erase = w->needsPaint;
  paint.paint = {0, 0, w->width, w->height};
  w->needsPaint = false;
  return true;
}

bool EndPaint(WindowHandle w, const PaintStruct&) {
  std::lock_guard g(S().lock);
  return Alive(w);
}

int MessageBox(WindowHandle w, const char* text, const char* caption, uint32_t type) {
  std::string c = caption ? caption : "";
  std::string t = text ? text : "";
  std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
  {
    // The box is recorded before it is shown, and the lock is dropped first because the native box
    // looks up its owner under the same lock.
    std::lock_guard g(S().lock);
    S().boxes.push_back({c, t});
  }
  // Modal, as on Windows: on a desktop the box waits for its OK.
  detail::ShowNativeMessageBox(w, c, t, type & MB_ICONERROR);
  return IDOK;
}

void SetIdleHook(std::function<void()> hook) {
  std::lock_guard g(S().lock);
  S().idle = std::move(hook);
}

std::vector<MessageBoxRecord> MessageBoxes() {
  std::lock_guard g(S().lock);
  return S().boxes;
}

bool GetWindowInfo(WindowHandle w, WindowInfo& info) {
  std::lock_guard g(S().lock);
  // Also answers for another process's window, with the fields of the shared `foreign` entry.
  if (!w || !w->alive) return false;
  info = {w->className, w->title, w->style, w->x,          w->y,         w->width,
          w->height,    w->visible, w->foreign, w->native != nullptr, w->fullscreen};
  return true;
}

int AddMessageHook(WindowHandle w, MessageHook hook) {
  std::lock_guard g(S().lock);
  if (!Alive(w) || !hook) return 0;
  const int id = S().nextHook++;
  w->hooks.emplace_back(id, std::move(hook));
  return id;
}

void RemoveMessageHook(WindowHandle w, int id) {
  std::lock_guard g(S().lock);
  // A message already on its way works on a copy of the list and may still run the removed hook.
  if (w) std::erase_if(w->hooks, [id](const auto& h) { return h.first == id; });
}

void SetDesktopSize(int width, int height) {
  std::lock_guard g(S().lock);
  // Only windows created later with a default size use it; existing ones keep theirs.
  S().desktopWidth = width;
  S().desktopHeight = height;
}

std::string InstanceLockFolder() {
  if (auto d = GetEnv("TILLHOLM_LOCK_DIR")) return *d;
  if (auto d = GetEnv("XDG_RUNTIME_DIR")) return *d;
  // Never a folder others can write: there anyone could hold our lock file
  // and make every start of ours end at once.
  std::string data;
  if (auto d = GetEnv("XDG_DATA_HOME"); d && !d->empty()) data = *d;
  else if (auto home = GetEnv("HOME"); home && !home->empty()) data = *home + "/.local/share";
  else return "/tmp";
  const std::string folder = data + "/tillholm";
  // Makes each parent in turn, /a and /a/b for /a/b/c, starting past the root slash. Folders that
  // exist make mkdir fail harmlessly and keep their mode.
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
    ::mkdir(folder.substr(0, slash).c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

}  // namespace os
