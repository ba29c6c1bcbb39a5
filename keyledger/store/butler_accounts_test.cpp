// The butler's account rules on one data root: lookups, password flags,
// expiry, DVR restrictions, adding, changing and deleting accounts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "keyledger/store/butler.h"
#include "keyledger/store/store_test_support.h"
#include "keyledger/store/templates.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using store_testing::OpenTestButler;
using store_testing::TestAccount;
using store_testing::TestFirstRun;

// Test fixture for one butler on a fresh temporary data root, holding a default store in which
// Guest is record 0 and the admin account is record 1.
class ButlerAccountsTest : public ::testing::Test {
 protected:
  // ASSERT failures here end SetUp early and gtest then skips the test body, so no test runs on a
  // butler that failed to open or to build its store.
  void SetUp() override {
    butler_ = OpenTestButler(temp_.root());
    ASSERT_TRUE(butler_->open_status().ok());
    ASSERT_EQ(butler_->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);
  }

  // Applies an edit to one record inside WithStore; the index goes straight into block.records, so
  // callers pass the index of a record the block holds.
  void EditRecord(int32_t index, const std::function<void(AccountRecord&)>& edit) {
    ASSERT_EQ(butler_->WithStore([&](StoreBlock& block, StoreLists&) { edit(block.records[index]); }),
              StoreResult::kOk);
  }

  // Returns a copy taken under ReadStore so the test can look at it after the store is released.
  // It uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
  // returning void.
  AccountRecord Record(int32_t index) {
    // Value-initialised, so a failed read hands back an all-zero record.
    AccountRecord copy{};
    EXPECT_EQ(butler_->ReadStore([&](const StoreBlock& block, const StoreLists&) { copy = block.records[index]; }),
              StoreResult::kOk);
    return copy;
  }

  // Same as EditRecord, but for the side lists (profiles, e-mail entries, DVR groups).
  void EditLists(const std::function<void(StoreLists&)>& edit) {
    ASSERT_EQ(butler_->WithStore([&](StoreBlock&, StoreLists& lists) { edit(lists); }), StoreResult::kOk);
  }

  // Copies the lists under ReadStore, for the same reason as Record.
  StoreLists Lists() {
    StoreLists copy;
    EXPECT_EQ(butler_->ReadStore([&](const StoreBlock&, const StoreLists& lists) { copy = lists; }), StoreResult::kOk);
    return copy;
  }

  // Declared before butler_, so it is destroyed after it: the butler is closed before its
  // temporary root is removed.
  kex::testing::TempRoot temp_;
  std::unique_ptr<CMyButler> butler_;
};

// Guest is record 0 and admin record 1 in the default store, so "Hinted" becomes record 2; the ID
// and hint lookups below follow the same case rule.
TEST_F(ButlerAccountsTest, IdsCompareWithoutCaseUnlessTheCaseOptionIsSet) {
  AccountInfo hinted = TestAccount("Hinted");
  hinted.hint = "Blue Door";
  ASSERT_EQ(butler_->AddAccount(hinted), StoreResult::kOk);
  // Each row is an ID, the case option and the index FindAccount must return, or -1 for no match.
  const struct {
    const char* id;
    bool case_option;
    int32_t index;
  } kCases[] = {
      {"Guest", false, 0}, {"guest", false, 0}, {"GUEST", false, 0},
      {"Guest", true, 0},  {"guest", true, -1}, {"GUEST", true, -1},
      {"Admin", false, 1}, {"Admin", true, -1}, {"nobody", false, -1},
  };
  // The option word is set again for every row, so each row is checked under its own case rule and
  // not the previous row's.
  for (const auto& c : kCases) {
    // SetOptionWord replaces the whole word, so 0 clears the case option along with any other bit.
    ASSERT_EQ(butler_->SetOptionWord(c.case_option ? kOptionCaseSensitive : 0), StoreResult::kOk);
    EXPECT_EQ(butler_->IdsCaseSensitive(), c.case_option);
    // With the case option set, "Admin" returns -1, so the stored admin ID differs from "Admin" in
    // case while "Guest" matches exactly.
    EXPECT_EQ(butler_->FindAccount(c.id), c.index) << c.id << " case option " << c.case_option;
  }
  // The option word is cleared again so that the first hint lookups compare without case.
  ASSERT_EQ(butler_->SetOptionWord(0), StoreResult::kOk);
  EXPECT_EQ(butler_->FindAccountByHint("blue door"), 2);
  EXPECT_EQ(butler_->FindAccountByHint(""), -1);  // Guest's empty hint names nobody
  // With the case option set, a hint must match the stored "Blue Door" exactly.
  ASSERT_EQ(butler_->SetOptionWord(kOptionCaseSensitive), StoreResult::kOk);
  EXPECT_EQ(butler_->FindAccountByHint("blue door"), -1);
  EXPECT_EQ(butler_->FindAccountByHint("Blue Door"), 2);
}

