#pragma once
// The program's random generator: the classic linear congruential rand/srand
// pair with a 15-bit range. State is per thread; every thread starts at seed 1.
#include <cstdint>

namespace os {

constexpr int RAND_MAX_15 = 32767;

void srand(uint32_t seed);
int rand();  // 0..32767

}  // namespace os
