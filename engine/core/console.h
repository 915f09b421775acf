#pragma once
// The console: the one log of the program (memory of the last 128 lines and
// the file "!ConsoleLog.txt" in the program folder), the console variables
// and the command file. The command file and the interpreter run engine
// commands and live with the engine, as do drawing and line editing; the
// command table, which calls into every subsystem, is the application
// frame's and is given to the console at start-up.
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/math/vector.h"

struct ConsoleVar {
  char name[128];
  float value;
  ConsoleVar* next;      // older
  ConsoleVar* previous;  // newer
};

// A variable of one name, found once and kept from one use to the next: a
// caller that sets or reads it every frame saves the lookup by name. It is
// looked up again after the variables were freed, and while it has not been
// made yet.
struct KeptConsoleVar {
  const char* name;
  ConsoleVar* variable = nullptr;
  uint32_t freeings = 0;  // the console's count of freeings when it was found
};

class EConsole {
 public:
  static constexpr int kLines = 128;
  static constexpr int kLineLength = 160;  // 159 characters and a terminator

  // Constant-initialised, so the log works before any other global is built.
  constexpr EConsole() = default;
  ~EConsole();

  // --- log ---
  // Appends the text as one line to "!ConsoleLog.txt" and keeps its first
  // 1023 characters in memory, 159 to a line; an empty or null text only
  // adds an empty line in memory. Safe to call from any thread.
  void Print(const char* text);
  // Each formats into 256 characters (cutting what does not fit) and prints.
  // Null texts print as empty ones.
  void PrintStr2(const char* a, const char* b);
  void PrintStr3(const char* a, const char* b, const char* c);
  void PrintStr4(const char* a, const char* b, const char* c, const char* d);
  void PrintStr5(const char* a, const char* b, const char* c, const char* d, const char* e);
  void PrintStrUint(const char* text, uint32_t value);
  void PrintStrInt(const char* text, int32_t value);
  void PrintStrFloat(const char* text, float value);
  void PrintStrDouble(const char* text, double value);  // printed as a float
  void PrintStrIntAsFloat(const char* text, int32_t value);
  void PrintStr2Uint(const char* a, const char* b, uint32_t value);
  void PrintStr3Int(const char* a, const char* b, const char* c, int32_t value);
  void PrintStr3Uint(const char* a, const char* b, const char* c, uint32_t value);
  void PrintStrUintStrUint(const char* a, uint32_t x, const char* b, uint32_t y);
  void PrintStrIntStrInt(const char* a, int32_t x, const char* b, int32_t y);
  void PrintVec3(const char* text, const math::Float3& v);  // text(x.xx, y.yy, z.zz)
  void PrintAddedAt(const char* name, const math::Float3& position);  // "Added <name> at (...)"
  // "Reset current building a, b, c" with the three numbers of an object id.
  void PrintResetBuilding(int32_t a, int32_t b, int32_t c);
  void PrintUnknownPhase(const char* name, int32_t phase);
  void PrintUnknownSubphase(int32_t subphase, const char* phaseName);
  void PrintWaypointDist(const char* name, float distance);
  void PrintYardsCreated(uint32_t count);
  // The one printf-style funnel: formats into 256 characters (cutting what
  // does not fit) and prints. Every formatted log line goes through it.
  [[gnu::format(printf, 2, 3)]] void Printf(const char* format, ...);
  [[gnu::format(printf, 2, 0)]] void VPrintf(const char* format, va_list args);
  // The same line into the log and into "!error.txt" (`LogError`).
  void PrintError(const char* text);
  [[gnu::format(printf, 2, 3)]] void PrintErrorf(const char* format, ...);
  // The previous run's log is kept under a dated name when "BackupConsole"
  // is set; the new run starts an empty log.
  void BackupConsole();
  // The memory line `age` lines back from the newest (0 = newest).
  const char* GetLine(int age) const;

  // --- variables ---
  // Names are compared without regard to case; a new variable keeps the
  // spelling of its first use. Names of 128 or more characters are refused.
  void SetVariable(const char* name, float value);
  // False and 0 when there is no variable of that name.
  bool GetVariable(const char* name, float& value);
  // The same through a kept lookup.
  void SetVariable(KeptConsoleVar& kept, float value);
  bool GetVariable(KeptConsoleVar& kept, float& value);
  ConsoleVar* FindVariable(const char* name);
  void FreeVariables();
  // Tab: one variable beginning with the input line completes it; several
  // are listed as "%s %f", newest first.
  void CompleteVariable();