TEST_F(ButlerAccountsTest, StoringAPasswordMarksItChangedByItsOwner) {
  // Worked example: 0x000101F6 has bit 1 set, which is the bit MustChangePassword reads for this
  // record.
  EditRecord(1, [](AccountRecord& r) { r.flags = 0x000101F6; });  // bits 1, 2, 4-8, 16
  EXPECT_TRUE(butler_->MustChangePassword(1));
  // "ADMIN" finds record 1 because the case option is off in the default store.
  ASSERT_EQ(butler_->StorePassword("ADMIN", "fresh"), StoreResult::kOk);
  // Traced: 0x101F6 with bit 1 cleared gives 0x101F4, setting bit 0 gives 0x101F5, and keeping
  // only the low byte gives 0xF5.
  EXPECT_EQ(+Record(1).flags, 0xF5u);  // bit 1 cleared, bit 0 set, bits 8-31 gone
  EXPECT_FALSE(butler_->MustChangePassword(1));
  EXPECT_TRUE(butler_->MayNotChangePassword(1));  // bit 4 kept
  EXPECT_EQ(platform::text::FieldView(Record(1).password), "fresh");
  // The new password is only in memory until a save, so the butler reports unsaved changes.
  EXPECT_TRUE(butler_->dirty());

  // Both failures leave the stored password as it was. The 33-byte password is rejected because it
  // is one byte over the 32 bytes that fit.
  EXPECT_EQ(butler_->StorePassword("nobody", "x"), StoreResult::kNotFound);
  EXPECT_EQ(butler_->StorePassword("admin", std::string(33, 'x')), StoreResult::kInvalidArgument);
  EXPECT_EQ(platform::text::FieldView(Record(1).password), "fresh");
}

TEST_F(ButlerAccountsTest, FlagQuestionsAnswerYesForAnIndexOutsideTheRecords) {
  // -1 and -7 are negative, 2 is just past the admin record of the default store, and 20001 is
  // beyond the 20000-record limit shown in AddAccountStopsAtTheLastIndex.
  for (int32_t index : {-1, 2, 20001, -7}) {
    // For an index outside the records, every flag question gives the restrictive answer and the
    // DVR check refuses.
    EXPECT_TRUE(butler_->IsDisabled(index)) << index;
    EXPECT_TRUE(butler_->MustChangePassword(index)) << index;
    EXPECT_TRUE(butler_->MayNotChangePassword(index)) << index;
    EXPECT_FALSE(butler_->CheckDvr(index, 0)) << index;
  }
  // Controls: the default admin record has neither password flag, so a yes for the indices above
  // comes from the range check and not from the flags.
  EXPECT_FALSE(butler_->MustChangePassword(1));
  EXPECT_FALSE(butler_->MayNotChangePassword(1));
}

TEST_F(ButlerAccountsTest, PrivilegeSetQueries) {
  PrivilegeSet set{};
  // Privilege pages are numbered from 1 to the page count, so page 5 of the admin account is
  // valid.
  EXPECT_EQ(butler_->GetPrivilegeSet(5, "admin", &set), StoreResult::kOk);
  EXPECT_EQ(+set.fn, 0x7fff);
  // Page 0 and page 13 are both outside 1..12, and a null output pointer is rejected before the ID
  // is looked up.
  EXPECT_EQ(butler_->GetPrivilegeSet(0, "admin", &set), StoreResult::kInvalidArgument);
  EXPECT_EQ(butler_->GetPrivilegeSet(13, "admin", &set), StoreResult::kInvalidArgument);  // past the page count
  EXPECT_EQ(butler_->GetPrivilegeSet(1, "admin", nullptr), StoreResult::kInvalidArgument);
  EXPECT_EQ(butler_->GetPrivilegeSet(1, "nobody", &set), StoreResult::kNotFound);
  EXPECT_EQ(butler_->GetPageCount(), 12);

  SettingsBlock settings{};
  // The word is preset to 1 so the check below shows GetAccountSettings overwrote it.
  uint16_t word = 1;
  ASSERT_EQ(butler_->GetAccountSettings("guest", &settings, &word), StoreResult::kOk);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(settings, SettingsOf(Record(0)));
  // An unknown ID has level 0 rather than an error code.
  EXPECT_EQ(butler_->GetLevel("nobody"), 0);
}

