/*
 * Keeps the program's log and its named float variables. The printing calls build one line and end
 * in Print, which takes m_lock and lets PrintLocked write the log file and the ring of memory
 * lines. Variables sit in a linked list, newest first, beside a map from caseless name to node
 * that is built at the first lookup. Methods ending in Locked expect m_lock to be held already;
 * the mutex is not recursive, so they must not call a public method that takes it.
 */
#include "engine/core/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/core/file_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/files.h"

constinit EConsole Console;

namespace {

constexpr int kShownMax = 1023;  // characters of one message kept on screen

const char* Text(const char* s) { return s ? s : ""; }

// A formatted log line: 256 characters, cutting what does not fit.
struct FormattedLine {
  char text[256];
};
// At most 255 characters and a terminator are kept. The line is returned by value, not held in a
// shared buffer, so threads can format at the same time before Print takes the lock.
[[gnu::format(printf, 1, 0)]] FormattedLine Format(const char* format, va_list args) {
  FormattedLine line;
  std::vsnprintf(line.text, sizeof line.text, format, args);
  return line;
}

// The texts one after the other, cut as "%s%s..." formats them: the format
// run cost more than the copies on the lines of a missing file.
FormattedLine Joined(std::initializer_list<const char*> texts) {
  FormattedLine line;
  size_t used = 0;
  for (const char* text : texts) {
    // Each text may use the room left, less one for the terminator: after 250 characters the next
    // adds at most 5. Once the line is full n is 0, so used never passes 255 and the closing zero
    // stays inside the array.
    const size_t n = strnlen(Text(text), sizeof line.text - 1 - used);
    std::memcpy(line.text + used, Text(text), n);
    used += n;
  }
  line.text[used] = 0;
  return line;
}

}  // namespace

EConsole::~EConsole() { FreeVariables(); }

void EConsole::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void EConsole::VPrintf(const char* format, va_list args) { Print(Format(format, args).text); }

void EConsole::PrintError(const char* text) {
  Print(text);
  LogError(text);
}

void EConsole::PrintErrorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintError(Format(format, args).text);
  va_end(args);
}

void Trace(const char* format, ...) {
  // Tested before the formatting, so a trace that is switched off costs little more than the call.
  if (!g_Settings.Debug) return;
  va_list args;
  va_start(args, format);
  Console.VPrintf(format, args);
  va_end(args);
}

void SystemTrace(const char* format, ...) {
  if (!g_Settings.SystemDebug) return;
  va_list args;
  va_start(args, format);
  Console.VPrintf(format, args);
  va_end(args);
}

// Steps to the next row, wrapping from 127 to 0, and so gives up the oldest line. Needs m_lock
// held.
void EConsole::Scroll() {
  m_nNewest = (m_nNewest + 1) % kLines;
  m_Lines[m_nNewest][0] = 0;  // a line is read up to its terminator alone
}

void EConsole::PrintLocked(const char* text) {
  Scroll();
  if (!text || !*text) return;
  // The file gets the whole text, before the cut for the screen. LogError runs here with m_lock
  // held and takes its own lock after it, so it must not print to the console: that would wait for
  // m_lock forever.
  LogError(text, "!ConsoleLog.txt");
  size_t shown = std::strlen(text);
  if (shown > kShownMax) shown = kShownMax;
  // A text of 400 characters fills three rows with 159, 159 and 82. The end is tested before
  // Scroll, so exactly 159 characters take one row and leave no blank one behind.
  for (size_t at = 0;;) {
    size_t n = shown - at < kLineLength - 1 ? shown - at : kLineLength - 1;
    std::memcpy(m_Lines[m_nNewest], text + at, n);
    m_Lines[m_nNewest][n] = 0;
    at += n;
    if (at >= shown) break;
    Scroll();
  }
}

void EConsole::Print(const char* text) {
  std::lock_guard lock(m_lock);
  PrintLocked(text);
}