  // --- command file and interpreter (engine/console_interpreter.cpp) ---
  // Runs a command file (a missing one is ignored): every line is a command
  // name and its value text.
  void RunScript(const char* file);
  void Exec(const char* file);  // nothing for a null or empty name
  // After a world entry: every variable but "runworld", "world" and those of
  // acting commands is run again as its command, so settings survive.
  void ReprocessAllVariables();
  // Enter: runs the input line and keeps it in the history.
  void Interpret();
  // Runs one command through the command table (nothing without one);
  // `fromCommandFile` is set for the lines of "ar.cfg".
  void ProcessCommand(const char* name, const char* value, bool fromCommandFile);
  // True for a command that acts once (gives, moves, reports, loads) rather
  // than setting a switch or a number; such commands are never replayed.
  // False without a command table.
  bool IsActingCommand(const char* name) const;
  // The table that knows every command; the console only runs it.
  struct CommandTable {
    void (*process)(const char* name, const char* value, bool fromCommandFile);
    bool (*isActing)(const char* name);
  };
  void SetCommandTable(const CommandTable* table) { m_pCommandTable = table; }

  // --- the command table's frame step (engine/frame/console_commands.cpp) ---
  // Each frame: the placement variables, once a world has run 40 frames.
  void Update();
  // The vehicle the six chassis-box commands (PTransX..PScaleZ) tune, and
  // its values in those six variables (0 without one).
  void UpdatePlacementVariables();

  // --- display (open state, line editor, message lines, loading screen) ---
  bool IsOpen() const { return m_bOpen; }
  // Drops the console over the lower part of the screen; nothing while it is
  // open, while the developer flag is off or while the menu is open.
  void Open();
  void Close();
  // Writes the value every setting has now into the variable of its name (a
  // fixed list of 188 names), so that Tab and a typed name show what the
  // engine uses; "Like" only while there is a current villager, "Dirt" only
  // while the player drives. Taken by `Open` and whenever the environment's
  // hour is set.
  void TakeSnapshot();
  // The window's key-down messages while the console is open.
  void OnKey(uint32_t virtualKey);
  // Engine start-up: the input line, the cursor and the loading screen's
  // shown flag are cleared.
  void Init();
  // After the menu or the game's 2D layer: the console when it is open,
  // else the message lines.
  void Render();
  // The loading screen for a world file with its background picture: the
  // expected steps count the file's "mesh" lines; drawn at once.
  void StartLoadingScreen(const char* worldFile, const char* texture);
  void AddExpectedLoadingStep();
  // Loaders report their steps; the screen is redrawn and presented.
  void AddLoadingProgress(int steps);
  // Draws the loading screen from inside a long loading call, at most every
  // 0.05 s, presenting it when asked.
  void RenderLoadingScreen(bool present);
  void HideLoadingBackground();
  void HideLoadingScreen();
  // Engine release: the rectangles of both screens.
  void ReleaseScreens();

  static constexpr int kHistoryLines = 80;
  static constexpr int kInputLength = 160;  // at most 79 typed characters
  char m_szInput[kInputLength] = {};
  int m_nCursor = 0;
  // Line 0 stays empty; line 1 is the newest entered line.
  char m_History[kHistoryLines][kInputLength] = {};
  int m_nHistoryIndex = 0;
  // Newest log lines kept on screen while the console is closed.
  int m_nMessageLines = 0;

 private:
  void Scroll();
  void PrintLocked(const char* text);
  // The variable of the name (without regard to case), or null; m_lock held.
  ConsoleVar* FindLocked(const char* name);
  // `SetVariable` with m_lock held: the variable set, or null for a name
  // that cannot be one.
  ConsoleVar* SetLocked(const char* name, float value);
  // The kept variable, found again when the variables were freed since or
  // it was missing; m_lock held.
  ConsoleVar* FindKeptLocked(KeptConsoleVar& kept);

  mutable std::mutex m_lock;
  char m_Lines[kLines][kLineLength] = {};  // a ring: moving 20 KB for every line cost more than the line
  int m_nNewest = kLines - 1;              // the row of the newest line
  // "quit" exists from the start; the list owns every other variable.
  ConsoleVar m_Quit{"quit", 0.0f, nullptr, nullptr};
  ConsoleVar* m_pVariables = &m_Quit;  // newest first
  // Every variable of the list by its NoCaseKey, made at the first lookup:
  // a walk of the whole list for each name a snapshot sets made every
  // change of the hour slow.
  std::unique_ptr<std::unordered_map<std::string, ConsoleVar*>> m_pVariableIndex;
  // The snapshot's variables in its order, found once (until they are
  // freed): its 188 lookups at every change of the hour cost more than the
  // values.
  std::vector<ConsoleVar*> m_SnapshotVariables;
  uint32_t m_dwFreeings = 0;  // tells kept variables that their pointers are gone
  bool m_bOpen = false;
  const CommandTable* m_pCommandTable = nullptr;
};

extern EConsole Console;

// A trace line: printed through `Console.Printf` only while the console
// variable "Debug" is set (the frame, the object actions), or "SystemDebug"
// (the sound system).
[[gnu::format(printf, 1, 2)]] void Trace(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void SystemTrace(const char* format, ...);
