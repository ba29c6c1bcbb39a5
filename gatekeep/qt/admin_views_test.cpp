// The administrator's dialogs: the login's count-down and what OK hands the
// console; the password change's refusals and where they put the focus.
#include "gatekeep/qt/admin_views.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "gatekeep/qt/testing/view_test_support.h"

namespace kex::gatekeep::qt {
namespace {

using testing::Child;
using testing::FocusName;
using testing::RecordingContext;
using testing::Type;

// With the model's kIdleTicks at 10, 7 ticks leave 3. Typing resets the count to 10. Ten more
// ticks bring it to 0 with the dialog still open, and the eleventh closes it.
TEST(AdminLoginViewTest, ClosesAfterTenIdleSecondsAndTypingStartsTheCountAgain) {
  RecordingContext rc;
  console::AdminLoginDialog model;
  AdminLoginView view(model, rc.context);
  view.show();
  auto* timer = Child<QTimer>(view, "idle_timer");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);

  // OnIdleTick is called directly, so the test does not wait on the real one-second timer.
  for (int second = 0; second < 7; ++second) view.OnIdleTick();
  EXPECT_EQ(model.counter(), 3);
  Type(Child<QLineEdit>(view, "password"), "s");
  EXPECT_EQ(model.counter(), console::AdminLoginDialog::kIdleTicks);
  // The counter is back at kIdleTicks after the keystroke, so these ten ticks count from there.
  for (int second = 0; second < 10; ++second) view.OnIdleTick();
  EXPECT_TRUE(view.isVisible()) << "ten ticks after the last key the dialog is still open";
  // This extra tick is the one for which Tick() reports the time is up.
  view.OnIdleTick();
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(view.result(), QDialog::Rejected);
  // The view stops the timer before rejecting, so no tick outlives the dialog.
  EXPECT_FALSE(timer->isActive());
}

TEST(AdminLoginViewTest, OkHandsThePasswordToTheConsole) {
  RecordingContext rc;
  console::AdminLoginDialog model;
  AdminLoginView view(model, rc.context);
  view.show();
  auto* password = Child<QLineEdit>(view, "password");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  // The field refuses a 33rd character, matching the 32-byte limit of the administrator password.
  EXPECT_EQ(password->maxLength(), 32);
  Type(password, "Gate Keeper");
  Child<QPushButton>(view, "ok")->click();
  EXPECT_EQ(view.result(), QDialog::Accepted);
  EXPECT_EQ(model.password, "Gate Keeper");  // compared by the console, not here
  // No message is sent on OK, because the view only hands the typed password to the model.
  EXPECT_TRUE(rc.texts().empty());
}

TEST(AdminPasswordViewTest, RefusalsKeepTheDialogOpenWithTheFocusOnTheFieldToCorrect) {
  struct Case {
    const char* what;
    const char* current;
    const char* old_password;
    const char* new_password;
    const char* confirmation;
    const char* message;  // nullptr: accepted
    const char* focus;
  };
  // Each case builds a model with the `current` password. The table shows the comparison ignores
  // letter case, an empty current password needs no old one, and an empty new password is
  // accepted.
  const Case cases[] = {
      {"wrong old password", "admin", "admim", "n3w", "n3w", "Wrong Password!", "old_password"},
      {"confirmation differs", "admin", "admin", "n3w", "n3x",
       "The sections of password and confirmation are not the same.\nPlease reconfirm!", "confirmation"},
      {"letter case is no difference", "admin", "ADMIN", "n3w", "N3W", nullptr, ""},
      {"no password set yet", "", "", "first", "first", nullptr, ""},
      {"an empty new password is allowed", "admin", "admin", "", "", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingContext rc;
    console::ChangePasswordDialog model(c.current, {});
    AdminPasswordView view(model, rc.context);
    view.show();
    auto* old_field = Child<QLineEdit>(view, "old_password");
    // The old field is enabled only when a current password exists.
    EXPECT_EQ(old_field->isEnabled(), *c.current != '\0');
    if (old_field->isEnabled()) Type(old_field, c.old_password);
    Type(Child<QLineEdit>(view, "new_password"), c.new_password);
    Type(Child<QLineEdit>(view, "confirmation"), c.confirmation);
    Child<QPushButton>(view, "ok")->click();
    if (c.message == nullptr) {
      EXPECT_TRUE(rc.texts().empty());
      EXPECT_EQ(view.result(), QDialog::Accepted);
      EXPECT_EQ(model.new_password, c.new_password);
    } else {
      // Each refusal sends exactly one text, with the error icon.
      EXPECT_EQ(rc.texts(), std::vector<std::string>{c.message});
      EXPECT_EQ(rc.messages.messages().front().icon, qtui::MessageIcon::kError);
      EXPECT_TRUE(view.isVisible());
      EXPECT_EQ(FocusName(view), c.focus);
    }
  }
}

}  // namespace
}  // namespace kex::gatekeep::qt
