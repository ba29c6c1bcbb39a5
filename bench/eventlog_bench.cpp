// Sustained rate of the server's event log: every LogEvent writes and commits
// one row to today's database.
#include <benchmark/benchmark.h>

#include "gatekeep/eventlog/event_log.h"
#include "platform/testing/temp_root.h"

namespace {

void BM_LogEventCommitted(benchmark::State& state) {
  kex::testing::TempRoot tmp;
  kex::gatekeep::EventLog log(tmp.root(), kex::platform::Clock::System(), {});
  const kex::gatekeep::EventClient client{"Camera-Entrance-01", "192.168.10.21"};
  if (!log.OpenTodayDatabase().ok()) {
    state.SkipWithError("cannot open today's database");
    return;
  }
  for (auto _ : state) {
    kex::Status st = log.LogEvent(16, "Camera-Entrance-01", std::nullopt, &client);
    if (!st.ok()) {
      state.SkipWithError(st.ToString().c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogEventCommitted)->MinTime(1.0)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