void EConsole::PrintStr2(const char* a, const char* b) { Print(Joined({a, b}).text); }
void EConsole::PrintStr3(const char* a, const char* b, const char* c) { Print(Joined({a, b, c}).text); }
void EConsole::PrintStr4(const char* a, const char* b, const char* c, const char* d) {
  Print(Joined({a, b, c, d}).text);
}
void EConsole::PrintStr5(const char* a, const char* b, const char* c, const char* d, const char* e) {
  Print(Joined({a, b, c, d, e}).text);
}
void EConsole::PrintStrUint(const char* text, uint32_t value) { Printf("%s%u", Text(text), value); }
void EConsole::PrintStrInt(const char* text, int32_t value) { Printf("%s%i", Text(text), value); }
void EConsole::PrintStrFloat(const char* text, float value) {
  Printf("%s%f", Text(text), static_cast<double>(value));
}
// Narrowing to float drops the digits a float cannot hold: 16777217 prints as 16777216.000000.
void EConsole::PrintStrDouble(const char* text, double value) { PrintStrFloat(text, static_cast<float>(value)); }
void EConsole::PrintStrIntAsFloat(const char* text, int32_t value) { PrintStrFloat(text, static_cast<float>(value)); }
void EConsole::PrintStr2Uint(const char* a, const char* b, uint32_t value) {
  Printf("%s%s%u", Text(a), Text(b), value);
}
void EConsole::PrintStr3Int(const char* a, const char* b, const char* c, int32_t value) {
  Printf("%s%s%s%i", Text(a), Text(b), Text(c), value);
}
void EConsole::PrintStr3Uint(const char* a, const char* b, const char* c, uint32_t value) {
  Printf("%s%s%s%u", Text(a), Text(b), Text(c), value);
}
void EConsole::PrintStrUintStrUint(const char* a, uint32_t x, const char* b, uint32_t y) {
  Printf("%s%u%s%u", Text(a), x, Text(b), y);
}
void EConsole::PrintStrIntStrInt(const char* a, int32_t x, const char* b, int32_t y) {
  Printf("%s%i%s%i", Text(a), x, Text(b), y);
}
void EConsole::PrintVec3(const char* text, const math::Float3& v) {
  Printf("%s(%.2f, %.2f, %.2f)", Text(text), static_cast<double>(v.x), static_cast<double>(v.y),
                 static_cast<double>(v.z));
}
void EConsole::PrintAddedAt(const char* name, const math::Float3& p) {
  Printf("%s%s%s(%.2f, %.2f, %.2f)", "Added ", Text(name), " at ", static_cast<double>(p.x),
                 static_cast<double>(p.y), static_cast<double>(p.z));
}
void EConsole::PrintResetBuilding(int32_t a, int32_t b, int32_t c) {
  Printf("%s%i, %i, %i", "Reset current building ", a, b, c);
}
void EConsole::PrintUnknownPhase(const char* name, int32_t phase) {
  Printf("%s%s%i", Text(name), " - unknown phase ", phase);
}
void EConsole::PrintUnknownSubphase(int32_t subphase, const char* phaseName) {
  Printf("%s%i%s%s", "Unknown subphase ", subphase, " of bot phase ", Text(phaseName));
}
void EConsole::PrintWaypointDist(const char* name, float distance) {
  Printf("%s%s%s%.4f", "    hLastWaypoint ", Text(name), ", player dist == ",
                 static_cast<double>(distance));
}
void EConsole::PrintYardsCreated(uint32_t count) {
  Printf("%s%u%s", "CPMgr::EnumAllYards complete: ", count, " yards created.");
}

const char* EConsole::GetLine(int age) const {
  if (age < 0 || age >= kLines) return "";
  // Adding kLines keeps the sum from going negative: with the newest line in row 2, age 5 gives (2
  // - 5 + 128) % 128 = 125. The pointer leads into the ring, so its text changes once the row is
  // reused.
  return m_Lines[(m_nNewest - age + kLines) % kLines];
}

void EConsole::BackupConsole() {
  float keep = 0.0f;
  // A variable that is not set reads as 0, so it has to be set before this call for the old log to
  // be kept.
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
  // Must follow the copy. If LogError still has the old file open, it finds at its next line that
  // the file has no links left and opens a new one.
  os::DeleteFile(folder + "!ConsoleLog.txt");
}

void EConsole::SetVariable(const char* name, float value) {
  std::lock_guard lock(m_lock);
  SetLocked(name, value);
}

