#pragma once
// Readable names for the cases of parameterised tests.
#include <string>
#include <string_view>

namespace testing_support {

// A case's description as a test name: each word capitalised and joined,
// anything but letters, digits and underscores left out ("constant buffer
// of 208" gives "ConstantBufferOf208").
std::string CaseName(std::string_view words);

}  // namespace testing_support
