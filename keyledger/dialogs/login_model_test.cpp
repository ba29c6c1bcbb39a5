/*
 * Drives LoginModel as the view would: Start(), field events, timer ticks and the cancel poll. It
 * checks the count-down display, the dialog end, the Forgot Password messages with their
 * idle-watch pause and the records Send Password picks. Model() lists "admin" and "clerk" with
 * bracketed test texts and has mail on unless told otherwise.
 */
#include "keyledger/dialogs/login_model.h"

#include <gtest/gtest.h>

#include "keyledger/dialogs/test_texts.h"

namespace kex::keyledger::dialogs {
namespace {

using testing::KeyTexts;

LoginModel Model(int countdown = 0, int idle = 0, bool mail = true) {
  return LoginModel(LoginSetup{{"admin", "clerk"}, countdown, idle, mail}, KeyTexts());
}

TEST(LoginModelTest, FieldsAreClippedAndTheCountdownFollowsTheUser) {
  LoginModel m = Model(10, 30);
  m.Start();
  EXPECT_TRUE(m.countdown_shown());
  EXPECT_EQ(m.countdown_value(), 10);
  m.IdFocused();  // the dialog's own focus at start
  EXPECT_TRUE(m.countdown_shown());
  // A 40-character ID is clipped to 32, and this second event after the focus stops the
  // count-down.
  m.IdEdited(std::string(40, 'x'));
  EXPECT_FALSE(m.countdown_shown());
  EXPECT_EQ(m.id(), std::string(32, 'x'));
  m.PasswordEdited("secret");
  EXPECT_EQ(m.password(), "secret");
  EXPECT_EQ(m.Ok(), DialogEnd::kOk);

  // A new run starts the count-down again; it ends as Cancel.
  m.Start();
  // With a 10-second count-down, ticks one to nine leave the run open and the tenth ends it as
  // Cancel.
  for (int i = 1; i < 10; ++i) ASSERT_EQ(m.CountdownTick(), DialogEnd::kOpen);
  EXPECT_EQ(m.CountdownTick(), DialogEnd::kCancel);
}

TEST(LoginModelTest, PasswordFocusAndClicksStopItAtOnce) {
  for (int event = 0; event < 2; ++event) {
    LoginModel m = Model(10, 0);
    m.Start();
    if (event == 0) m.PasswordFocused();
    else m.DialogClicked();
    EXPECT_FALSE(m.countdown_shown()) << event;
  }
}

TEST(LoginModelTest, TheCancelEventClosesAsCancel) {
  LoginModel m = Model();
  m.Start();
  EXPECT_EQ(m.CancelPoll(false), DialogEnd::kOpen);
  EXPECT_EQ(m.CancelPoll(true), DialogEnd::kCancel);
}

TEST(LoginModelTest, ForgotPasswordMessages) {
  auto hints = [](const std::string& id) -> std::optional<std::string> {
    if (id == "admin") return std::string("my hint");
    return std::nullopt;
  };
  struct Case {
    const char* id;
    const char* text;
  };
  const Case cases[] = {
      {"", "[IDS_PASS_LG_NOID]"},
      {"ghost", "[IDS_PASS_LG_NOHINT]"},
      {"admin", "[IDS_PASS_LG_HINT]my hint"},
  };
  for (const Case& c : cases) {
    LoginModel m = Model(10, 5);
    m.Start();
    m.IdEdited(c.id);
    m.IdEdited(c.id);  // stops the count-down
    // The hint function answers only "admin": "ghost" gets the no-hint text, and an empty ID never
    // reaches the function.
    const DialogMessage msg = m.Forgot(hints);
    EXPECT_EQ(msg.text, c.text);
    EXPECT_EQ(msg.title, "[IDS_PASS_LG_MSG_TITTLE]");
    EXPECT_FALSE(m.watch().idle_running());
    m.MessageClosed();
    EXPECT_TRUE(m.watch().idle_running());
  }
}

TEST(LoginModelTest, SendPasswordChoosesTheEntries) {
  // admin and boss are enabled at level 15, off is level 15 but disabled, and clerk is enabled at
  // level 3, so only admin and boss qualify without an ID.
  const std::vector<MailEntry> entries = {
      {"admin", "a-pw", "a@example.org", true, 15},
      {"boss", "b-pw", "b@example.org", true, 15},
      {"off", "o-pw", "o@example.org", false, 15},
      {"clerk", "c-pw", "c@example.org", true, 3},
  };
  struct Case {
    const char* id;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"", {"admin", "boss"}},   // every enabled Supervisor, one call
      {"clerk", {"clerk"}},      // only that ID
      {"CLERK", {}},             // matched with letter case
      {"off", {}},               // not enabled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    LoginModel m = Model();
    m.IdEdited(c.id);
    std::vector<std::string> sent;
    for (const MailRecord& r : m.SendPassword(entries)) sent.push_back(r.id);
    EXPECT_EQ(sent, c.sent);
  }
  // With mail unavailable nothing is returned, whatever the entries.
  LoginModel no_mail = Model(0, 0, /*mail=*/false);
  EXPECT_FALSE(no_mail.send_enabled());
  EXPECT_TRUE(no_mail.SendPassword(entries).empty());
}

TEST(LoginModelTest, CaptionFallsBackWhenTheTableIsEmpty) {
  // The test shows that an empty lookup result makes the caption fall back to its English wording.
  LoginModel m(LoginSetup{}, [](std::string_view) { return std::string(); });
  EXPECT_EQ(m.Caption(), "Login");
}

// Without a language file the Forgot Password messages still say something.
TEST(LoginModelTest, ForgotMessagesHaveTextsWithoutALanguageTable) {
  auto hints = [](const std::string& id) -> std::optional<std::string> {
    if (id == "admin") return std::string("my hint");
    return std::nullopt;
  };
  // Each ID takes one branch of Forgot: no ID, no hint, and a hint appended after its fallback
  // label.
  for (const char* id : {"", "ghost", "admin"}) {
    SCOPED_TRACE(id);
    LoginModel m(LoginSetup{}, [](std::string_view) { return std::string(); });
    m.IdEdited(id);
    const DialogMessage msg = m.Forgot(hints);
    EXPECT_FALSE(msg.title.empty());
    EXPECT_FALSE(msg.text.empty());
    if (std::string_view(id) == "admin") {
      EXPECT_TRUE(msg.text.ends_with("my hint"));
      EXPECT_NE(msg.text, "my hint");  // the hint comes after its label
    }
  }
}

}  // namespace
}  // namespace kex::keyledger::dialogs
