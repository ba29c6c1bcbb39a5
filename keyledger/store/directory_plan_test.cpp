// Directory passes planned and applied (ApplyChangeSet) on a small store of
// local and directory accounts.
#include "keyledger/store/directory_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "keyledger/store/apply_changes.h"
#include "keyledger/store/block_access.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/email_list.h"
#include "keyledger/store/templates.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::CopyToField;
using platform::text::FieldView;

// GUID texts ending in the hex digit that names them in the summaries below.
std::string Guid(char letter) { return std::string("{0000ABCD-0000-0000-0000-00000000000") + letter + "}"; }

// The time every new account of these passes gets as both of its dates.
constexpr platform::SystemTime kNow{2025, 3, 2, 14, 9, 30, 0, 0};

// Arguments follow DirectoryAccount's field order: GUID text, ID, disabled, level. By default the
// user is enabled and at the User level.
DirectoryAccount User(char guid, std::string id, uint16_t level = kLevelUser, bool disabled = false) {
  return DirectoryAccount{Guid(guid), std::move(id), disabled, level};
}

// Guest (its hint GUID text: still never a directory account), two local
// accounts and three directory accounts; DVRs 0 and 1 in use. alice has
// pages of her own, a restriction to DVR 1, a profile and an e-mail entry.
class DirectoryPlanTest : public ::testing::Test {
 protected:
  // Also called at the start of each table case, so it zeroes the whole block and resets the
  // lists; nothing of a previous case carries over, the case-sensitivity option included.
  void SetUp() override {
    std::memset(static_cast<void*>(block_.get()), 0, sizeof(StoreBlock));
    lists_ = StoreLists{};
    StoreHeader& h = block_->header;
    h.page_count = kPagesInUse;
    // Templates come first, because Put copies each record's pages from them.
    FillBuiltinTemplates(h);
    // Guest carries GUID text as its hint, yet the planner only indexes records from 1 up, so it
    // never becomes a directory account.
    Put(0, "Guest", kLevelGuest, Guid('9'));
    block_->records[0].disabled = 1;
    // admin (empty hint) and clerk (a hint that is not GUID text) are local accounts that no pass
    // may touch; alice, bob and carl are directory accounts with GUIDs A, B and C at levels 3, 7
    // and 15.
    Put(1, "admin", kLevelSupervisor, "");
    Put(2, "clerk", kLevelUser, "my first pet");
    Put(3, "alice", kLevelUser, Guid('A'));
    Put(4, "bob", kLevelPowerUser, Guid('B'));
    Put(5, "carl", kLevelSupervisor, Guid('C'));
    h.last_index = 5;
    AccountRecord& alice = block_->records[3];
    // Pages unlike any template, so a rename that rebuilt them would fail the byte comparison in
    // the rename test.
    for (int p = 0; p < kPageSlots; ++p) alice.pages[p].camera_mask = 0xA000 + static_cast<uint64_t>(p);
    alice.dvr_mode = kDvrModeOne;
    alice.dvr_number = 1;
    // Two DVRs are in use, which is why a new account is expected to get two profiles.
    lists_.dvrs = {{true, "front", 0, {}}, {true, "back", 1, {}}};
    RebuildDvrIndex(lists_);
    ProfileTable table{};
    table.pages[0].camera_mask = 0xA1;
    // The profile is keyed by the upper-cased ID and then by "1"; renames must carry it and
    // removals must drop it.
    lists_.profiles["ALICE"]["1"] = table;
    AccountInfo email;
    email.id = "alice";
    email.level = kLevelUser;
    email.email_text = "alice@example.org";
    RecordEmailEntry(lists_, email, false);
  }

  // Writes a record at `index` with password "pw-" plus the ID, last use "never" and pages from
  // the level's template defaults; the caller sets last_index.
  void Put(int index, std::string_view id, uint16_t level, std::string_view hint) {
    AccountRecord& r = block_->records[index];
    r = AccountRecord{};
    CopyToField(r.id, id);
    CopyToField(r.password, "pw-" + std::string(id));
    CopyToField(r.hint, hint);
    r.level = level;
    r.format_marker = 3;
    r.last_use.year = 0xFFFF;
    const LevelTemplate& t = block_->header.templates[LevelIndex(level)];
    for (int p = 0; p < kPageSlots; ++p) r.pages[p] = t.pages[p].defaults;
  }

