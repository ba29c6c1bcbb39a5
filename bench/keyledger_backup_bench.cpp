// Account backups on a full store: 20,000 accounts after "Guest".
//
//   BM_BackupExportImport  the backup container written into a buffer, then
//                          imported back (which saves the registry copy)
//   BM_BackupExport        the export alone
//
// Run a Release build: kex_bench_keyledger_backup --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <keyledger/keyledger.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keyledger/api/backup.h"
#include "bench/bench_store.h"
#include "keyledger/api/library.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace {

using kex::keyledger::Library;

constexpr int kAccounts = 20000;

// One full store for the whole run.
class FullStore {
 public:
  static FullStore& Get() {
    static FullStore store;
    return store;
  }
  Library& lib() { return Library::Get(); }

 private:
  FullStore() { kex::bench::StartLibraryWithOperators(temp_, 1, kAccounts); }

  kex::testing::TempRoot temp_;
};

std::vector<uint8_t> ExportOnce(Library& lib) {
  uint32_t size = 0;
  if (kex::keyledger::BackupExportToBuffer(lib, nullptr, &size) != 4) std::abort();
  std::vector<uint8_t> buffer(size);
  if (kex::keyledger::BackupExportToBuffer(lib, buffer.data(), &size) != 0) std::abort();
  return buffer;
}

void BM_BackupExportImport(benchmark::State& state) {
  Library& lib = FullStore::Get().lib();
  for (auto _ : state) {
    std::vector<uint8_t> container = ExportOnce(lib);
    if (kex::keyledger::BackupImportFromBuffer(lib, container.data(), static_cast<uint32_t>(container.size())) != 0) {
      state.SkipWithError("import failed");
      break;
    }
    benchmark::DoNotOptimize(container.data());
  }
}
BENCHMARK(BM_BackupExportImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BackupExport(benchmark::State& state) {
  Library& lib = FullStore::Get().lib();
  for (auto _ : state) {
    std::vector<uint8_t> container = ExportOnce(lib);
    benchmark::DoNotOptimize(container.data());
  }
}
BENCHMARK(BM_BackupExport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
