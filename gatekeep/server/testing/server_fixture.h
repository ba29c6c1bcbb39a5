// Test support: the server on loopback with the console controller, its
// console loop and the real account library on a private data root, driven by
// the client library.
#pragma once

#include <gtest/gtest.h>
#include <keyledger/keyledger.h>

#include <functional>
#include <future>
#include <thread>

#include "gatekeep/app/console_loop.h"
#include "gatekeep/client/client.h"
#include "gatekeep/console/testing/event_rows.h"
#include "gatekeep/console/testing/scripted_ui.h"
#include "gatekeep/eventlog/log_files.h"
#include "gatekeep/server/network_server.h"
#include "keyledger/api/api_test_support.h"
#include "platform/text.h"

namespace kex::gatekeep::server::testing {

using namespace std::chrono_literals;
using client::Client;
using client::ClientKind;
using client::LoginOptions;
using console::testing::EventRow;

inline constexpr char kAuthId[] = "Gate";
inline constexpr char kAuthPassword[] = "GatePw";

// Waits for `done` to hold, for at most ten seconds.
inline bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

class ServerFixture : public keyledger::testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    InitWithSupervisor();
    AddAccount("clerk", "Pw1", keyledger::kLevelUser);
  }

  void TearDown() override {
    StopServer();
    LibraryTest::TearDown();
  }

  // Starts console, network and console loop with `protect` stored.
  void StartServer(ProtectedSettings protect = {}, NetworkOptions net = {}) {
    if (protect.authorized_id.empty()) {
      protect.authorized_id = kAuthId;
      protect.authorized_password = kAuthPassword;
    }
    {
      auto config = console::ServerConfig::Open(temp_.root(), CipherKeys(), platform::Clock::System());
      ASSERT_TRUE(config.ok());
      ASSERT_TRUE((*config)->WriteProtected(protect).ok());
    }
    net.port_override = 0;
    net.white_list_file = WhiteListPath(temp_.root());
    auto network = NetworkServer::Create(CipherKeys(), platform::Clock::System(), net);
    ASSERT_TRUE(network.ok()) << network.status().ToString();
    network_ = std::move(*network);
    console::ConsoleOptions options(temp_.root());
    options.auto_start = true;
    console::ConsoleServices services;
    services.ui = &ui_;
    services.accounts = &accounts_;
    services.backup_accounts = &backup_;
    services.listener = network_.get();
    auto console = console::ConsoleController::Create(options, services);
    ASSERT_TRUE(console.ok()) << console.status().ToString();
    console_ = std::move(*console);
    network_->Attach(console_.get());
    ASSERT_FALSE(console_->Start().has_value());
    ASSERT_TRUE(console_->running());
    loop_ = std::make_unique<app::ConsoleLoop>(*console_);
    loop_thread_ = std::thread([this] { loop_->Run(); });
  }

  void StopServer() {
    if (!console_) return;
    OnConsole([this] { console_->Shutdown(); });
    loop_->Quit();
    loop_thread_.join();
    loop_.reset();
    network_.reset();
    console_.reset();
  }

  // Runs `fn` on the console thread and waits for it.
  void OnConsole(std::function<void()> fn) {
    std::promise<void> done;
    console_->Post([&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }

  // A directory client of `type` under its root.
  void AddDirectoryClient(const std::string& name, int type = kClientDvr,
                          const std::function<void(PASS_CLIENT_INFO&)>& more = {}) {
    OnConsole([&] {
      const TreeItem root = console_->directory().roots().ForType(type);
      ASSERT_NE(console_->directory().AddClient(root,
                                                [&](PASS_CLIENT_INFO& rec) {
                                                  platform::text::CopyToField(rec.name, name);
                                                  if (more) more(rec);
                                                }),
                kNoItem);
    });
  }

  Client Connect(const std::string& host = "127.0.0.1") {
    client::ConnectOptions o;
    o.host = host;
    o.port = network_->port();
    o.reply_timeout = 5s;
    auto c = Client::Connect(o);
    EXPECT_TRUE(c.ok()) << c.status().ToString();
    return std::move(*c);
  }

  static LoginOptions As(const std::string& name, ClientKind kind = ClientKind::kDvr) {
    LoginOptions o;
    o.auth_id = kAuthId;
    o.auth_password = kAuthPassword;
    o.name = name;
    o.kind = kind;
    return o;
  }

  std::vector<EventRow> Events() {
    std::filesystem::path file;
    OnConsole([&] { file = console_->event_log().open_file(); });
    return console::testing::ReadEvents(file);
  }
  bool HasEvent(const EventRow& row) {
    const std::vector<EventRow> rows = Events();
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }

  console::testing::ScriptedUi ui_;
  console::KeyledgerLibrary accounts_;
  LibraryAccountPort backup_;
  std::unique_ptr<NetworkServer> network_;
  std::unique_ptr<console::ConsoleController> console_;
  std::unique_ptr<app::ConsoleLoop> loop_;
  std::thread loop_thread_;
};

}  // namespace kex::gatekeep::server::testing
