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
  FullStore() {
    ::setenv("KEX_ROOT", temp_.path().c_str(), 1);
    if (InitialPassword() != 1) std::abort();
    kex::keyledger::FirstRunInfo info;
    info.id = "admin";
    info.password = "secret";
    info.now = lib().LocalNow();
    if (lib().butler().BuildDefaultStore(info) != PW_ERROR_OK) std::abort();
    const bool ok = lib().butler().WithStore([&](kex::keyledger::StoreBlock& block, kex::keyledger::StoreLists&) {
      const kex::keyledger::AccountRecord admin = block.records[1];
      for (int i = 1; i <= kAccounts; ++i) {
        kex::keyledger::AccountRecord& r = block.records[i];
        r = admin;
        kex::platform::text::CopyToField(r.id, "Operator-" + std::to_string(i));
        kex::platform::text::CopyToField(r.password, "pw-" + std::to_string(i));
        r.level = kex::keyledger::kLevelUser;
      }
      block.header.last_index = kAccounts;
    });
    if (!ok) std::abort();
    lib().butler().MarkDirty();
    if (!lib().butler().Save().ok()) std::abort();
  }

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
