// The account editor's change sets written back through the butler, while a
// second butler on the same data root (another process) changes the store
// between the editor's copy and the write.
#include "keyledger/store/apply_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "keyledger/store/account_index.h"
#include "keyledger/store/block_access.h"
#include "keyledger/store/butler.h"
#include "keyledger/store/copy_state.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/store_test_support.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::CopyToField;
using platform::text::FieldView;
using store_testing::OpenTestButler;
using store_testing::TestAccount;
using store_testing::TestFirstRun;

// The editor's copy of an account, with nothing marked as changed.
AccountChange Edit(CMyButler& butler, std::string_view id) {
  AccountChange change;
  change.original_id = std::string(id);
  const int32_t index = butler.FindAccount(id);
  EXPECT_GE(index, 0) << id;
  (void)butler.ReadStore([&](const StoreBlock& b, const StoreLists&) { change.record = b.records[index]; });
  return change;
}

AccountChange NewAccount(std::string_view id, std::string_view password) {
  AccountChange change;
  CopyToField(change.record.id, id);
  CopyToField(change.record.password, password);
  change.record.level = kLevelUser;
  change.record.format_marker = 3;
  change.record.last_use.year = 0xFFFF;
  return change;
}

DvrListOp Op(DvrListOp::Kind kind, int32_t number, std::string name, std::vector<int32_t> members = {}) {
  return DvrListOp{kind, number, std::move(name), std::move(members)};
}

// Everything a refused set must leave alone: the block's header and records
// in use, and the lists.
std::string Snapshot(CMyButler& butler) {
  std::ostringstream out;
  (void)butler.ReadStore([&](const StoreBlock& b, const StoreLists& l) {
    const std::size_t bytes = sizeof(StoreHeader) + (LastIndex(b.header) + 1) * sizeof(AccountRecord);
    out.write(reinterpret_cast<const char*>(&b), static_cast<std::streamsize>(bytes));
    for (const DvrEntry& d : l.dvrs) out << "dvr " << d.in_use << d.name << ' ' << d.number << '\n';
    for (const DvrGroup& g : l.groups) {
      out << "group " << g.in_use << g.name << ' ' << g.number;
      for (int32_t m : g.members) out << ',' << m;
      out << '\n';
    }
    for (const EmailEntry& e : l.emails) out.write(reinterpret_cast<const char*>(&e), sizeof e);
    for (const auto& [key, map] : l.profiles) {
      for (const auto& [name, table] : map) {
        out << key << '/' << name;
        out.write(reinterpret_cast<const char*>(&table), sizeof table);
      }
    }
  });
  return out.str();
}

uint64_t Generation(CMyButler& butler) {
  uint64_t generation = 0;
  (void)butler.ReadStore([&](const StoreBlock& b, const StoreLists&) { generation = CopyGeneration(b); });
  return generation;
}

AccountRecord RecordOf(CMyButler& butler, std::string_view id) {
  const int32_t index = butler.FindAccount(id);
  EXPECT_GE(index, 0) << id;
  AccountRecord record{};
  (void)butler.ReadStore([&](const StoreBlock& b, const StoreLists&) { record = b.records[std::max(index, 0)]; });
  return record;
}

StoreLists ListsOf(CMyButler& butler) {
  StoreLists copy;
  (void)butler.ReadStore([&](const StoreBlock&, const StoreLists& l) { copy = l; });
  return copy;
}

std::vector<std::string> ProfileNames(const StoreLists& lists, const std::string& key) {
  std::vector<std::string> names;
  if (const auto it = lists.profiles.find(key); it != lists.profiles.end()) {
    for (const auto& [name, table] : it->second) names.push_back(name);
  }
  return names;
}

const EmailEntry* EmailOf(const StoreLists& lists, std::string_view id) {
  for (const EmailEntry& e : lists.emails) {
    if (FieldView(e.id) == id) return &e;
  }
  return nullptr;
}

