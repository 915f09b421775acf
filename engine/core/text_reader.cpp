#include "engine/core/text_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"

namespace {

constexpr size_t kLooseLine = 512;
constexpr size_t kValueLimit = 512;  // GetLineValue's buffer
constexpr size_t kWordLimit = 2048;  // GetWord's buffer
constexpr size_t kKeywordLength = 255;
constexpr const char* kTooLong = "_string too long!";

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The byte scans of a terminated line the word functions are made of. Every
// parser runs them on every line; they are byte loops named WordScan*, which
// the fuzz build leaves out of coverage tracing (their branches are the same
// for every caller), so a word costs neither a traced compare per byte nor
// the sanitizer's range checks of a C library scan. Each stops at the
// terminator, so trailing separators end the last word as any others do.
// They are not inlined: inlined, they would be traced as part of the caller.
#define WORD_SCAN __attribute__((noinline))
WORD_SCAN const char* WordScanSeparators(const char* text) {
  while (IsBlankOrTab(*text)) ++text;
  return text;
}
// Blanks only, not tabs: the keyword's own rule.
WORD_SCAN const char* WordScanBlanks(const char* text) {
  while (*text == ' ') ++text;
  return text;
}
WORD_SCAN const char* WordScanWordEnd(const char* text) {
  while (*text && !IsBlankOrTab(*text)) ++text;
  return text;
}
// The line's length when it is under the limit, else the limit.
WORD_SCAN size_t WordScanLength(const char* line, size_t limit) {
  size_t n = 0;
  while (n < limit && line[n]) ++n;
  return n;
}
WORD_SCAN const char* WordScanTrimmedEnd(const char* from, const char* end) {
  while (end > from && IsBlankOrTab(end[-1])) --end;
  return end;
}

// The line readers' byte loops, named LineScan* and left out of coverage
// tracing as the word scans are: lines of a script are short, and the calls
// into the C library a line cost (a fill of the buffer with marks, fgets, a
// search for the terminator and one for tabs, each with the sanitizer's
// range check) were more than the bytes.
#define LINE_SCAN __attribute__((noinline))
// Stores the bytes of the stream's line, tabs as blanks, up to its line feed
// (read, not stored) or the end of the file, at most `room` of them; returns
// how many. The stream is locked by the caller.
LINE_SCAN size_t LineScanStream(std::FILE* stream, char* destination, size_t room) {
  size_t count = 0;
  while (count < room) {
    const int c = getc_unlocked(stream);
    if (c == EOF || c == '\n') break;
    destination[count++] = c == '\t' ? ' ' : static_cast<char>(c);
  }
  return count;
}

// Copies the bytes of a container line, tabs as blanks, up to its zero or
// `limit` of them; returns how many.
LINE_SCAN size_t LineScanText(const char* text, char* destination, size_t limit) {
  size_t count = 0;
  for (; count < limit && text[count]; ++count) destination[count] = text[count] == '\t' ? ' ' : text[count];
  return count;
}

// The stream held for the reads of one line: a byte read without the lock
// is a plain load from the stream's buffer.
class StreamLock {
 public:
  explicit StreamLock(std::FILE* stream) : m_Stream(stream) { flockfile(stream); }
  ~StreamLock() { funlockfile(m_Stream); }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  std::FILE* m_Stream;
};

// The length of the line's rest from `from` when the whole line is shorter
// than the limit; none when it is not. The bytes before `from` hold no
// terminator: a scan of the words found so, and the line is read once, not
// once for its length and again for its words.
std::optional<size_t> RestWithin(const char* line, const char* from, size_t limit) {
  const auto scanned = static_cast<size_t>(from - line);
  if (scanned >= limit) return std::nullopt;
  const size_t rest = WordScanLength(from, limit - scanned);
  if (scanned + rest >= limit) return std::nullopt;
  return rest;
}

// Word `index` of the line as GetWord gives it, without a copy.
std::string_view WordView(const char* line, int index) {
  if (!line) return {};
  const char* word = WordScanSeparators(line);
  for (int i = 0; i < index && *word; ++i) word = WordScanSeparators(WordScanWordEnd(word));
  const char* end = WordScanWordEnd(word);
  if (!RestWithin(line, end, kWordLimit)) return kTooLong;
  return std::string_view(word, static_cast<size_t>(end - word));
}

}  // namespace

// --- container text ---

