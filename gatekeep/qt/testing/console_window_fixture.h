// Test support for the console's main window: a real console controller on
// a private data root (scripted ui, fake listener and account library), a
// QtConsoleUi whose messages are recorded, and the window over both, whose
// popup menus are recorded and answered from a script instead of opening.
//
// Thread-safety: GUI thread only.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "common/qtui/message_sink.h"
#include "gatekeep/console/testing/console_fixture.h"
#include "gatekeep/qt/console_menus.h"
#include "gatekeep/qt/main_window.h"
#include "gatekeep/qt/qt_console_ui.h"

namespace kex::gatekeep::qt::testing {

// A popup menu as it was opened.
struct OpenedMenu {
  struct Entry {
    console::ConsoleCommand command;
    bool enabled;
    bool checked;
  };
  std::vector<Entry> entries;

  std::vector<console::ConsoleCommand> commands() const {
    std::vector<console::ConsoleCommand> out;
    for (const Entry& e : entries) out.push_back(e.command);
    return out;
  }
  const Entry* Find(console::ConsoleCommand command) const {
    for (const Entry& e : entries) {
      if (e.command == command) return &e;
    }
    return nullptr;
  }
};

class ConsoleWindowFixture : public console::testing::ConsoleFixture {
 protected:
  void TearDown() override {
    window_.reset();
    if (console_) console_->Shutdown();
    console_.reset();
  }

  // Starts a console with an Authorized ID and `admin_password` (empty: it
  // starts logged in); `ui` is the console's ui (the scripted one unless
  // given).
  void StartConsole(const std::string& admin_password = "", console::ConsoleUi* ui = nullptr) {
    ProtectedSettings p;
    p.authorized_id = "gate";
    p.authorized_password = "pw";
    p.admin_password = admin_password;
    StoreProtected(p);
    console_ = MakeConsole(nullptr, nullptr, ui);
    ASSERT_NE(console_, nullptr);
    ASSERT_FALSE(console_->Start().has_value());
  }

  // Opens the window over the console (after StartConsole), without a tray
  // unless `options` says otherwise, and runs what the console posted.
  void OpenWindow(MainWindowOptions options = {}) {
    if (!options.tray_available) options.tray_available = false;
    options.run_menu = [this](QMenu& menu, const QPoint&) { return Choose(menu); };
    window_ = std::make_unique<MainWindow>(*console_, qt_ui_, std::move(options));
    window_->show();
    Spin();
  }

  // Lets the event loop run: queued calls, posted console work, repaints.
  static void Spin(int ms = 0) {
    QCoreApplication::processEvents();
    if (ms > 0) QTest::qWait(ms);
    QCoreApplication::processEvents();
  }

  // The texts of the scripted ui's messages (the console's messages).
  std::vector<std::string> ConsoleMessages() const { return ui_.MessageTexts(); }

  qtui::RecordingMessageSink messages_;
  DialogContext context_ = [this] {
    DialogContext c;
    c.messages = &messages_;  // the window's own boxes are recorded
    return c;
  }();
  QtConsoleUi qt_ui_{context_};
  std::unique_ptr<console::ConsoleController> console_;
  std::unique_ptr<MainWindow> window_;
  std::vector<OpenedMenu> menus_;                                 // every menu opened, in order
  std::deque<std::optional<console::ConsoleCommand>> choices_;  // empty or nullopt: dismissed

 private:
  QAction* Choose(QMenu& menu) {
    OpenedMenu opened;
    for (QAction* action : menu.actions()) {
      if (const std::optional<console::ConsoleCommand> c = CommandOf(action)) {
        opened.entries.push_back({*c, action->isEnabled(), action->isChecked()});
      }
    }
    menus_.push_back(opened);
    if (choices_.empty()) return nullptr;
    const std::optional<console::ConsoleCommand> choice = choices_.front();
    choices_.pop_front();
    if (!choice) return nullptr;
    QAction* action = ActionFor(menu, *choice);
    EXPECT_NE(action, nullptr) << "no item " << static_cast<int>(*choice);
    return action != nullptr && action->isEnabled() ? action : nullptr;
  }
};

}  // namespace kex::gatekeep::qt::testing
