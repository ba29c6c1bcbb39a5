// Directory passes applied to the account store (the store side only: the
// readings are made up, no directory server is asked), on a directory-mode
// store with the real cipher.
//
//   BM_FirstPass         a full pass of 20,000 users into a store holding
//                        only "Guest": 20,000 accounts added
//   BM_SteadyPass        the same pass again: nothing changes
//   BM_TenPercentPass    2,000 of the 20,000 changed: 1,000 renamed, 1,000
//                        moved to another level (removed and added anew)
//   BM_BuildPayload      the save's payload of the full store built from the
//                        block (what a save must do while the block is held)
// Counters: locked_ms, how long ApplyDirectoryPass held the store mutex (the
// mean of the iterations), and locked_max_ms, the longest of them (the first
// pass of a process also pays for its first touch of fresh memory).
//
// Run a Release build: kex_bench_keyledger_directory_apply
//   --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/keyset/capi.h"
#include "keyledger/store/butler.h"
#include "keyledger/store/payload_writer.h"
#include "platform/testing/temp_root.h"

namespace {

using kex::keyledger::CMyButler;
using kex::keyledger::DirectoryApplyStats;
using kex::keyledger::DirectoryReading;
using kex::keyledger::StoreResult;

constexpr int kUsers = 20000;

std::string GuidOf(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-0000-4000-8000-%012X}", static_cast<unsigned>(i), static_cast<unsigned>(i));
  return text;
}

// Every user in the User group; with `changed`, every tenth user renamed
// (odd tenths) or made a Power User (even tenths).
DirectoryReading Reading(bool changed) {
  DirectoryReading reading;
  reading.full = true;
  reading.accounts.reserve(kUsers);
  for (int i = 1; i <= kUsers; ++i) {
    kex::keyledger::DirectoryAccount user{GuidOf(i), "dir-user-" + std::to_string(i), false, kex::keyledger::kLevelUser};
    if (changed && i % 10 == 0) {
      if ((i / 10) % 2 == 1) {
        user.id += "-renamed";
      } else {
        user.level = kex::keyledger::kLevelPowerUser;
      }
    }
    reading.accounts.push_back(std::move(user));
  }
  return reading;
}

// A directory-mode store on a private data root, holding only "Guest".
class DirectoryStore {
 public:
  static DirectoryStore& Get() {
    static DirectoryStore store;
    return store;
  }
  CMyButler& butler() { return *butler_; }

  // Back to "Guest" alone (and saved).
  void Empty() {
    const StoreResult r = butler_->WithStore([](kex::keyledger::StoreBlock& block, kex::keyledger::StoreLists& lists) {
      block.header.last_index = 0;
      lists.emails.clear();
      lists.profiles.clear();
    });
    if (r != StoreResult::kOk) std::abort();
  }

  StoreResult Apply(const DirectoryReading& reading, DirectoryApplyStats* stats) {
    return butler_->ApplyDirectoryPass(reading, stats);
  }

 private:
  DirectoryStore() {
    kex::keyledger::ButlerOptions options;
    options.directory_mode = true;
    options.cipher_factory = [root = temp_.root()] { return std::make_unique<kex::CMyCAPI>(root); };
    butler_ = CMyButler::Open(temp_.root(), std::move(options));
    kex::keyledger::FirstRunInfo first;
    first.id = "admin";
    first.password = "secret";
    first.now = kex::platform::SystemTime{2025, 1, 3, 2, 9, 0, 0, 0};
    if (butler_->BuildDefaultStore(first) != StoreResult::kOk) std::abort();
    if (butler_->DeleteAccount("admin") != StoreResult::kOk) std::abort();
  }

  kex::testing::TempRoot temp_;
  std::unique_ptr<CMyButler> butler_;
};

// The store mutex's time over the iterations.
struct Locked {
  double total_ms = 0;
  double max_ms = 0;
  void Add(std::chrono::microseconds us) {
    const double ms = static_cast<double>(us.count()) / 1000.0;
    total_ms += ms;
    max_ms = std::max(max_ms, ms);
  }
  void Report(benchmark::State& state) const {
    state.counters["locked_ms"] = benchmark::Counter(total_ms, benchmark::Counter::kAvgIterations);
    state.counters["locked_max_ms"] = max_ms;
  }
};

void BM_FirstPass(benchmark::State& state) {
  DirectoryStore& store = DirectoryStore::Get();
  const DirectoryReading reading = Reading(false);
  Locked locked;
  for (auto _ : state) {
    state.PauseTiming();
    store.Empty();
    state.ResumeTiming();
    DirectoryApplyStats stats;
    if (store.Apply(reading, &stats) != StoreResult::kOk || stats.added != kUsers) {
      state.SkipWithError("the first pass failed");
      break;
    }
    locked.Add(stats.locked);
  }
  locked.Report(state);
}
BENCHMARK(BM_FirstPass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SteadyPass(benchmark::State& state) {
  DirectoryStore& store = DirectoryStore::Get();
  const DirectoryReading reading = Reading(false);
  if (store.Apply(reading, nullptr) != StoreResult::kOk) state.SkipWithError("the first pass failed");
  Locked locked;
  for (auto _ : state) {
    DirectoryApplyStats stats;
    if (store.Apply(reading, &stats) != StoreResult::kOk || stats.added + stats.updated + stats.removed != 0) {
      state.SkipWithError("the steady pass changed something");
      break;
    }
    locked.Add(stats.locked);
  }
  locked.Report(state);
}
BENCHMARK(BM_SteadyPass)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TenPercentPass(benchmark::State& state) {
  DirectoryStore& store = DirectoryStore::Get();
  const DirectoryReading readings[] = {Reading(false), Reading(true)};
  if (store.Apply(readings[0], nullptr) != StoreResult::kOk) state.SkipWithError("the first pass failed");
  Locked locked;
  int next = 1;
  for (auto _ : state) {
    DirectoryApplyStats stats;
    if (store.Apply(readings[next], &stats) != StoreResult::kOk || stats.renamed != 1000 ||
        stats.relevelled != 1000) {
      state.SkipWithError("the pass did not change 2,000 accounts");
      break;
    }
    next = 1 - next;
    locked.Add(stats.locked);
  }
  locked.Report(state);
}
BENCHMARK(BM_TenPercentPass)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_BuildPayload(benchmark::State& state) {
  DirectoryStore& store = DirectoryStore::Get();
  if (store.Apply(Reading(false), nullptr) != StoreResult::kOk) state.SkipWithError("the first pass failed");
  for (auto _ : state) {
    (void)store.butler().ReadStore([&](const kex::keyledger::StoreBlock& block, const kex::keyledger::StoreLists& lists) {
      auto payload = kex::keyledger::BuildPayload(block, lists, kex::keyledger::kCurrentRevision);
      if (!payload.ok()) state.SkipWithError("no payload");
      benchmark::DoNotOptimize(payload);
    });
  }
}
BENCHMARK(BM_BuildPayload)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
