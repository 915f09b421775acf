#pragma once
// The text-script reader: one text entry of a data container held in memory
// and handed out line by line, the line readers of loose text files, and the
// word functions every script parser uses.
//
// Line rules: a line ends at a 0 byte (container text) or a line feed (loose
// files; a carriage return before it is dropped). Tabs become blanks. A read
// with a limit of n characters stores at most n and a terminator (callers
// pass n + 1 bytes); the rest of a longer line comes back as the next line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class TextReader {
 public:
  // Loads the entry. False when it is missing ("FAILED to find file %s in
  // container %s" is logged) or empty. A text still loaded is dropped with
  // "ERROR: previous file still open for text read!".
  bool OpenTextFile(const char* container, const char* name);
  // True when every line has been read (or no text is loaded).
  bool TextFileEof() const { return m_Position >= m_Size; }
  // The next line; at the end, or with no text, `destination` is unchanged.
  void ReadTextLine(char* destination, size_t n);
  // ReadTextLine, then the text keys of the line are replaced by their texts.
  void ReadTextLineWithKeys(char* destination, size_t n);
  void CloseTextFile();

 private:
  std::unique_ptr<char[]> m_pText;
  size_t m_Size = 0;
  size_t m_Position = 0;
};

// --- loose text files ---
// Reads at most n characters of the stream's next line into `destination`
// (n + 1 bytes). The line feed is consumed; so is the one right after a line
// of exactly n characters. Returns the number of characters stored.
size_t ReadStreamLine(std::FILE* stream, char* destination, size_t n);
// At most 512 characters (`destination` holds 513).
void ReadFileLine(std::FILE* stream, char* destination);
// At most n characters, then the text keys are replaced.
void ReadFileLineWithKeys(std::FILE* stream, char* destination, size_t n);

// --- words (separators are blank and tab) ---
// True when the line's first word (after leading blanks, at most 255
// characters) equals the keyword without regard to case.
bool IsKeyword(const char* line, const char* keyword);
// The line's first word as IsKeyword compares it; empty for null.
std::string_view LineKeyword(const char* line);
// The line after its first word, trimmed; "_string too long!" for a line of
// 512 or more characters.
std::string GetLineValue(const char* line);
// The same as a view into the line (or of the too-long text), for a caller
// that only reads it: a copy of a value past a short string's room is an
// allocation for every line read.
std::string_view LineValue(const char* line);
// Word `index` of the line (0 = first); empty when there are fewer words;
// "_string too long!" for a line of 2048 or more characters.
std::string GetWord(const char* line, int index);
// Word `index` as a number; 0 when it is missing or no finite number.
float GetWordFloat(const char* line, int index);
// Word `index` into a field of `capacity` bytes, cut to fit and terminated.
void GetWordInto(char* field, size_t capacity, const char* line, int index);
template <size_t N>
void GetWordInto(char (&field)[N], const char* line, int index) {
  GetWordInto(field, N, line, index);
}
