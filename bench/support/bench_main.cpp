// The main of every benchmark program: Google Benchmark's, with exit status
// 1 when a benchmark's premise did not hold.
#include <benchmark/benchmark.h>

#include "bench/support/bench_support.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return bench::PremiseFailures() > 0 ? 1 : 0;
}
