#include "render/x_counts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kHeader = 16;  // "xof 0303txt 0032"

// Unclear: a token Assimp reads one way inside the objects it knows and
// another way elsewhere (see NextText), so the look cannot tell which
// braces Assimp sees.
enum class XToken { End, Name, Number, Open, Close, Other, Unclear };

// The file's tokens as Assimp's reader sees them, without the separators:
// names and strings, numbers (each element of a binary list is one), braces.
class XTokens {
 public:
  XTokens(const uint8_t* data, size_t size, bool binary, bool doubles)
      : m_At(data + kHeader), m_End(data + size), m_bBinary(binary), m_nFloatBytes(doubles ? 8 : 4) {}

  XToken Next() {
    if (m_bRepeat) {
      m_bRepeat = false;
      return m_Last;
    }
    return m_Last = m_bBinary ? NextBinary() : NextText();
  }
  // The last token comes once more from Next(): a count reader gives back
  // the token it did not expect, which may open the next object.
  void GiveBack() { m_bRepeat = true; }
  // Passes over up to n faces of a text file as their counts and indices
  // would be read one by one, to the first face that is not plain: one with
  // anything but numbers and separators, a count longer than the bytes
  // left, no corners unless `cornerless` allows them, or an index from
  // `size` up. That face is left for the token-by-token reading to report;
  // how many were passed.
  uint64_t SkipTextFaces(uint64_t n, uint32_t size, bool cornerless);
  // Passes over up to n numbers as n calls of Next() would, as far as they
  // lie in one run (text numbers with only separators between them, the
  // rest of a binary list); how many. What ends a run is left to Next().
  uint64_t SkipNumbers(uint64_t n) { return m_bBinary ? SkipListNumbers(n) : SkipTextNumbers(n); }
  // Passes the separator after the integer just read and n floats of a text
  // file as Assimp reads them, in groups of `group` each taking a separator
  // more if one follows (a vector of a mesh's vertex list); false, with
  // nothing passed, where Assimp would give up on the file.
  bool SkipTextFloats(uint64_t n, uint64_t group);
  // Passes over the words of a binary file that are no token, to the next
  // that is one, as the calls of Next() giving Other would.
  void SkipOthers();
  size_t Left() const { return static_cast<size_t>(m_End - m_At); }
  bool Binary() const { return m_bBinary; }
  // The last number as Assimp reads an integer: digits modulo 2^32, a minus
  // sign wrapping it round.
  uint32_t Count() const { return m_nCount; }
  std::string_view Name() const { return m_Name; }
  // What the last Unclear token is and why, as a log line.
  const std::string& Unclear() const { return m_Unclear; }

 private:
  uint64_t SkipTextNumbers(uint64_t n);
  uint64_t SkipListNumbers(uint64_t n);
  XToken NextText();
  XToken NextBinary();
  // An Unclear token whose text is [start, stop), named in a log line.
  XToken UnclearToken(const char* what, const uint8_t* start, const uint8_t* stop, const char* why) {
    const size_t length = std::min<size_t>(static_cast<size_t>(stop - start), 40);
    std::string text(reinterpret_cast<const char*>(start), length);
    for (char& c : text)
      if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) > 0x7e) c = '?';  // one printable line
    m_Unclear = std::string(what) + " " + text + " " + why;
    return XToken::Unclear;
  }
  bool Take(size_t bytes, const uint8_t** at) {
    if (Left() < bytes) return false;
    *at = m_At;
    m_At += bytes;
    return true;
  }
  bool TakeWord(uint32_t* value, size_t bytes);

  const uint8_t* m_At;
  const uint8_t* m_End;
  bool m_bBinary;
  size_t m_nFloatBytes;
  uint32_t m_nCount = 0;
  std::string_view m_Name;
  std::string m_Unclear;
  uint32_t m_nListLeft = 0;  // elements of a binary list still to come
  bool m_bFloatList = false;
  XToken m_Last = XToken::End;
  bool m_bRepeat = false;
};

