// The event-log browser over a long period: 62 day files of 100,000 events.
//   open the period (count every file, read no row)
//   show a screenful (40 rows) after a jump to the middle or the end of a
//     freshly opened period
//   apply a Message filter over the 62 files
// The files are made once in $KEX_BENCH_DIR (default /tmp/kex-ledgerview-bench)
// and kept for later runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "gatekeep/eventlog/log_files.h"
#include "ledgerview/core/event_list.h"
#include "ledgerview/core/testing/day_files.h"

namespace {

using namespace std::chrono;
namespace lv = kex::ledgerview;

constexpr int kDays = 62;
constexpr uint64_t kEventsPerDay = 100000;
constexpr year_month_day kFirstDay = 2026y / January / 1;
constexpr int kScreenRows = 40;

year_month_day LastDay() { return year_month_day{sys_days{kFirstDay} + days{kDays - 1}}; }

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    const char* env = std::getenv("KEX_BENCH_DIR");
    std::filesystem::path dir = env != nullptr ? env : "/tmp/kex-ledgerview-bench";
    std::filesystem::create_directories(dir);
    for (int d = 0; d < kDays; ++d) {
      const year_month_day day{sys_days{kFirstDay} + days{d}};
      const auto path = dir / kex::gatekeep::DayFileName(day);
      const auto done = std::filesystem::path(path.string() + ".done");
      if (std::filesystem::exists(done)) continue;
      if (!lv::testing::WriteGeneratedDay(path, day, kEventsPerDay).ok()) std::abort();
      std::FILE* f = std::fopen(done.c_str(), "w");
      if (f != nullptr) std::fclose(f);
    }
    return dir;
  }();
  return folder;
}

void OpenPeriod(benchmark::State& state) {
  Folder();  // made before the clock runs
  lv::NullProgress progress;
  lv::EventList list;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.LoadPeriod(Folder(), kFirstDay, LastDay(), false, progress));
  }
  state.counters["rows"] = static_cast<double>(list.RowCount());
}
BENCHMARK(OpenPeriod)->Unit(benchmark::kMillisecond);

// Jumps to `fraction` of the list (0.5 the middle, 1.0 the end) right after
// the period was opened, and reads one screenful.
void Screenful(benchmark::State& state, double fraction) {
  lv::NullProgress progress;
  lv::EventList list;
  lv::EventFields f;
  for (auto _ : state) {
    state.PauseTiming();
    list.LoadPeriod(Folder(), kFirstDay, LastDay(), false, progress);
    const uint64_t rows = list.RowCount();
    uint64_t first = static_cast<uint64_t>(static_cast<double>(rows) * fraction);
    if (first + kScreenRows > rows) first = rows - kScreenRows;
    state.ResumeTiming();
    for (uint64_t r = first; r < first + kScreenRows; ++r) {
      if (!list.ReadRow(r, &f)) state.SkipWithError("row not read");
    }
    benchmark::DoNotOptimize(f);
  }
}
// Each iteration reopens the period (untimed), so the iterations are fixed.
BENCHMARK_CAPTURE(Screenful, middle, 0.5)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(Screenful, end, 1.0)->Unit(benchmark::kMillisecond)->Iterations(10);
// The worst place inside a file: the last rows of a day in the middle.
BENCHMARK_CAPTURE(Screenful, day_end, (31.0 * kEventsPerDay - 1) / (kDays * kEventsPerDay))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void MessageFilter(benchmark::State& state) {
  lv::NullProgress progress;
  lv::EventList list;
  uint64_t matched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    list.LoadPeriod(Folder(), kFirstDay, LastDay(), false, progress);
    state.ResumeTiming();
    matched = list.ApplyFilter("( Message LIKE '%event 4242%' )", false, progress);
  }
  state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(MessageFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
