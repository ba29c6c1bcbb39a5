#include "keyledger/dialogs/confirm_model.h"

#include <gtest/gtest.h>

#include "keyledger/dialogs/test_texts.h"

namespace kex::keyledger::dialogs {
namespace {

TEST(ConfirmModelTest, SingleModeHandsBackOnePair) {
  ConfirmModel m({false, {"admin"}, "Delete the clip?", 0, 0}, testing::KeyTexts());
  m.Start();
  m.IdEdited(0, "admin");
  m.PasswordEdited(0, "secret");
  m.IdEdited(1, "stray");
  EXPECT_EQ(m.Ok(), DialogEnd::kOk);
  EXPECT_EQ(m.id(0), "admin");
  EXPECT_EQ(m.password(0), "secret");
  EXPECT_EQ(m.id(1), "");
  EXPECT_EQ(m.Caption(), "[IDD_PASS_CONF_DLG]");
}

TEST(ConfirmModelTest, DualModeKeepsBothPairs) {
  ConfirmModel m({true, {}, "", 0, 0}, testing::KeyTexts());
  m.IdEdited(0, "a");
  m.PasswordEdited(0, "pa");
  m.IdEdited(1, "b");
  m.PasswordEdited(1, "pb");
  EXPECT_EQ(m.Ok(), DialogEnd::kOk);
  EXPECT_EQ(m.id(1), "b");
  EXPECT_EQ(m.password(1), "pb");
}

// Which events stop a count-down that has just started (no activity seen).
TEST(ConfirmModelTest, ActivityRules) {
  struct Case {
    const char* what;
    std::function<void(ConfirmModel&)> event;
    bool stops;
  };
  const Case cases[] = {
      {"first password focus", [](ConfirmModel& m) { m.PasswordFocused(0); }, true},
      {"second password typed", [](ConfirmModel& m) { m.PasswordEdited(1, "x"); }, true},
      {"click", [](ConfirmModel& m) { m.DialogClicked(); }, true},
      {"first password typed", [](ConfirmModel& m) { m.PasswordEdited(0, "x"); }, false},
      {"second password focus", [](ConfirmModel& m) { m.PasswordFocused(1); }, false},
      {"ID focus", [](ConfirmModel& m) { m.IdFocused(0); }, false},
      {"ID typed", [](ConfirmModel& m) { m.IdEdited(1, "x"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfirmModel m({true, {}, "", 10, 0}, testing::KeyTexts());
    m.Start();
    c.event(m);
    EXPECT_EQ(m.countdown_shown(), !c.stops);
    c.event(m);  // a second time, activity has been seen: everything stops it
    EXPECT_FALSE(m.countdown_shown());
  }
}

}  // namespace
}  // namespace kex::keyledger::dialogs