  // Sets or clears only the case-sensitive bit of the block's option word; Apply reads it back, so
  // the plan and ApplyChangeSet use one case rule.
  void SetCaseSensitive(bool on) {
    const uint16_t word = OptionWord(*block_);
    SetOptionWord(*block_, on ? static_cast<uint16_t>(word | kOptionCaseSensitive)
                              : static_cast<uint16_t>(word & ~kOptionCaseSensitive));
  }

  // Plans against the current block and applies at once, keeping the plan's stats and change count
  // for the checks. kFull passes here because the overfill test expects it; any other refusal
  // fails and prints the ID that ApplyChangeSet named.
  StoreResult Apply(const DirectoryReading& reading) {
    const bool case_sensitive = (OptionWord(*block_) & kOptionCaseSensitive) != 0;
    DirectoryPlan plan = PlanDirectoryPass(*block_, case_sensitive, reading, kNow);
    stats_ = plan.stats;
    changes_ = plan.changes.accounts.size();
    ApplyRefusal why;
    const StoreResult r = ApplyChangeSet(*block_, lists_, plan.changes, /*store_hints=*/false, &why);
    EXPECT_TRUE(r == StoreResult::kOk || r == StoreResult::kFull) << "refused at " << why.id;
    return r;
  }

  // Every account as "<id> <level>[ off][ <GUID letter>]", sorted.
  std::vector<std::string> Summary() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i <= LastIndex(block_->header); ++i) {
      const AccountRecord& r = block_->records[i];
      std::string line = std::string(IdOf(r)) + " " + std::to_string(r.level);
      if (r.disabled) line += " off";
      // Index 36 is the last hex digit before the closing brace, the letter that Guid() put there.
      if (IsGuidText(HintOf(r))) line += std::string(" ") + HintOf(r)[36];
      out.push_back(line);
    }
    // Sorted, so the expected list does not depend on which index each account lands at.
    std::sort(out.begin(), out.end());
    return out;
  }

  const AccountRecord& Record(std::string_view id) const {
    for (int32_t i = 0; i <= LastIndex(block_->header); ++i) {
      if (IdOf(block_->records[i]) == id) return block_->records[i];
    }
    // A missing account fails the test but still returns Guest, so the caller's reads stay in
    // bounds.
    ADD_FAILURE() << "no account " << id;
    return block_->records[0];
  }

  std::unique_ptr<StoreBlock> block_ = std::make_unique<StoreBlock>();
  StoreLists lists_;
  DirectoryApplyStats stats_;
  std::size_t changes_ = 0;
};

// Summary() of the store that SetUp builds; "Guest" sorts first because upper-case letters sort
// before lower-case ones.
const std::vector<std::string> kBefore = {"Guest 1 off 9", "admin 15", "alice 3 A", "bob 7 B", "carl 15 C", "clerk 3"};

struct PassCase {
  const char* name;
  DirectoryReading reading;
  std::vector<std::string> after;  // Summary()
  // added, updated, renamed, relevelled, removed
  std::array<int, 5> counts;
  // IDs of skipped users in reading order, since Build sorts the skipped positions.
  std::vector<std::string> skipped;
  bool case_sensitive = false;
};

DirectoryReading Full(std::vector<DirectoryAccount> users) { return DirectoryReading{true, std::move(users), {}}; }
DirectoryReading Incremental(std::vector<DirectoryAccount> users, std::vector<std::string> deleted = {}) {
  return DirectoryReading{false, std::move(users), std::move(deleted)};
}
// The three directory users as they are.
std::vector<DirectoryAccount> Known() {
  return {User('A', "alice"), User('B', "bob", kLevelPowerUser), User('C', "carl", kLevelSupervisor)};
}
std::vector<DirectoryAccount> KnownAnd(std::vector<DirectoryAccount> more) {
  std::vector<DirectoryAccount> users = Known();
  users.insert(users.end(), more.begin(), more.end());
  return users;
}

