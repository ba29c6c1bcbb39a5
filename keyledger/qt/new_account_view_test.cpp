/*
 * Tests that drive the New Account dialog and the setup question dialogs only through widgets
 * found by object name. NewAccountFixture builds a NewAccountModel and its view over fake services
 * and a small store; tests type, click, and then check the logged messages, the dialog's
 * visibility and result, and model.Input(). SetupQuestionsView opens its dialogs modally, so each
 * test first queues a callback with QTimer::singleShot and then makes the blocking call. The
 * callback runs inside the dialog's event loop, fills it in and presses a button, and the call
 * then returns what was typed.
 */
#include "keyledger/qt/new_account_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "keyledger/dialogs/new_account_model.h"
#include "keyledger/qt/setup_questions_view.h"
#include "keyledger/qt/strength_meter.h"
#include "keyledger/qt/testing/fake_services.h"
#include "keyledger/qt/testing/view_fixture.h"
#include "keyledger/qt/testing/fake_setup.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::NewAccountModel;
using testing::FakeServices;
using testing::MessageLog;

struct NewAccountFixture {
  // User level is preselected unless a test passes another level; the model is case-insensitive,
  // so the IDs "BOSS" and "boss" count as the same.
  explicit NewAccountFixture(uint16_t preselect = kLevelUser)
      : model(preselect, /*case_sensitive=*/false, LookupOf(services)),
        view(model, testing::SmallStore().groups, services) {}

  void Show() { testing::ShowActive(view); }
  template <typename W>
  W* Find(const char* name) {
    return testing::FindNamed<W>(view, name);
  }
  void Type(const char* name, const char* text) { testing::TypeInto(view, name, text); }

  FakeServices services;
  MessageLog messages;
  // model and view are declared after services and messages, so they are built after them and
  // destroyed before them; both keep references to services, and the view keeps one to model.
  NewAccountModel model;
  NewAccountView view;
};

TEST(NewAccountViewTest, AWeakPasswordIsRefusedAndTheDialogStaysOpen) {
  NewAccountFixture f;
  f.Show();
  f.Type("newId", "bob");
  f.Type("newPassword", "abc");
  f.Type("newConfirm", "abc");
  // The weak password's meter fill is kept so that the stronger password typed later can be
  // checked against it.
  const int weak_fill = f.Find<StrengthMeter>("meter")->fill();
  f.Find<QPushButton>("ok")->click();
  // One refusal only: the weak-password text. The dialog stays open and the typed password is left
  // in its box.
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].text, dialogs::WeakPasswordText(LookupOf(f.services)));
  EXPECT_TRUE(f.view.isVisible());
  EXPECT_EQ(f.Find<QLineEdit>("newPassword")->text(), "abc");

  // Both boxes are emptied so that only the new password is in them.
  f.Find<QLineEdit>("newPassword")->clear();
  f.Find<QLineEdit>("newConfirm")->clear();
  f.Type("newPassword", "Strong-Pass9");
  EXPECT_GT(f.Find<StrengthMeter>("meter")->fill(), weak_fill);
  f.Type("newConfirm", "Strong-Pass9");
  f.Find<QPushButton>("ok")->click();
  // Still one message: the second OK adds no refusal and closes the dialog as Accepted.
  EXPECT_EQ(f.messages.shown.size(), 1u);
  EXPECT_FALSE(f.view.isVisible());
  EXPECT_EQ(f.view.result(), QDialog::Accepted);
  EXPECT_EQ(f.model.Input().password, "Strong-Pass9");
}

TEST(NewAccountViewTest, TheListsStartAtThePreselectionAndFeedTheInput) {
  // PowerUser is preselected, so the level list starts at index 1, between User at 0 and
  // Supervisor at 2.
  NewAccountFixture f(kLevelPowerUser);
  f.services.echo_keys = true;
  f.Show();
  auto* level = f.Find<QComboBox>("newLevel");
  EXPECT_EQ(level->count(), 3);
  EXPECT_EQ(level->currentIndex(), 1);
  auto* group = f.Find<QComboBox>("newGroup");
  ASSERT_EQ(group->count(), 3);
  EXPECT_EQ(group->currentIndex(), 0);  // every DVR
  // Emitting activated stands in for a user's pick: index 2 of the level list is Supervisor, and
  // index 2 of the group list is the small store's group checked below as number 7.
  level->activated(2);
  group->activated(2);  // North
  f.Type("newId", "  carol ");
  // Moving the focus to the hint box makes the ID box lose the focus after an edit, which is when
  // the view trims it.
  f.Find<QLineEdit>("newHint")->setFocus();  // leaving the ID trims it
  EXPECT_EQ(f.Find<QLineEdit>("newId")->text(), "carol");
  const dialogs::NewAccountInput in = f.model.Input();
  EXPECT_EQ(in.id, "carol");
  EXPECT_EQ(in.level, kLevelSupervisor);
  EXPECT_EQ(in.dvr_mode, kDvrModeGroup);
  EXPECT_EQ(in.dvr_number, 7);
}

