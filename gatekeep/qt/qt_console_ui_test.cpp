// QtConsoleUi and the console loop: posted work waits while a modal window
// is open and runs once it closes; message boxes carry the program title,
// stay on top when asked and run right to left in such a language.
#include "gatekeep/qt/qt_console_ui.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/language/language.h"
#include "gatekeep/qt/qt_console_loop.h"
#include "gatekeep/qt/testing/console_window_fixture.h"
#include "gatekeep/qt/testing/view_test_support.h"

namespace kex::gatekeep::qt {
namespace {

class QtConsoleUiTest : public testing::ConsoleWindowFixture {};

TEST_F(QtConsoleUiTest, PostedWorkWaitsWhileADialogIsOpenAndRunsWhenItCloses) {
  StartConsole("", &qt_ui_);
  QtConsoleLoop loop(*console_, qt_ui_);
  loop.Start();
  Spin();

  std::vector<std::string> ran;
  bool checked = false;
  testing::WhenModal("find_client", [&](QDialog& dialog) {
    EXPECT_TRUE(qt_ui_.modal_open());
    // A request of another thread arrives while the dialog is open.
    std::thread([&] { console_->Post([&] { ran.push_back("request"); }); }).join();
    Spin(30);
    EXPECT_TRUE(ran.empty()) << "posted work ran inside the dialog's event loop";
    EXPECT_TRUE(loop.deferred());
    checked = true;
    dialog.reject();
  });
  EXPECT_EQ(console_->FindClient(), console::CommandResult::kCancelled);
  ASSERT_TRUE(checked);
  EXPECT_FALSE(qt_ui_.modal_open());
  Spin();
  EXPECT_EQ(ran, std::vector<std::string>{"request"});

  // A scope of its own (a popup menu, the account library's dialog) holds
  // work back the same way.
  {
    QtConsoleUi::ModalScope scope(qt_ui_);
    console_->Post([&] { ran.push_back("second"); });
    Spin();
    EXPECT_EQ(ran.size(), 1u);
  }
  Spin();
  EXPECT_EQ(ran, (std::vector<std::string>{"request", "second"}));
}

TEST_F(QtConsoleUiTest, OnePassOfTheEventLoopRunsOneSliceHoweverOftenTheConsoleWasWoken) {
  StartConsole("", &qt_ui_);
  QtConsoleLoop loop(*console_, qt_ui_);
  loop.Start();
  Spin();

  // Forty reports of the network side, each taking 2 ms: a storm that must
  // leave the event loop (timers, painting, input) a turn after every slice.
  constexpr int kPosted = 40;
  std::atomic<int> ran{0};
  std::thread([&] {
    for (int i = 0; i < kPosted; ++i) {
      console_->Post([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++ran;
      });
    }
  }).join();
  QCoreApplication::sendPostedEvents();  // one pass over what was queued
  EXPECT_GT(ran.load(), 0);
  EXPECT_LT(ran.load(), kPosted / 2) << "one pass ran several slices back to back";
  for (int pass = 0; pass < 100 && ran.load() < kPosted; ++pass) QCoreApplication::sendPostedEvents();
  EXPECT_EQ(ran.load(), kPosted);
}

TEST_F(QtConsoleUiTest, WorkPostedByWorkThatOpensADialogWaitsForThatDialog) {
  StartConsole("", &qt_ui_);
  QtConsoleLoop loop(*console_, qt_ui_);
  loop.Start();
  std::vector<std::string> ran;
  testing::WhenModal("find_client", [&](QDialog& dialog) {
    console_->Post([&] { ran.push_back("late"); });
    Spin(30);
    EXPECT_TRUE(ran.empty());
    dialog.reject();
  });
  console_->Post([&] {
    console_->FindClient();  // opens the dialog from posted work
    ran.push_back("dialog closed");
  });
  Spin(50);
  EXPECT_EQ(ran, (std::vector<std::string>{"dialog closed", "late"}));
}

TEST_F(QtConsoleUiTest, MessageBoxesCarryTheTitleStayOnTopWhenAskedAndFollowTheLanguagesDirection) {
  struct Case {
    bool topmost;
    bool right_to_left;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << "topmost " << c.topmost << ", right to left " << c.right_to_left);
    // Arabic is written right to left, English is not.
    language::CLanguage language(language::MakeLangId(c.right_to_left ? 1 : 9, 1), language::LanguageBuild::kProgram,
                                 "");
    DialogContext context;
    context.language = &language;
    QtConsoleUi ui(context);
    bool seen = false;
    testing::WhenModal("console_message", [&](QDialog& dialog) {
      auto& box = static_cast<QMessageBox&>(dialog);
      EXPECT_EQ(box.windowTitle().toStdString(), "Authentication Server");
      EXPECT_EQ(box.text().toStdString(), "Are you sure?");
      EXPECT_EQ(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.topmost);
      EXPECT_EQ(box.layoutDirection() == Qt::RightToLeft, c.right_to_left);
      EXPECT_TRUE(ui.modal_open());
      seen = true;
      box.button(QMessageBox::Yes)->click();
    });
    console::ConsoleQuestion question;
    question.text = "Are you sure?";
    question.topmost = c.topmost;
    EXPECT_TRUE(ui.AskYesNo(question));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(ui.modal_open());
  }
}

}  // namespace
}  // namespace kex::gatekeep::qt
