// The server family on a full store: 20,000 accounts after "Guest".
//
//   BM_RecordingPackage/stride  PassUncoverAVIPassword_S for DVR 3; every
//                               stride-th account has a profile for it with
//                               page-12 function bit 0 (50: the 100-entry cap
//                               is reached early; 400: the whole store is
//                               walked for 50 entries)
//   BM_HostPackage              PassGetHostsInfo_S (with digest) for an
//                               unrestricted account and 12,000 DVRs, each
//                               with a 360-byte host entry
//
// Run a Release build: kex_bench_keyledger_server --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <keyledger/keyledger.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_store.h"
#include "keyledger/api/library.h"
#include "keyledger/store/block_access.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace {

using kex::keyledger::Library;

constexpr int kAccounts = 20000;
constexpr int kDvrs = 12000;

class ServerStore {
 public:
  static ServerStore& Get() {
    static ServerStore store;
    return store;
  }
  Library& lib() { return Library::Get(); }

  // Profiles for DVR 3 on every `stride`-th account (replacing earlier ones).
  void SetProfileStride(int stride) {
    if (stride == stride_) return;
    stride_ = stride;
    const kex::keyledger::StoreResult written =
        lib().butler().WithStore([&](kex::keyledger::StoreBlock& block, kex::keyledger::StoreLists& lists) {
      lists.profiles.clear();
      for (int i = 1; i <= kAccounts; i += stride) {
        kex::keyledger::ProfileTable t{};
        t.pages[11].fn = 1;
        t.pages[11].camera_mask = static_cast<uint64_t>(i);
        lists.profiles[kex::keyledger::ProfileKey(kex::keyledger::IdOf(block.records[i]))]["3"] = t;
      }
    });
    if (written != kex::keyledger::StoreResult::kOk) std::abort();
  }

 private:
  ServerStore() {
    kex::bench::StartLibraryWithOperators(temp_, 2, kAccounts);
    std::vector<uint8_t> host(360);
    for (int d = 0; d < kDvrs; ++d) {
      int32_t number = -1;
      if (lib().butler().AddDvr("dvr-" + std::to_string(d), &number) != kex::keyledger::StoreResult::kOk) std::abort();
      for (std::size_t b = 0; b < host.size(); ++b) host[b] = static_cast<uint8_t>(d + b);
      if ((PassSendHostsInfo_S(0, host.data(), 360, number, 1) & 0xFFFF) != PW_ERROR_OK) std::abort();
    }
  }

  kex::testing::TempRoot temp_;
  int stride_ = 0;
};

void BM_RecordingPackage(benchmark::State& state) {
  ServerStore& store = ServerStore::Get();
  store.SetProfileStride(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const void* package = nullptr;
    int length = 0;
    const uint32_t r = PassUncoverAVIPassword_S(&package, &length, 0, 0, 0, 0, 3, 1);
    if (r != 0 && r != 11) state.SkipWithError("PassUncoverAVIPassword_S failed");
    benchmark::DoNotOptimize(package);
  }
}
BENCHMARK(BM_RecordingPackage)->Arg(50)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_HostPackage(benchmark::State& state) {
  ServerStore::Get();
  std::vector<uint8_t> buffer(static_cast<std::size_t>(kDvrs) * 360 + 33);
  uint8_t digest[16] = {};
  for (auto _ : state) {
    KL_HOST_REQUEST r{};
    r.mode = 1;
    kex::platform::text::CopyToField(r.id, "admin");
    kex::platform::text::CopyToField(r.password, "secret");
    r.size = static_cast<int32_t>(buffer.size());
    r.buffer = buffer.data();
    digest[0] ^= 1;  // a changed digest: the full path every time
    const uint16_t code = PassGetHostsInfo_S(0, &r, digest) & 0xFFFF;
    if (code != PW_ERROR_OK) state.SkipWithError("PassGetHostsInfo_S failed");
  }
}
BENCHMARK(BM_HostPackage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
