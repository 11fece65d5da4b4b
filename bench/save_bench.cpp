// The cost of saving the player record.
//
// BM_SaveLocal is one full save of the default record through the persistence manager: encode,
// write the temporary file, sync it, rename it over the save file, sync the folder (plus the
// manager's log lines). BM_BareWriteSequence is the same write sequence of the same bytes done
// directly with system calls, the baseline. BM_SaveAgainstBare alternates the two in one loop,
// so that drifting device latency hits both alike, and reports their ratio (goal: at most 1.1).
// BM_Encode, BM_Decode and BM_EncodeDecode measure the encoding alone (goal: encoding at most
// 20 us).
//
// The files go to $MIRENDAL_BENCH_DIR, or to a new folder under the system's temporary folder.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/engine/engine.h"
#include "progress/default_catalogue.h"
#include "progress/player_record_codec.h"
#include "progress/save_data.h"

namespace {

std::filesystem::path benchFolder() {
  static const std::filesystem::path folder = [] {
    if (const char* dir = std::getenv("MIRENDAL_BENCH_DIR"); dir != nullptr && *dir != '\0') {
      std::filesystem::create_directories(dir);
      return std::filesystem::path(dir);
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mirendal-save-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

// The persistence manager of a small engine whose data folder is the bench folder.
struct SaveWorld {
  SaveWorld() {
    mir::EngineConfig config;
    config.dataFolder = benchFolder() / "manager";
    std::filesystem::create_directories(config.dataFolder);
    engine = std::make_unique<mir::Engine>(config);
    engine->log().setSink(nullptr);
    saveData::Instance = {};
    save = &engine->createObject("Persistence").add<saveData>();
    save->saveLocal();  // the file exists from now on, as in play
  }
  ~SaveWorld() { saveData::Instance = {}; }
  std::unique_ptr<mir::Engine> engine;
  saveData* save = nullptr;
};

// The write sequence of a save, done directly: temporary file, write, sync, close, rename,
// folder sync.
void bareWrite(const std::filesystem::path& file, const std::filesystem::path& tmp,
               const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  if (::fsync(fd) != 0) std::abort();
  ::close(fd);
  if (std::rename(tmp.c_str(), file.c_str()) != 0) std::abort();
  const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(dir);
  ::close(dir);
}

struct BareWorld {
  BareWorld()
      : folder(benchFolder() / "bare"),
        file(folder / "playerData.data"),
        tmp(folder / "playerData.data.tmp"),
        bytes(encodePlayerRecord(firstStartRecord())) {
    std::filesystem::create_directories(folder);
    bareWrite(file, tmp, bytes);
  }
  std::filesystem::path folder, file, tmp;
  std::vector<std::uint8_t> bytes;
};

void BM_SaveLocal(benchmark::State& state) {
  SaveWorld world;
  for (auto _ : state) world.save->saveLocal();
  state.counters["bytes"] = static_cast<double>(encodePlayerRecord(world.save->mData).size());
}
BENCHMARK(BM_SaveLocal)->Unit(benchmark::kMicrosecond);

void BM_BareWriteSequence(benchmark::State& state) {
  BareWorld world;
  for (auto _ : state) bareWrite(world.file, world.tmp, world.bytes);
}
BENCHMARK(BM_BareWriteSequence)->Unit(benchmark::kMicrosecond);

void BM_SaveAgainstBare(benchmark::State& state) {
  SaveWorld save;
  BareWorld bare;
  using Clock = std::chrono::steady_clock;
  Clock::duration saving{}, writing{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    save.save->saveLocal();
    const auto t1 = Clock::now();
    bareWrite(bare.file, bare.tmp, bare.bytes);
    const auto t2 = Clock::now();
    saving += t1 - t0;
    writing += t2 - t1;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["save_us"] = std::chrono::duration<double, std::micro>(saving).count() / n;
  state.counters["bare_us"] = std::chrono::duration<double, std::micro>(writing).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(saving).count() /
                            std::chrono::duration<double>(writing).count();
}
BENCHMARK(BM_SaveAgainstBare)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_Encode(benchmark::State& state) {
  const PlayerData record = firstStartRecord();
  for (auto _ : state) benchmark::DoNotOptimize(encodePlayerRecord(record));
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMicrosecond);

void BM_Decode(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = encodePlayerRecord(firstStartRecord());
  for (auto _ : state) benchmark::DoNotOptimize(decodePlayerRecord(bytes));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMicrosecond);

void BM_EncodeDecode(benchmark::State& state) {
  const PlayerData record = firstStartRecord();
  for (auto _ : state) benchmark::DoNotOptimize(decodePlayerRecord(encodePlayerRecord(record)));
}
BENCHMARK(BM_EncodeDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
