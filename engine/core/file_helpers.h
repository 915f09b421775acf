#pragma once
// Small file utilities every subsystem uses.

// Appends the text and a line feed to `file` ("!error.txt" when null) in the
// program folder, whatever the current folder is. Nothing when the file
// cannot be opened.
void LogError(const char* text, const char* file = nullptr);
