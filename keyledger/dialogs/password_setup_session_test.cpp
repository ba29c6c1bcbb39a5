/*
 * Tests for PasswordSetupSession, which edits a snapshot of accounts, DVR groups and profiles and
 * turns the edits into one AccountChangeSet. The Fixture wires the session to a buffer sheet and a
 * scripted backend, and ScriptedQuestions answers every dialog from queues. The tests follow one
 * pattern: a setter edits the shown account, then selecting another node (Select or Pick) checks
 * and applies that edit. A refused edit keeps the selection and returns a message. Changes() shows
 * the pending set without saving, and Ok() runs the final checks and hands the set to the backend.
 */
#include "keyledger/dialogs/password_setup_session.h"

#include <cstring>
#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include "keyledger/dialogs/dvr_lists_model.h"
#include "keyledger/dialogs/new_account_model.h"
#include "keyledger/dialogs/privilege_pages.h"
#include "keyledger/dialogs/sheet_editor.h"
#include "keyledger/dialogs/test_setup.h"
#include "keyledger/dialogs/test_texts.h"
#include "keyledger/store/block_access.h"
#include "platform/text.h"

namespace kex::keyledger::dialogs {
namespace {

using testing::KeyTexts;

// A record whose privilege sets tell levels and pages apart.
AccountRecord Record(const char* id, const char* password, uint16_t level) {
  // Fills each page's fn with level * 16 + page, so a set shows whose it is: the tree test expects
  // op's first set to read 3 * 16 = 48.
  AccountRecord r = testing::Record(id, password, level);
  for (int p = 0; p < kPageSlots; ++p) r.pages[p].fn = static_cast<uint16_t>(level * 16 + p);
  return r;
}

using FakeSheet = testing::BufferSheet;

using FakeBackend = testing::ScriptedBackend;

// Answers from queues; an empty queue answers Cancel / No.
class ScriptedQuestions : public SetupQuestions {
 public:
  // Records every question before answering it, so tests can check what was asked even when the
  // queue runs dry and the answer is No.
  bool Confirm(const DialogMessage& m) override {
    asked.push_back(m.text);
    if (confirms.empty()) return false;
    const bool yes = confirms.front();
    confirms.pop_front();
    return yes;
  }
  void Tell(const DialogMessage& m) override { told.push_back(m.text); }
  // Counts each call. An empty queue returns nullopt, which the session sees as Cancel, so a test
  // can end a re-check loop by giving too few answers.
  std::optional<std::string> RecheckPassword(const std::string&) override {
    ++rechecks;
    if (recheck.empty()) return std::nullopt;
    std::string typed = recheck.front();
    recheck.pop_front();
    return typed;
  }
  // Records the level preselected and the ID prefilled before answering. This lets tests see that
  // a rerun of the dialog carries the typed ID forward.
  std::optional<NewAccountInput> RunNewAccount(NewAccountModel& model) override {
    preselected.push_back(model.level_index());
    prefilled.push_back(model.id());
    if (new_accounts.empty()) return std::nullopt;
    NewAccountInput in = new_accounts.front();
    new_accounts.pop_front();
    return in;
  }
  // Returns the same input on every call rather than consuming it, so a test can edit one field
  // and call again.
  std::optional<PasswordChangeInput> RunChangePassword(const std::string&, bool) override { return change; }
  std::optional<std::string> RunFind() override { return find; }
  // Runs the test's callback on the model and reports OK. With no callback the dialog counts as
  // cancelled.
  bool RunValidGroupList(ValidGroupListModel& model) override {
    if (!group_list) return false;
    group_list(model);
    return true;
  }

  std::deque<bool> confirms;
  std::deque<std::string> recheck;
  std::deque<NewAccountInput> new_accounts;
  std::optional<PasswordChangeInput> change;
  std::optional<std::string> find;
  std::function<void(ValidGroupListModel&)> group_list;  // none: Cancel
  std::vector<std::string> asked, told;
  std::vector<int> preselected;
  std::vector<std::string> prefilled;
  int rechecks = 0;
};

// Guest, admin (Supervisor, logged in), boss (Supervisor), op (User), pu (PowerUser).
struct Fixture {
  // Account indexes in this snapshot: 0 Guest (disabled), 1 admin, 2 boss, 3 op, 4 pu. Tests that
  // edit s.records[n] rely on this order.
  static SetupSnapshot Snapshot() {
    SetupSnapshot s;
    s.records = {Record("Guest", "", kLevelGuest), Record("admin", "Admin-1x", kLevelSupervisor),
                 Record("boss", "Boss-2x", kLevelSupervisor), Record("op", "1234", kLevelUser),
                 Record("pu", "Pu-pass-9", kLevelPowerUser)};
    s.records[0].disabled = 1;
    // The one group G1 holds DVRs 0 and 1. Any other group number, such as 7 in the Ok test, names
    // a group that does not exist.
    s.groups = {DvrGroup{true, "G1", 0, {0, 1}}};
    s.dvrs = {DvrEntry{true, "D1", 0, {}}, DvrEntry{true, "D2", 1, {}}};
    s.logged_in_id = "admin";
    s.today = CalendarDate{2026, 12, 13};
    return s;
  }
  // The session takes references to backend and sheet. They are declared before session, so they
  // are built first.
  explicit Fixture(SetupSnapshot s = Snapshot()) : session(std::move(s), backend, sheet, KeyTexts()) {}