TEST_F(ButlerAccountsTest, ExpiryCheckAndSweep) {
  // The fields run year, month, day of week, day, and so on: weekday 6 and day 1 here, weekday 0
  // and day 2 in later below.
  const platform::SystemTime today{2024, 6, 6, 1, 9, 0, 0, 0};  // Saturday 1 June
  // Builds settings with the valid-until flag and a valid-until date of day in June 2024, run
  // through SettingsOf like a stored record.
  auto until = [](uint16_t day) {
    AccountRecord r{};
    r.flags = kFlagValidUntil;
    r.valid_until = {2024, 6, day};
    r.last_use.year = 0xFFFF;
    return SettingsOf(r);
  };
  AccountInfo today_account = TestAccount("today");
  today_account.settings = until(1);
  AccountInfo tomorrow_account = TestAccount("tomorrow");
  tomorrow_account.settings = until(2);
  ASSERT_EQ(butler_->AddAccount(today_account), StoreResult::kOk);
  ASSERT_EQ(butler_->AddAccount(tomorrow_account), StoreResult::kOk);
  // Saved so that the dirty flag checked later comes only from CheckExpiry.
  ASSERT_TRUE(butler_->Save().ok());

  // An account whose valid-until day is today counts as expired: CheckExpiry returns true, the
  // account becomes disabled and its flags drop to 0.
  EXPECT_TRUE(butler_->CheckExpiry("today", today));
  EXPECT_TRUE(butler_->IsDisabled(2));
  EXPECT_EQ(+Record(2).flags, 0u);
  // Valid until tomorrow is still valid: CheckExpiry returns false and stamps last_use with
  // today's day.
  EXPECT_FALSE(butler_->CheckExpiry("tomorrow", today));
  EXPECT_FALSE(butler_->IsDisabled(3));
  EXPECT_EQ(+Record(3).last_use.day, 1);  // used today
  // An ID that is not found is reported as expired too.
  EXPECT_TRUE(butler_->CheckExpiry("nobody", today));
  EXPECT_TRUE(butler_->dirty());

  ASSERT_TRUE(butler_->Save().ok());
  const platform::SystemTime later{2024, 6, 0, 2, 0, 0, 0, 0};  // Sunday 2 June
  // SweepOnce returns how many accounts it disabled. On 2 June only "tomorrow" is left to disable,
  // because "today" was already disabled above.
  EXPECT_EQ(butler_->SweepOnce(later), 1);  // "tomorrow" has come
  EXPECT_TRUE(butler_->IsDisabled(3));
  EXPECT_TRUE(butler_->dirty());
  ASSERT_TRUE(butler_->Save().ok());
  // A second sweep on the same day finds nothing, and without a change the store stays clean.
  EXPECT_EQ(butler_->SweepOnce(later), 0);
  EXPECT_FALSE(butler_->dirty());
}

TEST_F(ButlerAccountsTest, GroupAccountIsInvalidOnceItsGroupIsRemoved) {
  // Both ways of taking the group away must make the account's DVR check fail.
  const struct {
    const char* what;
    std::function<void(StoreLists&)> remove;
  } kCases[] = {
      {"group erased", [](StoreLists& l) { l.groups.clear(); }},
      {"group unused", [](StoreLists& l) { l.groups[0].in_use = false; }},
  };
  for (const auto& c : kCases) {
    // The group is set up anew for each case, because the first case erases the whole group list.
    EditLists([](StoreLists& l) {
      DvrGroup g;
      g.in_use = true;
      g.number = 3;
      g.members = {0, 1};
      // Group 3 with DVRs 0 and 1 as members.
      l.groups = {g};
    });
    AccountInfo grouped = TestAccount(std::string("grouped-") + c.what);
    // In group mode, dvr_number names the group (3), not a DVR.
    grouped.dvr_mode = kDvrModeGroup;
    grouped.dvr_number = 3;
    ASSERT_EQ(butler_->AddAccount(grouped), StoreResult::kOk);
    const int32_t index = butler_->FindAccount(grouped.id);
    // DVR 1 is a member of the group and DVR 2 is not; the negative number -1 is refused.
    EXPECT_TRUE(butler_->CheckDvr(index, 1)) << c.what;
    EXPECT_FALSE(butler_->CheckDvr(index, 2)) << c.what;
    EXPECT_FALSE(butler_->CheckDvr(index, -1)) << c.what;

    // After removal even DVR 1, a former member, is refused, and the account's bitmap comes back
    // empty.
    EditLists(c.remove);
    EXPECT_FALSE(butler_->CheckDvr(index, 0)) << c.what;
    EXPECT_FALSE(butler_->CheckDvr(index, 1)) << c.what;
    DvrBitmap bitmap{};
    ASSERT_EQ(butler_->GetDvrBitmap(index, &bitmap), StoreResult::kOk);
    EXPECT_EQ(bitmap, DvrBitmap{}) << c.what;
  }
}