// The classes of a text file's bytes, one look-up each: the look walks
// every byte of every model, and a chain of comparisons per byte cost it
// more than Assimp's own reading.
enum : uint8_t { kSpace = 1, kBrace = 2, kDigit = 4, kNumberStart = 8, kBlank = 16, kCommentMark = 32 };
constexpr std::array<uint8_t, 256> kByteClasses = [] {
  std::array<uint8_t, 256> classes{};
  // Assimp's text reader skips what isspace() calls space: form feeds and
  // vertical tabs too, else a count after one would go unread here.
  for (uint8_t c : {' ', '\t', '\r', '\n', '\f', '\v'}) classes[c] = kSpace | kBlank;
  classes[','] = classes[';'] = kSpace;
  // Quotes and angle brackets are no separators to Assimp's text reader: a
  // string or a GUID is one name to it.
  classes['{'] = classes['}'] = kBrace;
  for (uint8_t c = '0'; c <= '9'; ++c) classes[c] = kDigit | kNumberStart;
  for (uint8_t c : {'-', '+', '.'}) classes[c] = kNumberStart;
  classes['#'] = classes['/'] = kCommentMark;
  return classes;
}();

bool IsSpace(uint8_t c) { return (kByteClasses[c] & kSpace) != 0; }
bool EndsName(uint8_t c) { return (kByteClasses[c] & (kSpace | kBrace)) != 0; }
bool IsDigit(const uint8_t* at, const uint8_t* end) { return at < end && (kByteClasses[*at] & kDigit); }
bool StartsComment(const uint8_t* at, const uint8_t* end) {
  return at < end && (*at == '#' || (*at == '/' && end - at > 1 && at[1] == '/'));
}
// Whether `text` (lower case when `anyCase`) starts at `at`.
bool XScanStarts(const uint8_t* at, const uint8_t* end, std::string_view text, bool anyCase = false) {
  if (static_cast<size_t>(end - at) < text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if ((anyCase ? (at[i] | 0x20) : at[i]) != static_cast<uint8_t>(text[i])) return false;
  return true;
}

// The byte runs inside a token, each to its first byte of another class.
const uint8_t* XScanSpaces(const uint8_t* at, const uint8_t* end) {
  while (at < end && IsSpace(*at)) ++at;
  return at;
}

const uint8_t* XScanName(const uint8_t* at, const uint8_t* end) {
  while (at < end && !EndsName(*at)) ++at;
  return at;
}

// A comment's bytes: Assimp's reader ends one at a CR as at an LF, so a
// file with CR line ends has its counts after the first comment read.
const uint8_t* XScanComment(const uint8_t* at, const uint8_t* end) {
  while (at < end && *at != '\n' && *at != '\r') ++at;
  return at;
}

// What Assimp's reader passes before a number or a separator: spaces and
// comments, no separators.
const uint8_t* XScanBlanks(const uint8_t* at, const uint8_t* end) {
  for (;;) {
    while (at < end && (kByteClasses[*at] & kBlank)) ++at;
    if (!StartsComment(at, end)) return at;
    at = XScanComment(at, end);
  }
}

// The digits of an integer part or an exponent as Assimp's float reader
// takes them; null where it sees them overflow, leaving its place there,
// so that the separator it then demands is missing.
const uint8_t* XScanDigits(const uint8_t* at, const uint8_t* end) {
  uint64_t value = 0;
  for (; IsDigit(at, end); ++at) {
    const uint64_t next = value * 10 + static_cast<uint64_t>(*at - '0');
    if (next < value) return nullptr;
    value = next;
  }
  return at;
}

// A number as Assimp's float reader takes it: a sign; "nan", "inf" or
// "infinity" in any case; else digits, then a point or a comma before a
// fraction's digits (or a bare point), then an exponent. "0,5" is one
// number to it, a half. Null where it gives up.
const uint8_t* XScanReal(const uint8_t* at, const uint8_t* end) {
  if (at < end && (*at == '-' || *at == '+')) ++at;
  const uint8_t lower = at < end ? *at | 0x20 : 0;
  if (lower == 'n' && XScanStarts(at, end, "nan", true)) return at + 3;
  if (lower == 'i' && XScanStarts(at, end, "inf", true)) return at + (XScanStarts(at + 3, end, "inity", true) ? 8 : 3);
  const auto fraction = [end](const uint8_t* p) { return p < end && (*p == '.' || *p == ',') && IsDigit(p + 1, end); };
  if (!IsDigit(at, end) && !fraction(at)) return nullptr;
  if (IsDigit(at, end) && !(at = XScanDigits(at, end))) return nullptr;
  if (fraction(at)) {
    for (++at; IsDigit(at, end); ++at) {
    }
  } else if (at < end && *at == '.') {
    ++at;
  }
  if (at < end && (*at == 'e' || *at == 'E')) {
    if (++at < end && (*at == '-' || *at == '+')) ++at;
    if (!IsDigit(at, end)) return nullptr;
    at = XScanDigits(at, end);
  }
  return at;
}

// The separator Assimp demands after a number, past blanks; null when the
// next byte is none.
const uint8_t* XScanSeparator(const uint8_t* at, const uint8_t* end) {
  at = XScanBlanks(at, end);
  return at < end && (*at == ',' || *at == ';') ? at + 1 : nullptr;
}

// One float of a text file and its separator as Assimp reads them: first
// the words some exporters write for an undefined number (Assimp passes
// nine bytes for "1.#IND00" too), else a number as XScanReal reads it.
const uint8_t* XScanFloat(const uint8_t* at, const uint8_t* end) {
  at = XScanBlanks(at, end);
  const bool undefined = end - at > 3 && (at[2] == '#' || at[3] == '#');
  if (undefined && (XScanStarts(at, end, "-1.#IND00") || XScanStarts(at, end, "1.#IND00"))) {
    if (end - at < 9) return nullptr;
    at += 9;
  } else if (undefined && XScanStarts(at, end, "1.#QNAN0")) {
    at += 8;
  } else if (!(at = XScanReal(at, end))) {
    return nullptr;
  }
  return XScanSeparator(at, end);
}

// n floats in groups of `group`, each group followed by an optional
// separator, as Assimp reads a list of vectors; null where it gives up.
const uint8_t* XScanFloats(const uint8_t* at, const uint8_t* end, uint64_t n, uint64_t group) {
  for (uint64_t i = 1; i <= n && at; ++i) {
    at = XScanFloat(at, end);
    if (at && i % group == 0) {
      at = XScanBlanks(at, end);
      if (at < end && (*at == ',' || *at == ';')) ++at;
    }
  }
  return at;
}

// A number's bytes up to its end; `integer` stays true while all are digits,
// and `digits` is their value modulo 2^32 up to the first that is not.
// `marked` is set by a byte that may start a comment ('#', '/').
const uint8_t* XScanNumber(const uint8_t* at, const uint8_t* end, uint32_t* digits, bool* integer, bool* marked) {
  uint8_t classes = 0;
  for (; at < end && !EndsName(*at); ++at) {
    classes |= kByteClasses[*at];
    if (!(kByteClasses[*at] & kDigit)) *integer = false;
    if (*integer) *digits = *digits * 10 + static_cast<uint32_t>(*at - '0');
  }
  *marked = (classes & kCommentMark) != 0;
  return at;
}

// The number token at `at` (a byte that starts one) as Assimp reads an
// integer: its digits modulo 2^32 to the first that is not, a minus sign
// wrapping it round. Returns its end; `marked` as XScanNumber sets it.
const uint8_t* XScanCount(const uint8_t* at, const uint8_t* end, uint32_t* value, bool* marked) {
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  uint32_t digits = 0;
  bool integer = true;
  at = XScanNumber(at, end, &digits, &integer, marked);
  *value = negative ? 0u - digits : digits;
  return at;
}

// The next number token after the separators at `at`, as XScanCount reads
// it; null when the next token is none (a comment, a brace, a name, the end)
// or may hold a comment.
const uint8_t* XScanNextCount(const uint8_t* at, const uint8_t* end, uint32_t* value) {
  at = XScanSpaces(at, end);
  if (at == end || !(kByteClasses[*at] & kNumberStart)) return nullptr;
  bool marked = false;
  at = XScanCount(at, end, value, &marked);
  return marked ? nullptr : at;
}

// Whether the number token [start, end) has a comment glued to it ("2#x",
// "2//x"), past the words for an undefined number. Reading a number, Assimp
// ends it there and skips the comment with what it hides, braces too; as
// the name of an object it does not know, the same bytes are one word and
// a brace behind it counts.
bool XGluedComment(const uint8_t* start, const uint8_t* end) {
  for (const std::string_view undefined : {"-1.#IND00", "1.#IND00", "1.#QNAN0"})
    if (XScanStarts(start, end, undefined)) start += undefined.size();
  for (const uint8_t* at = start; at < end; ++at)
    if (StartsComment(at, end)) return true;
  return false;
}

// The closing quote of the string whose opening quote is at `start` when
// the string holds a brace or what starts a comment after a space, else
// null. Assimp reads a string whole where it expects one (a bone's name, a
// texture's file) and as words split at spaces elsewhere, where such a
// brace counts and such a comment hides the rest of its line.
const uint8_t* XScanStringOfTwoReadings(const uint8_t* start, const uint8_t* end) {
  const void* found = std::memchr(start + 1, '"', static_cast<size_t>(end - start - 1));
  if (!found) return nullptr;  // no string to Assimp where it expects one
  const uint8_t* close = static_cast<const uint8_t*>(found);
  for (const uint8_t* at = start + 1; at < close; ++at)
    if ((kByteClasses[*at] & kBrace) || (IsSpace(at[-1]) && StartsComment(at, end))) return close;
  return nullptr;
}

// Up to n faces, each a count and that many indices below `size` with only
// separators between them, to the first face that is anything else (see
// SkipTextFaces): the face lists of a model in one run.
const uint8_t* XScanFaces(const uint8_t* at, const uint8_t* end, uint64_t n, uint32_t size, bool cornerless,
                          uint64_t* passed) {
  for (*passed = 0; *passed < n; ++*passed) {
    uint32_t corners = 0;
    const uint8_t* p = XScanNextCount(at, end, &corners);
    if (!p || corners > static_cast<size_t>(end - p) || (corners == 0 && !cornerless)) break;
    uint32_t index = 0, read = 0;
    while (read < corners && (p = XScanNextCount(p, end, &index)) && index < size) ++read;
    if (read < corners) break;
    at = p;
  }
  return at;
}

// Up to n numbers, each after its separators, to the first byte that is
// neither (a comment, a brace, a name): the vertex lists of a model in one
// run.
const uint8_t* XScanNumbers(const uint8_t* at, const uint8_t* end, uint64_t n, uint64_t* skipped) {
  const uint8_t* after = at;  // past the last whole number
  for (*skipped = 0; *skipped < n; ++*skipped) {
    at = XScanSpaces(at, end);
    if (at == end || !(kByteClasses[*at] & kNumberStart)) break;
    uint8_t classes = 0;
    for (++at; at < end && !EndsName(*at); ++at) classes |= kByteClasses[*at];
    if (classes & kCommentMark) break;  // left to NextText, which tells whether it holds a comment
    after = at;
  }
  return after;
}

// The little-endian word of up to four bytes at `at` (of a longer one, its
// low four): each element of a binary list is one.
uint32_t XScanWord(const uint8_t* at, size_t bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < bytes && i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

bool XTokens::TakeWord(uint32_t* value, size_t bytes) {
  const uint8_t* at = nullptr;
  if (!Take(bytes, &at)) return false;
  *value = XScanWord(at, bytes);
  return true;
}

uint64_t XTokens::SkipTextNumbers(uint64_t n) {
  if (m_bBinary || m_bRepeat || n == 0) return 0;
  uint64_t skipped = 0;
  m_At = XScanNumbers(m_At, m_End, n, &skipped);
  if (skipped > 0) m_Last = XToken::Number;
  return skipped;
}

uint64_t XTokens::SkipListNumbers(uint64_t n) {
  if (!m_bBinary || m_bRepeat || m_nListLeft == 0) return 0;
  const size_t width = m_bFloatList ? m_nFloatBytes : 4;
  // An element cut short by the end is left to Next(), which ends there.
  const uint64_t passed = std::min<uint64_t>({n, m_nListLeft, Left() / width});
  m_At += passed * width;
  m_nListLeft -= static_cast<uint32_t>(passed);
  if (passed > 0) m_Last = XToken::Number;
  return passed;
}

uint64_t XTokens::SkipTextFaces(uint64_t n, uint32_t size, bool cornerless) {
  if (m_bBinary || m_bRepeat || n == 0) return 0;
  uint64_t passed = 0;
  m_At = XScanFaces(m_At, m_End, n, size, cornerless, &passed);
  if (passed > 0) m_Last = XToken::Number;
  return passed;
}

bool XTokens::SkipTextFloats(uint64_t n, uint64_t group) {
  if (m_bBinary || m_bRepeat) return false;
  const uint8_t* at = XScanSeparator(m_At, m_End);
  if (at) at = XScanFloats(at, m_End, n, group);
  if (!at) return false;
  m_At = at;
  if (n > 0) m_Last = XToken::Number;
  return true;
}

XToken XTokens::NextText() {
  while (m_At < m_End) {
    const uint8_t c = *m_At;
    if (IsSpace(c)) {
      m_At = XScanSpaces(m_At, m_End);
    } else if (StartsComment(m_At, m_End)) {
      m_At = XScanComment(m_At, m_End);
    } else if (kByteClasses[c] & kBrace) {
      ++m_At;
      return c == '{' ? XToken::Open : XToken::Close;
    } else if (kByteClasses[c] & kNumberStart) {
      const uint8_t* start = m_At;
      bool marked = false;
      m_At = XScanCount(m_At, m_End, &m_nCount, &marked);
      if (marked && XGluedComment(start, m_At)) return UnclearToken("Number", start, m_At, "runs into a comment");
      return XToken::Number;
    } else {
      const uint8_t* start = m_At;
      m_At = XScanName(m_At, m_End);
      if (const uint8_t* close = c == '"' ? XScanStringOfTwoReadings(start, m_End) : nullptr)
        return UnclearToken("String", start, close + 1, "holds a brace or a comment");
      m_Name = std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(m_At - start));
      return XToken::Name;
    }
  }
  return XToken::End;
}

// The words NextBinary reads as a token, one bit each: names, strings, an
// integer, a GUID, lists, braces, "template".
constexpr uint32_t kBinaryTokens = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 0x0a | 1u << 0x0b |
                                   1u << 0x1f;

// The words of a binary file up to the next that is a token (or the end):
// a damaged file is mostly such words, and each read alone cost more than
// the rest of the look.
const uint8_t* XScanOtherWords(const uint8_t* at, const uint8_t* end) {
  for (; end - at >= 2; at += 2)
    if (const uint32_t word = XScanWord(at, 2); word < 32 && (kBinaryTokens >> word & 1)) return at;
  return at;
}

void XTokens::SkipOthers() {
  if (m_bBinary && !m_bRepeat && m_nListLeft == 0) m_At = XScanOtherWords(m_At, m_End);
}

XToken XTokens::NextBinary() {
  for (;;) {
    if (m_nListLeft > 0) {
      --m_nListLeft;
      return TakeWord(&m_nCount, m_bFloatList ? m_nFloatBytes : 4) ? XToken::Number : XToken::End;
    }
    uint32_t token = 0, length = 0;
    const uint8_t* at = nullptr;
    if (!TakeWord(&token, 2)) return XToken::End;
    switch (token) {
      case 1:  // a name
      case 2:  // a string, and the separator token after it
        if (!TakeWord(&length, 4) || !Take(length, &at)) return XToken::End;
        m_Name = std::string_view(reinterpret_cast<const char*>(at), length);
        if (token == 2 && !Take(2, &at)) return XToken::End;
        return XToken::Name;
      case 3:
        return TakeWord(&m_nCount, 4) ? XToken::Number : XToken::End;
      case 5:  // a GUID
        if (!Take(16, &at)) return XToken::End;
        break;
      case 6:
      case 7:
        if (!TakeWord(&m_nListLeft, 4)) return XToken::End;
        m_bFloatList = token == 7;
        break;
      case 0x0a:
        return XToken::Open;
      case 0x0b:
        return XToken::Close;
      case 0x1f:
        m_Name = "template";
        return XToken::Name;
      default:
        return XToken::Other;
    }
  }
}

// Reads the counts of one data object of a counted template, right after
// its opening brace. A token out of place ends the look (Assimp refuses the
// file itself); a count too big for the bytes left fills `problem`.
class CountReader {
 public:
  // `meshVertices` is the vertex count of the mesh the object is a child
  // of, null when it is none.
  CountReader(XTokens& tokens, std::string_view type, std::string& problem, const uint32_t* meshVertices)
      : m_Tokens(tokens), m_Type(type), m_Problem(problem), m_pMeshVertices(meshVertices) {}

  // The next count, false when it is no number or cannot fit, each element
  // being `numbers` numbers.
  bool Count(const char* what, uint32_t numbers, uint32_t* count) {
    if (!Number()) return false;
    *count = m_Tokens.Count();
    const size_t left = m_Tokens.Left();
    if (static_cast<uint64_t>(*count) * numbers <= left) return true;
    m_Problem = std::string(m_Type) + " declares " + std::to_string(*count) + " " + what + " in " +
                std::to_string(left) + " bytes";
    return false;
  }
  // The next `numbers` numbers, false when one is no number or indexes
  // past the `size` elements it points into.
  bool Indices(uint32_t numbers, uint32_t size, const char* element) {
    for (uint32_t i = 0; i < numbers; ++i) {
      if (!Number()) return false;
      if (m_Tokens.Count() >= size) {
        m_Problem = std::string(m_Type) + " indexes " + element + " " + std::to_string(m_Tokens.Count()) + " of " +
                    std::to_string(size);
        return false;
      }
    }
    return true;
  }
  // The next `numbers` numbers, false when one is no number. Runs are passed
  // at once; a token between them (a comment, a list's header) is read alone.
  bool Skip(uint64_t numbers) {
    while ((numbers -= m_Tokens.SkipNumbers(numbers)) > 0) {
      if (!Number()) return false;
      --numbers;
    }
    return true;
  }
  // The next `numbers` floats, in groups of `group` (see SkipTextFloats).
  bool Floats(uint64_t numbers, uint64_t group) {
    return m_Tokens.Binary() ? Skip(numbers) : m_Tokens.SkipTextFloats(numbers, group);
  }
  bool Number() { return Expect(XToken::Number); }
  bool Name() { return Expect(XToken::Name); }
  bool Expect(XToken kind) {
    if (m_Tokens.Next() == kind) return true;
    m_Tokens.GiveBack();
    return false;
  }

  // A list of `what`, three numbers each, then the faces that index them.
  // Assimp takes a face's indices unchecked: one past the list reads past
  // its table (on a mesh without vertices, through a null pointer).
  uint32_t PointsAndFaces(const char* what, const char* element) {
    uint32_t points = 0, faces = 0, indices = 0;
    if (!Count(what, 3, &points) || !Floats(3ull * points, 3) || !Count("faces", 1, &faces)) return points;
    const bool mesh = m_Type == "Mesh";
    for (uint64_t f = m_Tokens.SkipTextFaces(faces, points, !mesh); f < faces; ++f) {
      if (!Count("face indices", 1, &indices)) break;
      // A mesh face of no corners counts as a polygon to Assimp, whose
      // triangulation then aborts the program on an assertion.
      if (indices == 0 && mesh) {
        m_Problem = "Mesh declares a face of no vertices";
        break;
      }
      if (!Indices(indices, points, element)) break;
    }
    return points;
  }

  // Reads the object's counts; a mesh's own returns its vertex count.
  uint32_t Read() {
    uint32_t count = 0, values = 0;
    if (m_Type == "Mesh") return PointsAndFaces("vertices", "vertex");
    if (m_Type == "MeshNormals") {
      PointsAndFaces("normals", "normal");
    } else if (m_Type == "MeshTextureCoords") {
      Count("texture coordinates", 2, &count);
    } else if (m_Type == "MeshVertexColors") {
      Count("vertex colours", 5, &count);
    } else if (m_Type == "MeshMaterialList") {
      if (Skip(1)) Count("material indices", 1, &count);
    } else if (m_Type == "SkinWeights") {
      // Assimp writes each weight at its vertex unchecked, past its table
      // for a vertex the mesh does not have.
      if (Name() && Count("weights", 2, &count) && m_pMeshVertices) Indices(count, *m_pMeshVertices, "vertex");
    } else if (m_Type == "AnimationKey") {
      if (!Skip(1) || !Count("keys", 2, &count)) return 0;
      for (uint32_t k = 0; k < count; ++k)
        if (!Skip(1) || !Count("key values", 1, &values) || !Floats(values, std::max(values, 1u))) break;
    }
    return 0;
  }

 private:
  XTokens& m_Tokens;
  std::string_view m_Type;
  std::string& m_Problem;
  const uint32_t* m_pMeshVertices;
};

// Whether the next token opens an object; it is read again after.
bool NextOpens(XTokens& tokens) {
  const bool opens = tokens.Next() == XToken::Open;
  tokens.GiveBack();
  return opens;
}

}  // namespace