TEST_F(DirectoryPlanTest, PassesAddChangeAndRemoveDirectoryAccountsOnly) {
  // 40 ASCII bytes; CutId keeps 32, as no multi-byte character sits at the cut.
  const std::string long_id(40, 'x');
  // Trace of the circle of three: A wants bob at level 3, which alice already had, so alice's
  // record is renamed; B wants carl at 7, as bob had, another rename; C wants alice at 3 but carl
  // was 15, so carl goes and a new alice comes. That gives 0 added, 2 updated, 2 renamed and 1
  // relevelled. In the skipped-rename case A wants admin, a local ID, so A is skipped and keeps
  // alice, which in turn skips B.
  const std::vector<PassCase> cases = {
      {"nothing changed", Full(Known()), kBefore, {0, 0, 0, 0, 0}, {}},
      {"new user", Incremental({User('D', "dora")}),
       {"Guest 1 off 9", "admin 15", "alice 3 A", "bob 7 B", "carl 15 C", "clerk 3", "dora 3 D"}, {1, 0, 0, 0, 0}, {}},
      {"new Supervisor (the caller's highest level)", Incremental({User('D', "dora", kLevelSupervisor)}),
       {"Guest 1 off 9", "admin 15", "alice 3 A", "bob 7 B", "carl 15 C", "clerk 3", "dora 15 D"}, {1, 0, 0, 0, 0}, {}},
      {"GUID in another case", Incremental({User('a', "alicia")}),
       {"Guest 1 off 9", "admin 15", "alicia 3 A", "bob 7 B", "carl 15 C", "clerk 3"}, {0, 1, 1, 0, 0}, {}},
      {"relevel", Incremental({User('A', "alice", kLevelSupervisor)}),
       {"Guest 1 off 9", "admin 15", "alice 15 A", "bob 7 B", "carl 15 C", "clerk 3"}, {0, 0, 0, 1, 0}, {}},
      {"disabled", Incremental({User('B', "bob", kLevelPowerUser, true)}),
       {"Guest 1 off 9", "admin 15", "alice 3 A", "bob 7 off B", "carl 15 C", "clerk 3"}, {0, 1, 0, 0, 0}, {}},
      {"full pass without bob", Full({User('A', "alice"), User('C', "carl", kLevelSupervisor)}),
       {"Guest 1 off 9", "admin 15", "alice 3 A", "carl 15 C", "clerk 3"}, {0, 0, 0, 0, 1}, {}},
      {"empty full pass: local accounts stay", Full({}), {"Guest 1 off 9", "admin 15", "clerk 3"}, {0, 0, 0, 0, 3},
       {}},
      {"incremental: deleted and level 0", Incremental({User('C', "carl", 0)}, {Guid('B'), Guid('8')}),
       {"Guest 1 off 9", "admin 15", "alice 3 A", "clerk 3"}, {0, 0, 0, 0, 2}, {}},
      {"incremental: deleted yet read alive", Incremental({User('B', "bob", kLevelPowerUser)}, {Guid('B')}), kBefore,
       {0, 0, 0, 0, 0}, {}},
      {"incremental without the others", Incremental({User('A', "alice", kLevelUser, true)}),
       {"Guest 1 off 9", "admin 15", "alice 3 off A", "bob 7 B", "carl 15 C", "clerk 3"}, {0, 1, 0, 0, 0}, {}},
      {"Guest", Full(KnownAnd({User('D', "Guest"), User('E', "guest")})), kBefore, {0, 0, 0, 0, 0},
       {"Guest", "guest"}},
      {"guest with the case rule", Full(KnownAnd({User('D', "Guest"), User('E', "guest")})),
       {"Guest 1 off 9", "admin 15", "alice 3 A", "bob 7 B", "carl 15 C", "clerk 3", "guest 3 E"}, {1, 0, 0, 0, 0},
       {"Guest"}, true},
      {"a local account's ID", Full(KnownAnd({User('D', "ADMIN"), User('E', "Clerk")})), kBefore, {0, 0, 0, 0, 0},
       {"ADMIN", "Clerk"}},
      {"a rename onto a local account's ID keeps the account",
       Full({User('A', "clerk"), User('B', "bob", kLevelPowerUser), User('C', "carl", kLevelSupervisor)}), kBefore,
       {0, 0, 0, 0, 0}, {"clerk"}},
      {"two users, one ID: the lower GUID wins", Incremental({User('E', "Dora"), User('D', "dora")}),
       {"Guest 1 off 9", "admin 15", "alice 3 A", "bob 7 B", "carl 15 C", "clerk 3", "dora 3 D"}, {1, 0, 0, 0, 0},
       {"Dora"}},
      {"the account with the ID keeps it", Incremental({User('D', "alice"), User('A', "alice")}), kBefore,
       {0, 0, 0, 0, 0}, {"alice"}},
      {"the ID of an account the pass leaves alone", Incremental({User('D', "bob")}), kBefore, {0, 0, 0, 0, 0},
       {"bob"}},
      {"A and B swap", Full({User('A', "bob"), User('B', "alice", kLevelPowerUser), User('C', "carl", 15)}),
       {"Guest 1 off 9", "admin 15", "alice 7 B", "bob 3 A", "carl 15 C", "clerk 3"}, {0, 2, 2, 0, 0}, {}},
      {"a circle of three, one relevelled",
       Full({User('A', "bob"), User('B', "carl", kLevelPowerUser), User('C', "alice", kLevelUser)}),
       {"Guest 1 off 9", "admin 15", "alice 3 C", "bob 3 A", "carl 7 B", "clerk 3"}, {0, 2, 2, 1, 0}, {}},
      {"a skipped rename keeps its old ID from the next",
       Full({User('A', "admin"), User('B', "alice", kLevelPowerUser), User('C', "carl", 15)}), kBefore,
       {0, 0, 0, 0, 0}, {"admin", "alice"}},
      {"IDs are cut to 32 bytes", Incremental({User('D', long_id)}),
       {"Guest 1 off 9", "admin 15", "alice 3 A", "bob 7 B", "carl 15 C", "clerk 3", std::string(32, 'x') + " 3 D"},
       {1, 0, 0, 0, 0}, {}},
      {"unusable entries", Full(KnownAnd({{"{not a guid}", "dora"}, User('E', "", 3), User('F', "fay", 4),
                                          User('A', "alice2")})),
       kBefore, {0, 0, 0, 0, 0}, {"dora", "", "fay", "alice2"}},
      {"an unusable entry keeps its account", Full({User('A', "alice", 4), User('B', "bob", 7), User('C', "carl", 15)}),
       kBefore, {0, 0, 0, 0, 0}, {"alice"}},
  };
  // Unusable entries are all skipped in reading order: brace text that is not a GUID, an empty ID,
  // level 4, and a second listing of GUID A (the first one counts). When two users want one ID,
  // the one whose record already has it wins, else the lower GUID, so D beats E for dora.
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the SetUp store, so each case starts from kBefore.
    SetUp();
    // Only the "guest with the case rule" case turns the bit on; there "guest" no longer meets
    // Guest's ID and is added.
    SetCaseSensitive(c.case_sensitive);
    ASSERT_EQ(Apply(c.reading), StoreResult::kOk);
    EXPECT_EQ(Summary(), c.after);
    const std::array<int, 5> counts = {stats_.added, stats_.updated, stats_.renamed, stats_.relevelled,
                                       stats_.removed};
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(stats_.skipped_ids, c.skipped);
    // Whatever was skipped, ApplyChangeSet took the set (checked in Apply);
    // a second identical pass finds nothing to do.
    ASSERT_EQ(Apply(c.reading), StoreResult::kOk);
    EXPECT_EQ(changes_, 0u);
  }
}