  // Linear search over the session's current IDs, returning -1 when none matches. After a rename
  // it finds the new ID, not the snapshot's.
  int Index(std::string_view id) const {
    for (int i = 0; i < session.account_count(); ++i) {
      if (session.IdOf(i) == id) return i;
    }
    return -1;
  }
  // Selecting an account node also applies and checks any pending edit of the shown account. Tests
  // therefore use Pick both to move and to commit an edit.
  SetupStep Pick(std::string_view id) { return session.Select(session.NodeOf(Index(id))); }

  FakeSheet sheet;
  FakeBackend backend;
  ScriptedQuestions questions;
  PasswordSetupSession session;
};

// Groups are ordered Guest, User, PowerUser, Supervisor, and admin and boss keep their snapshot
// order inside group 3. The first account shown is op, and the sheet holds op's sets.
TEST(PasswordSetupSessionTest, TheTreeGroupsAccountsByLevelAndShowsTheFirstAccount) {
  Fixture f;
  EXPECT_EQ(f.session.GroupText(0), "[IDS_PWSET_G_GUEST]");
  auto ids = [&](int g) {
    std::vector<std::string> out;
    for (int i : f.session.Members(g)) out.emplace_back(f.session.IdOf(i));
    return out;
  };
  EXPECT_EQ(ids(0), std::vector<std::string>{"Guest"});
  EXPECT_EQ(ids(1), std::vector<std::string>{"op"});
  EXPECT_EQ(ids(2), std::vector<std::string>{"pu"});
  EXPECT_EQ(ids(3), (std::vector<std::string>{"admin", "boss"}));
  EXPECT_EQ(f.session.shown().id, "op");
  EXPECT_EQ(f.sheet.sets_[0].fn, 3 * 16);
}

TEST(PasswordSetupSessionTest, BrowsingEveryAccountAndProfileChangesNothing) {
  SetupSnapshot s = Fixture::Snapshot();
  // Marks admin with every date and change flag. This proves that merely showing such an account,
  // and recomputing its dates for display, records no change.
  s.records[1].flags = kFlagValidUntil | kFlagInactivityLimit | kFlagMustChange | kFlagPasswordChanged;
  s.records[1].valid_until = Date3{2030, 1, 1};
  SetExpiryDays(s.records[1], 30);
  s.records[1].inactivity_days = 40;
  Fixture f(s);
  // Gives op a profile "0" so that the profile node selected below exists.
  f.backend.profiles["OP"]["0"] = ProfileTable{};
  for (int i = 0; i < f.session.account_count(); ++i) ASSERT_TRUE(f.session.Select(f.session.NodeOf(i)).done);
  ASSERT_TRUE(f.session.Select(SetupNode{NodeKind::kProfile, 1, f.Index("op"), "0"}).done);
  ASSERT_TRUE(f.session.Select(SetupNode{NodeKind::kLevel, 2, -1, {}}).done);
  EXPECT_TRUE(f.session.Changes().empty());
  // With nothing changed, OK still commits exactly once, with an empty set. allow_removing stays
  // unset because it was never touched.
  ASSERT_TRUE(f.session.Ok().done);
  ASSERT_EQ(f.backend.committed.size(), 1u);
  EXPECT_TRUE(f.backend.committed[0].empty());
  EXPECT_FALSE(f.backend.allow_removing.has_value());
}

TEST(PasswordSetupSessionTest, RenamingFollowsTheIdRules) {
  // Each case renames op and then selects pu to apply it. An empty refusal means the rename is
  // accepted and stored as the stored text.
  struct Case {
    const char* typed;
    bool case_sensitive;
    const char* refusal;  // "" accepted
    const char* stored;
  };
  // A case-insensitive clash with Guest or boss is refused, while case-sensitive IDs allow it.
  // Surrounding spaces are trimmed, and an all-blank ID counts as no ID.
  const Case cases[] = {
      {"guest", false, "[IDS_PASS_NEW_ID_USED]", "op"},
      {"guest", true, "", "guest"},
      {"BOSS", false, "[IDS_PASS_NEW_ID_USED]", "op"},
      {"BOSS", true, "", "BOSS"},
      {"  bob  ", false, "", "bob"},
      {"   ", false, "[IDS_PASS_LG_NOID]", "op"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Fixture f;
    f.session.SetCaseSensitive(c.case_sensitive);
    f.session.set_id(c.typed);
    const SetupStep step = f.session.Select(f.session.NodeOf(f.Index("pu")));
    if (*c.refusal == '\0') {
      EXPECT_TRUE(step.done);
      // Index 3 is op's slot: a rename keeps the account's position.
      EXPECT_EQ(f.session.IdOf(3), c.stored);
      const AccountChangeSet changes = f.session.Changes();
      ASSERT_EQ(changes.accounts.size(), 1u);
      // original_id keeps the snapshot ID, so the store can find the record it is renaming.
      EXPECT_EQ(changes.accounts[0].original_id, "op");
      EXPECT_EQ(platform::text::FieldView(changes.accounts[0].record.id), c.stored);
    } else {
      EXPECT_FALSE(step.done);
      ASSERT_TRUE(step.message.has_value());
      EXPECT_EQ(step.message->text, c.refusal);
      EXPECT_EQ(f.session.shown().id, "op");  // the old ID is back, the selection stays
      EXPECT_EQ(f.session.shown_account(), f.Index("op"));
    }
  }
}

// boss is a Supervisor other than the logged-in admin, so removing it needs a password re-check
// before the Yes.
TEST(PasswordSetupSessionTest, ARemovedAccountsIdMayBeTakenByAnother) {
  Fixture f;
  ASSERT_TRUE(f.Pick("boss").done);
  f.questions.recheck = {"Boss-2x"};
  f.questions.confirms = {true};
  ASSERT_TRUE(f.session.Remove(f.questions).done);
  ASSERT_TRUE(f.Pick("op").done);
  f.session.set_id("boss");
  EXPECT_TRUE(f.Pick("pu").done);
  const AccountChangeSet changes = f.session.Changes();
  ASSERT_EQ(changes.accounts.size(), 2u);
  EXPECT_TRUE(changes.accounts[0].removed);
  // The removal and the rename are two separate changes, and the rename still names op as its
  // origin.
  EXPECT_EQ(changes.accounts[1].original_id, "op");
}

TEST(PasswordSetupSessionTest, DayCountsAreCheckedAndSetTheDates) {
  // Each case sets one day count on op and applies it by selecting pu.
  struct Case {
    bool expire;  // else the inactivity limit
    const char* days;
    const char* refusal;
  };
  // Expiry accepts 1 to 9999, so 0, 10000 and empty are refused. Inactivity refuses 0 and text
  // that is not a number, and accepts 1.
  const Case cases[] = {
      {true, "0", "[IDS_X8050_PWNEW_ERR_EXPIREDAY]"}, {true, "10000", "[IDS_X8050_PWNEW_ERR_EXPIREDAY]"},
      {true, "", "[IDS_X8050_PWNEW_ERR_EXPIREDAY]"},  {true, "30", ""},
      {true, "9999", ""},                              {false, "0", "[IDS_X8050_PWNEW_ERR_NOUSEDAY]"},
      {false, "1", ""},                                {false, "x", "[IDS_X8050_PWNEW_ERR_NOUSEDAY]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expire ? "expire " : "inactive ") + c.days);
    Fixture f;
    const int op = f.Index("op");
    if (c.expire) {
      f.session.SetExpire(true);
      f.session.set_expire_days(c.days);
    } else {
      f.session.SetInactive(true);
      f.session.set_inactive_days(c.days);
    }
    const SetupStep step = f.Pick("pu");
    if (*c.refusal != '\0') {
      ASSERT_FALSE(step.done);
      EXPECT_EQ(step.message->text, c.refusal);
      continue;
    }
    ASSERT_TRUE(step.done);
    const AccountRecord& r = f.session.account(op).now;
    if (c.expire) {
      EXPECT_NE(r.flags & kFlagValidUntil, 0u);
      // The day count is kept in the record, and valid_until is the fixture's today plus that many
      // days.
      EXPECT_EQ(ExpiryDaysOf(r), std::stoi(c.days));
      const CalendarDate until = AddDays(CalendarDate{2026, 12, 13}, std::stoi(c.days));
      EXPECT_EQ(ToCalendarDate(r.valid_until), until);
    } else {
      EXPECT_NE(r.flags & kFlagInactivityLimit, 0u);
      EXPECT_EQ(r.inactivity_days, 1);
      // A last use of "never" becomes today, so the limit counts from now.
      EXPECT_EQ(ToCalendarDate(r.last_use), (CalendarDate{2026, 12, 13}));
    }
    const AccountChangeSet changes = f.session.Changes();
    ASSERT_EQ(changes.accounts.size(), 1u);
    // Only the flag for the ticked box appears in flag_mask. The dates set alongside it do not
    // widen the mask, and no page is marked.
    EXPECT_EQ(changes.accounts[0].flag_mask, c.expire ? kFlagValidUntil : kFlagInactivityLimit);
    EXPECT_EQ(changes.accounts[0].page_mask, 0u);
  }
}

// Thirty days past the fixture's today crosses a year end, so day, month and year must all roll
// over.
TEST(PasswordSetupSessionTest, ThirtyDaysFromTodayEndsOnTheRightDay) {
  Fixture f;
  f.session.SetExpire(true);
  f.session.set_expire_days("30");
  ASSERT_TRUE(f.Pick("pu").done);
  const Date3 d = f.session.account(f.Index("op")).now.valid_until;
  EXPECT_EQ(d.year, 2027);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 12);
}

TEST(PasswordSetupSessionTest, TheIrRemoteBoxNeedsADigitOnlyPassword) {
  struct Case {
    const char* account;
    bool accepted;
  };
  // op's password is all digits and pu's is not. Only a digit-only password lets the IR remote box
  // be ticked.
  const Case cases[] = {{"op", true}, {"pu", false}};  // "1234" / "Pu-pass-9"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    Fixture f;
    ASSERT_TRUE(f.Pick(c.account).done);
    // A refusal leaves the box unticked and tells the user once, without asking a question.
    EXPECT_EQ(f.session.SetIrRemote(true, f.questions), c.accepted);
    EXPECT_EQ(f.session.shown().ir_remote, c.accepted);
    EXPECT_EQ(f.questions.told.size(), c.accepted ? 0u : 1u);
    if (!c.accepted) {
      EXPECT_EQ(f.questions.told[0], "[IDS_PWSET_ERR_NUMBER_ONLY]");
    }
  }
}

TEST(PasswordSetupSessionTest, CannotChangeAndForceChangeExcludeEachOther) {
  Fixture f;
  // Ticking cannot-change after force-change clears force-change at once, and the saved flags
  // carry only the may-not-change bit.
  f.session.SetForceChange(true);
  f.session.SetCannotChange(true);
  EXPECT_FALSE(f.session.shown().force_change);
  ASSERT_TRUE(f.Pick("pu").done);
  const AccountRecord& r = f.session.account(f.Index("op")).now;
  EXPECT_EQ(r.flags & (kFlagMayNotChange | kFlagMustChange), kFlagMayNotChange);
}

TEST(PasswordSetupSessionTest, RemoveKeepsTheLastSupervisorAndOnesOwnAccount) {
  // Each case sets who is logged in and what is selected, then checks both CanRemove and the
  // remove entry of the background menu.
  struct Case {
    const char* name;
    std::string logged_in;
    bool drop_boss;      // boss removed first (admin is the last Supervisor then)
    const char* select;  // "" a level group
    bool removable;
  };
  // Guest, a level group and one's own account can never be removed. The last Supervisor also
  // stays even when nobody is logged in, which is why logged_in is empty in that case.
  const Case cases[] = {
      {"Guest", "admin", false, "Guest", false},
      {"level group", "admin", false, "", false},
      {"own Supervisor account", "admin", false, "admin", false},
      {"own User account", "op", false, "op", false},
      {"another User", "admin", false, "op", true},
      {"another Supervisor", "admin", false, "boss", true},
      {"the last Supervisor", "", true, "admin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupSnapshot s = Fixture::Snapshot();
    s.logged_in_id = c.logged_in;
    // Erasing index 2 drops boss, leaving admin as the only Supervisor.
    if (c.drop_boss) s.records.erase(s.records.begin() + 2);
    Fixture f(s);
    const SetupNode node =
        *c.select == '\0' ? SetupNode{NodeKind::kLevel, 1, -1, {}} : f.session.NodeOf(f.Index(c.select));
    ASSERT_TRUE(f.session.Select(node).done);
    EXPECT_EQ(f.session.CanRemove(), c.removable);
    EXPECT_EQ(f.session.Menu(std::nullopt).remove, c.removable);
  }
}

// A Supervisor other than the logged-in one is locked. Each edit asks for its password until it is
// typed right or the dialog is cancelled.
TEST(PasswordSetupSessionTest, ALockedSupervisorAsksItsPasswordUntilRightOrCancelled) {
  {
    Fixture f;
    ASSERT_TRUE(f.Pick("boss").done);
    EXPECT_TRUE(f.session.Locked(f.Index("boss")));
    EXPECT_FALSE(f.session.Locked(f.Index("admin")));  // one's own account never is
    // With case-sensitive IDs, "BOSS-2X" is as wrong as "wrong", so it takes three re-checks to
    // reach the right password.
    f.questions.recheck = {"wrong", "BOSS-2X", "Boss-2x"};
    f.session.SetCaseSensitive(true);
    EXPECT_TRUE(f.session.SetDisabled(true, f.questions));
    EXPECT_EQ(f.questions.rechecks, 3);
    // Unlocked for the rest of the window.
    EXPECT_TRUE(f.session.SetDisabled(false, f.questions));
    EXPECT_EQ(f.questions.rechecks, 3);
  }
  {
    Fixture f;
    ASSERT_TRUE(f.Pick("boss").done);
    f.questions.recheck = {"wrong"};  // then Cancel
    // One wrong answer, then an empty queue meaning Cancel: the box stays unticked and nothing is
    // recorded.
    EXPECT_FALSE(f.session.SetDisabled(true, f.questions));
    EXPECT_FALSE(f.session.shown().disabled);
    f.questions.confirms = {true};
    // Remove fails at the re-check, before its Yes/No question is ever asked.
    EXPECT_FALSE(f.session.Remove(f.questions).done);
    EXPECT_TRUE(f.questions.asked.empty());  // the warning comes after the re-check
    EXPECT_TRUE(f.session.Changes().empty());
  }
}

TEST(PasswordSetupSessionTest, RemoveAsksAndSelectsTheLevelGroup) {
  Fixture f;
  ASSERT_TRUE(f.Pick("op").done);
  // No leaves the account in place. Yes removes it and moves the selection to its level group
  // node, because the account row is gone.
  f.questions.confirms = {false};
  EXPECT_FALSE(f.session.Remove(f.questions).done);
  EXPECT_EQ(f.questions.asked, std::vector<std::string>{"[IDS_PWSET_REMOVE_RECHECK]"});
  f.questions.confirms = {true};
  ASSERT_TRUE(f.session.Remove(f.questions).done);
  EXPECT_TRUE(f.session.Members(1).empty());
  EXPECT_EQ(f.session.selected(), (SetupNode{NodeKind::kLevel, 1, -1, {}}));
  const AccountChangeSet changes = f.session.Changes();
  ASSERT_EQ(changes.accounts.size(), 1u);
  EXPECT_TRUE(changes.accounts[0].removed);
  EXPECT_EQ(changes.accounts[0].original_id, "op");
}

TEST(PasswordSetupSessionTest, NewAccountsAreCheckedAndGetTheirLevelsDefaults) {
  SetupSnapshot s = Fixture::Snapshot();
  // levels[2] holds the defaults that the PowerUser account made below picks up. Its page 4 value
  // 0x1234 is expected in the new record.
  s.levels[2].pages[4].defaults.fn = 0x1234;
  Fixture f(s);
  ASSERT_TRUE(f.Pick("pu").done);
  // "OP" clashes with op because IDs are case-insensitive here. The dialog then runs a second
  // time, prefilled with "OP", and takes eve.
  NewAccountInput taken{"OP", "Strong-pass1", "", kLevelPowerUser, kDvrModeAll, 0};
  NewAccountInput fresh{"eve", "Strong-pass1", "hint", kLevelPowerUser, kDvrModeGroup, 0};
  f.questions.new_accounts = {taken, fresh};
  ASSERT_TRUE(f.session.New(f.questions).done);
  // The PowerUser group preselects PowerUser; a taken ID runs the dialog again with what was typed.
  EXPECT_EQ(f.questions.preselected, (std::vector<int>{1, 1}));
  EXPECT_EQ(f.questions.prefilled, (std::vector<std::string>{"", "OP"}));
  EXPECT_EQ(f.questions.told, std::vector<std::string>{"[IDS_PASS_NEW_ID_USED]"});
  EXPECT_EQ(f.session.shown().id, "eve");
  const AccountChangeSet changes = f.session.Changes();
  ASSERT_EQ(changes.accounts.size(), 1u);
  const AccountChange& c = changes.accounts[0];
  // An empty original_id marks a new record rather than a rename.
  EXPECT_TRUE(c.original_id.empty());
  EXPECT_EQ(c.record.pages[4].fn, 0x1234);
  EXPECT_EQ(c.record.dvr_mode, kDvrModeGroup);
  EXPECT_EQ(c.record.last_use.year, 0xFFFF);
}

TEST(PasswordSetupSessionTest, NewStopsAtTheAccountLimit) {
  SetupSnapshot s = Fixture::Snapshot();
  // Adds User accounts until there is one more than kMaxSetupAccounts. New must then refuse before
  // the dialog opens, so nothing is preselected.
  while (s.records.size() <= static_cast<std::size_t>(kMaxSetupAccounts)) {
    s.records.push_back(Record(("u" + std::to_string(s.records.size())).c_str(), "x", kLevelUser));
  }
  Fixture f(s);
  f.questions.new_accounts = {NewAccountInput{"eve", "Strong-pass1", "", kLevelUser, kDvrModeAll, 0}};
  EXPECT_FALSE(f.session.New(f.questions).done);
  EXPECT_EQ(f.questions.told, std::vector<std::string>{"[IDS_PWNEW_ERR_MAX]"});
  EXPECT_TRUE(f.questions.preselected.empty());
}

TEST(PasswordSetupSessionTest, NewAccountDialogChecksInOrder) {
  struct Case {
    const char* id;
    const char* password;
    const char* confirmation;
    bool group;
    bool case_sensitive;
    const char* refusal;
  };
  // Checks run in order: missing ID, then missing password (same text), weak password,
  // confirmation mismatch, then missing group. The confirmation differs only in case. That counts
  // as a mismatch when case-sensitive, and passes when not, leaving the missing group as the
  // refusal.
  const Case cases[] = {
      {"", "Strong-pass1", "Strong-pass1", true, false, "[IDS_PASS_LG_NOID]"},
      {"eve", "", "", false, false, "[IDS_PASS_LG_NOID]"},
      {"eve", "abc", "abc", false, false, "[WeakPassword]"},
      {"eve", "Strong-pass1", "strong-pass1", true, true, "[IDS_PASS_NEW_PW]"},
      {"eve", "Strong-pass1", "strong-pass1", false, false, "[IDS_X61X_NO_SEL_GROUP]"},
      {"eve", "Strong-pass1", "Strong-pass1", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "/" + c.password + "/" + c.confirmation);
    NewAccountModel m(kLevelUser, c.case_sensitive, KeyTexts());
    m.set_id(c.id);
    m.set_password(c.password);
    m.set_confirmation(c.confirmation);
    // nullopt clears the DVR restriction so that the group check has nothing selected.
    if (!c.group) m.set_restriction(std::nullopt);
    const auto refusal = m.Ok();
    EXPECT_EQ(refusal ? refusal->text : "", c.refusal);
  }
  // A Supervisor model preselects level index 2. The ID is trimmed when its field loses focus, not
  // when it is set.
  NewAccountModel m(kLevelSupervisor, false, KeyTexts());
  EXPECT_EQ(m.level_index(), 2);
  m.set_id("  eve ");
  m.IdFocusLost();
  EXPECT_EQ(m.id(), "eve");
}

TEST(PasswordSetupSessionTest, FindFollowsTheCaseRuleAndSkipsRemovedAccounts) {
  struct Case {
    const char* typed;
    bool case_sensitive;
    const char* found;  // "" none
  };
  // "PU" finds pu only when case does not matter. op is removed before the search in every case,
  // so it is never found.
  const Case cases[] = {{"GUEST", false, "Guest"}, {"PU", false, "pu"}, {"PU", true, ""}, {"op", false, ""},
                        {"nobody", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Fixture f;
    f.session.SetCaseSensitive(c.case_sensitive);
    ASSERT_TRUE(f.Pick("op").done);
    f.questions.confirms = {true};
    ASSERT_TRUE(f.session.Remove(f.questions).done);
    f.questions.find = c.typed;
    const SetupStep step = f.session.Find(f.questions);
    EXPECT_EQ(step.done, *c.found != '\0');
    if (*c.found != '\0') {
      EXPECT_EQ(f.session.shown().id, c.found);
    } else {
      EXPECT_EQ(f.questions.told, std::vector<std::string>{"[IDS_PWFIND_ERR_NOFIND]"});
    }
  }
}

TEST(PasswordSetupSessionTest, ApplyingToAGroupWithOtherRestrictionsAsksOnce) {
  SetupSnapshot s = Fixture::Snapshot();
  // op2 and op3 are Users restricted by group while op is not. Applying op's sets to the User
  // group therefore asks once about the differing restrictions.
  s.records.push_back(Record("op2", "x", kLevelUser));
  s.records.push_back(Record("op3", "x", kLevelUser));
  s.records[5].dvr_mode = kDvrModeGroup;
  s.records[6].dvr_mode = kDvrModeGroup;
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    Fixture f(s);
    ASSERT_TRUE(f.Pick("op").done);
    // Editing page slot 2 on the sheet marks bit 1 << 2 of page_mask for the source and for every
    // target.
    f.sheet.sets_[2].fn = 0x7777;
    f.questions.confirms = {yes};
    EXPECT_EQ(f.session.ApplyToGroup(f.questions).done, yes);
    EXPECT_EQ(f.questions.asked, std::vector<std::string>{"[ApplyPrivilegeNotMatch]"});
    const AccountChangeSet changes = f.session.Changes();
    // The source's own edit is saved either way; the targets only on Yes.
    ASSERT_EQ(changes.accounts.size(), yes ? 3u : 1u);
    for (const AccountChange& c : changes.accounts) {
      EXPECT_EQ(c.page_mask, 1u << 2);
      EXPECT_EQ(c.record.pages[2].fn, 0x7777);
    }
  }
}

TEST(PasswordSetupSessionTest, OneBoxChangedGivesOneChangeWithThatBitOnly) {
  SetupSnapshot s = Fixture::Snapshot();
  // op starts with only the password-changed flag.
  s.records[3].flags = kFlagPasswordChanged;
  Fixture f(s);
  f.session.SetForceChange(true);
  ASSERT_TRUE(f.Pick("pu").done);
  const AccountChangeSet changes = f.session.Changes();
  ASSERT_EQ(changes.accounts.size(), 1u);
  const AccountChange& c = changes.accounts[0];
  EXPECT_EQ(c.fields, 0u);
  // Ticking force-change sets must-change and clears password-changed. Both bits are in flag_mask,
  // and no field is marked.
  EXPECT_EQ(c.flag_mask, kFlagMustChange | kFlagPasswordChanged);
  EXPECT_EQ(c.record.flags, kFlagMustChange);
}

TEST(PasswordSetupSessionTest, AnExpiredAccountIsShownAndSavedDisabled) {
  SetupSnapshot s = Fixture::Snapshot();
  // A valid-until date equal to the fixture's today already counts as expired. op is the first
  // account shown, so the disabled state is visible before any selection.
  s.records[3].flags = kFlagValidUntil;
  s.records[3].valid_until = Date3{2026, 12, 13};
  Fixture f(s);
  EXPECT_TRUE(f.session.shown().disabled);
  ASSERT_TRUE(f.Pick("pu").done);
  const AccountChangeSet changes = f.session.Changes();
  ASSERT_EQ(changes.accounts.size(), 1u);
  // Leaving op saves the disabled state as a change, even though no box was clicked.
  EXPECT_EQ(changes.accounts[0].fields, kFieldDisabled);
}

TEST(PasswordSetupSessionTest, OkChecksInOrderAndCommitsOnce) {
  {  // The registry cannot be written: nothing is committed.
    Fixture f;
    f.backend.writable = false;
    const SetupStep step = f.session.Ok();
    EXPECT_FALSE(step.done);
    EXPECT_EQ(step.message->text, "[IDS_REGISTRY_WRITE_ERR]");
    EXPECT_TRUE(f.backend.committed.empty());
  }
  {  // A page that cannot be left keeps the window open.
    Fixture f;
    f.sheet.refusal = DialogMessage{"[IDS_X82_PW_WEB_TIME_ERR]", "", {}, {}};
    EXPECT_FALSE(f.session.Ok().done);
    EXPECT_TRUE(f.backend.committed.empty());
  }
  {  // A group that no longer exists.
    Fixture f;
    f.session.SetRestriction(kDvrModeGroup, 7);
    const SetupStep step = f.session.Ok();
    EXPECT_EQ(step.message->text, "[IDS_X61X_NO_REGOIN]");
  }
  {  // Turning the case option off with "pu" and "PU" present.
    SetupSnapshot s = Fixture::Snapshot();
    // With case-sensitive IDs, "pu" and "PU" can live together. Turning the option off makes them
    // clash at OK, and the clashing account is shown.
    s.case_sensitive = true;
    s.records.push_back(Record("PU", "x", kLevelUser));
    Fixture f(s);
    f.session.SetCaseSensitive(false);
    const SetupStep step = f.session.Ok();
    EXPECT_EQ(step.message->text, "[IDS_PASS_NEW_ID_USED]");
    EXPECT_EQ(f.session.shown().id, "PU");
  }
  {  // The store refuses: the account it names is selected.
    Fixture f;
    // The store's refusal names pu, and the session selects that account. The allow-removing
    // option still reaches the backend, and the backend is waited on once.
    f.backend.outcome = CommitOutcome{false, DialogMessage{"taken", "", {}, {}}, "pu"};
    f.session.SetAllowRemoving(true);
    const SetupStep step = f.session.Ok();
    EXPECT_FALSE(step.done);
    EXPECT_EQ(f.session.shown().id, "pu");
    EXPECT_EQ(f.backend.allow_removing, std::optional<bool>(true));
    EXPECT_EQ(f.backend.waited, 1);
  }
}

TEST(PasswordSetupSessionTest, ChangePasswordChecksTheCurrentPasswordAndAutoLoginFollows) {
  SetupSnapshot s = Fixture::Snapshot();
  // Auto login is set for op, so the auto-login box shows on op, the first account shown.
  s.auto_login = AutoLoginChange{true, "op", "1234"};
  Fixture f(s);
  EXPECT_TRUE(f.session.shown().auto_login);
  f.questions.change = PasswordChangeInput{"op", "9999", "New-pass-77", "", true, false};
  // The current password "9999" is wrong, so nothing changes and the failure text is told.
  EXPECT_FALSE(f.session.ChangePassword(f.questions).done);
  EXPECT_EQ(f.questions.told.back(), "[IDS_X8050_PW_CHANGE_FALSE]");
  f.questions.change->old_password = "1234";
  EXPECT_TRUE(f.session.ChangePassword(f.questions).done);
  EXPECT_EQ(f.questions.told.back(), "[IDS_X8050_PW_CHANGE_OK2]");
  // After a successful change, renaming op to op9 makes the auto-login entry follow both the new
  // ID and the new password.
  f.session.set_id("op9");
  ASSERT_TRUE(f.Pick("pu").done);
  const AccountChangeSet changes = f.session.Changes();
  ASSERT_TRUE(changes.auto_login.has_value());
  EXPECT_EQ(changes.auto_login->id, "op9");
  EXPECT_EQ(changes.auto_login->password, "New-pass-77");
  ASSERT_EQ(changes.accounts.size(), 1u);
  EXPECT_NE(changes.accounts[0].fields & kFieldPassword, 0u);
}

TEST(PasswordSetupSessionTest, ProfilesAreCopiedPastedAndAppliedToTheOtherDvrs) {
  Fixture f;
  const int op = f.Index("op");
  ProfileTable one{}, two{}, three{};
  one.pages[0].fn = 1;
  two.pages[0].fn = 2;
  three.pages[0].fn = 3;
  // The backend keys profiles by the upper-cased ID "OP", and ProfileNames lists them in string
  // order, so "10" sorts after "1".
  f.backend.profiles["OP"] = {{"0", one}, {"1", two}, {"10", three}};
  EXPECT_EQ(f.session.ProfileNames(op), (std::vector<std::string>{"0", "1", "10"}));
  ASSERT_TRUE(f.session.Select(SetupNode{NodeKind::kProfile, 1, op, "1"}).done);
  EXPECT_EQ(f.sheet.sets_[0].fn, 2);
  f.session.CopyProfile();
  ASSERT_TRUE(f.session.Select(SetupNode{NodeKind::kProfile, 1, op, "0"}).done);
  EXPECT_TRUE(f.session.Menu(f.session.selected()).paste);
  f.questions.confirms = {true};
  // Pasting over an existing profile asks the replace question first, and on Yes the sheet shows
  // the copied sets.
  ASSERT_TRUE(f.session.PasteProfile(f.questions).done);
  EXPECT_EQ(f.sheet.sets_[0].fn, 2);
  EXPECT_EQ(f.questions.asked.back(), "[ReplceTip]");
  f.sheet.sets_[0].fn = 9;
  f.questions.confirms = {true};
  // The sets edited to 9 are written into all three of op's profiles. The account's own page sets
  // stay untouched, so page_mask is 0.
  ASSERT_TRUE(f.session.ApplyToOtherDvrs(f.questions).done);
  const AccountChangeSet changes = f.session.Changes();
  ASSERT_EQ(changes.accounts.size(), 1u);
  const auto& profiles = changes.accounts[0].profiles;
  ASSERT_EQ(profiles.size(), 3u);
  for (const auto& [name, table] : profiles) EXPECT_EQ(table.pages[0].fn, 9) << name;
  EXPECT_EQ(changes.accounts[0].page_mask, 0u);  // the account's own sets did not change
}

// Deleting a group in Group Setting leaves its accounts without a valid
// group: OK refuses until they get another one, and then the group's
// deletion and the account's new restriction go to the store together.
TEST(PasswordSetupSessionTest, AGroupDeletedInGroupSettingMustBeReplacedBeforeOk) {
  SetupSnapshot s = Fixture::Snapshot();
  // Puts pu under group G1 so that deleting G1 leaves pu without a valid group.
  s.records[4].dvr_mode = kDvrModeGroup;  // pu in G1
  Fixture f(s);
  // The callback deletes the single group under the root, acting as the user would in the dialog
  // before pressing OK.
  f.questions.group_list = [](ValidGroupListModel& m) {
    const DvrNode root{DvrNode::Kind::kRoot, -1, -1};
    const std::vector<DvrNode> groups = m.Children(root);
    ASSERT_EQ(groups.size(), 1u);
    m.Delete(groups[0]);
  };
  ASSERT_TRUE(f.session.GroupSetting(f.questions).done);
  // The group may be dropped from the list or only marked unused.
  EXPECT_TRUE(f.session.groups().empty() || !f.session.groups()[0].in_use);
  const SetupStep refused = f.session.Ok();
  ASSERT_FALSE(refused.done);
  EXPECT_EQ(refused.message->text, "[IDS_X61X_NO_REGOIN]");
  EXPECT_EQ(f.session.shown().id, "pu");
  // Giving pu an unrestricted mode clears the refusal. The single commit then carries the group
  // deletion and pu's restriction change together.
  f.session.SetRestriction(kDvrModeAll, 0);
  ASSERT_TRUE(f.session.Ok().done);
  ASSERT_EQ(f.backend.committed.size(), 1u);
  const AccountChangeSet& c = f.backend.committed[0];
  ASSERT_EQ(c.lists.size(), 1u);
  EXPECT_EQ(c.lists[0].kind, DvrListOp::Kind::kDeleteGroup);
  ASSERT_EQ(c.accounts.size(), 1u);
  EXPECT_EQ(c.accounts[0].fields, kFieldRestriction);
}

// With the real privilege sheet: browsing every account and page changes
// nothing, and a camera box ticked on the Replay page changes that bit only.
TEST(PasswordSetupSessionTest, TheRealSheetChangesOnlyWhatWasTicked) {
  SetupSnapshot s = Fixture::Snapshot();
  for (auto& level : s.levels) {
    // Makes every camera bit editable on every page, so the Replay click below is not masked away.
    for (auto& page : level.pages) page.editable.camera_mask = kAllBits;
  }
  PrivilegeSheetModel model(ReadPageDefinitions(MeminiText(), KeyTexts()), KeyTexts());
  SheetEditor sheet(model);
  FakeBackend backend;
  PasswordSetupSession session(s, backend, sheet, KeyTexts());
  for (int i = 0; i < session.account_count(); ++i) {
    ASSERT_TRUE(session.Select(session.NodeOf(i)).done);
    // Each tab switch is expected to return false while browsing. Selecting accounts and switching
    // tabs should change nothing.
    for (int tab = 0; tab < static_cast<int>(model.tabs().size()); ++tab) ASSERT_FALSE(model.SelectTab(tab));
  }
  EXPECT_TRUE(session.Changes().empty());
  ASSERT_TRUE(session.Select(session.NodeOf(3)).done);  // op
  PrivilegePageModel* replay = nullptr;
  for (PrivilegePageModel& page : model.pages()) {
    // The Replay page is definition number 3, and its sets sit in page slot 2, hence page_mask 1
    // << 2.
    if (page.definition().number == 3) replay = &page;
  }
  ASSERT_NE(replay, nullptr);
  replay->ShowGroup(Channels::kCamera, 1);
  // Box 3 of camera group 1 is camera 20, which is bit 19 counting from zero. It is toggled from
  // whatever it showed.
  replay->SetBox(Channels::kCamera, 3, !replay->GroupBox(Channels::kCamera, 3).checked);  // camera 20
  ASSERT_TRUE(session.Select(session.NodeOf(4)).done);
  const AccountChangeSet changes = session.Changes();
  ASSERT_EQ(changes.accounts.size(), 1u);
  EXPECT_EQ(changes.accounts[0].page_mask, 1u << 2);
  // The XOR against op's snapshot sets leaves only the toggled bit.
  EXPECT_EQ(changes.accounts[0].record.pages[2].camera_mask ^ s.records[3].pages[2].camera_mask, 1ull << 19);
}

TEST(PasswordSetupSessionTest, DirectoryModeGreysAccountCommands) {
  SetupSnapshot s = Fixture::Snapshot();
  // In directory mode, add, remove and change password are off. Find stays on the account menu,
  // and the background and level menus offer nothing.
  s.directory_mode = true;
  Fixture f(s);
  EXPECT_FALSE(f.session.CanAdd());
  EXPECT_FALSE(f.session.CanRemove());
  EXPECT_FALSE(f.session.CanChangePassword());
  EXPECT_EQ(f.session.Menu(std::nullopt).kind, SetupMenu::Kind::kNone);
  EXPECT_EQ(f.session.Menu(SetupNode{NodeKind::kLevel, 1, -1, {}}).kind, SetupMenu::Kind::kNone);
  const SetupMenu account = f.session.Menu(f.session.NodeOf(f.Index("op")));
  EXPECT_EQ(account.kind, SetupMenu::Kind::kAccount);
  EXPECT_FALSE(account.add || account.remove || account.change_password);
  EXPECT_TRUE(account.find);
}

TEST(PasswordSetupSessionTest, TheAccountMenuOffersTheAccountCommandsForTheSelection) {
  Fixture f;
  ASSERT_TRUE(f.Pick("boss").done);
  const SetupMenu boss = f.session.Menu(f.session.selected());
  EXPECT_TRUE(boss.add && boss.find && boss.remove && boss.change_password);
  // apply_to lists the other accounts of boss's level, here only admin, each as its index and ID.
  EXPECT_EQ(boss.apply_to, (std::vector<std::pair<int, std::string>>{{f.Index("admin"), "admin"}}));
  // One's own account stays; another row than the selection removes nothing.
  EXPECT_FALSE(f.session.Menu(f.session.NodeOf(f.Index("admin"))).remove);
  ASSERT_TRUE(f.Pick("admin").done);
  const SetupMenu own = f.session.Menu(f.session.selected());
  EXPECT_FALSE(own.remove);
  EXPECT_TRUE(own.change_password);
}

}  // namespace
}  // namespace kex::keyledger::dialogs
