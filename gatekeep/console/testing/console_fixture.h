// Test support: a console controller on a private data root with a scripted
// ui, a fake listener, a fake autorun entry and a clock that stands still.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "gatekeep/console/console_controller.h"
#include "gatekeep/console/testing/event_rows.h"
#include "gatekeep/console/testing/scripted_ui.h"
#include "gatekeep/eventlog/log_files.h"
#include "platform/testing/temp_root.h"

namespace kex::gatekeep::console::testing {

// 2026-03-02 09:00:00 UTC.
inline constexpr int64_t kConsoleTestStart = 1772442000;

class ConsoleFixture : public ::testing::Test {
 protected:

  // A controller over the fixture's root with `accounts` as the account
  // library and `ui` as its ui (the fixture's fakes unless given).
  std::unique_ptr<ConsoleController> MakeConsole(AccountLibrary* accounts = nullptr,
                                                 AccountBackupPort* backup = nullptr, ConsoleUi* ui = nullptr) {
    ConsoleOptions options(temp_.root());
    options.clock = &clock_;
    options.free_space = [this](const std::filesystem::path&) -> Result<uint64_t> { return free_bytes_; };
    options.auto_start = auto_start_;
    options.upnp = upnp_;
    options.lookup = lookup_;
    ConsoleServices services;
    services.ui = ui != nullptr ? ui : &ui_;
    services.accounts = accounts != nullptr ? accounts : &accounts_;
    services.backup_accounts = backup != nullptr ? backup : &accounts_;
    services.listener = &listener_;
    services.autorun = &autorun_;
    services.port_probe = [this](uint16_t port) { return port == busy_port_ ? PortUse{true, "squatter"} : PortUse{}; };
    auto console = ConsoleController::Create(std::move(options), services);
    EXPECT_TRUE(console.ok()) << console.status().ToString();
    return console.ok() ? std::move(*console) : nullptr;
  }

  // Stores the protected record as a previous run would have.
  void StoreProtected(const ProtectedSettings& protect) {
    auto config = ServerConfig::Open(temp_.root(), CipherKeys(), clock_);
    ASSERT_TRUE(config.ok());
    ASSERT_TRUE((*config)->WriteProtected(protect).ok());
  }

  // The events of today's database.
  std::vector<EventRow> TodayEvents(ConsoleController& console) {
    const platform::SystemTime now = platform::LocalNow(clock_);
    const std::chrono::year_month_day today{std::chrono::year(now.year), std::chrono::month(now.month),
                                            std::chrono::day(now.day)};
    return ReadEvents(console.event_log().log_folder() / DayFileName(today));
  }

  kex::testing::TempRoot temp_;
  platform::FakeClock clock_{platform::TimePoint{std::chrono::seconds{kConsoleTestStart}}};
  ScriptedUi ui_;
  FakeAccounts accounts_;
  FakeListener listener_;
  FakeAutorun autorun_;
  uint64_t free_bytes_ = 1ull << 40;
  uint16_t busy_port_ = 0;
  bool auto_start_ = false;
  natgate::UPnPOptions upnp_;
  TextLookup lookup_;  // the language table; empty: the built-in texts
};

}  // namespace kex::gatekeep::console::testing