TEST_F(DirectoryPlanTest, ANewAccountTakesItsLevelsDefaultsAndItsProfiles) {
  // A disabled Power User with no account: the new record takes its data from the reading, the
  // level template and kNow.
  ASSERT_EQ(Apply(Incremental({User('D', "dora", kLevelPowerUser, true)})), StoreResult::kOk);
  const AccountRecord& dora = Record("dora");
  // New accounts start with no password.
  EXPECT_EQ(FieldView(dora.password), "");
  EXPECT_EQ(HintOf(dora), Guid('D'));
  EXPECT_EQ(+dora.disabled, 1);
  EXPECT_EQ(+dora.level, kLevelPowerUser);
  EXPECT_EQ(+dora.dvr_mode, kDvrModeAll);
  EXPECT_EQ(std::memcmp(&dora.first_date, &kNow, sizeof kNow), 0);
  EXPECT_EQ(+dora.last_use.year, 0xFFFF);
  const LevelTemplate& t = block_->header.templates[LevelIndex(kLevelPowerUser)];
  for (int p = 0; p < kPageSlots; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(std::memcmp(&dora.pages[p], &t.pages[p].defaults, sizeof(PrivilegeSet)), 0);
  }
  // ApplyChangeSet, not the plan, gives the new account one profile per DVR in use, keyed by the
  // upper-cased ID.
  ASSERT_TRUE(lists_.profiles.contains("DORA"));
  EXPECT_EQ(lists_.profiles.at("DORA").size(), 2u);  // one per DVR in use
}

