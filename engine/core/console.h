#pragma once
// The console: the one log of the program (memory of the last 128 lines and
// the file "!ConsoleLog.txt" in the program folder), the console variables
// and the command file. Drawing and line editing live with the engine.
#include <cstdint>
#include <mutex>

struct ConsoleVar {
  char name[128];
  float value;
  ConsoleVar* next;      // older
  ConsoleVar* previous;  // newer
};

class EConsole {
 public:
  static constexpr int kLines = 128;
  static constexpr int kLineLength = 160;  // 159 characters and a terminator

  // Constant-initialised, so the log works before any other global is built.
  constexpr EConsole() = default;
  ~EConsole();

  // --- log ---
  void Print(const char* text);
  void PrintStr2(const char* a, const char* b);
  void PrintStr3(const char* a, const char* b, const char* c);
  void PrintStrUint(const char* text, uint32_t value);
  void PrintStrInt(const char* text, int32_t value);
  void PrintStrFloat(const char* text, float value);
  void PrintStrDouble(const char* text, double value);
  // The previous run's log is kept under a dated name when "BackupConsole"
  // is set; the new run starts an empty log.
  void BackupConsole();
  // The memory line `age` lines back from the newest (0 = newest).
  const char* GetLine(int age) const;

  // --- variables ---
  void SetVariable(const char* name, float value);
  bool GetVariable(const char* name, float& value);
  ConsoleVar* FindVariable(const char* name);
  void FreeVariables();

  // --- command file ---
  void RunScript(const char* file);

  // --- display (open state and line editor) ---
  bool IsOpen() const { return m_bOpen; }
  void Open();
  void Close();
  void OnKey(uint32_t virtualKey);
  void Update();

 private:
  void Scroll();
  void PrintLocked(const char* text);

  mutable std::mutex m_lock;
  char m_Lines[kLines][kLineLength] = {};
  ConsoleVar* m_pVariables = nullptr;  // newest first
  bool m_bOpen = false;
};

extern EConsole Console;