ConsoleVar* EConsole::SetLocked(const char* name, float value) {
  if (!name || !*name || std::strlen(name) >= sizeof(ConsoleVar::name)) return nullptr;
  // This lookup also builds the index when there is none, which the emplace below relies on.
  if (ConsoleVar* v = FindLocked(name)) {
    v->value = value;
    return v;
  }
  auto* v = new ConsoleVar{};
  CopyLeft(v->name, name, sizeof v->name - 1);
  v->value = value;
  v->next = m_pVariables;
  if (m_pVariables) m_pVariables->previous = v;
  m_pVariables = v;
  m_pVariableIndex->emplace(NoCaseKey(v->name), v);
  return v;
}

ConsoleVar* EConsole::FindLocked(const char* name) {
  // The index is missing at the start and again after FreeVariables. It is built from the list as
  // it stands, so the first time it takes in "quit" too.
  if (!m_pVariableIndex) {
    m_pVariableIndex = std::make_unique<std::unordered_map<std::string, ConsoleVar*>>();
    for (ConsoleVar* v = m_pVariables; v; v = v->next) m_pVariableIndex->emplace(NoCaseKey(v->name), v);
  }
  // Kept between lookups (all under the lock) so that a lookup allocates nothing.
  static std::string key;
  NoCaseKey(name, &key);
  const auto found = m_pVariableIndex->find(key);
  return found == m_pVariableIndex->end() ? nullptr : found->second;
}

ConsoleVar* EConsole::FindKeptLocked(KeptConsoleVar& kept) {
  // The count is compared before the pointer is used. A variable found at count 0 is looked up
  // again once FreeVariables has raised the count to 1, because the old pointer may lead to
  // deleted memory. A null result is not trusted either, so a variable made later is found.
  if (!kept.variable || kept.freeings != m_dwFreeings) {
    kept.variable = kept.name ? FindLocked(kept.name) : nullptr;
    kept.freeings = m_dwFreeings;
  }
  return kept.variable;
}

void EConsole::SetVariable(KeptConsoleVar& kept, float value) {
  std::lock_guard lock(m_lock);
  // When nothing is found, FindKeptLocked has already stored the current count, so the pointer
  // that SetLocked returns is valid for the next call without another lookup.
  if (ConsoleVar* v = FindKeptLocked(kept))
    v->value = value;
  else
    kept.variable = SetLocked(kept.name, value);
}

bool EConsole::GetVariable(KeptConsoleVar& kept, float& value) {
  std::lock_guard lock(m_lock);
  const ConsoleVar* v = FindKeptLocked(kept);
  value = v ? v->value : 0.0f;
  return v != nullptr;
}

bool EConsole::GetVariable(const char* name, float& value) {
  ConsoleVar* v = FindVariable(name);
  value = v ? v->value : 0.0f;
  return v != nullptr;
}

// The lock covers the search alone. The result must not be used after FreeVariables; a
// KeptConsoleVar notices that by itself.
ConsoleVar* EConsole::FindVariable(const char* name) {
  if (!name) return nullptr;
  std::lock_guard lock(m_lock);
  return FindLocked(name);
}

void EConsole::FreeVariables() {
  std::lock_guard lock(m_lock);
  while (m_pVariables) {
    ConsoleVar* next = m_pVariables->next;
    // m_Quit is a member and did not come from new, so it is unlinked but not deleted.
    if (m_pVariables != &m_Quit) delete m_pVariables;
    m_pVariables = next;
  }
  // The index and the snapshot hold plain pointers to the deleted variables, so both are emptied
  // under the same lock. Raising the count does the same for the pointers callers keep.
  m_pVariableIndex.reset();
  m_SnapshotVariables.clear();
  ++m_dwFreeings;
}

void EConsole::CompleteVariable() {
  if (!m_szInput[0]) return;
  std::vector<const ConsoleVar*> matches;
  {
    std::lock_guard lock(m_lock);
    for (const ConsoleVar* v = m_pVariables; v; v = v->next)
      if (MatchesPrefix(v->name, m_szInput)) matches.push_back(v);
  }
  // The longest name has 127 characters, so it fits the 160 of the input line. The cursor moves to
  // its end for typing to go on there.
  if (matches.size() == 1) {
    CopyLeft(m_szInput, matches[0]->name, kInputLength - 1);
    m_nCursor = static_cast<int>(std::strlen(m_szInput));
    return;
  }
  // Runs after the lock is released, since Printf takes it again for each line. With no match
  // nothing is printed, and the input stays as typed.
  for (const ConsoleVar* v : matches) Printf("%s %f", v->name, static_cast<double>(v->value));
}
