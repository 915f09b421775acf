#pragma once
// Small file utilities every subsystem uses. Paths are game paths
// (backslashes, matched without regard to case; see platform/os/files.h).
#include <cstdio>
#include <string>

// False for a null or empty path; true when the file can be opened for reading.
bool FileExists(const char* path);
// The size in bytes; 0 when the file cannot be opened.
int FileLength(const char* path);
// True when a was last written before b, compared to the millisecond (the
// test for rebuilding a cache from its source); false when either cannot be
// opened or the times are equal.
bool IsFileOlder(const char* a, const char* b);
// True when "mods" in the current folder is a folder.
bool ModsFolderExists();
// True for "mods\..." in any case: longer than four characters, "mods" and
// a backslash.
bool IsModsPath(const char* path);
// The part after the last backslash (one at position 0 does not count); the
// whole path when there is none; null for null.
const char* FileNameFromPath(const char* path);
// FileNameFromPath cut at its last "." (one at position 0 does not count).
std::string FileTitle(const char* path);
// The path without the extension of its last component, and the new one
// ("maps\map1.map", ".dst" gives "maps\map1.dst"); empty for null.
std::string ReplaceExtension(const char* path, const char* extension);

// Appends the text and a line feed to `file` ("!error.txt" when null) in the
// program folder, whatever the current folder is. Nothing when the file
// cannot be opened.
void LogError(const char* text, const char* file = nullptr);
// The lines written to "!error.txt" in this run: how many, and the first
// (up to its first line feed), so that they reach whoever started the
// program when it ends.
struct ErrorTally {
  unsigned count = 0;
  std::string first;
};
ErrorTally ErrorsLogged();
// LogError of a printf-style text (256 characters at most) into "!error.txt".
[[gnu::format(printf, 1, 2)]] void LogErrorf(const char* format, ...);
// At most 256 characters of the text, then a line feed (report files).
void WriteFileLine(std::FILE* stream, const char* text);
