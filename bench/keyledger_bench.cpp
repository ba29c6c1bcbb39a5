// The account library on a full store: 20,000 accounts after "Guest".
//
//   BM_GetPrivilege64FullCheck  GetPrivilege_64 (full check of the store) of
//                               accounts spread over the whole store
//   BM_IsIDVaildR               IsIDVaild_R of the same accounts
//   BM_SaveFullStore            writing the registry copy (21 MB payload)
//   BM_LoadFullStore            reading it back into the block
//   BM_Rc2Only                  RC2-CBC of the same number of bytes, the
//                               cipher's share of a save or load
//
// Run a Release build: kex_bench_keyledger --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <keyledger/keyledger.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/crypto/rc2.h"
#include "bench/bench_store.h"
#include "keyledger/api/library.h"
#include "keyledger/store/templates.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace {

using kex::keyledger::Library;

constexpr int kAccounts = 20000;

std::string IdOf(int i) { return kex::bench::OperatorId(i); }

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

std::vector<int> Picks() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pick(1, kAccounts);
  std::vector<int> picks(1024);
  for (int& p : picks) p = pick(rng);
  return picks;
}

void BM_GetPrivilege64FullCheck(benchmark::State& state) {
  FullStore::Get();
  const std::vector<int> picks = Picks();
  std::vector<KL_PRIVILEGE_RECORD_64> records(picks.size());
  for (std::size_t i = 0; i < picks.size(); ++i) {
    kex::platform::text::CopyToField(records[i].id, IdOf(picks[i]));
    kex::platform::text::CopyToField(records[i].password, "pw-" + std::to_string(picks[i]));
  }
  std::size_t n = 0;
  for (auto _ : state) {
    KL_PRIVILEGE_RECORD_64& r = records[n++ % records.size()];
    if ((GetPrivilege_64(1, 1, &r) & 0xFFFF) != PW_ERROR_OK) state.SkipWithError("GetPrivilege_64 failed");
  }
}
BENCHMARK(BM_GetPrivilege64FullCheck);

void BM_IsIDVaildR(benchmark::State& state) {
  FullStore::Get();
  std::vector<std::string> ids;
  for (const int p : Picks()) ids.push_back(IdOf(p));
  std::size_t n = 0;
  for (auto _ : state) {
    if ((IsIDVaild_R(ids[n++ % ids.size()].c_str(), 0) & 0xFFFF) != PW_ERROR_OK) {
      state.SkipWithError("IsIDVaild_R failed");
    }
  }
}
BENCHMARK(BM_IsIDVaildR);

void BM_SaveFullStore(benchmark::State& state) {
  FullStore& store = FullStore::Get();
  for (auto _ : state) {
    store.lib().butler().MarkDirty();
    if (!store.lib().butler().Save().ok()) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kex::keyledger::ImageSize(kAccounts)));
}
BENCHMARK(BM_SaveFullStore)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadFullStore(benchmark::State& state) {
  FullStore& store = FullStore::Get();
  for (auto _ : state) {
    if (!store.lib().butler().Reload().ok()) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kex::keyledger::ImageSize(kAccounts)));
}
BENCHMARK(BM_LoadFullStore)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Rc2Only(benchmark::State& state) {
  const std::size_t size = kex::keyledger::ImageSize(kAccounts);
  auto key = kex::crypto::Rc2Key::Generate();
  if (!key.ok()) {
    state.SkipWithError("RC2 unavailable");
    return;
  }
  std::vector<uint8_t> buffer(kex::crypto::Rc2Key::PaddedSize(size), 0x5A);
  for (auto _ : state) {
    auto done = key->EncryptInPlace(buffer, size);
    if (!done.ok()) state.SkipWithError("encrypt failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_Rc2Only)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
