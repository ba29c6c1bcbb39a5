// The account setup window over a store of 20,000 accounts:
//   BM_OpenSetupWindow    the store copied at open, the session, the window
//                         with its privilege sheet shown (first paint,
//                         offscreen); the profile loader starts meanwhile
//   BM_OkAfterOneChange   OK after one check box changed: the checks, the
//                         commit in one hold of the store and its one save
//   BM_SaveFullStore      one save of the same store, the reference for OK
//
// Run a Release build: kex_bench_keyledger_setup --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_store.h"
#include "keyledger/api/setup_window.h"
#include "keyledger/dialogs/password_setup_session.h"
#include "keyledger/dialogs/privilege_pages.h"
#include "keyledger/dialogs/sheet_editor.h"
#include "keyledger/qt/password_setup_view.h"
#include "keyledger/qt/privilege_sheet_view.h"
#include "keyledger/qt/testing/fake_services.h"
#include "keyledger/store/block_access.h"

namespace {

using kex::keyledger::Library;
namespace dialogs = kex::keyledger::dialogs;

constexpr int kAccounts = 20000;

kex::testing::TempRoot& Root() {
  static kex::testing::TempRoot root;
  static const bool started = [] {
    kex::bench::StartLibraryWithOperators(root, 1, kAccounts);
    if (!Library::Get().butler().Save().ok()) std::abort();
    return true;
  }();
  (void)started;
  return root;
}

// Everything an open window holds, in the order the plugin makes it.
struct OpenWindow {
  explicit OpenWindow(bool with_window) {
    std::optional<dialogs::SetupSnapshot> snapshot =
        kex::keyledger::TakeSetupSnapshot(Library::Get(), kex::bench::OperatorId(1), kex::bench::OperatorPassword(1));
    if (!snapshot) std::abort();
    std::vector<std::string> ids;
    ids.reserve(snapshot->records.size());
    for (const auto& r : snapshot->records) ids.emplace_back(kex::keyledger::IdOf(r));
    backend = std::make_unique<kex::keyledger::SetupWindowBackend>(Library::Get(), ids);
    sheet_model = std::make_unique<dialogs::PrivilegeSheetModel>(
        dialogs::ReadPageDefinitions(dialogs::MeminiText(), Texts()), Texts());
    editor = std::make_unique<dialogs::SheetEditor>(*sheet_model);
    if (with_window) {
      sheet_view = std::make_unique<kex::keyledger::qt::PrivilegeSheetView>(*sheet_model, services.Look());
      editor->set_on_load([view = sheet_view.get()] { view->Reload(); });
    }
    session = std::make_unique<dialogs::PasswordSetupSession>(std::move(*snapshot), *backend, *editor, Texts());
    if (with_window) {
      window = std::make_unique<kex::keyledger::qt::PasswordSetupView>(*session, services, sheet_view.get());
      window->show();
      QCoreApplication::processEvents();
    }
  }
  ~OpenWindow() {
    window.reset();
    session.reset();
    sheet_view.reset();
  }
  dialogs::TextLookup Texts() {
    return [this](std::string_view key) { return services.Text(key); };
  }

  kex::keyledger::qt::testing::FakeServices services;
  std::unique_ptr<kex::keyledger::SetupWindowBackend> backend;
  std::unique_ptr<dialogs::PrivilegeSheetModel> sheet_model;
  std::unique_ptr<dialogs::SheetEditor> editor;
  std::unique_ptr<kex::keyledger::qt::PrivilegeSheetView> sheet_view;
  std::unique_ptr<dialogs::PasswordSetupSession> session;
  std::unique_ptr<kex::keyledger::qt::PasswordSetupView> window;
};

void BM_OpenSetupWindow(benchmark::State& state) {
  Root();
  for (auto _ : state) {
    auto open = std::make_unique<OpenWindow>(true);
    state.PauseTiming();
    open.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenSetupWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OkAfterOneChange(benchmark::State& state) {
  Root();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto open = std::make_unique<OpenWindow>(false);
    dialogs::PasswordSetupSession& s = *open->session;
    const int account = 2 + (round++ % 100);
    if (!s.Select(s.NodeOf(account)).done) std::abort();
    s.SetForceChange(!s.shown().force_change);
    open->backend->WaitForProfiles();
    state.ResumeTiming();
    if (!s.Ok().done) state.SkipWithError("OK was refused");
    state.PauseTiming();
    open.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OkAfterOneChange)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveFullStore(benchmark::State& state) {
  Root();
  for (auto _ : state) {
    Library::Get().butler().MarkDirty();
    if (!Library::Get().butler().Save().ok()) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveFullStore)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Library::Get().Shutdown();
  return 0;
}
