#include "engine/core/file_helpers.h"

#include <cstdio>
#include <string>

#include "platform/os/env.h"
#include "platform/os/files.h"

void LogError(const char* text, const char* file) {
  std::string path = os::ProgramFolder() + "/" + (file ? file : "!error.txt");
  std::FILE* f = os::OpenFile(path, "a");
  if (!f) return;
  std::fputs(text ? text : "", f);
  std::fputc('\n', f);
  std::fclose(f);
}
