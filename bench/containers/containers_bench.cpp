// The containers' costs: a lookup walks the container from its start, and a
// text entry is read and unscrambled whole; set against a plain memcpy of
// the same bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/file_mgr.h"
#include "platform/os/env.h"
#include "platform/os/files.h"

namespace {

constexpr int kEntries = 400;           // scripts in the container besides the big one
constexpr size_t kBigEntry = 1 << 20;   // bytes of the big text entry

std::string ScriptName(int i) { return "scripts\\vehicles\\vehicle_" + std::to_string(i) + ".txt"; }

// Packs a GameData container in a scratch folder: one text entry of 1 MB
// (80-character lines) first, then kEntries scripts of about 2 KB.
void MakeContainer() {
  static bool made = [] {
    char folder[] = "/tmp/tillholm-bench-containers-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
    os::SetProgramFolder(folder);
    os::CreateDirectory("data");
    os::CreateDirectory("scripts");
    os::CreateDirectory("scripts\\vehicles");
    auto write = [](const std::string& path, size_t bytes) {
      FilePtr file(os::OpenFile(path, "wb"));
      const std::string line = "mesh prefabs\\vehicles\\tractor_body.x  scale 1.0 1.0 1.0  colour 0.8 0.1 0.1\n";
      for (size_t n = 0; n + line.size() <= bytes; n += line.size()) std::fputs(line.c_str(), file.get());
    };
    write("scripts\\big.txt", kBigEntry);
    EFileMgr::AddFile("GameData", "scripts\\big.txt", true);
    for (int i = 0; i < kEntries; ++i) {
      write(ScriptName(i), 2048);
      EFileMgr::AddFile("GameData", ScriptName(i).c_str(), true);
    }
    return true;
  }();
  (void)made;
}

size_t BigEntrySize() {
  uint32_t length = 0;
  EFileMgr::OpenFile("GameData", "scripts\\big.txt", length);
  return length;
}

// Finding one script: range(0) is its index, so its cost grows with the
// entries before it.
void BM_ContainerLookup(benchmark::State& state) {
  MakeContainer();
  std::string name = ScriptName(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    uint32_t length = 0;
    benchmark::DoNotOptimize(EFileMgr::OpenFile("GameData", name.c_str(), length));
  }
}
BENCHMARK(BM_ContainerLookup)->Arg(0)->Arg(kEntries / 2)->Arg(kEntries - 1);

void BM_OpenTextFile1MB(benchmark::State& state) {
  MakeContainer();
  for (auto _ : state) {
    FileMgr.OpenTextFile("GameData", "scripts\\big.txt");
    FileMgr.CloseTextFile();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigEntrySize()));
}
BENCHMARK(BM_OpenTextFile1MB);

// What a script parser does: the whole entry, line by line.
void BM_ReadTextEntry1MBLines(benchmark::State& state) {
  MakeContainer();
  char line[256];
  for (auto _ : state) {
    FileMgr.OpenTextFile("GameData", "scripts\\big.txt");
    while (!FileMgr.TextFileEof()) FileMgr.ReadTextLine(line, 255);
    FileMgr.CloseTextFile();
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigEntrySize()));
}
BENCHMARK(BM_ReadTextEntry1MBLines);

void BM_Memcpy1MB(benchmark::State& state) {
  MakeContainer();
  std::vector<char> from(BigEntrySize(), 'x'), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * from.size()));
}
BENCHMARK(BM_Memcpy1MB);

}  // namespace