TEST_F(DirectoryPlanTest, ARenameKeepsPagesRestrictionProfilesAndEmail) {
  // A copy, because the reference returned by Record would show the rename.
  const AccountRecord before = Record("alice");
  const ProfileMap profiles = lists_.profiles.at("ALICE");
  ASSERT_EQ(Apply(Incremental({User('A', "alicia")})), StoreResult::kOk);

  AccountRecord after = Record("alicia");
  // Putting the old ID back must give the old record byte for byte, so the rename touched nothing
  // else.
  CopyToField(after.id, "alice");
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);  // nothing but the ID
  // The profiles move to the new upper-cased key with the same table, and the e-mail entry takes
  // the new ID.
  EXPECT_FALSE(lists_.profiles.contains("ALICE"));
  ASSERT_TRUE(lists_.profiles.contains("ALICIA"));
  EXPECT_EQ(std::memcmp(&lists_.profiles.at("ALICIA").at("1"), &profiles.at("1"), sizeof(ProfileTable)), 0);
  ASSERT_EQ(lists_.emails.size(), 1u);
  EXPECT_EQ(FieldView(lists_.emails[0].id), "alicia");
}

TEST_F(DirectoryPlanTest, ADisabledFlipChangesOnlyTheDisabledByte) {
  const AccountRecord before = Record("alice");
  // Same ID and level with disabled now true, so the plan makes an update of the disabled flag
  // alone.
  ASSERT_EQ(Apply(Incremental({User('A', "alice", kLevelUser, true)})), StoreResult::kOk);
  AccountRecord after = Record("alice");
  EXPECT_EQ(+after.disabled, 1);
  after.disabled = before.disabled;
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
  EXPECT_TRUE(lists_.profiles.contains("ALICE"));
}

