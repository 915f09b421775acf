#pragma once
// Marks a harness check the fuzzer is not to trace for coverage: a check
// passes for every input, so its branches tell the fuzzer nothing, and
// traced they cost a call per compare, more than some reads they check.
// AddressSanitizer still checks every byte it reads.
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