bool TextReader::OpenTextFile(const char* container, const char* name) {
  if (m_pText) {
    Console.Print("ERROR: previous file still open for text read!");
    CloseTextFile();
  }
  uint32_t length = 0;
  auto file = EFileMgr::OpenFile(container, name, length);
  if (!file) {
    Console.PrintStr4("FAILED to find file ", name, " in container ", container);
    return false;
  }
  if (length == 0) return false;
  std::unique_ptr<char[]> text(new (std::nothrow) char[length]);
  if (!text) {
    Console.PrintStrUint("FAILED to allocate m_pText of ", length);
    return false;
  }
  if (!file->ReadData(text.get(), length)) {
    Console.PrintStr4("FAILED to read file ", name, " in container ", container);
    return false;
  }
  m_pText = std::move(text);
  m_Size = length;
  m_Position = 0;
  return true;
}

void TextReader::ReadTextLine(char* destination, size_t n) {
  if (!destination || !m_pText || TextFileEof()) return;
  const size_t count = LineScanText(m_pText.get() + m_Position, destination, std::min(n, m_Size - m_Position));
  destination[count] = 0;
  m_Position += count;
  if (m_Position < m_Size && m_pText[m_Position] == 0) ++m_Position;
}

void TextReader::ReadTextLineWithKeys(char* destination, size_t n) {
  ReadTextLine(destination, n);
  if (destination) TextMgr.WyekstrahujKlucze(destination, n);
}

void TextReader::CloseTextFile() {
  m_pText.reset();
  m_Size = 0;
  m_Position = 0;
}

// --- loose files ---

size_t ReadStreamLine(std::FILE* stream, char* destination, size_t n) {
  if (!destination) return 0;
  destination[0] = 0;
  // A limit of 0 stores nothing: the character loop this replaces never met
  // its limit then and wrote past the buffer.
  if (!stream || n == 0) return 0;
  size_t count = 0;
  {
    const StreamLock lock(stream);
    count = LineScanStream(stream, destination, n);
  }
  if (count < n) {
    // Ended by a line feed or the end of the file: a carriage return before it goes.
    if (count > 0 && destination[count - 1] == '\r') --count;
  } else {
    // Cut at the limit: a line feed right after it is part of this line, and
    // so is one after a carriage return that would have been the last character.
    const int next = std::fgetc(stream);
    if (destination[count - 1] == '\r' && (next == '\n' || next == EOF)) {
      --count;
    } else if (next != '\n' && next != EOF) {
      std::ungetc(next, stream);
    }
  }
  destination[count] = 0;
  return count;
}

void ReadFileLine(std::FILE* stream, char* destination) { ReadStreamLine(stream, destination, kLooseLine); }

void ReadFileLineWithKeys(std::FILE* stream, char* destination, size_t n) {
  ReadStreamLine(stream, destination, n);
  TextMgr.WyekstrahujKlucze(destination, n);
}

// --- words ---

std::string_view LineKeyword(const char* line) {
  if (!line) return {};
  line = WordScanBlanks(line);
  return std::string_view(line, std::min<size_t>(kKeywordLength, WordScanWordEnd(line) - line));
}

bool IsKeyword(const char* line, const char* keyword) {
  if (!line || !keyword) return false;
  // In place: parsers ask for every keyword of their tables on each line,
  // and most differ from the line's in length, which ends the comparison
  // before any character (a traced step and compare for each was most of
  // the ask).
  return NoCaseEqual{}(LineKeyword(line), keyword);
}

std::string_view LineValue(const char* line) {
  if (!line) return {};
  const char* value = WordScanSeparators(WordScanWordEnd(WordScanSeparators(line)));
  const std::optional<size_t> rest = RestWithin(line, value, kValueLimit);
  if (!rest) return kTooLong;
  return std::string_view(value, static_cast<size_t>(WordScanTrimmedEnd(value, value + *rest) - value));
}

std::string GetLineValue(const char* line) { return std::string(LineValue(line)); }

std::string GetWord(const char* line, int index) { return std::string(WordView(line, index)); }

float GetWordFloat(const char* line, int index) {
  // strtof needs the word terminated. Numbers are short: a small buffer on
  // the stack, a string for a longer word (a buffer of GetWord's limit cost
  // more to set up under the sanitizers than the number to read).
  const std::string_view word = WordView(line, index);
  char shortText[64];
  std::string longText;
  const char* text = shortText;
  if (word.size() < sizeof shortText) {
    std::memcpy(shortText, word.data(), word.size());
    shortText[word.size()] = 0;
  } else {
    text = (longText = word).c_str();
  }
  const float value = std::strtof(text, nullptr);
  return std::isfinite(value) ? value : 0.0f;
}

void GetWordInto(char* field, size_t capacity, const char* line, int index) {
  if (!field || capacity == 0) return;
  const std::string_view word = WordView(line, index);
  const size_t n = std::min(word.size(), capacity - 1);
  std::memcpy(field, word.data(), n);
  field[n] = 0;
}