TEST_F(ButlerAccountsTest, AddAccountStopsAtTheLastIndex) {
  // Sets the last index straight in the header, without adding records, so that the next add
  // reaches the limit.
  ASSERT_EQ(butler_->WithStore([](StoreBlock& b, StoreLists&) { b.header.last_index = 19999; }), StoreResult::kOk);
  // The new account goes to last_index + 1 = 20000, and the count reported equals that last index.
  ASSERT_EQ(butler_->AddAccount(TestAccount("last")), StoreResult::kOk);
  EXPECT_EQ(butler_->GetAccountCount(), 20000);
  EXPECT_EQ(butler_->FindAccount("last"), 20000);
  // A record past index 20000 is refused with kFull, and neither the count nor the lookup changes.
  EXPECT_EQ(butler_->AddAccount(TestAccount("one-too-many")), StoreResult::kFull);
  EXPECT_EQ(butler_->GetAccountCount(), 20000);
  EXPECT_EQ(butler_->FindAccount("one-too-many"), -1);
}

TEST_F(ButlerAccountsTest, AddAccountCopiesTheInfo) {
  AccountInfo info = TestAccount("copied", kLevelPowerUser);
  info.hint = "h";
  info.word134 = 0x1234;
  info.dvr_mode = kDvrModeOne;
  info.dvr_number = 4;
  info.email_text = "copied@example.org";
  info.email_enabled = true;
  // Fourteen sets with fn 1..14, two more than the page count of 12, so the cut-off is visible.
  for (int p = 0; p < 14; ++p) {
    PrivilegeSet s{};
    s.fn = static_cast<uint16_t>(p + 1);
    info.pages.push_back(s);
  }
  ProfileTable carried{};
  // Every one of the kPageSlots pages gets a distinct mask (0x100 + page), so the stored profile
  // shows which pages were kept.
  for (int p = 0; p < kPageSlots; ++p) carried.pages[p].camera_mask = 0x100 + p;
  // Profiles are keyed by the DVR number as text.
  info.profiles["4"] = carried;
  ASSERT_EQ(butler_->AddAccount(info), StoreResult::kOk);

  AccountInfo back;
  // Looked up as "COPIED" with the case option off; the ID comes back as it was stored.
  ASSERT_EQ(butler_->GetAccountInfo("COPIED", kPageSlots, &back), StoreResult::kOk);
  EXPECT_EQ(back.id, "copied");
  // TestAccount gives each account the password "pw-" followed by its ID.
  EXPECT_EQ(back.password, "pw-copied");
  EXPECT_EQ(back.hint, "h");
  EXPECT_EQ(+back.level, kLevelPowerUser);
  EXPECT_EQ(back.word134, 0x1234);
  EXPECT_EQ(+back.dvr_mode, kDvrModeOne);
  EXPECT_EQ(+back.dvr_number, 4);
  EXPECT_EQ(back.settings, info.settings);
  // Asking for kPageSlots sets returns that many (20), even though only 12 were stored.
  ASSERT_EQ(back.pages.size(), 20u);
  EXPECT_EQ(+back.pages[11].fn, 12);
  EXPECT_EQ(+back.pages[12].fn, 0);  // only the first 12 sets are taken
  EXPECT_EQ(+back.pages[13].fn, 0);

  const StoreLists lists = Lists();
  // The profile map is keyed by the upper-cased account ID.
  const ProfileTable& kept = lists.profiles.at("COPIED").at("4");
  // The last page kept is page 12 (index 11) with mask 0x10B; from index 12 on, the page is
  // zeroed.
  EXPECT_EQ(+kept.pages[11].camera_mask, 0x100u + 11);
  EXPECT_EQ(+kept.pages[12].camera_mask, 0u);
  ASSERT_EQ(lists.emails.size(), 1u);  // the admin account had no e-mail text
  EXPECT_EQ(platform::text::FieldView(lists.emails[0].text), "copied@example.org");
  EXPECT_EQ(+lists.emails[0].level, kLevelPowerUser);

  // A 33-byte ID and an empty ID are both rejected, so the count stays at 2: the admin account and
  // "copied".
  EXPECT_EQ(butler_->AddAccount(TestAccount(std::string(33, 'x'))), StoreResult::kInvalidArgument);
  EXPECT_EQ(butler_->AddAccount(TestAccount("")), StoreResult::kInvalidArgument);
  EXPECT_EQ(butler_->GetAccountCount(), 2);
}