std::string XCountThatCannotFit(const uint8_t* data, size_t size) {
  if (!data || size < kHeader || std::memcmp(data, "xof ", 4) != 0) return {};
  const bool binary = std::memcmp(data + 8, "bin ", 4) == 0;
  if (!binary && std::memcmp(data + 8, "txt ", 4) != 0) return {};
  XTokens tokens(data, size, binary, std::memcmp(data + 12, "0064", 4) == 0);
  std::string problem;
  // A data object opens as "<template> [<name>] {"; the names seen since
  // the last other token are the candidates.
  std::string_view type;
  int names = 0, depth = 0;
  // The meshes open around the current token: their depth and vertex count.
  // Assimp reads bone weights only as a mesh's own child object.
  struct OpenMesh {
    int depth;
    uint32_t vertices;
  };
  std::vector<OpenMesh> meshes;
  for (XToken token = tokens.Next(); token != XToken::End && problem.empty(); token = tokens.Next()) {
    if (token == XToken::Name) {
      // A declaration, no data: skip its braces. Only at the top level:
      // inside an object Assimp takes the word as any other name.
      if (tokens.Name() == "template" && depth == 0) {
        int inner = 0;
        while ((token = tokens.Next()) != XToken::End)
          if (token == XToken::Open) {
            ++inner;
          } else if (token == XToken::Close && --inner <= 0) {
            break;
          }
        names = 0;
        continue;
      }
      if (names == 0 || names == 2) {
        type = tokens.Name();
        names = 1;
      } else {
        names = 2;
      }
      continue;
    }
    if (token == XToken::Open) {
      ++depth;
      if (names > 0) {
        const bool inMesh = !meshes.empty() && meshes.back().depth == depth - 1;
        const uint32_t vertices = CountReader(tokens, type, problem, inMesh ? &meshes.back().vertices : nullptr).Read();
        if (type == "Mesh") meshes.push_back({depth, vertices});
      }
    } else if (token == XToken::Close && depth > 0) {
      if (!meshes.empty() && meshes.back().depth == depth) meshes.pop_back();
      --depth;
    } else if (token == XToken::Number) {
      // Assimp takes the word after a template's name as the object's name
      // whatever it is ("Mesh 2 {"; in a binary file an integer or a whole
      // list): missed, the mesh's counts went unread (billions of faces).
      if (tokens.Binary()) tokens.SkipNumbers(UINT64_MAX);
      if (names == 1 && NextOpens(tokens)) {
        names = 2;
        continue;
      }
      // The numbers the look does not count (a matrix, texture coordinates,
      // bone weights) change nothing here: their run is passed at once.
      tokens.SkipNumbers(UINT64_MAX);
    } else if (token == XToken::Unclear) {
      problem = tokens.Unclear();
    } else if (token == XToken::Other) {
      tokens.SkipOthers();  // no token either: a damaged binary file's words
    }
    names = 0;
  }
  return problem;
}
