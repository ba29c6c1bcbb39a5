/*
 * Drives LoginView through gtest and QTest, with a real LoginModel over fake services. Each
 * fixture builds its own model and view, and Show() makes the view active, which begins a run. The
 * tests cover the count-down and what stops it, each way a run ends, which accounts Send Password
 * mails, the Forgot hint, Alt-keypad translation, right-to-left mirroring and the mail help popup.
 * The count-down, idle and cancel slots are called directly, so only the cancel case waits on a
 * real timer.
 */
#include "keyledger/qt/login_view.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "keyledger/qt/testing/fake_services.h"
#include "keyledger/qt/testing/view_fixture.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::LoginModel;
using dialogs::LoginSetup;
using testing::FakeServices;
using testing::MessageLog;

// A Login dialog over its model and fake services, shown as a run starts.
struct LoginFixture {
  // In the tests, the setup's first member lists the IDs and the second starts the count-down: 10
  // here shows as "10".
  explicit LoginFixture(LoginSetup setup = {{"admin", "boss", "clerk"}, 10, 0, true})
      : model(std::move(setup), [this](std::string_view key) { return services.Text(key); }), view(model, services) {}

  void Show() { testing::ShowActive(view); }
  template <typename W>
  W* Find(const char* name) {
    return testing::FindNamed<W>(view, name);
  }
  // isHidden reads the label's own flag, so it holds even while the dialog is not on screen.
  bool CountdownShown() { return !Find<QLabel>("countdown")->isHidden(); }
  QString Countdown() { return Find<QLabel>("countdown")->text(); }

  // Members are built in declaration order, so the services exist before model and view use them,
  // and the view is destroyed first.
  FakeServices services;
  MessageLog messages;
  LoginModel model;
  LoginView view;
};

TEST(LoginViewTest, TheCountdownShowsAndTypingStopsItButTheInitialFocusDoesNot) {
  LoginFixture f;
  f.Show();
  auto* id = f.Find<QComboBox>("id");
  EXPECT_TRUE(id->hasFocus());
  // The dialog's own focus reached the model as the ID box's focus...
  EXPECT_EQ(f.model.watch().activity(), 1);
  // ...and the count-down started with the run still shows.
  EXPECT_TRUE(f.CountdownShown());
  EXPECT_TRUE(f.Find<QLabel>("countdownLabel")->isVisible());
  EXPECT_EQ(f.Countdown(), "10");
  f.view.CountdownTick();
  EXPECT_EQ(f.Countdown(), "9");

  // Typing counts as activity and stops the count-down, hiding both labels.
  QTest::keyClicks(id, "ad");
  EXPECT_FALSE(f.CountdownShown());
  EXPECT_FALSE(f.Find<QLabel>("countdownLabel")->isVisible());
  EXPECT_EQ(f.model.id(), "ad");

  // The next attempt is a new run: list, count-down and cancel event afresh.
  f.view.reject();
  EXPECT_EQ(f.view.result(), QDialog::Rejected);
  f.Show();
  // One reset per run: the first show and this one.
  EXPECT_EQ(f.services.cancel_resets, 2);
  EXPECT_EQ(id->count(), 3);
  // The refilled list keeps the ID the model still holds from the last run.
  EXPECT_EQ(id->currentText(), "ad");
  EXPECT_TRUE(f.CountdownShown());
  EXPECT_EQ(f.Countdown(), "10");
}

// What ends a run, and what the caller then finds.
TEST(LoginViewTest, RunsEndByOkCancelEventOrCountdown) {
  enum class How { kOk, kCancelEvent, kCountdownAtZero };
  struct Case {
    const char* name;
    How how;
    int result;
  };
  const Case cases[] = {
      {"OK", How::kOk, QDialog::Accepted},
      {"cancel event", How::kCancelEvent, QDialog::Rejected},
      {"count-down at 0", How::kCountdownAtZero, QDialog::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A count-down of 3, so three ticks in a new run reach 0.
    LoginFixture f({{"admin"}, 3, 0, true});
    f.Show();
    QTest::keyClicks(f.Find<QComboBox>("id"), "admin");
    QTest::keyClicks(f.Find<QLineEdit>("password"), "pw");
    switch (c.how) {
      case How::kOk:
        f.Find<QPushButton>("ok")->click();
        break;
      case How::kCancelEvent:
        // Another process sets the event; the 100 ms poll sees it.
        f.services.cancel = true;
        break;
      case How::kCountdownAtZero:
        // Typing in the first run stopped the count-down. A second show starts a new run, in which
        // the model still holds the typed ID and password.
        f.view.reject();  // typing stopped it; a new run starts it again
        f.Show();
        for (int i = 0; i < 3; ++i) f.view.CountdownTick();
        break;
    }
    // qWaitFor runs the event loop for up to 2000 ms, which lets the 100 ms cancel poll fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.view.isVisible(); }, 2000));
    EXPECT_EQ(f.view.result(), c.result);
    EXPECT_EQ(f.model.id(), "admin");
    EXPECT_EQ(f.model.password(), "pw");
  }
}

TEST(LoginViewTest, SendPasswordMailsTheChosenEntriesOnce) {
  const std::vector<dialogs::MailEntry> entries = {
      {"admin", "a-pw", "a@example.org", true, 15},
      {"boss", "b-pw", "b@example.org", true, 15},
      {"clerk", "c-pw", "c@example.org", true, 3},
  };
  struct Case {
    const char* id;
    bool mail;
    std::vector<std::string> sent;  // IDs of the one call; empty: no call
  };
  // An empty ID mails admin and boss, an ID mails only its own entry, an unknown ID sends nothing,
  // and without mail the button is disabled and nothing is sent.
  const Case cases[] = {
      {"", true, {"admin", "boss"}},
      {"clerk", true, {"clerk"}},
      {"nobody", true, {}},
      {"clerk", false, {}},  // no host sender: the button is off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    LoginFixture f({{}, 0, 0, c.mail});
    f.services.mail_available = c.mail;
    f.services.entries = entries;
    f.Show();
    QTest::keyClicks(f.Find<QComboBox>("id"), c.id);
    auto* send = f.Find<QPushButton>("send");
    EXPECT_EQ(send->isEnabled(), c.mail);
    // A click on a disabled button does nothing, so the last case sends nothing.
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_TRUE(f.messages.shown.empty());  // nothing is shown either way
    if (c.sent.empty()) {
      EXPECT_TRUE(f.services.sent.empty());
      continue;
    }
    ASSERT_EQ(f.services.sent.size(), 1u);
    std::vector<std::string> ids;
    for (const dialogs::MailRecord& r : f.services.sent[0]) {
      ids.push_back(r.id);
      // Each sent record is matched to its entry by ID, to check that its password and addresses
      // were copied unchanged.
      const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == r.id; });
      ASSERT_NE(entry, entries.end());
      EXPECT_EQ(r.password, entry->password);
      EXPECT_EQ(r.address_text, entry->address_text);
    }
    EXPECT_EQ(ids, c.sent);
  }
}