TEST_F(ButlerAccountsTest, AddAccountKeepsProfilesThatExistedForItsId) {
  // A profile table is already stored under "NEWBIE" before any account with that ID exists.
  EditLists([](StoreLists& l) { l.profiles["NEWBIE"]["9"] = ProfileTable{}; });
  AccountInfo info = TestAccount("Newbie");
  info.profiles["3"] = ProfileTable{};
  // kProfilesKept reports that the existing profiles for the ID won over the ones in info: DVR "9"
  // stays, and "3" is not added.
  EXPECT_EQ(butler_->AddAccount(info), StoreResult::kProfilesKept);
  EXPECT_EQ(butler_->FindAccount("newbie"), 2);  // the record is added all the same
  const StoreLists lists = Lists();
  ASSERT_EQ(lists.profiles.at("NEWBIE").size(), 1u);
  EXPECT_TRUE(lists.profiles.at("NEWBIE").contains("9"));
}

TEST_F(ButlerAccountsTest, UpdateAccountOverwritesAllButTheId) {
  AccountInfo info = TestAccount("worker");
  info.hint = "old hint";
  info.profiles["1"] = ProfileTable{};
  info.email_text = "w@example.org";
  ASSERT_EQ(butler_->AddAccount(info), StoreResult::kOk);

  // The ID differs only in case, and UpdateAccount still finds "worker" because the case option is
  // off.
  AccountInfo change = TestAccount("WORKER", kLevelSupervisor);
  change.password = "new-pw";
  change.hint = "new hint";
  change.disabled = 1;
  // The profile map is replaced rather than merged, so only DVR "2" remains afterwards.
  change.profiles["2"] = ProfileTable{};
  ASSERT_EQ(butler_->UpdateAccount(change), StoreResult::kOk);

  AccountInfo back;
  ASSERT_EQ(butler_->GetAccountInfo("worker", 0, &back), StoreResult::kOk);
  // The stored ID keeps its original case; every other field takes the new value.
  EXPECT_EQ(back.id, "worker");
  EXPECT_EQ(back.password, "new-pw");
  EXPECT_EQ(back.hint, "new hint");
  EXPECT_EQ(+back.level, kLevelSupervisor);
  EXPECT_EQ(+back.disabled, 1);
  const StoreLists lists = Lists();
  ASSERT_EQ(lists.profiles.at("WORKER").size(), 1u);
  EXPECT_TRUE(lists.profiles.at("WORKER").contains("2"));
  EXPECT_EQ(lists.emails.size(), 0u);  // no text any more: entry removed

  // Updating an unknown ID changes nothing and reports kNotFound.
  EXPECT_EQ(butler_->UpdateAccount(TestAccount("nobody")), StoreResult::kNotFound);
}

TEST(ButlerDirectoryModeTest, HintsAreNotStored) {
  kex::testing::TempRoot temp;
  // The third argument opens the butler in directory mode.
  std::unique_ptr<CMyButler> butler = OpenTestButler(temp.root(), nullptr, /*directory_mode=*/true);
  ASSERT_EQ(butler->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);
  AccountInfo info = TestAccount("dir-user");
  info.hint = "guid-1";  // the directory import keeps its key in the hint
  // The hint given when the account is added is stored once.
  ASSERT_EQ(butler->AddAccount(info), StoreResult::kOk);
  info.hint = "guid-2";
  // An update in directory mode leaves the stored hint as it was.
  ASSERT_EQ(butler->UpdateAccount(info), StoreResult::kOk);
  // StoreHint reports success but does not change the stored hint, as the read-back below shows.
  EXPECT_EQ(butler->StoreHint("dir-user", "typed"), StoreResult::kOk);

  AccountInfo back;
  ASSERT_EQ(butler->GetAccountInfo("dir-user", 0, &back), StoreResult::kOk);
  EXPECT_EQ(back.hint, "guid-1");
  ASSERT_EQ(butler->GetAccountInfo("admin", 0, &back), StoreResult::kOk);
  EXPECT_EQ(back.hint, "");
  // The hint lookup ignores case here too.
  EXPECT_EQ(butler->FindAccountByHint("GUID-1"), 2);
}

