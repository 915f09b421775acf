#include "engine/core/text_reader.h"

#include <algorithm>
#include <climits>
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
// parser runs them on every line; as byte loops of our own a word costs no
// sanitizer range check of a C library scan. Each stops at the terminator,
// so trailing separators end the last word as any others do.
const char* WordScanSeparators(const char* text) {
  while (IsBlankOrTab(*text)) ++text;
  return text;
}
// Blanks only, not tabs: the keyword's own rule.
const char* WordScanBlanks(const char* text) {
  while (*text == ' ') ++text;
  return text;
}
const char* WordScanWordEnd(const char* text) {
  while (*text && !IsBlankOrTab(*text)) ++text;
  return text;
}
// The line's length when it is under the limit, else the limit.
size_t WordScanLength(const char* line, size_t limit) {
  size_t n = 0;
  while (n < limit && line[n]) ++n;
  return n;
}
const char* WordScanTrimmedEnd(const char* from, const char* end) {
  while (end > from && IsBlankOrTab(end[-1])) --end;
  return end;
}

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
  // The line is copied as one run up to its terminating zero.
  const char* start = m_pText.get() + m_Position;
  const size_t limit = std::min(n, m_Size - m_Position);
  const auto* end = static_cast<const char*>(std::memchr(start, 0, limit));
  const size_t count = end ? static_cast<size_t>(end - start) : limit;
  std::memcpy(destination, start, count);
  for (char* tab = destination; (tab = static_cast<char*>(std::memchr(tab, '\t', destination + count - tab)));)
    *tab++ = ' ';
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
  // The line a run at a time (fgetc per character was most of a script's
  // load). fgets gives no count and a line may hold zeros: the bytes after
  // its terminator keep this mark, so the last zero of a run is the
  // terminator. Runs are short so that only a little is marked for a short line.
  constexpr size_t kRun = 256;
  const size_t room = std::min<size_t>(n, INT_MAX - 1);
  size_t count = 0;
  bool ended = false;  // by a line feed or the end of the file
  while (!ended && count < room) {
    char* run = destination + count;
    const size_t length = std::min(room - count, kRun);
    std::memset(run, '\n', length + 1);
    if (!std::fgets(run, static_cast<int>(length + 1), stream)) break;
    size_t got = std::strlen(run);
    // The first zero ends what was stored when the run is full or that zero
    // follows the line feed; only otherwise is a later zero looked for (a
    // scan of the marks after every line cost more than the line).
    if (got < length && (got == 0 || run[got - 1] != '\n'))
      while (const void* zero = std::memchr(run + got + 1, 0, length - got)) got = static_cast<const char*>(zero) - run;
    count += got;
    if (got > 0 && run[got - 1] == '\n') {
      --count;
      ended = true;
    } else if (got < length) {
      ended = true;
    }
  }
  if (count < room) {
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
  for (char* tab = destination; (tab = static_cast<char*>(std::memchr(tab, '\t', destination + count - tab)));)
    *tab++ = ' ';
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
  // In place: parsers ask for every keyword of their tables on each line.
  const std::string_view word = LineKeyword(line);
  for (size_t i = 0; i < word.size(); ++i)
    if (!keyword[i] || !CharEqualNoCase(keyword[i], word[i])) return false;
  return keyword[word.size()] == 0;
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
