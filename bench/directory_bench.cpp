// The server's client directory file: SaveDirectory and LoadDirectory of a
// full directory (12000 clients in 2000 areas). Goal: under 100 ms each.
// BuildTree of the same directory. Goal: under 200 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "common/cipher/cipher_keys.h"
#include "gatekeep/directory/directory_file.h"
#include "gatekeep/directory/tree_builder.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace {

using kex::gatekeep::AreaTable;
using kex::gatekeep::ClientTable;
using kex::gatekeep::DirectoryFile;
using kex::gatekeep::PASS_CLIENT_INFO;
using kex::gatekeep::PASS_GRUOP_INFO;
using kex::gatekeep::TableResult;

constexpr int kAreas = 2000;
constexpr int kClients = 12000;

void Fill(AreaTable& areas, ClientTable& clients) {
  for (int i = 0; i < kAreas; ++i) {
    PASS_GRUOP_INFO a{};
    kex::platform::text::CopyToField(a.name, "Area " + std::to_string(i));
    a.treeItem = 1000 + i;
    a.parentItem = i < 20 ? 0 : 1000 + i % 20;
    if (areas.Add(a) != TableResult::kOk) std::abort();
  }
  for (int i = 0; i < kClients; ++i) {
    PASS_CLIENT_INFO c = kex::gatekeep::MakeClientRecord({2026, 12, 6, 12, 23, 15, 30, 0});
    kex::platform::text::CopyToField(c.name, "Client " + std::to_string(i));
    kex::platform::text::CopyToField(c.loginIP, "192.0.2." + std::to_string(i % 250));
    c.treeItem = 100000 + i;
    c.parentItem = 1000 + i % kAreas;
    c.commandPort = 5000;
    if (clients.Add(c) != TableResult::kOk) std::abort();
  }
}

struct Setup {
  kex::testing::TempRoot root;
  AreaTable areas;
  ClientTable clients;
  DirectoryFile file;

  Setup() : file(std::move(DirectoryFile::Create(root.path(), kex::CipherKeys())).value()) {
    Fill(areas, clients);
    if (!file.SaveDirectory(areas, clients).ok()) std::abort();
  }
};

void BM_SaveDirectory(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    if (!s.file.SaveDirectory(s.areas, s.clients).ok()) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveDirectory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDirectory(benchmark::State& state) {
  Setup s;
  AreaTable areas;
  ClientTable clients;
  for (auto _ : state) {
    if (s.file.LoadDirectory(areas, clients) <= 0) state.SkipWithError("load failed");
  }
  if (clients.size() != kClients || areas.size() != kAreas) state.SkipWithError("wrong sizes");
}
BENCHMARK(BM_LoadDirectory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildTree(benchmark::State& state) {
  AreaTable areas;
  ClientTable clients;
  Fill(areas, clients);
  kex::gatekeep::DirectoryTree tree;
  for (auto _ : state) {
    state.PauseTiming();
    tree.DeleteAll();
    state.ResumeTiming();
    kex::gatekeep::BuildTree(tree, areas, clients);
  }
  if (tree.size() != 3 + kAreas + kClients) state.SkipWithError("not every record was placed");
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