TEST_F(DirectoryPlanTest, ARelevelledOrRemovedAccountLosesItsProfilesAndEmail) {
  struct Case {
    const char* name;
    DirectoryReading reading;
    bool present;
  };
  // A relevel removes alice and adds her anew as Supervisor, while the deletion removes her
  // outright; either way her e-mail entry goes.
  const Case cases[] = {
      {"relevelled", Incremental({User('A', "alice", kLevelSupervisor)}), true},
      {"removed", Incremental({}, {Guid('A')}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_EQ(Apply(c.reading), StoreResult::kOk);
    EXPECT_TRUE(lists_.emails.empty());
    if (!c.present) {
      EXPECT_FALSE(lists_.profiles.contains("ALICE"));
      continue;
    }
    const AccountRecord& alice = Record("alice");
    // The new record takes the Supervisor defaults, so alice's restriction to DVR 1, her password
    // and her own pages are gone.
    EXPECT_EQ(+alice.dvr_mode, kDvrModeAll);
    EXPECT_EQ(FieldView(alice.password), "");
    const LevelTemplate& t = block_->header.templates[LevelIndex(kLevelSupervisor)];
    EXPECT_EQ(+alice.pages[0].camera_mask, +t.pages[0].defaults.camera_mask);
    // Fresh profiles of the Supervisor defaults, for both DVRs.
    ASSERT_EQ(lists_.profiles.at("ALICE").size(), 2u);
    // Profiles are rebuilt from the new level's defaults, not carried over from the 0xA1 table.
    EXPECT_EQ(+lists_.profiles.at("ALICE").at("1").pages[0].camera_mask, +t.pages[0].defaults.camera_mask);
  }
}

TEST_F(DirectoryPlanTest, GuestStaysByteForByte) {
  const AccountRecord guest = block_->records[0];
  // User 9 has Guest's own GUID and asks for Supervisor. Since record 0 is never matched, it is a
  // new candidate whose ID meets Guest's key, so it is skipped, and so is GUEST.
  ASSERT_EQ(Apply(Full({User('9', "Guest", kLevelSupervisor), User('7', "GUEST")})), StoreResult::kOk);
  EXPECT_EQ(std::memcmp(&block_->records[0], &guest, sizeof guest), 0);
  EXPECT_EQ(stats_.skipped_ids, (std::vector<std::string>{"Guest", "GUEST"}));
}

// The block holds 20,000 accounts after Guest: a pass may only add as many
// as it removes.
TEST_F(DirectoryPlanTest, APassThatWouldOverfillTheBlockChangesNothing) {
  // Local accounts fill records 6 to kMaxLastIndex - 1, leaving one free slot.
  for (int32_t i = 6; i <= kMaxLastIndex - 1; ++i) {
    CopyToField(block_->records[i].id, "local-" + std::to_string(i));
    block_->records[i].level = kLevelUser;
  }
  block_->header.last_index = kMaxLastIndex - 1;
  struct Case {
    const char* name;
    DirectoryReading reading;
    StoreResult result;
    int32_t last_after;
  };
  // Two adds need two slots while only one is free, so the second case is refused whole. The full
  // pass lists only alice of the directory users, so bob and carl are removed; that frees room for
  // dora and emil and leaves last_index where it was.
  const Case cases[] = {
      {"one more fits", Incremental({User('D', "dora")}), StoreResult::kOk, kMaxLastIndex},
      {"two more do not", Incremental({User('D', "dora"), User('E', "emil")}), StoreResult::kFull, kMaxLastIndex - 1},
      {"two more after two removals", Full({User('A', "alice"), User('D', "dora"), User('E', "emil")}),
       StoreResult::kOk, kMaxLastIndex - 1},
  };
  // A byte image of the block, used to reset before each case and to show that a refused pass
  // wrote nothing.
  const std::vector<uint8_t> image(reinterpret_cast<const uint8_t*>(block_.get()),
                                   reinterpret_cast<const uint8_t*>(block_.get()) + sizeof(StoreBlock));
  const StoreLists lists = lists_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memcpy(block_.get(), image.data(), image.size());
    lists_ = lists;
    const StoreResult r = Apply(c.reading);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(+block_->header.last_index, c.last_after);
    if (r == StoreResult::kFull) {
      // kFull is all or nothing: the block's bytes and the profile count are as before.
      EXPECT_EQ(std::memcmp(block_.get(), image.data(), image.size()), 0);
      EXPECT_EQ(lists_.profiles.size(), lists.profiles.size());
    }
  }
}

TEST(GuidTextTest, OnlyBracedEightFourFourFourTwelveHexIsGuidText) {
  // Covers missing braces, one digit short and one over, a wrong separator, a non-hex letter and
  // the empty text, which the size check rejects before front() is read; mixed-case hex passes.
  const struct {
    const char* text;
    bool guid;
  } cases[] = {
      {"{0123ABCD-4567-89ab-CDEF-0123456789AB}", true},
      {"0123ABCD-4567-89AB-CDEF-0123456789AB", false},
      {"{0123ABCD-4567-89AB-CDEF-0123456789A}", false},
      {"{0123ABCD-4567-89AB-CDEF-0123456789ABC}", false},
      {"{0123ABCD-4567-89AB-CDEF+0123456789AB}", false},
      {"{0123ABCG-4567-89AB-CDEF-0123456789AB}", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsGuidText(c.text), c.guid);
  }
}

}  // namespace
}  // namespace kex::keyledger