TEST(LoginViewTest, ForgotPasswordShowsTheHintOfTheTypedId) {
  LoginFixture f;
  // With echo_keys set, the expected texts show which text keys were looked up.
  f.services.echo_keys = true;
  f.services.hints["admin"] = "blue sky";
  f.Show();
  QTest::keyClicks(f.Find<QComboBox>("id"), "admin");
  f.Find<QPushButton>("forgot")->click();
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].text, "[IDS_PASS_LG_HINT]blue sky");
  EXPECT_EQ(f.messages.shown[0].title, "[IDS_PASS_LG_MSG_TITTLE]");
  EXPECT_TRUE(f.view.isVisible());
}

// A remote keypad sends its keys with Alt held.
TEST(LoginViewTest, KeypadKeysBecomeWhatTheUserMeant) {
  LoginFixture f;
  f.Show();
  auto* id = f.Find<QComboBox>("id");
  auto* password = f.Find<QLineEdit>("password");

  // Ctrl+Enter moves on once, though the password box passes the key on to
  // the dialog too.
  QTest::keyClick(id, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(f.view.focusWidget(), password);
  QTest::keyClick(password, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(f.view.focusWidget(), f.Find<QPushButton>("forgot"));
  id->setFocus();

  // The list was closed, so Alt+Down opens it and selects the first ID.
  QTest::keyClick(id, Qt::Key_Down, Qt::AltModifier);  // drops the list down on the first ID
  EXPECT_TRUE(id->view()->isVisible());
  EXPECT_EQ(f.model.id(), "admin");
  QTest::keyClick(id->view(), Qt::Key_Down, Qt::AltModifier);  // the open list moves on
  EXPECT_EQ(f.model.id(), "boss");
  QTest::keyClick(id->view(), Qt::Key_Right, Qt::AltModifier);  // as Tab
  EXPECT_FALSE(id->view()->isVisible());
  EXPECT_EQ(f.view.focusWidget(), password);

  QTest::keyClick(password, Qt::Key_5, Qt::AltModifier);
  // A keypad digit, which also carries KeypadModifier, types the same way.
  QTest::keyClick(password, Qt::Key_7, Qt::AltModifier | Qt::KeypadModifier);
  EXPECT_EQ(password->text(), "57");
  // Alt+Left deletes the last character, and the model sees the edit.
  QTest::keyClick(password, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(password->text(), "5");
  EXPECT_EQ(f.model.password(), "5");
}

TEST(LoginViewTest, RightToLeftMirrorsTheLayout) {
  int width[2] = {};
  int ok_x[2] = {};
  int ok_width = 0;
  for (int rtl = 0; rtl < 2; ++rtl) {
    LoginFixture f;
    f.services.look.right_to_left = rtl == 1;
    // Applied again because the constructor already used the fixture's first look.
    ApplyLook(f.view, f.services.look);
    f.Show();
    auto* ok = f.Find<QPushButton>("ok");
    EXPECT_EQ(f.view.layoutDirection(), rtl == 1 ? Qt::RightToLeft : Qt::LeftToRight);
    width[rtl] = f.view.width();
    ok_x[rtl] = ok->mapTo(&f.view, QPoint(0, 0)).x();
    ok_width = ok->width();
  }
  ASSERT_EQ(width[0], width[1]);
  EXPECT_GT(ok_x[0], width[0] / 2);
  EXPECT_LT(ok_x[1], width[1] / 2);
  // The mirrored button's left edge is width - x - ok width. Example: width 400 with OK at 300, 80
  // wide, gives 20, within one pixel.
  EXPECT_NEAR(ok_x[1], width[0] - ok_x[0] - ok_width, 1);
}

TEST(LoginViewTest, MailExplanationPopsUpPaleYellowWithLineBreaks) {
  LoginFixture f;
  // Gives the key a text, so the fallback is not used.
  f.services.texts["IDS_X84_MAIL_MSG2"] = "first line\\r\\nsecond line";
  f.Show();
  f.Find<QToolButton>("mailHelp")->click();
  auto* popup = f.view.findChild<QLabel*>("textPopup");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->text(), "first line\nsecond line");
  EXPECT_EQ(popup->palette().color(QPalette::Window), QColor(255, 255, 208));
  // Closes the popup so that it does not outlive the fixture.
  popup->close();
}

}  // namespace
}  // namespace kex::keyledger::qt
