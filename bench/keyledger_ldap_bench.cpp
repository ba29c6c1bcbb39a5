// Directory accounts against a real slapd on loopback (started by the
// benchmark, 20,000 users in 50 groups, StartTLS):
//
//   BM_FullPassFirst    a full pass into a store holding only the first-run
//                       accounts: 20,000 accounts added
//   BM_FullPassSteady   a full pass that finds nothing changed
//   BM_DirectoryLogin   one password check of a directory account (lookup by
//                       objectGUID with the service connection, then a bind
//                       as the user), rotating over the users; counters p50_ms
//                       and p99_ms over all checks
// Pass counters: locked_ms, how long the store mutex was held.
//
// Run a Release build: kex_bench_keyledger_ldap --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/keyset/capi.h"
#include "keyledger/directory/directory_login.h"
#include "keyledger/directory/directory_pass.h"
#include "keyledger/directory/guid_text.h"
#include "keyledger/directory/ldap_source.h"
#include "keyledger/directory/settings_access.h"
#include "keyledger/directory/testing/slapd_server.h"
#include "keyledger/directory/testing/test_directory.h"
#include "keyledger/store/butler.h"
#include "platform/registry.h"
#include "platform/testing/temp_root.h"

namespace {

namespace dir = kex::keyledger::directory;
using kex::keyledger::CMyButler;
using kex::keyledger::StoreResult;

constexpr int kUsers = 20000;
constexpr int kGroups = 50;

std::string GuidOf(const dir::testing::GuidBytes& g) {
  dir::Guid guid;
  std::copy(g.begin(), g.end(), guid.begin());
  return dir::GuidText(guid);
}

dir::testing::SlapdServer& Server() {
  static dir::testing::SlapdServer* server = [] {
    dir::testing::TestDirectory d;
    for (int g = 0; g < kGroups; ++g) d.groups.push_back({"group" + std::to_string(g), dir::testing::TestGuid(g + 1)});
    for (int i = 0; i < kUsers; ++i) {
      dir::testing::TestUser u{"u" + std::to_string(i), "user" + std::to_string(i), dir::testing::TestGuid(100000 + i),
                               "pw-" + std::to_string(i), false, {"group" + std::to_string(i % kGroups)}};
      if (i % 100 == 0) u.groups.push_back("group" + std::to_string((i / 100) % kGroups));
      d.users.push_back(std::move(u));
    }
    auto s = dir::testing::SlapdServer::Start(dir::testing::DirectoryLdif(d));
    if (!s.ok()) {
      std::fprintf(stderr, "slapd: %s\n", s.status().ToString().c_str());
      std::exit(1);
    }
    return std::move(s.value()).release();
  }();
  return *server;
}

dir::DirectorySettings Settings() {
  dir::testing::SlapdServer& server = Server();
  dir::DirectorySettings s;
  s.server.directory_mode = true;
  s.server.server = "127.0.0.1";
  s.server.port = server.ldap_port();
  s.server.user = std::string(dir::testing::kServiceDn);
  s.server.users_container = std::string(dir::testing::kUsersBase);
  s.server.groups_container = std::string(dir::testing::kGroupsBase);
  s.general.ca_file = server.certificates().ca.string();
  for (int g = 0; g < kGroups; ++g) {
    s.group_map.push_back({GuidOf(dir::testing::TestGuid(g + 1)), static_cast<uint8_t>(1 + g % 3)});
  }
  return s;
}

// A directory-mode store with its settings, on a fresh data root.
struct Machine {
  kex::testing::TempRoot root;
  std::unique_ptr<kex::platform::Registry> registry;
  std::unique_ptr<kex::CMyCAPI> settings_cipher;
  std::unique_ptr<dir::SettingsAccess> access;
  std::unique_ptr<CMyButler> butler;
  std::unique_ptr<dir::DirectoryPass> pass;

  Machine() {
    registry = std::move(kex::platform::Registry::Open(root.root(), kex::platform::Hive::kLocalMachine).value());
    settings_cipher = std::make_unique<kex::CMyCAPI>(root.root());
    access = std::make_unique<dir::SettingsAccess>(*registry, *settings_cipher);
    if (!access->Save(Settings(), std::string(dir::testing::kServicePassword)).ok()) std::abort();
    kex::keyledger::ButlerOptions options;
    options.directory_mode = true;
    const kex::platform::DataRoot data_root = root.root();
    options.cipher_factory = [data_root] { return std::make_unique<kex::CMyCAPI>(data_root); };
    butler = CMyButler::Open(root.root(), std::move(options));
    kex::keyledger::FirstRunInfo first;
    first.id = "admin";
    first.password = "admin-pw";
    first.now = kex::platform::SystemTime{2026, 1, 0, 4, 12, 0, 0, 0};
    if (butler->BuildDefaultStore(first) != StoreResult::kOk) std::abort();
    // Room for all 20,000 directory users: the store holds Guest and 20,000.
    if (butler->DeleteAccount("admin") != StoreResult::kOk) std::abort();
    pass = std::make_unique<dir::DirectoryPass>(
        *butler, *access,
        [] { return std::make_unique<dir::LdapDirectorySource>(kex::platform::Clock::System()); },
        kex::platform::Clock::System(), nullptr);
  }
};

bool RunPass(benchmark::State& state, Machine& m, double& locked_ms) {
  const dir::PassOutcome o = m.pass->Run(true);
  locked_ms += std::chrono::duration<double, std::milli>(o.stats.locked).count();
  if (o.result == dir::PassResult::kCompleted) return true;
  state.SkipWithError(dir::Describe(o).c_str());
  return false;
}

void BM_FullPassFirst(benchmark::State& state) {
  Server();
  double locked_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<Machine>();
    state.ResumeTiming();
    const bool ok = RunPass(state, *m, locked_ms);
    if (!ok) break;
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  state.counters["locked_ms"] = locked_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FullPassFirst)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FullPassSteady(benchmark::State& state) {
  Server();
  Machine m;
  double first = 0;
  if (!RunPass(state, m, first)) return;
  double locked_ms = 0;
  for (auto _ : state) {
    if (!RunPass(state, m, locked_ms)) break;
  }
  state.counters["locked_ms"] = locked_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FullPassSteady)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_DirectoryLogin(benchmark::State& state) {
  Server();
  static Machine* m = new Machine();
  dir::DirectoryLogin login(*m->access, kex::platform::Clock::System());
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    const int u = (i++ * 7919) % kUsers;
    const auto start = std::chrono::steady_clock::now();
    const dir::LoginCheck r = login.Check(GuidOf(dir::testing::TestGuid(100000 + u)), "user" + std::to_string(u),
                                          "pw-" + std::to_string(u), false, nullptr);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (r != dir::LoginCheck::kAccepted) state.SkipWithError("a right password was refused");
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  }
}
BENCHMARK(BM_DirectoryLogin)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
