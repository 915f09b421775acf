#pragma once
// Text helpers shared by every subsystem. Texts are 8-bit, in code page 1250.
// Functions that produce a new text return it as a string of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/math/vector.h"

// --- case and comparison ---
// The program's case tables pair the ASCII letters, the Polish letters and
// some Western accented letters of code page 1250 (built at compile time).
char ToUpperChar(char c);
char ToLowerChar(char c);
void ToUpperString(char* text);  // in place; nothing for null
void ToLowerString(char* text);
// -1, 0 or 1; only ASCII A..Z fold to a..z; a text that ends first is the smaller.
int CompareNoCase(const char* a, const char* b);
// The text as CompareNoCase sees it: two texts compare equal exactly when
// their keys are equal.
std::string NoCaseKey(const char* text);
// The same into a kept string, which keeps its storage from call to call.
void NoCaseKey(const char* text, std::string* key);
// Hash and equality of texts as CompareNoCase sees them, so a map keyed by
// texts is searched with a view of a line: a key built for every look-up
// was an allocation for each long one.
struct NoCaseHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept;
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};
bool CharEqualNoCase(char a, char b);  // ASCII folding only
// True when the text begins with the prefix (CharEqualNoCase); false for null.
bool MatchesPrefix(const char* text, const char* prefix);
// True when the part occurs in the text, both lowered through the case tables
// (each cut to 2047 characters); false when either is empty.
bool ContainsNoCase(const char* text, const char* part);
// Index of the first entry equal by CompareNoCase in a list ended by null; -1
// when there is none.
int FindStringInList(const char* text, const char* const* list);
// True when every character is an ASCII letter, a digit or one of "!-.\_".
bool IsValidFileName(const char* text);
bool IsDigitChar(char c);

// --- copying and conversion ---
// Copies at most n characters and a terminator.
void CopyLeft(char* destination, const char* source, size_t n);
// Appends what fits in a destination of `capacity` bytes, always terminated.
void AppendString(const char* source, char* destination, size_t capacity);
// Copies the source when it is shorter than the limit; otherwise logs
// "ERROR: safe_string_copy() Source String Too Long!" and the context to
// "!error.txt" and the log, and empties the destination.
void safe_string_copy(const char* context, size_t limit, char* destination, const char* source);
// Removes trailing blanks and tabs, never the first character.
void TrimRight(char* text);
// The bone name after a leading "mixamorig_" (any case), else the name.
const char* StripMixamoPrefix(const char* name);
// The decimal number after leading blanks; 0 when no digit follows them.
int ParseUInt(const char* text);
// Three numbers separated by blanks or tabs (at most 255 characters); nothing
// for a null or empty text.
void ParseVector3(const char* text, math::Float3* v);
// The first 999 characters in UTF-16; empty for null.
std::u16string ToWide(const char* text);
// Decimal with a leading "0" below 10.
std::string TwoDigits(unsigned value);
// The text with its first letter in upper case (ToUpperChar); empty for null.
std::string FirstUpper(const char* text);

// --- layout and numbers ---
// Wraps the text into lines of at most width - 1 characters, moving whole
// words down; `output` holds maxLines lines of `width` bytes each (at most
// 6144 bytes in all). Returns the number of lines written.
int WrapText(const char* text, char* output, int width, int maxLines);
// Groups of three digits, each followed by a blank ("1 234 567 "); one or
// two digits stand alone; negative values count as 0.
std::string FormatThousands(int n);
// The amount as money: FormatThousands of the integer part, then ",cc" with
// the cents cut (not rounded) in place of the trailing blank; no cents part
// when they are 0; negative amounts show as 0.
std::string FormatMoney(float amount);
// Two decimals, rounded by the third decimal of the six-decimal text.
std::string FormatFixed2(double value);
// The 32-bit name identifier; case-sensitive; 0 for null or empty.
uint32_t HashName(const char* text);
