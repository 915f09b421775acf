#pragma once
// Names in the input layer (key names, script words) compare without regard
// to case, folding ASCII letters only.
#include <algorithm>
#include <string_view>

namespace input {

inline bool EqualNoCase(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace input