TEST_F(ButlerAccountsTest, DeleteMovesTheLastRecordIntoTheHole) {
  // "a", "b" and "c" become records 2, 3 and 4, each with a hint, an e-mail entry and a DVR "0"
  // profile.
  for (const char* id : {"a", "b", "c"}) {
    AccountInfo info = TestAccount(id);
    info.hint = std::string("hint-") + id;
    info.email_text = std::string(id) + "@example.org";
    info.profiles["0"] = ProfileTable{};
    ASSERT_EQ(butler_->AddAccount(info), StoreResult::kOk);
  }
  ASSERT_EQ(butler_->GetAccountCount(), 4);

  // Deleting record 2 moves the last record ("c", index 4) into the hole; "b" stays at 3.
  ASSERT_EQ(butler_->DeleteAccount("A"), StoreResult::kOk);
  EXPECT_EQ(butler_->GetAccountCount(), 3);
  EXPECT_EQ(butler_->FindAccount("a"), -1);
  EXPECT_EQ(butler_->FindAccount("c"), 2);
  EXPECT_EQ(butler_->FindAccount("b"), 3);
  // The slot that "c" left is cleared to all zeros, past the new last index 3.
  const AccountRecord old_last = Record(4);
  const AccountRecord zero{};
  EXPECT_EQ(std::memcmp(&old_last, &zero, sizeof(zero)), 0);
  StoreLists lists = Lists();
  // The deleted account's profiles go with it, while "c" keeps its profiles under its own key
  // after the move.
  EXPECT_FALSE(lists.profiles.contains("A"));
  EXPECT_TRUE(lists.profiles.contains("C"));
  // Three e-mail entries less the deleted one; the admin account had none.
  EXPECT_EQ(lists.emails.size(), 2u);

  ASSERT_EQ(butler_->DeleteAccountByHint("HINT-B"), StoreResult::kOk);  // the last record itself
  EXPECT_EQ(butler_->GetAccountCount(), 2);
  EXPECT_EQ(butler_->FindAccount("b"), -1);
  // Deleting the last record moves nothing, so "c" stays at 2.
  EXPECT_EQ(butler_->FindAccount("c"), 2);

  EXPECT_EQ(butler_->DeleteAccount("nobody"), StoreResult::kNotFound);
  // An empty hint matches no account, not even Guest with its empty hint.
  EXPECT_EQ(butler_->DeleteAccountByHint(""), StoreResult::kNotFound);
  EXPECT_EQ(butler_->DeleteAccount("guest"), StoreResult::kInvalidArgument);  // record 0 stays "Guest"
  EXPECT_EQ(butler_->FindAccount("Guest"), 0);
  EXPECT_EQ(butler_->GetAccountCount(), 2);
}

TEST_F(ButlerAccountsTest, AccountInfoForADvrTakesItsProfileOrTheLevelTemplate) {
  AccountInfo user = TestAccount("user", kLevelUser);
  ProfileTable profile{};
  profile.pages[0].fn = 0xBEEF;
  user.profiles["7"] = profile;
  // A key that is not a DVR number is stored with the profiles but never picked.
  user.profiles["-1"] = profile;  // never used for this machine
  ASSERT_EQ(butler_->AddAccount(user), StoreResult::kOk);
  ASSERT_EQ(butler_->AddAccount(TestAccount("guestlike", kLevelGuest)), StoreResult::kOk);
  // The built-in default for the first page, which user-level accounts fall back to when no
  // profile exists for the DVR.
  const PrivilegeSet user_page1 = BuiltinTemplate(1, 1).defaults;

  // Each row is the ID, the DVR, the pages asked for, how many sets must come back and the fn of
  // the first set.
  const struct {
    const char* id;
    int32_t dvr;
    int pages;
    std::size_t sets;
    uint16_t first_fn;
  } kCases[] = {
      {"user", 7, 12, 12, 0xBEEF},
      {"user", 7, 20, 12, 0xBEEF},  // at most the page count
      {"user", 7, 3, 3, 0xBEEF},
      {"user", 8, 12, 12, user_page1.fn},
      {"user", -1, 12, 12, user_page1.fn},
      {"guestlike", 7, 12, 0, 0},
  };
  // Rows: the DVR 7 profile is used and capped at 12 sets; DVR 8 and DVR -1 have no profile and
  // get the template; a guest-level account gets no sets.
  for (const auto& c : kCases) {
    AccountInfo info;
    ASSERT_EQ(butler_->GetAccountInfoForDvr(c.id, c.pages, c.dvr, &info), StoreResult::kOk);
    ASSERT_EQ(info.pages.size(), c.sets) << c.id << " " << c.dvr;
    if (c.sets > 0) {
      EXPECT_EQ(+info.pages[0].fn, c.first_fn) << c.id << " " << c.dvr;
    }
    // The level in the returned info is the same one that GetLevel gives for the ID.
    EXPECT_EQ(+info.level, butler_->GetLevel(c.id));
  }
  AccountInfo info;
  EXPECT_EQ(butler_->GetAccountInfoForDvr("nobody", 12, 7, &info), StoreResult::kNotFound);
  // 20 pages were accepted above but 21 are not, one more than kPageSlots.
  EXPECT_EQ(butler_->GetAccountInfoForDvr("user", 21, 7, &info), StoreResult::kInvalidArgument);
}

