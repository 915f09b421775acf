#pragma once
// The world file reader: a world's objects and settings from its file of
// keyword lines. Keywords are compared with regard to case; a line holds at
// most kMaxLine characters, and the rest of a longer one is the next line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

class EWorldMgr {
 public:
  static constexpr size_t kMaxLine = 2999;

  virtual ~EWorldMgr() = default;

  // Reads the file into engine objects and world settings, then the world's
  // bezier file. False (nothing created) when the file is missing or empty.
  bool LoadWorld(const char* fileName);

  // The current line: its keyword (word 0), the rest after the keyword with
  // the blanks around it removed, and word n (empty when there are fewer).
  const std::string& GetKeyword() const { return m_Keyword; }
  std::string GetValue() const;
  std::string GetWord(int n) const;

  // The world a game starts in and the world's map path (two copies), as
  // the level record of the world chooses them before it loads.
  char m_szDefaultWorld[128] = "maps\\map1.map";
  char m_szMapPath[2][128] = {};

 private:
  // The line buffer holds the next line of the file (tabs already blanks):
  // its text keys are replaced and its keyword taken.
  void TakeLine();
  void ParseLine();
  // Coordinate lines move the last object without placing it; the first
  // other line (or the file's end) places it once, with its matrices and
  // bounds: placed at each of them, every object's were made three times.
  // Nothing reads the placement between coordinate lines.
  void PlaceMoved();
  void AddWorldObject(uint8_t type, const char* fileName);
  std::string_view WordAt(int n) const;  // GetWord without the copy

  char m_szLine[kMaxLine + 2] = {};
  std::string m_Keyword;
  std::string m_File;                // an object line's file, kept from line to line
  std::vector<char> m_FileBytes;     // the file read, kept from load to load
  StrAddObjectParams m_AddParams;
  HOBJECT m_hLast = nullptr;  // the object of the last object line
  bool m_bObjectOpen = false;   // the last object takes its own keywords
  bool m_bMoved = false;        // the last object moved by coordinate lines, not yet placed
};

extern EWorldMgr WorldMgr;

// The world's bezier file: the name with its extension replaced by "bzr"
// (a name without a dot gives "bzr").
std::string BezierFileName(const char* worldFile);

// Numbers of world-file texts: leading blanks, then what fits; nothing
// readable gives 0.
int32_t ReadInt(const std::string& text);     // decimal, kept within int32
uint32_t ReadBits(const std::string& text);   // decimal, its low 32 bits (colours, ids)
float ReadFloat(const std::string& text);     // sign, digits, fraction, exponent
double ReadDouble(const std::string& text);   // as ReadFloat, in double precision
bool ReadFlag(const std::string& text);       // a non-zero integer
