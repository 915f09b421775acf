#pragma once
// Environment variables, the program folder and COM start-up.
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/result.h"

namespace os {

std::optional<std::string> GetEnv(const char* name);
void SetEnv(const char* name, std::string_view value);
void UnsetEnv(const char* name);

// The folder the program's diagnostic files belong in ("!ConsoleLog.txt",
// "!error.txt"): the current folder when first asked, unless set before.
const std::string& ProgramFolder();
void SetProgramFolder(std::string_view hostPath);

// COM for the calling thread. The layer only counts the calls.
constexpr unsigned COINIT_MULTITHREADED = 0x0;
constexpr unsigned COINIT_SPEED_OVER_MEMORY = 0x8;
constexpr unsigned COINIT_DISABLE_OLE1DDE = 0x4;
HRESULT CoInitializeEx(unsigned flags);
void CoUninitialize();
int ComInitCount();  // calls to CoInitializeEx minus calls to CoUninitialize

}  // namespace os
