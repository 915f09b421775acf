// The containers' costs: finding an entry by name, and reading a text entry
// whole (unscrambled) and line by line, set against an fread of the loose
// file the entry was packed from.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "engine/core/file_mgr.h"
#include "platform/os/env.h"
#include "platform/os/files.h"

namespace {

constexpr int kEntries = 400;           // scripts in the container besides the big one
constexpr size_t kBigEntry = 1 << 20;   // bytes of the big text entry

std::string ScriptName(int i) { return "scripts\\vehicles\\vehicle_" + std::to_string(i) + ".txt"; }

// A GameData container packed in a scratch folder (removed at exit): one
// text entry of 1 MB (80-character lines) first, then kEntries scripts of
// about 2 KB.
class Container {
 public:
  Container() : folder_("containers") {
    if (!folder_.Ok()) return;
    os::SetProgramFolder(folder_.Path().string());
    os::CreateDirectory("data");
    os::CreateDirectory("scripts");
    os::CreateDirectory("scripts\\vehicles");
    auto write = [](const std::string& path, size_t bytes) {
      FilePtr file(os::OpenFile(path, "wb"));
      const std::string line = "mesh prefabs\\vehicles\\tractor_body.x  scale 1.0 1.0 1.0  colour 0.8 0.1 0.1\n";
      for (size_t n = 0; file && n + line.size() <= bytes; n += line.size()) std::fputs(line.c_str(), file.get());
    };
    write("scripts\\big.txt", kBigEntry);
    EFileMgr::AddFile("GameData", "scripts\\big.txt", true);
    for (int i = 0; i < kEntries; ++i) {
      write(ScriptName(i), 2048);
      EFileMgr::AddFile("GameData", ScriptName(i).c_str(), true);
    }
    uint32_t last = 0;
    ready_ = EFileMgr::OpenFile("GameData", "scripts\\big.txt", bigSize_) && bigSize_ > kBigEntry / 2 &&
             EFileMgr::OpenFile("GameData", ScriptName(kEntries - 1).c_str(), last) && last > 0;
  }
  bool Ready(benchmark::State& state) const {
    return bench::Premise(state, ready_, "the GameData container could not be packed and read back");
  }
  size_t BigEntrySize() const { return bigSize_; }

 private:
  bench::ScratchFolder folder_;
  bool ready_ = false;
  uint32_t bigSize_ = 0;
};

const Container& TheContainer() {
  static const Container container;
  return container;
}

// Finding one script: range(0) is its index (0 the first script, 399 the
// 400th), so the ratio of the last to the first is what the entries before
// it cost.
void BM_ContainerLookup(benchmark::State& state) {
  if (!TheContainer().Ready(state)) return;
  std::string name = ScriptName(static_cast<int>(state.range(0)));
  uint32_t found = 0;
  if (!bench::Premise(state, EFileMgr::OpenFile("GameData", name.c_str(), found) && found > 0, name + " was not found"))
    return;
  for (auto _ : state) {
    uint32_t length = 0;
    benchmark::DoNotOptimize(EFileMgr::OpenFile("GameData", name.c_str(), length));
  }
}
BENCHMARK(BM_ContainerLookup)->Arg(0)->Arg(kEntries / 2)->Arg(kEntries - 1);

// Both read the same 1 MB of text from the page cache into memory: the
// container's entry, found and unscrambled, and (BM_Fread1MB) the loose
// file it was packed from.
void BM_OpenTextFile1MB(benchmark::State& state) {
  if (!TheContainer().Ready(state)) return;
  for (auto _ : state) {
    FileMgr.OpenTextFile("GameData", "scripts\\big.txt");
    FileMgr.CloseTextFile();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheContainer().BigEntrySize()));
}
BENCHMARK(BM_OpenTextFile1MB);

// What a script parser does once the entry is open: the whole entry, line
// by line (the open and close are not timed).
void BM_ReadTextEntry1MBLines(benchmark::State& state) {
  if (!TheContainer().Ready(state)) return;
  char line[256];
  for (auto _ : state) {
    state.PauseTiming();
    const bool opened = FileMgr.OpenTextFile("GameData", "scripts\\big.txt");
    state.ResumeTiming();
    size_t characters = 0;
    while (!FileMgr.TextFileEof()) {
      FileMgr.ReadTextLine(line, 255);
      characters += std::strlen(line) + 1;
    }
    benchmark::DoNotOptimize(line);
    state.PauseTiming();
    FileMgr.CloseTextFile();
    state.ResumeTiming();
    if (!bench::Premise(state, opened && characters == TheContainer().BigEntrySize(),
                        "the lines read are not the whole entry"))
      return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheContainer().BigEntrySize()));
}
BENCHMARK(BM_ReadTextEntry1MBLines);

void BM_Fread1MB(benchmark::State& state) {
  if (!TheContainer().Ready(state)) return;
  std::error_code error;
  std::vector<char> bytes(std::filesystem::file_size("scripts/big.txt", error));
  for (auto _ : state) {
    FilePtr file(os::OpenFile("scripts\\big.txt", "rb"));
    const size_t read = file ? std::fread(bytes.data(), 1, bytes.size(), file.get()) : 0;
    if (!bench::Premise(state, !error && read == bytes.size(), "the loose file could not be read whole")) return;
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Fread1MB);

}  // namespace