// Runs `inside` on the modal dialog the next call opens.
void WhenADialogOpens(std::function<void(QWidget&)> inside) {
  // A zero-delay timer runs on the next pass of the event loop, which is the modal loop of the
  // dialog the next call opens; ASSERT_NE leaves only this lambda.
  QTimer::singleShot(0, [inside] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    inside(*modal);
  });
}

void Fill(QWidget& dialog, const char* name, const char* text) {
  auto* edit = dialog.findChild<QLineEdit*>(name);
  ASSERT_NE(edit, nullptr) << name;
  // The box gets the focus before the keys are sent, as it would when a user types into it.
  edit->setFocus();
  QTest::keyClicks(edit, text);
}

void Press(QWidget& dialog, const char* name) {
  // QAbstractButton matches check boxes as well as push buttons, so Press also ticks
  // "newPasswordCheck".
  auto* button = dialog.findChild<QAbstractButton*>(name);
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

struct QuestionsFixture {
  QuestionsFixture() : session(testing::SmallStore(), backend, sheet, LookupOf(services)) {
    // With echo_keys the fake services give back each text as its key in brackets, as the expected
    // title "[IDD_PWSET_FIND]" shows.
    services.echo_keys = true;
  }
  FakeServices services;
  MessageLog messages;
  testing::FakeSheet sheet;
  testing::FakeBackend backend;
  dialogs::PasswordSetupSession session;
  QWidget parent;
  // questions is declared after parent and session, so both exist when it is built.
  SetupQuestionsView questions{&parent, session, services};
};

TEST(SetupQuestionsViewTest, TheSmallDialogsHandBackWhatWasTyped) {
  QuestionsFixture f;
  WhenADialogOpens([](QWidget& d) {
    EXPECT_EQ(d.windowTitle(), "[IDD_PWSET_FIND]");
    Fill(d, "findId", "boss");
    Press(d, "go");
  });
  EXPECT_EQ(f.questions.RunFind(), "boss");
  WhenADialogOpens([](QWidget& d) { Press(d, "cancel"); });
  // Cancel gives no value, not an empty string.
  EXPECT_EQ(f.questions.RunFind(), std::nullopt);

  WhenADialogOpens([](QWidget& d) {
    EXPECT_EQ(d.findChild<QLabel*>("recheckId")->text(), "boss");
    Fill(d, "recheckPassword", "Boss-2x");
    Press(d, "ok");
  });
  EXPECT_EQ(f.questions.RecheckPassword("boss"), "Boss-2x");
  WhenADialogOpens([](QWidget& d) { Press(d, "cancel"); });
  EXPECT_EQ(f.questions.RecheckPassword("boss"), std::nullopt);
}

TEST(SetupQuestionsViewTest, ChangePasswordMapsTheDialogsBoxes) {
  QuestionsFixture f;
  WhenADialogOpens([](QWidget& d) {
    // The ID box starts with the ID passed to RunChangePassword. Only the new-password check is
    // pressed, so change_password is set and change_hint is not.
    EXPECT_EQ(d.findChild<QLineEdit*>("id")->text(), "op");
    Fill(d, "password", "1234");
    Press(d, "newPasswordCheck");
    Fill(d, "newPassword", "New-Pass-77");
    Fill(d, "confirmation", "New-Pass-77");
    Press(d, "ok");
  });
  const std::optional<dialogs::PasswordChangeInput> in = f.questions.RunChangePassword("op", false);
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(in->id, "op");
  EXPECT_EQ(in->old_password, "1234");
  EXPECT_EQ(in->new_password, "New-Pass-77");
  EXPECT_TRUE(in->change_password);
  EXPECT_FALSE(in->change_hint);
}

// New through the session: the dialog runs, a refused ID reopens it with
// what was typed, and the account lands in the working copy.
TEST(SetupQuestionsViewTest, NewRunsTheDialogAgainForAnIdInUse) {
  QuestionsFixture f;
  auto type_account = [](const char* id) {
    return [id](QWidget& d) {
      Fill(d, "newId", id);
      Fill(d, "newPassword", "Strong-Pass9");
      Fill(d, "newConfirm", "Strong-Pass9");
      Press(d, "ok");
    };
  };
  // "BOSS" is already in use in the small store, so New refuses it with IDS_PASS_NEW_ID_USED and
  // opens the dialog again.
  WhenADialogOpens(type_account("BOSS"));
  f.messages.answer = true;
  // The second run shows "BOSS" again; it is replaced by a free ID.
  QTimer::singleShot(50, [&] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    auto* id = d->findChild<QLineEdit*>("newId");
    EXPECT_EQ(id->text(), "BOSS");
    id->clear();
    type_account("dave")(*d);
  });
  // New returns only after the second run is accepted, and the new account is then the one the
  // session shows.
  ASSERT_TRUE(f.session.New(f.questions).done);
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].text, "[IDS_PASS_NEW_ID_USED]");
  EXPECT_EQ(f.session.shown().id, "dave");
}

}  // namespace
}  // namespace kex::keyledger::qt
