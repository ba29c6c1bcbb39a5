/*
 * Tests the first-run account dialog's model through its public calls only. Each case builds a
 * fresh FirstRunModel and feeds it the ID, password, confirmation and address as the view would,
 * then reads Ok()'s step and id(). With the bracketed test texts a refusal's text is its lookup
 * key, so the expectations name each check directly. With an empty lookup the tests check that
 * fallback wording fills every text and title.
 */
#include "keyledger/dialogs/first_run_model.h"

#include <gtest/gtest.h>

#include "keyledger/dialogs/test_texts.h"

namespace kex::keyledger::dialogs {
namespace {

// The last case leaves every field empty and is refused for the ID, so the ID check comes before
// the password comparison; "GUEST" and " guest " are both refused as in use, so that check ignores
// letter case.
TEST(FirstRunModelTest, ChecksInTheirOrder) {
  struct Case {
    const char* id;
    const char* password;
    const char* confirmation;
    const char* refusal;  // nullptr: accepted
    // What id() holds after Ok(): the typed ID with its outer spaces trimmed, so "   " stores ""
    // and " guest " stores "guest".
    const char* stored_id;
  };
  const Case cases[] = {
      {"", "pw", "pw", "[IDS_PASS_NEW_NOID]", ""},
      {"   ", "pw", "pw", "[IDS_PASS_NEW_NOID]", ""},
      {"GUEST", "pw", "pw", "[IDS_PASS_NEW_ID_USED]", "GUEST"},
      {" guest ", "pw", "pw", "[IDS_PASS_NEW_ID_USED]", "guest"},
      {"admin", "secret", "other", "[IDS_PASS_NEW_PW]", "admin"},
      {"admin", "Secret", "sECRET", nullptr, "admin"},  // letter case is no difference
      {"  admin  ", "pw", "pw", nullptr, "admin"},
      {"", "", "", "[IDS_PASS_NEW_NOID]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    FirstRunModel m(false, testing::KeyTexts());
    m.IdEdited(c.id);
    m.set_password(c.password);
    m.set_confirmation(c.confirmation);
    // An address is set so that Ok() raises no e-mail question and only the refusal is checked.
    m.set_email("ops@example.org");
    const FirstRunModel::OkStep step = m.Ok();
    if (c.refusal == nullptr) {
      EXPECT_FALSE(step.refusal.has_value());
    } else {
      ASSERT_TRUE(step.refusal.has_value());
      EXPECT_EQ(step.refusal->text, c.refusal);
      EXPECT_EQ(step.refusal->title, "[IDS_PASS_NEW_MSG_TITTLE]");
    }
    EXPECT_EQ(m.id(), c.stored_id);
  }
}

TEST(FirstRunModelTest, TrimmingWhenTheIdLosesFocus) {
  // The first constructor argument is what allow_removing() reports.
  FirstRunModel m(true, testing::KeyTexts());
  EXPECT_TRUE(m.allow_removing());
  EXPECT_FALSE(m.IdLeft().has_value());  // nothing typed
  m.IdEdited("   boss ");
  EXPECT_EQ(m.IdLeft(), std::optional<std::size_t>(3));  // the caret goes there
  EXPECT_EQ(m.id(), "boss");
  EXPECT_FALSE(m.IdLeft().has_value());  // trimmed once
}

TEST(FirstRunModelTest, NoAddressAsksBeforeClosing) {
  FirstRunModel m(false, testing::KeyTexts());
  m.IdEdited("admin");
  const FirstRunModel::OkStep step = m.Ok();
  ASSERT_TRUE(step.email_question.has_value());
  EXPECT_EQ(step.email_question->text, "[IDS_X84_MAIL_MSG]");
  EXPECT_EQ(step.email_question->buttons, MessageButtons::kYesNo);
  // The 3000 characters are cut to kEmailTextLimit, and the clipped address then lets Ok() go on
  // without the question.
  m.set_email(std::string(3000, 'm'));
  EXPECT_EQ(m.email().size(), kEmailTextLimit);
  EXPECT_FALSE(m.Ok().email_question.has_value());
}

// Without a language file every message still has a text and a title.
TEST(FirstRunModelTest, MessagesHaveTextsWithoutALanguageTable) {
  const TextLookup none = [](std::string_view) { return std::string(); };
  struct Case {
    const char* id;
    const char* confirmation;
  };
  const Case refused[] = {{"", "pw"}, {"guest", "pw"}, {"admin", "other"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.id);
    FirstRunModel m(false, none);
    m.IdEdited(c.id);
    m.set_password("pw");
    m.set_confirmation(c.confirmation);
    const std::optional<DialogMessage> refusal = m.Check();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_FALSE(refusal->text.empty());
    EXPECT_FALSE(refusal->title.empty());
  }
  FirstRunModel m(false, none);
  m.IdEdited("admin");
  // No address is set, so Ok() yields the e-mail question, whose fallback text and title must both
  // be non-empty.
  const FirstRunModel::OkStep step = m.Ok();
  ASSERT_TRUE(step.email_question.has_value());
  EXPECT_FALSE(step.email_question->text.empty());
  EXPECT_FALSE(step.email_question->title.empty());
}

}  // namespace
}  // namespace kex::keyledger::dialogs