// admin (1), alice (2) and bob (3); alice has an e-mail entry and a profile.
class ApplyChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    butler_ = OpenTestButler(temp_.root());
    ASSERT_EQ(butler_->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);
    AccountInfo alice = TestAccount("alice");
    alice.email_text = "alice@example.org";
    ProfileTable table{};
    table.pages[0].camera_mask = 0xA1;
    alice.profiles["0"] = table;
    ASSERT_EQ(butler_->AddAccount(alice), StoreResult::kOk);
    ASSERT_EQ(butler_->AddAccount(TestAccount("bob")), StoreResult::kOk);
    other_ = OpenTestButler(temp_.root());
    ASSERT_TRUE(other_->open_status().ok());
  }

  StoreResult Apply(const AccountChangeSet& set) { return butler_->ApplyAccountChanges(set, &why_); }

  kex::testing::TempRoot temp_;
  std::unique_ptr<CMyButler> butler_;
  std::unique_ptr<CMyButler> other_;  // another process on the same data root
  ApplyRefusal why_;
};

TEST_F(ApplyChangesTest, TwoAccountsSwapTheirIds) {
  ASSERT_EQ(butler_->SetCurrentUser("alice", "pw-alice"), StoreResult::kOk);
  AccountChangeSet set;
  set.accounts = {Edit(*butler_, "alice"), Edit(*butler_, "bob")};
  CopyToField(set.accounts[0].record.id, "bob");
  CopyToField(set.accounts[1].record.id, "alice");
  ASSERT_EQ(Apply(set), StoreResult::kOk);

  EXPECT_EQ(butler_->FindAccount("bob"), 2);
  EXPECT_EQ(butler_->FindAccount("alice"), 3);
  EXPECT_EQ(FieldView(RecordOf(*butler_, "bob").password), "pw-alice");
  EXPECT_EQ(FieldView(RecordOf(*butler_, "alice").password), "pw-bob");
  const StoreLists lists = ListsOf(*butler_);
  EXPECT_EQ(ProfileNames(lists, "BOB"), std::vector<std::string>{"0"});
  EXPECT_EQ(ProfileNames(lists, "ALICE"), std::vector<std::string>{});
  ASSERT_NE(EmailOf(lists, "bob"), nullptr);
  EXPECT_EQ(FieldView(EmailOf(lists, "bob")->text), "alice@example.org");
  EXPECT_EQ(EmailOf(lists, "alice"), nullptr);
  IdPassword current;
  ASSERT_EQ(butler_->GetCurrentUser(&current), StoreResult::kOk);
  EXPECT_EQ(current.id, "bob");
}

TEST_F(ApplyChangesTest, AnAccountRemovedAndAddedAgainUnderItsIdStartsAfresh) {
  AccountChangeSet set;
  set.accounts = {Edit(*butler_, "alice"), NewAccount("ALICE", "new-pw")};
  set.accounts[0].removed = true;
  ASSERT_EQ(Apply(set), StoreResult::kOk);

  EXPECT_EQ(butler_->GetAccountCount(), 3);
  EXPECT_EQ(butler_->FindAccount("alice"), 3);  // bob moved into the hole, ALICE appended
  EXPECT_EQ(FieldView(RecordOf(*butler_, "alice").id), "ALICE");
  EXPECT_EQ(FieldView(RecordOf(*butler_, "alice").password), "new-pw");
  const StoreLists lists = ListsOf(*butler_);
  EXPECT_EQ(EmailOf(lists, "alice"), nullptr);
  EXPECT_EQ(ProfileNames(lists, "ALICE"), std::vector<std::string>{});
}