TEST_F(ButlerAccountsTest, TemplatesAreRestoredBeforeTheyAreHandedOut) {
  // The case option is set so the check at the end shows that restoring templates leaves the
  // option word alone.
  ASSERT_EQ(butler_->SetOptionWord(kOptionCaseSensitive), StoreResult::kOk);
  ASSERT_EQ(butler_->WithStore([](StoreBlock& b, StoreLists&) {
    b.header.templates[1].pages[0].defaults.fn = 0x1;   // page 1: restored
    b.header.templates[1].pages[1].editable.fn = 0x2;   // page 2: kept
    b.header.templates[3].pages[0].defaults.fn = 0x3;   // Supervisor page 1: restored
  }), StoreResult::kOk);
  // Saved so that dirty() afterwards comes only from GetTemplate restoring page values.
  ASSERT_TRUE(butler_->Save().ok());

  PageSets defaults{}, editable{};
  ASSERT_EQ(butler_->GetTemplate(kLevelUser, &defaults, &editable), StoreResult::kOk);
  // Page 1 of the defaults is back at its built-in value, so the edit to 0x1 is gone.
  EXPECT_EQ(+defaults[0].fn, 0x155);
  EXPECT_EQ(+editable[1].fn, 0x2);
  // The editable set of page 1 still has its built-in value, next to the kept edit on page 2.
  EXPECT_EQ(+editable[0].fn, 0xefff);
  // The restore changes the store in memory and leaves it unsaved.
  EXPECT_TRUE(butler_->dirty());
  uint16_t word = 0;
  ASSERT_EQ(butler_->GetOptionWord(&word), StoreResult::kOk);
  EXPECT_EQ(word, kOptionCaseSensitive);
  // The Supervisor template's edited page 1 is restored too.
  ASSERT_EQ(butler_->GetTemplate(kLevelSupervisor, &defaults, &editable), StoreResult::kOk);
  EXPECT_EQ(+defaults[0].fn, 0xffff);
  // Level 2 has no template, so it is rejected.
  EXPECT_EQ(butler_->GetTemplate(2, &defaults, &editable), StoreResult::kInvalidArgument);
}

