#include "engine/core/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/file_helpers.h"
#include "engine/core/strings.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/files.h"

constinit EConsole Console;

namespace {

constexpr int kShownMax = 1023;  // characters of one message kept on screen

// Formats into a 256-character buffer, cutting what does not fit.
template <typename... Args>
void PrintFormatted(EConsole& console, const char* format, Args... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, args...);
  console.Print(buffer);
}

const char* Text(const char* s) { return s ? s : ""; }

}  // namespace

EConsole::~EConsole() { FreeVariables(); }

void EConsole::Scroll() {
  std::memmove(m_Lines[0], m_Lines[1], sizeof(m_Lines) - sizeof(m_Lines[0]));
  std::memset(m_Lines[kLines - 1], 0, kLineLength);
}

void EConsole::PrintLocked(const char* text) {
  Scroll();
  if (!text || !*text) return;
  LogError(text, "!ConsoleLog.txt");
  size_t shown = std::strlen(text);
  if (shown > kShownMax) shown = kShownMax;
  for (size_t at = 0;;) {
    size_t n = shown - at < kLineLength - 1 ? shown - at : kLineLength - 1;
    std::memcpy(m_Lines[kLines - 1], text + at, n);
    at += n;
    if (at >= shown) break;
    Scroll();
  }
}

void EConsole::Print(const char* text) {
  std::lock_guard lock(m_lock);
  PrintLocked(text);
}

void EConsole::PrintStr2(const char* a, const char* b) { PrintFormatted(*this, "%s%s", Text(a), Text(b)); }
void EConsole::PrintStr3(const char* a, const char* b, const char* c) {
  PrintFormatted(*this, "%s%s%s", Text(a), Text(b), Text(c));
}
void EConsole::PrintStrUint(const char* text, uint32_t value) { PrintFormatted(*this, "%s%u", Text(text), value); }
void EConsole::PrintStrInt(const char* text, int32_t value) { PrintFormatted(*this, "%s%i", Text(text), value); }
void EConsole::PrintStrFloat(const char* text, float value) {
  PrintFormatted(*this, "%s%f", Text(text), static_cast<double>(value));
}
void EConsole::PrintStrDouble(const char* text, double value) {
  PrintFormatted(*this, "%s%f", Text(text), static_cast<double>(static_cast<float>(value)));
}

const char* EConsole::GetLine(int age) const {
  if (age < 0 || age >= kLines) return "";
  return m_Lines[kLines - 1 - age];
}

void EConsole::BackupConsole() {
  float keep = 0.0f;
  GetVariable("BackupConsole", keep);
  std::string folder = os::ProgramFolder() + "/";
  os::DeleteFile(folder + "!Console.txt");
  if (keep != 0.0f) {
    os::SystemTime t = os::GetLocalTime();
    char name[128];
    std::snprintf(name, sizeof name, "!ConsoleLog %u-%u-%u at %u-%u-%u.txt", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    os::CopyFile(folder + "!ConsoleLog.txt", folder + name, false);
  }
  os::DeleteFile(folder + "!ConsoleLog.txt");
}

void EConsole::SetVariable(const char* name, float value) {
  if (!name || !*name) return;
  std::lock_guard lock(m_lock);
  for (ConsoleVar* v = m_pVariables; v; v = v->next)
    if (CompareNoCase(v->name, name) == 0) {
      v->value = value;
      return;
    }
  auto* v = new ConsoleVar{};
  std::snprintf(v->name, sizeof v->name, "%s", name);
  v->value = value;
  v->next = m_pVariables;
  if (m_pVariables) m_pVariables->previous = v;
  m_pVariables = v;
}

bool EConsole::GetVariable(const char* name, float& value) {
  ConsoleVar* v = FindVariable(name);
  value = v ? v->value : 0.0f;
  return v != nullptr;
}

ConsoleVar* EConsole::FindVariable(const char* name) {
  if (!name) return nullptr;
  std::lock_guard lock(m_lock);
  for (ConsoleVar* v = m_pVariables; v; v = v->next)
    if (CompareNoCase(v->name, name) == 0) return v;
  return nullptr;
}

void EConsole::FreeVariables() {
  std::lock_guard lock(m_lock);
  while (m_pVariables) {
    ConsoleVar* next = m_pVariables->next;
    delete m_pVariables;
    m_pVariables = next;
  }
}

void EConsole::RunScript(const char*) {
  // The command file is read once the command interpreter exists.
}