TEST_F(ApplyChangesTest, SeveralRemovalsKeepTheRecordsThatMove) {
  for (const char* id : {"c", "d", "e", "f"}) ASSERT_EQ(butler_->AddAccount(TestAccount(id)), StoreResult::kOk);
  // bob (3), e (6) and f (7, the last) go; d (5) is edited in the same set.
  AccountChangeSet set;
  set.accounts = {Edit(*butler_, "bob"), Edit(*butler_, "d"), Edit(*butler_, "f"), Edit(*butler_, "e")};
  set.accounts[0].removed = set.accounts[2].removed = set.accounts[3].removed = true;
  set.accounts[1].record.disabled = 1;
  set.accounts[1].fields = kFieldDisabled;
  ASSERT_EQ(Apply(set), StoreResult::kOk);

  EXPECT_EQ(butler_->GetAccountCount(), 4);
  for (const char* id : {"bob", "e", "f"}) EXPECT_EQ(butler_->FindAccount(id), -1) << id;
  for (const char* id : {"admin", "alice", "c", "d"}) {
    SCOPED_TRACE(id);
    const AccountRecord r = RecordOf(*butler_, id);
    EXPECT_EQ(FieldView(r.id), id);
    if (std::string_view(id) != "admin") {
      EXPECT_EQ(FieldView(r.password), "pw-" + std::string(id));
    }
    EXPECT_EQ(+r.disabled, std::string_view(id) == "d" ? 1 : 0);
  }
}

// A login in another process writes alice's last use and password after the
// editor copied her; the editor changed only a flag, a privilege set and the
// disabled byte, and its copy is stale in every other field.
TEST_F(ApplyChangesTest, OnlyTheMarkedPartsOfARecordAreTaken) {
  AccountChange edit = Edit(*butler_, "alice");
  const AccountRecord copied = edit.record;

  ASSERT_EQ(other_->StorePassword("alice", "fresh-pw"), StoreResult::kOk);
  ASSERT_EQ(other_->StoreHint("alice", "other hint"), StoreResult::kOk);
  ASSERT_EQ(other_->WithStore([&](StoreBlock& b, StoreLists&) {
    b.records[2].last_use = Date3{2024, 6, 2};
  }), StoreResult::kOk);

  edit.record.disabled = 1;
  edit.fields = kFieldDisabled;
  edit.record.flags |= kFlagMayNotChange;
  edit.record.flags &= ~kFlagPasswordChanged;  // stale: not in the mask
  edit.flag_mask = kFlagMayNotChange;
  edit.record.pages[2].camera_mask = 0x77;
  edit.record.pages[0].camera_mask = 0x99;  // not in the mask
  edit.page_mask = 1u << 2;
  edit.record.word134 = 9;
  edit.record.last_use = Date3{2000, 1, 1};
  AccountChangeSet set;
  set.accounts = {edit};
  ASSERT_EQ(Apply(set), StoreResult::kOk);

  const AccountRecord r = RecordOf(*butler_, "alice");
  EXPECT_EQ(FieldView(r.password), "fresh-pw");
  EXPECT_EQ(FieldView(r.hint), "other hint");
  EXPECT_EQ(+r.last_use.year, 2024);
  EXPECT_EQ(+r.last_use.day, 2);
  EXPECT_EQ(+r.flags, kFlagPasswordChanged | kFlagMayNotChange);
  EXPECT_EQ(+r.disabled, 1);
  EXPECT_EQ(+r.pages[2].camera_mask, 0x77u);
  EXPECT_EQ(+r.pages[0].camera_mask, +copied.pages[0].camera_mask);
  EXPECT_EQ(+r.word134, +copied.word134);
  EXPECT_EQ(ProfileNames(ListsOf(*butler_), "ALICE"), std::vector<std::string>{"0"});  // not carried: kept
}

