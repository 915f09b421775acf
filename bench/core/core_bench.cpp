// Per-call cost of the core helpers every subsystem leans on: the name hash,
// name comparison, the money format and the save-stream writers.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/support/bench_support.h"
#include "engine/core/orientation.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"

namespace {

void BM_HashName(benchmark::State& state) {
  const char* name = "WEDDING_CEREMONY";
  for (auto _ : state) benchmark::DoNotOptimize(HashName(name));
}
BENCHMARK(BM_HashName);

void BM_CompareNoCase(benchmark::State& state) {
  const char* a = "prefabs\\vehicles\\Tractor_Red";
  const char* b = "PREFABS\\Vehicles\\tractor_red";
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(CompareNoCase(a, b));
  }
}
BENCHMARK(BM_CompareNoCase);

void BM_FormatMoney(benchmark::State& state) {
  float amount = 1234567.89f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(amount);
    benchmark::DoNotOptimize(FormatMoney(amount));
  }
}
BENCHMARK(BM_FormatMoney);

const Orientation kOrientation = Orientation::FromAngles(0.5f, 0.1f, 0.0f);
const unsigned char kRecord[268] = {};  // the size of the player record

// Both sides make the same writer call with the same value; one into a file, one into memory.
// One writer call per iteration into a file stream (buffered, as saves are).
template <typename Write>
void ToFile(benchmark::State& state, Write write) {
  auto stream = SaveStream::Open("/dev/null", "wb");
  if (!bench::Premise(state, stream != nullptr, "cannot open /dev/null")) return;
  for (auto _ : state) write(stream.get());
}

// One writer call per iteration into a memory stream, started afresh now and
// then so it does not grow without end.
template <typename Write>
void ToMemory(benchmark::State& state, Write write) {
  auto stream = std::make_unique<SaveStream>();
  int calls = 0;
  for (auto _ : state) {
    write(stream.get());
    if (++calls == 1 << 10) {
      state.PauseTiming();
      stream = std::make_unique<SaveStream>();
      calls = 0;
      state.ResumeTiming();
    }
  }
}

auto writeInt = [](SaveStream* s) { WriteInt(s, 123456); };
auto writeFloat = [](SaveStream* s) { WriteFloat(s, 0.25f); };
auto writeDouble = [](SaveStream* s) { WriteDouble(s, 0.125); };
auto writeByte = [](SaveStream* s) { WriteByte(s, 1); };
auto writeString = [](SaveStream* s) { WriteString(s, "maps\\map1.map"); };
auto writeVector3 = [](SaveStream* s) { WriteVector3(s, {1.0f, 2.0f, 3.0f}); };
auto writeOrientation = [](SaveStream* s) { WriteOrientation(s, &kOrientation); };
auto writeBytes = [](SaveStream* s) { WriteBytes(s, kRecord, sizeof kRecord); };

BENCHMARK_CAPTURE(ToFile, WriteInt, writeInt);
BENCHMARK_CAPTURE(ToFile, WriteFloat, writeFloat);
BENCHMARK_CAPTURE(ToFile, WriteDouble, writeDouble);
BENCHMARK_CAPTURE(ToFile, WriteByte, writeByte);
BENCHMARK_CAPTURE(ToFile, WriteString, writeString);
BENCHMARK_CAPTURE(ToFile, WriteVector3, writeVector3);
BENCHMARK_CAPTURE(ToFile, WriteOrientation, writeOrientation);
BENCHMARK_CAPTURE(ToFile, WriteBytes268, writeBytes);

BENCHMARK_CAPTURE(ToMemory, WriteInt, writeInt);
BENCHMARK_CAPTURE(ToMemory, WriteFloat, writeFloat);
BENCHMARK_CAPTURE(ToMemory, WriteDouble, writeDouble);
BENCHMARK_CAPTURE(ToMemory, WriteByte, writeByte);
BENCHMARK_CAPTURE(ToMemory, WriteString, writeString);
BENCHMARK_CAPTURE(ToMemory, WriteVector3, writeVector3);
BENCHMARK_CAPTURE(ToMemory, WriteOrientation, writeOrientation);
BENCHMARK_CAPTURE(ToMemory, WriteBytes268, writeBytes);

}  // namespace
