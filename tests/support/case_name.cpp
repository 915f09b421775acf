/*
 * Builds the name in one pass, with a flag that carries each word break to the next kept
 * character.
 */
#include "tests/support/case_name.h"

#include <cctype>

namespace testing_support {

std::string CaseName(std::string_view words) {
  std::string name;
  bool wordStart = true;
  for (char c : words) {
    // The cctype functions are undefined for negative char values.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '_') {
      name += wordStart ? static_cast<char>(std::toupper(u)) : c;
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return name;
}

}  // namespace testing_support