TEST_F(ButlerAccountsTest, RenameAccountRules) {
  // Each row gives the case option, the old and new IDs and the result RenameAccount must return.
  const struct {
    const char* what;
    bool case_option;
    std::string old_id;
    std::string new_id;
    StoreResult result;
  } kCases[] = {
      {"free ID", false, "alice", "carol", StoreResult::kOk},
      {"old ID in another case", false, "ALICE", "carol", StoreResult::kOk},
      {"taken", false, "alice", "bob", StoreResult::kNameInUse},
      {"taken in another case", false, "alice", "BOB", StoreResult::kNameInUse},
      {"another case is another ID", true, "alice", "BOB", StoreResult::kOk},
      {"case-only rename of itself", false, "alice", "Alice", StoreResult::kOk},
      {"32 bytes", false, "alice", std::string(32, 'x'), StoreResult::kOk},
      {"33 bytes", false, "alice", std::string(33, 'x'), StoreResult::kInvalidArgument},
      {"empty", false, "alice", "", StoreResult::kInvalidArgument},
      {"record 0", false, "guest", "visitor", StoreResult::kInvalidArgument},
      {"new ID Guest", false, "alice", "GUEST", StoreResult::kInvalidArgument},
      {"unknown", false, "nobody", "carol", StoreResult::kNotFound},
      {"unknown in this case", true, "ALICE", "carol", StoreResult::kNotFound},
  };
  // Each row runs on its own fresh store, where "alice" is record 2 and "bob" is record 3.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    kex::testing::TempRoot temp;
    std::unique_ptr<CMyButler> butler = OpenTestButler(temp.root());
    ASSERT_EQ(butler->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);
    ASSERT_EQ(butler->AddAccount(TestAccount("alice")), StoreResult::kOk);
    ASSERT_EQ(butler->AddAccount(TestAccount("bob")), StoreResult::kOk);
    // The option word is set after the accounts are added, so only the rename and the lookups see
    // it.
    ASSERT_EQ(butler->SetOptionWord(c.case_option ? kOptionCaseSensitive : 0), StoreResult::kOk);

    EXPECT_EQ(butler->RenameAccount(c.old_id, c.new_id), c.result);
    AccountInfo at2;
    // InfoFromRecord reads record 2 directly, so the check does not depend on the lookup's case
    // rule.
    ASSERT_EQ(butler->ReadStore([&](const StoreBlock& b, const StoreLists&) { at2 = InfoFromRecord(b.records[2], 0); }),
              StoreResult::kOk);
    // A failed rename leaves the ID "alice" in place; a successful one stores the new ID exactly
    // as it was given.
    EXPECT_EQ(at2.id, c.result == StoreResult::kOk ? c.new_id : "alice");
    // A rename only changes the ID; the password stays the same.
    EXPECT_EQ(at2.password, "pw-alice");
    // Renames never move records: "bob" stays at 3 and Guest at 0.
    EXPECT_EQ(butler->FindAccount("bob"), 3);
    EXPECT_EQ(butler->FindAccount("Guest"), 0);
  }
}

// The profiles, the e-mail entry and the header IDs follow the account.
TEST_F(ButlerAccountsTest, RenamedAccountTakesItsListsAndHeaderIdsAlong) {
  AccountInfo alice = TestAccount("alice");
  alice.email_text = "alice@example.org";
  ProfileTable table{};
  table.pages[0].camera_mask = 0xA1;
  alice.profiles["4"] = table;
  ASSERT_EQ(butler_->AddAccount(alice), StoreResult::kOk);
  ASSERT_EQ(butler_->AddAccount(TestAccount("bob")), StoreResult::kOk);
  // Sets the current user, the auto-login and the restart user so that the header IDs can be
  // checked after the rename.
  ASSERT_EQ(butler_->SetCurrentUser("alice", "pw-alice"), StoreResult::kOk);
  ASSERT_EQ(butler_->SetAutoLogin(true, "ALICE", "pw-alice"), StoreResult::kOk);  // same ID under the case rule
  ASSERT_EQ(butler_->SetRestartUser("bob", "pw-bob"), StoreResult::kOk);
  // Saved, so that a clean state after the rename shows that RenameAccount saved its own changes.
  ASSERT_TRUE(butler_->Save().ok());

  ASSERT_EQ(butler_->RenameAccount("alice", "carol"), StoreResult::kOk);
  EXPECT_FALSE(butler_->dirty());  // saved
  EXPECT_EQ(butler_->FindAccount("carol"), 2);
  EXPECT_EQ(butler_->FindAccount("alice"), -1);
  const StoreLists lists = Lists();
  // The profile key moves from "ALICE" to "CAROL" and keeps its table, including the 0xA1 mask.
  EXPECT_FALSE(lists.profiles.contains("ALICE"));
  ASSERT_TRUE(lists.profiles.contains("CAROL"));
  EXPECT_EQ(+lists.profiles.at("CAROL").at("4").pages[0].camera_mask, 0xA1u);
  ASSERT_EQ(lists.emails.size(), 1u);
  // The e-mail entry takes the new ID and keeps its text.
  EXPECT_EQ(platform::text::FieldView(lists.emails[0].id), "carol");
  EXPECT_EQ(platform::text::FieldView(lists.emails[0].text), "alice@example.org");
  IdPassword current, restart;
  AutoLogin auto_login;
  ASSERT_EQ(butler_->GetCurrentUser(&current), StoreResult::kOk);
  ASSERT_EQ(butler_->GetRestartUser(&restart), StoreResult::kOk);
  ASSERT_EQ(butler_->GetAutoLogin(&auto_login), StoreResult::kOk);
  EXPECT_EQ(current.id, "carol");
  // The auto-login was set as "ALICE" but now reads "carol", and stays enabled.
  EXPECT_EQ(auto_login.id, "carol");
  EXPECT_TRUE(auto_login.enabled);
  // The restart user belonged to another account and is not touched.
  EXPECT_EQ(restart.id, "bob");
}

}  // namespace
}  // namespace kex::keyledger
