#include "keyledger/dialogs/change_password_model.h"

#include <gtest/gtest.h>

#include "keyledger/dialogs/test_texts.h"

namespace kex::keyledger::dialogs {
namespace {

TEST(ChangePasswordModelTest, TheTicksDecideWhatMayBeEdited) {
  ChangePasswordModel m({"admin", false, false, false}, testing::KeyTexts());
  EXPECT_FALSE(m.ok_enabled());
  EXPECT_FALSE(m.password_boxes_enabled());
  EXPECT_FALSE(m.hint_box_enabled());
  m.set_change_hint(true);
  EXPECT_TRUE(m.ok_enabled());
  m.set_new_hint("a hint");
  EXPECT_EQ(m.new_hint(), "a hint");
  m.set_change_hint(false);  // clearing it empties the hint box
  EXPECT_EQ(m.new_hint(), "");
  EXPECT_FALSE(m.ok_enabled());
  m.set_change_password(true);
  EXPECT_TRUE(m.ok_enabled());
  EXPECT_TRUE(m.password_boxes_enabled());
}

TEST(ChangePasswordModelTest, OkChecksInTheirOrder) {
  struct Case {
    const char* name;
    bool case_sensitive;
    bool change_password;
    bool change_hint;
    const char* id;
    const char* new_password;
    const char* confirmation;
    bool closes;
    const char* refusal;
  };
  const Case cases[] = {
      {"nothing ticked", false, false, false, "admin", "", "", false, nullptr},
      {"empty ID", false, true, false, "", "Str0ng!pass#1", "Str0ng!pass#1", false, "[NoIDPW]"},
      {"empty password", false, true, false, "admin", "", "", false, "[NoIDPW]"},
      {"weak", false, true, false, "admin", "short", "short", false, "[WeakPassword]"},
      {"differs", false, true, false, "admin", "Str0ng!pass#1", "Str0ng!pass#2", false, "[IDS_PASS_NEW_PW]"},
      {"case only, ignoring case", false, true, false, "admin", "Str0ng!pass#1", "sTR0NG!PASS#1", true, nullptr},
      {"case only, with case", true, true, false, "admin", "Str0ng!pass#1", "sTR0NG!PASS#1", false,
       "[IDS_PASS_NEW_PW]"},
      {"accepted", false, true, true, "admin", "Str0ng!pass#1", "Str0ng!pass#1", true, nullptr},
      {"hint only", false, false, true, "admin", "", "", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangePasswordModel m({c.id, c.case_sensitive, false, false}, testing::KeyTexts());
    m.set_change_password(c.change_password);
    m.set_change_hint(c.change_hint);
    m.set_new_password(c.new_password);
    m.set_confirmation(c.confirmation);
    const ChangePasswordModel::OkStep step = m.Ok();
    EXPECT_EQ(step.close, c.closes);
    ASSERT_EQ(step.refusal.has_value(), c.refusal != nullptr);
    if (c.refusal != nullptr) {
      EXPECT_EQ(step.refusal->text, c.refusal);
      EXPECT_EQ(step.refusal->title, "[IDS_PW_ERROR_TITLE]");
    }
  }
}

TEST(ChangePasswordModelTest, FallbacksAndTheRemoteTip) {
  const TextLookup empty = [](std::string_view) { return std::string(); };
  ChangePasswordModel m({"admin", false, true, true}, empty);
  m.set_change_password(true);
  m.set_new_password("weak");
  const ChangePasswordModel::OkStep step = m.Ok();
  ASSERT_TRUE(step.refusal.has_value());
  EXPECT_TRUE(step.refusal->text.starts_with("Password need contains at least three combinations"));
  EXPECT_EQ(step.refusal->title, "Outpost Surveillance System");
  EXPECT_EQ(m.Caption(), "Change Password");
  EXPECT_EQ(m.RemoteTip(), "Remote  Authentication Server Online.");
  EXPECT_EQ(ChangePasswordModel({"", false, true, false}, empty).RemoteTip(),
            "Remote  Authentication Server Offline.");
  EXPECT_EQ(ChangePasswordModel({"", false, false, false}, empty).RemoteTip(), "");
}

}  // namespace
}  // namespace kex::keyledger::dialogs