// Every refusal leaves the block and the lists exactly as they were and
// saves nothing. Each set also adds a DVR and sets the auto-login, which must
// not show either.
TEST(ApplyChangesRefusalTest, RefusedSetsChangeNothing) {
  using Build = std::function<void(CMyButler&, AccountChangeSet&)>;
  using Meanwhile = std::function<void(CMyButler&)>;
  const struct {
    const char* what;
    Build build;          // the editor's set, made from its copy
    Meanwhile meanwhile;  // what another process does before the set is written
    StoreResult result;
    std::string why;
  } kCases[] = {
      {"an ID another process added meanwhile",
       [](CMyButler&, AccountChangeSet& s) { s.accounts.push_back(NewAccount("carol", "x")); },
       [](CMyButler& o) { ASSERT_EQ(o.AddAccount(TestAccount("Carol")), StoreResult::kOk); },
       StoreResult::kNameInUse, "carol"},
      {"a rename onto an account outside the set",
       [](CMyButler& b, AccountChangeSet& s) {
         s.accounts.push_back(Edit(b, "alice"));
         CopyToField(s.accounts.back().record.id, "BOB");
       },
       [](CMyButler&) {}, StoreResult::kNameInUse, "BOB"},
      {"an account another process removed meanwhile",
       [](CMyButler& b, AccountChangeSet& s) {
         s.accounts.push_back(Edit(b, "alice"));
         s.accounts.push_back(Edit(b, "bob"));
         s.accounts.back().fields = kFieldDisabled;
       },
       [](CMyButler& o) { ASSERT_EQ(o.DeleteAccount("bob"), StoreResult::kOk); }, StoreResult::kNotFound, "bob"},
      {"a case rule under which two IDs are one",
       [](CMyButler&, AccountChangeSet& s) { s.case_sensitive = false; },
       [](CMyButler& o) {
         ASSERT_EQ(o.SetOptionWord(kOptionCaseSensitive), StoreResult::kOk);
         ASSERT_EQ(o.AddAccount(TestAccount("ALICE")), StoreResult::kOk);
       },
       StoreResult::kNameInUse, "ALICE"},
      {"an ID of 33 bytes",
       [](CMyButler& b, AccountChangeSet& s) {
         s.accounts.push_back(Edit(b, "alice"));
         std::memset(s.accounts.back().record.id, 'x', sizeof(AccountRecord::id));
       },
       [](CMyButler&) {}, StoreResult::kInvalidArgument, "alice"},
      {"Guest removed",
       [](CMyButler& b, AccountChangeSet& s) {
         s.accounts.push_back(Edit(b, "Guest"));
         s.accounts.back().removed = true;
       },
       [](CMyButler&) {}, StoreResult::kInvalidArgument, "Guest"},
      {"an account named twice",
       [](CMyButler& b, AccountChangeSet& s) { s.accounts = {Edit(b, "alice"), Edit(b, "ALICE")}; },
       [](CMyButler&) {}, StoreResult::kInvalidArgument, "ALICE"},
      {"more records than the block holds",
       [](CMyButler&, AccountChangeSet& s) { s.accounts.push_back(NewAccount("carol", "x")); },
       [](CMyButler& o) {
         ASSERT_EQ(o.WithStore([](StoreBlock& b, StoreLists&) { b.header.last_index = kMaxLastIndex; }),
                   StoreResult::kOk);
       },
       StoreResult::kFull, "carol"},
      {"a group name another process took meanwhile",
       [](CMyButler&, AccountChangeSet& s) { s.lists.push_back(Op(DvrListOp::Kind::kAddGroup, 0, "Inside", {0})); },
       [](CMyButler& o) {
         ASSERT_EQ(o.WithStore([](StoreBlock&, StoreLists& l) { (void)AddGroup(l, "inside", {}); }),
                   StoreResult::kOk);
       },
       StoreResult::kNameInUse, "Inside"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    kex::testing::TempRoot temp;
    std::unique_ptr<CMyButler> butler = OpenTestButler(temp.root());
    ASSERT_EQ(butler->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);
    ASSERT_EQ(butler->AddAccount(TestAccount("alice")), StoreResult::kOk);
    ASSERT_EQ(butler->AddAccount(TestAccount("bob")), StoreResult::kOk);
    std::unique_ptr<CMyButler> other = OpenTestButler(temp.root());

    AccountChangeSet set;
    set.lists.push_back(Op(DvrListOp::Kind::kAddDvr, 0, "extra"));
    set.auto_login = AutoLoginChange{true, "admin", "admin-pw"};
    c.build(*butler, set);
    c.meanwhile(*other);
    const std::string before = Snapshot(*butler);
    const uint64_t generation = Generation(*butler);

    ApplyRefusal why;
    EXPECT_EQ(butler->ApplyAccountChanges(set, &why), c.result);
    EXPECT_EQ(why.id, c.why);
    EXPECT_TRUE(Snapshot(*butler) == before);
    EXPECT_EQ(Generation(*butler), generation);
    EXPECT_EQ(butler->FindDvrNumber("extra"), -1);
  }
}

TEST_F(ApplyChangesTest, AWholeSetIsSavedOnceAndAnEmptySetWritesNothing) {
  uint64_t counter = 0;
  (void)butler_->ReadStore([&](const StoreBlock& b, const StoreLists&) { counter = ChangeCounter(b); });
  const uint64_t generation = Generation(*butler_);
  ASSERT_EQ(Apply(AccountChangeSet{}), StoreResult::kOk);
  EXPECT_EQ(Generation(*butler_), generation);
  (void)butler_->ReadStore([&](const StoreBlock& b, const StoreLists&) { EXPECT_EQ(ChangeCounter(b), counter); });

  AccountChangeSet set;
  set.accounts = {Edit(*butler_, "alice"), Edit(*butler_, "bob"), NewAccount("dave", "dave-pw")};
  CopyToField(set.accounts[0].record.id, "carol");
  set.accounts[1].removed = true;
  set.lists = {Op(DvrListOp::Kind::kAddDvr, 0, "gate")};
  set.case_sensitive = true;
  set.auto_login = AutoLoginChange{true, "dave", "dave-pw"};
  ASSERT_EQ(Apply(set), StoreResult::kOk);
  EXPECT_EQ(Generation(*butler_), generation + 1);
  EXPECT_FALSE(butler_->dirty());

  // The other process finds all of it, the lists read again from the save.
  EXPECT_EQ(other_->FindAccount("carol"), 2);
  EXPECT_EQ(other_->FindAccount("bob"), -1);
  EXPECT_EQ(other_->FindAccount("dave"), 3);
  EXPECT_EQ(other_->FindDvrNumber("gate"), 0);
  EXPECT_TRUE(other_->IdsCaseSensitive());
  AutoLogin auto_login;
  ASSERT_EQ(other_->GetAutoLogin(&auto_login), StoreResult::kOk);
  EXPECT_TRUE(auto_login.enabled);
  EXPECT_EQ(auto_login.id, "dave");
  EXPECT_EQ(auto_login.password, "dave-pw");
  // dave, unrestricted, has a profile for the new DVR from his level's defaults.
  EXPECT_EQ(ProfileNames(ListsOf(*other_), "DAVE"), std::vector<std::string>{"0"});
}

TEST_F(ApplyChangesTest, TheCaseRuleAfterTheSetDecidesWhichIdsClash) {
  AccountChangeSet set;
  set.accounts = {NewAccount("ALICE", "upper")};
  set.case_sensitive = true;
  ASSERT_EQ(Apply(set), StoreResult::kOk);
  EXPECT_TRUE(butler_->IdsCaseSensitive());
  EXPECT_EQ(butler_->FindAccount("alice"), 2);
  EXPECT_EQ(butler_->FindAccount("ALICE"), 4);
  EXPECT_EQ(butler_->FindAccount("Alice"), -1);
}

// The editor's numbers of the DVRs and the group it added are mapped onto
// what the store hands out after another process added some meanwhile.
TEST_F(ApplyChangesTest, ListOperationsMapTheEditorsNumbers) {
  ASSERT_EQ(butler_->AddDvr("gate"), StoreResult::kOk);  // 0
  ASSERT_EQ(butler_->AddDvr("yard"), StoreResult::kOk);  // 1
  ASSERT_EQ(butler_->WithStore([](StoreBlock&, StoreLists& l) { (void)AddGroup(l, "outside", {0, 1}); }),
            StoreResult::kOk);  // group 0
  AccountChange alice = Edit(*butler_, "alice");

  ASSERT_EQ(other_->AddDvr("pier"), StoreResult::kOk);   // 2
  ASSERT_EQ(other_->AddDvr("wharf"), StoreResult::kOk);  // 3
  ASSERT_EQ(other_->WithStore([](StoreBlock&, StoreLists& l) { (void)AddGroup(l, "docks", {2}); }),
            StoreResult::kOk);  // group 1

  // The editor saw DVRs 0 and 1 and group 0 only.
  AccountChangeSet set;
  set.lists = {Op(DvrListOp::Kind::kAddDvr, 2, "PIER"), Op(DvrListOp::Kind::kAddDvr, 3, "dock"),
               Op(DvrListOp::Kind::kAddGroup, 1, "inside", {1, 2, 3}),
               Op(DvrListOp::Kind::kEditGroup, 0, "Outside", {0, 3})};
  alice.record.dvr_mode = kDvrModeOne;
  alice.record.dvr_number = 3;
  alice.fields = kFieldRestriction;
  AccountChange guard = NewAccount("guard", "g-pw");
  guard.record.dvr_mode = kDvrModeGroup;
  guard.record.dvr_number = 1;
  set.accounts = {alice, guard};
  ASSERT_EQ(Apply(set), StoreResult::kOk);

  EXPECT_EQ(butler_->FindDvrNumber("pier"), 2);  // the editor's PIER is the DVR added meanwhile
  EXPECT_EQ(butler_->FindDvrNumber("dock"), 4);
  const StoreLists lists = ListsOf(*other_);
  ASSERT_EQ(lists.groups.size(), 3u);
  const DvrGroup* inside = FindGroupByName(lists, "inside");
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->number, 2);
  EXPECT_EQ(inside->members, (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(FindGroup(lists, 0)->name, "Outside");
  EXPECT_EQ(FindGroup(lists, 0)->members, (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(FindGroup(lists, 1)->members, (std::vector<int32_t>{2}));  // docks untouched

  const AccountRecord a = RecordOf(*butler_, "alice");
  EXPECT_EQ(+a.dvr_mode, kDvrModeOne);
  EXPECT_EQ(+a.dvr_number, 4);
  const AccountRecord g = RecordOf(*butler_, "guard");
  EXPECT_EQ(+g.dvr_mode, kDvrModeGroup);
  EXPECT_EQ(+g.dvr_number, 2);
  // Profiles follow the DVRs each may use now.
  EXPECT_EQ(ProfileNames(lists, "ALICE"), std::vector<std::string>{"4"});
  EXPECT_EQ(ProfileNames(lists, "GUARD"), (std::vector<std::string>{"1", "2", "4"}));
  EXPECT_TRUE(other_->IsGroupMember(2, 4));
}

// An account outside the set restricted to a group the set deletes becomes
// unrestricted, as after a load; a group number another process handed to a
// new group meanwhile is not deleted under its new owner.
TEST_F(ApplyChangesTest, DeletedGroupsFreeTheirAccounts) {
  ASSERT_EQ(butler_->AddDvr("gate"), StoreResult::kOk);
  ASSERT_EQ(butler_->AddDvr("yard"), StoreResult::kOk);
  ASSERT_EQ(butler_->WithStore([](StoreBlock& b, StoreLists& l) {
    (void)AddGroup(l, "outside", {0});  // 0
    (void)AddGroup(l, "inside", {1});   // 1
    b.records[3].dvr_mode = kDvrModeGroup;
    b.records[3].dvr_number = 0;
    l.profiles["BOB"]["0"] = ProfileTable{};
  }), StoreResult::kOk);
  ASSERT_EQ(other_->WithStore([](StoreBlock&, StoreLists& l) {
    (void)DeleteGroup(l, 1);
    (void)AddGroup(l, "yard only", {1});  // takes number 1 again
  }), StoreResult::kOk);

  AccountChangeSet set;
  set.lists = {Op(DvrListOp::Kind::kDeleteGroup, 0, "outside"), Op(DvrListOp::Kind::kDeleteGroup, 1, "inside")};
  ASSERT_EQ(Apply(set), StoreResult::kOk);

  const StoreLists lists = ListsOf(*butler_);
  EXPECT_FALSE(FindGroup(lists, 0)->in_use);
  ASSERT_NE(FindGroupByName(lists, "yard only"), nullptr);
  EXPECT_EQ(FindGroupByName(lists, "yard only")->number, 1);
  const AccountRecord bob = RecordOf(*butler_, "bob");
  EXPECT_EQ(+bob.dvr_mode, kDvrModeAll);
  EXPECT_EQ(+bob.dvr_number, 0);
  EXPECT_EQ(ProfileNames(lists, "BOB"), (std::vector<std::string>{"0", "1"}));
}

}  // namespace
}  // namespace kex::keyledger
