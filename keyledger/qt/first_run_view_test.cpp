/*
 * Drives FirstRunView through its named widgets, using a real FirstRunModel and FakeServices with
 * echo_keys set, so shown messages come back as their bracketed text keys. The tests cover
 * trimming the ID on focus loss, each outcome of OK, the Yes answer to the address question and
 * the list editor's Test mail. The list editor runs its own modal loop, so WhenTheEditorOpens
 * queues its work to run inside that loop.
 */
#include "keyledger/qt/first_run_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "keyledger/qt/email_list_view.h"
#include "keyledger/qt/testing/fake_services.h"
#include "keyledger/qt/testing/view_fixture.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::FirstRunModel;
using testing::FakeServices;
using testing::MessageLog;

struct FirstRunFixture {
  explicit FirstRunFixture(bool allow_removing = false)
      : model(allow_removing, [this](std::string_view key) { return services.Text(key); }), view(model, services) {
    services.echo_keys = true;
  }

  void Show() { testing::ShowActive(view); }
  template <typename W>
  W* Find(const char* name) {
    return testing::FindNamed<W>(view, name);
  }
  void Type(const char* name, const char* text) { testing::TypeInto(view, name, text); }
  // Runs `inside` on the list editor once the E-Mail List button (or a Yes)
  // has opened it; the editor must be closed there.
  void WhenTheEditorOpens(std::function<void(EmailListView&)> inside) {
    // A zero-delay single shot runs once control reaches an event loop, which here is the editor's
    // exec started by the click that follows.
    QTimer::singleShot(0, &view, [this, inside] {
      auto* editor = view.findChild<EmailListView*>();
      ASSERT_NE(editor, nullptr);
      inside(*editor);
      // Rejecting an editor the callback left open lets its exec return, so the click that opened
      // it can finish.
      if (editor->isVisible()) editor->reject();
    });
  }

  FakeServices services;
  MessageLog messages;
  FirstRunModel model;
  FirstRunView view;
};

void AddAddress(EmailListView& editor, const char* typed) {
  editor.findChild<QLineEdit*>("address")->setText(typed);
  editor.findChild<QPushButton*>("add")->click();
}

TEST(FirstRunViewTest, TheIdIsTrimmedWhenItLosesTheFocus) {
  FirstRunFixture f;
  f.Show();
  f.Type("id", "  boss ");
  // Typing alone does not trim; the model holds the raw text until focus leaves the box.
  EXPECT_EQ(f.model.id(), "  boss ");
  f.Find<QLineEdit>("password")->setFocus();
  auto* id = f.Find<QLineEdit>("id");
  EXPECT_EQ(id->text(), "boss");
  // Two leading spaces were removed, so the caret lands at 2.
  EXPECT_EQ(id->cursorPosition(), 2);  // where the leading spaces were
  EXPECT_EQ(f.model.id(), "boss");
}

TEST(FirstRunViewTest, OkRefusesOrClosesAsTheModelSays) {
  struct Case {
    const char* id;
    const char* password;
    const char* confirmation;
    const char* email;    // set before the dialog opens
    const char* message;  // the one message shown
    bool accepted;
    const char* shown_id;  // the ID box afterwards
  };
  // In order: no ID, an ID the model reports as used once trimmed, a confirmation that differs, a
  // confirmation differing only in letter case that is accepted, and no address with the question
  // answered No.
  const Case cases[] = {
      {"", "pw", "pw", "ops@example.org", "[IDS_PASS_NEW_NOID]", false, ""},
      {" GUEST ", "pw", "pw", "ops@example.org", "[IDS_PASS_NEW_ID_USED]", false, "GUEST"},
      {"admin", "secret", "other", "ops@example.org", "[IDS_PASS_NEW_PW]", false, "admin"},
      {"  admin ", "Secret", "sECRET", "ops@example.org", nullptr, true, "admin"},
      // No address: the question, answered No, and the dialog closes.
      {"admin", "pw", "pw", "", "[IDS_X84_MAIL_MSG]", true, "admin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    FirstRunFixture f(/*allow_removing=*/true);
    // Every question is answered No, so the address question leaves the editor closed.
    f.messages.answer = false;
    f.model.set_email(c.email);
    f.Show();
    EXPECT_TRUE(f.Find<QCheckBox>("allowRemoving")->isChecked());
    // Auto Login is toggled before typing, and each case checks that the toggle reached the model
    // even when OK refuses.
    f.Find<QCheckBox>("autoLogin")->click();
    f.Type("id", c.id);
    f.Type("password", c.password);
    f.Type("confirmation", c.confirmation);
    f.Find<QPushButton>("ok")->click();
    if (c.message == nullptr) {
      EXPECT_TRUE(f.messages.shown.empty());
    } else {
      ASSERT_EQ(f.messages.shown.size(), 1u);
      EXPECT_EQ(f.messages.shown[0].text, c.message);
    }
    // A refusal leaves the dialog shown with result Rejected; acceptance hides it.
    EXPECT_EQ(f.view.isVisible(), !c.accepted);
    EXPECT_EQ(f.view.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
    // The ID box shows the trimmed ID even when OK refused.
    EXPECT_EQ(f.Find<QLineEdit>("id")->text(), c.shown_id);
    EXPECT_TRUE(f.model.auto_login());
    EXPECT_EQ(f.model.email(), c.email);
  }
}

TEST(FirstRunViewTest, YesToTheAddressQuestionOpensTheListEditor) {
  FirstRunFixture f;
  f.Show();
  f.Type("id", "admin");
  f.WhenTheEditorOpens([](EmailListView& editor) {
    AddAddress(editor, "ops@example.org");
    editor.accept();
  });
  f.Find<QPushButton>("ok")->click();
  // The single message is the address question; the fake's default answer opened the editor, and
  // the list it accepted reached the model.
  ASSERT_EQ(f.messages.shown.size(), 1u);  // the question
  EXPECT_EQ(f.view.result(), QDialog::Accepted);
  EXPECT_EQ(f.model.email(), "ops@example.org");
}

// "Test" in the list editor checks the dialog's fields as OK does, then
// mails one record with the addresses being edited.
TEST(FirstRunViewTest, TheEditorsTestMailsOneRecordOnceTheFieldsPass) {
  struct Case {
    const char* id;
    bool sent;
  };
  // "guest" is refused as a used ID; " admin" passes after trimming, which the record's ID
  // confirms.
  for (const Case& c : {Case{"guest", false}, Case{" admin", true}}) {
    SCOPED_TRACE(c.id);
    FirstRunFixture f;
    f.Show();
    f.Type("id", c.id);
    f.Type("password", "pw");
    f.Type("confirmation", "pw");
    f.WhenTheEditorOpens([](EmailListView& editor) {
      AddAddress(editor, "a@example.org;b@example.org");
      editor.findChild<QPushButton*>("test")->click();
    });
    f.Find<QPushButton>("emailList")->click();
    // The callback does not accept, so the fixture rejects the editor and the model's list stays
    // empty even though a mail went out.
    EXPECT_TRUE(f.model.email().empty());  // the editor was cancelled
    if (!c.sent) {
      EXPECT_TRUE(f.services.sent.empty());
      ASSERT_EQ(f.messages.shown.size(), 1u);
      EXPECT_EQ(f.messages.shown[0].text, "[IDS_PASS_NEW_ID_USED]");
      continue;
    }
    EXPECT_TRUE(f.messages.shown.empty());
    ASSERT_EQ(f.services.sent.size(), 1u);
    ASSERT_EQ(f.services.sent[0].size(), 1u);
    const dialogs::MailRecord& r = f.services.sent[0][0];
    EXPECT_EQ(r.id, "admin");
    EXPECT_EQ(r.password, "pw");
    // The tested addresses arrive in the list's newline form, although they were typed with a
    // semicolon.
    EXPECT_EQ(r.address_text, "a@example.org\nb@example.org");
  }
}

}  // namespace
}  // namespace kex::keyledger::qt
