#include "keyledger/store/registry_copy.h"

#include <gtest/gtest.h>

#include "keyledger/store/dvr_list.h"
#include "keyledger/store/image_convert.h"
#include "keyledger/store/registry_copy_test_fixture.h"
#include "keyledger/store/templates.h"

namespace kex::keyledger {
namespace {

using testing::MakeEmail;
using testing::MakeSampleStore;
using testing::PutAccount;
using testing::SameImage;
using testing::SameLists;
using testing::SampleStore;

// Adds accounts until the store needs `chunks` registry values.
void GrowTo(SampleStore& s, int last_index) {
  for (int i = s.block->header.last_index + 1; i <= last_index; ++i) {
    PutAccount(*s.block, i, "user" + std::to_string(i), kLevelUser);
    s.lists.profiles["USER" + std::to_string(i)] = {{"0", testing::PatternTable(20)},
                                                    {"1", testing::PatternTable(21)}};
  }
  s.block->header.last_index = last_index;
}

bool AllZero(const StoreBlock& b) {
  const auto* p = reinterpret_cast<const uint8_t*>(&b);
  return std::all_of(p, p + sizeof(StoreBlock), [](uint8_t c) { return c == 0; });
}

class RegistryCopyTest : public testing::RegistryCopyFixture {};

TEST_F(RegistryCopyTest, NoCopyIsNotFoundAndLeavesTheBlockAlone) {
  for (const bool key_exists : {false, true}) {
    if (key_exists) {
      ASSERT_TRUE(reg_->CreateKey(kLocalDataKey).ok());
    }
    traces_.clear();
    SampleStore fresh;
    const Loaded r = Load(fresh);
    EXPECT_TRUE(r.status.IsNotFound()) << r.status.ToString();
    EXPECT_TRUE(Traced("8030 Way Try to use KeySetNum=0 "));
    EXPECT_TRUE(Traced("8030 Way Load size from registry false"));
    EXPECT_TRUE(Traced("MyRegRead_8030 false"));
    EXPECT_TRUE(AllZero(*fresh.block));
    EXPECT_TRUE(fresh.lists.dvrs.empty());
  }
}

TEST_F(RegistryCopyTest, RoundTripIsByteForByte) {
  SampleStore s = MakeSampleStore();
  std::memcpy(s.block->header.current_id, "admin", 5);  // not stored
  ASSERT_TRUE(Save(s).ok());
  EXPECT_TRUE(Traced("   Try To Use KeysetNum=0"));
  EXPECT_TRUE(Traced("   Write to registry Success"));
  EXPECT_TRUE(HasName("default-8.3.0.0-0"));

  SampleStore back;
  const Loaded r = Load(back);
  ASSERT_TRUE(r.status.ok()) << r.status.ToString();
  EXPECT_EQ(r.outcome.version, "8.3");
  EXPECT_EQ(r.outcome.revision, kCurrentRevision);
  EXPECT_FALSE(r.outcome.upgraded);
  EXPECT_FALSE(r.outcome.saved);
  EXPECT_TRUE(Traced("   PlugInDataKey Start"));
  EXPECT_TRUE(Traced("   Load data success"));
  EXPECT_TRUE(SameImage(*back.block, *s.block));
  EXPECT_STREQ(back.block->header.current_id, "");
  EXPECT_TRUE(SameLists(back.lists, s.lists));
  // The name index is rebuilt with the DVRs in use.
  EXPECT_EQ(FindDvrNumber(back.lists, "BACK"), 1);
  EXPECT_EQ(FindDvrNumber(back.lists, "old"), -1);
}

TEST_F(RegistryCopyTest, CopyWrittenWithKeySet3IsReadWithKeySet3) {
  SampleStore s = MakeSampleStore();
  GrowTo(s, 40);  // several chunks
  ASSERT_TRUE(Save(s, 3).ok());
  EXPECT_TRUE(HasName("default-8.3.1.0-003-0"));
  EXPECT_TRUE(HasName("default-8.3.1.0-003-1"));
  EXPECT_FALSE(HasName("default-8.3.0.0-0"));

  cipher_.selected.clear();
  SampleStore back;
  const Loaded r = Load(back);
  ASSERT_TRUE(r.status.ok()) << r.status.ToString();
  EXPECT_EQ(r.key_set, 3);
  EXPECT_EQ(cipher_.selected.front(), 3);
  EXPECT_EQ(cipher_.imported.back()[0], 3);
  EXPECT_TRUE(Traced("8030 Way Try to use KeySetNum=3 "));
  EXPECT_TRUE(SameImage(*back.block, *s.block));
}

TEST_F(RegistryCopyTest, SaveMovesToTheNextKeySetWhenTheCipherFails) {
  SampleStore s = MakeSampleStore();
  cipher_.failing_encrypt = {0};
  cipher_.failing_size = {1};
  RegistryCopyContext ctx = Context(*s.block, s.lists, true, 0);
  ASSERT_TRUE(SaveRegistryCopy(ctx, kCurrentRevision).ok());
  EXPECT_EQ(ctx.key_set, 2);
  EXPECT_TRUE(Traced("   Try To Use KeysetNum=0"));
  EXPECT_TRUE(Traced("   Try To Use KeysetNum=1"));
  EXPECT_TRUE(Traced("   Try To Use KeysetNum=2"));
  EXPECT_TRUE(HasName("default-8.3.1.0-002-0"));
  EXPECT_FALSE(HasName("default-8.3.0.0-0"));

  cipher_.failing_encrypt.clear();
  cipher_.failing_size.clear();
  SampleStore back;
  const Loaded r = Load(back);
  ASSERT_TRUE(r.status.ok());
  EXPECT_EQ(r.key_set, 2);
}

TEST_F(RegistryCopyTest, KeySet6CopyRoundTrips) {
  SampleStore s = MakeSampleStore();
  ASSERT_TRUE(Save(s, kFrenchKeySet).ok());
  EXPECT_TRUE(HasName("default-8.3.1.0-Fra-0"));
  // The key blob of a key-set-6 copy is zero.
  const std::string chunk0 = *reg_->QueryBinary(kLocalDataKey, "default-8.3.1.0-Fra-0");
  EXPECT_EQ(chunk0.substr(2, 140), std::string(140, '\0'));
  SampleStore back;
  const Loaded r = Load(back);
  ASSERT_TRUE(r.status.ok());
  EXPECT_EQ(r.key_set, kFrenchKeySet);
  EXPECT_TRUE(SameImage(*back.block, *s.block));
  EXPECT_TRUE(SameLists(back.lists, s.lists));
}

TEST_F(RegistryCopyTest, ShrunkStoreLeavesNoStaleChunks) {
  SampleStore s = MakeSampleStore();
  GrowTo(s, 60);
  ASSERT_TRUE(Save(s).ok());
  ASSERT_TRUE(HasName("default-8.3.0.0-3"));
  ASSERT_TRUE(reg_->SetBinary(kLocalDataKey, "default-8.3.1.0-004-3", "another key set").ok());
  s.block->header.last_index = 3;
  ASSERT_TRUE(Save(s).ok());
  EXPECT_TRUE(HasName("default-8.3.0.0-1"));  // the small store still needs two chunks
  EXPECT_FALSE(HasName("default-8.3.0.0-2"));
  EXPECT_FALSE(HasName("default-8.3.0.0-3"));
  EXPECT_TRUE(HasName("default-8.3.1.0-004-3"));
  SampleStore back;
  const Loaded r = Load(back);
  ASSERT_TRUE(r.status.ok()) << r.status.ToString();
  EXPECT_EQ(back.block->header.last_index, 3);
}

TEST_F(RegistryCopyTest, SevenOneCopyIsConvertedAndSavedAs83) {
  SampleStore s = MakeSampleStore();
  const std::vector<uint8_t> payload = LegacyPayload(s, StorageVersion::k71, kCurrentRevision);
  StoreCopy(payload, StorageVersion::k71, 2);
  ASSERT_TRUE(reg_->SetBinary(kLocalDataKey, "default-6.1.0.0-0", "older copy").ok());
  std::vector<std::pair<std::string, std::string>> before;
  for (const std::string& n : Names()) before.emplace_back(n, *reg_->QueryBinary(kLocalDataKey, n));

  SampleStore first;
  const Loaded r = Load(first);
  ASSERT_TRUE(r.status.ok()) << r.status.ToString();
  EXPECT_EQ(r.outcome.version, "7.1");
  EXPECT_FALSE(r.outcome.upgraded);
  EXPECT_TRUE(r.outcome.saved);
  EXPECT_TRUE(Traced("71 Way Try to use KeySetNum=2 "));
  EXPECT_TRUE(HasName("default-8.3.1.0-002-0"));
  for (const auto& [name, bytes] : before) {
    EXPECT_EQ(*reg_->QueryBinary(kLocalDataKey, name), bytes) << name;
  }

  // The block holds the converted image; the lists came along.
  const std::size_t legacy_size = 1304 + 4 * 400;
  Result<StoreImage> converted =
      DecodeImage(StorageVersion::k71, std::span<const uint8_t>(payload.data() + 12, legacy_size));
  ASSERT_TRUE(converted.ok());
  EXPECT_EQ(std::memcmp(&first.block->header, &converted->header, sizeof(StoreHeader)), 0);
  EXPECT_EQ(std::memcmp(first.block->records, converted->records.data(), 4 * sizeof(AccountRecord)), 0);
  EXPECT_EQ(+first.block->records[1].pages[0].camera_mask, 0x0202u);  // low 16 bits of the stored mask
  EXPECT_TRUE(SameLists(first.lists, s.lists));

  // The next start reads the 8.3 copy.
  traces_.clear();
  SampleStore second;
  const Loaded again = Load(second);
  ASSERT_TRUE(again.status.ok()) << again.status.ToString();
  EXPECT_EQ(again.outcome.version, "8.3");
  EXPECT_FALSE(again.outcome.saved);
  EXPECT_EQ(again.key_set, 2);
  EXPECT_TRUE(SameImage(*second.block, *first.block));
  EXPECT_TRUE(SameLists(second.lists, s.lists));
}

TEST_F(RegistryCopyTest, EightZeroCopyIsReadAndUpgraded) {
  SampleStore s = MakeSampleStore();
  StoreCopy(LegacyPayload(s, StorageVersion::k80, 25), StorageVersion::k80, 0);
  SampleStore back;
  const Loaded r = Load(back);
  ASSERT_TRUE(r.status.ok()) << r.status.ToString();
  EXPECT_EQ(r.outcome.version, "8.0");
  EXPECT_TRUE(r.outcome.upgraded);
  EXPECT_TRUE(r.outcome.saved);
  EXPECT_EQ(back.block->records[2].pages[19].fn, s.block->records[2].pages[19].fn);  // page 20 kept
  EXPECT_EQ(back.block->records[1].pages[10].fn2, 10);
  EXPECT_TRUE(HasName("default-8.3.0.0-0"));
}

TEST_F(RegistryCopyTest, Revision24IsUpgradedAndSavedAtOnce) {
  SampleStore s = MakeSampleStore();
  s.lists.profiles["ALICE"]["0"].pages[10].fn = 0xFFFF;
  ASSERT_TRUE(Save(s, 0, 24).ok());
  SampleStore first;
  const Loaded r = Load(first);
  ASSERT_TRUE(r.status.ok());
  EXPECT_TRUE(r.outcome.upgraded);
  EXPECT_TRUE(r.outcome.saved);
  EXPECT_EQ(r.outcome.revision, kCurrentRevision);
  EXPECT_EQ(first.block->records[1].pages[0].fn2, s.block->records[1].pages[0].fn2 | 4);
  EXPECT_EQ(first.block->records[0].pages[0].fn2, s.block->records[0].pages[0].fn2);  // Guest
  EXPECT_EQ(first.lists.profiles["ALICE"]["0"].pages[10].fn, 0xFBFF);

  SampleStore second;
  const Loaded again = Load(second);
  ASSERT_TRUE(again.status.ok());
  EXPECT_FALSE(again.outcome.upgraded);
  EXPECT_EQ(again.outcome.revision, kCurrentRevision);
  EXPECT_TRUE(SameImage(*second.block, *first.block));
  EXPECT_EQ(second.lists.profiles["ALICE"]["0"].pages[10].fn, 0xFBFF);
}

TEST_F(RegistryCopyTest, OlderVersionsAreLeftAlone) {
  struct Case {
    const char* value;
    bool not_found;
    const char* trace;
  };
  const Case cases[] = {
      {"default-6.1.1.0-002-0", false, "MyRegRead_61 false"},
      {"default-5.2.0.0-0", false, "MyRegRead_52 false"},
      {"Unrelated", true, "MyRegRead_52 false"},
  };
  ASSERT_TRUE(reg_->CreateKey(kLocalDataKey).ok());
  for (const Case& c : cases) {
    for (const std::string& n : Names()) {
      ASSERT_TRUE(reg_->DeleteValue(kLocalDataKey, n).ok());
    }
    ASSERT_TRUE(reg_->SetBinary(kLocalDataKey, c.value, "old bytes").ok());
    traces_.clear();
    SampleStore fresh;
    const Loaded r = Load(fresh);
    EXPECT_FALSE(r.status.ok()) << c.value;
    EXPECT_EQ(r.status.IsNotFound(), c.not_found) << c.value;
    EXPECT_TRUE(Traced(c.trace)) << c.value;
    EXPECT_EQ(Names(), std::vector<std::string>{c.value});
    EXPECT_EQ(*reg_->QueryBinary(kLocalDataKey, c.value), "old bytes");
    EXPECT_TRUE(AllZero(*fresh.block));
  }
}

TEST_F(RegistryCopyTest, EmailEntriesSkipEmptyTextsAndTakeTheAccountsLevel) {
  SampleStore s = MakeSampleStore();
  s.lists.emails = {MakeEmail("alice", "", kLevelUser), MakeEmail("BOB", "bob@example.com", kLevelGuest),
                    MakeEmail("ghost", "ghost@example.com", kLevelUser)};
  ASSERT_TRUE(Save(s).ok());
  SampleStore back;
  ASSERT_TRUE(Load(back).status.ok());
  ASSERT_EQ(back.lists.emails.size(), 2u);
  EXPECT_STREQ(back.lists.emails[0].id, "BOB");
  EXPECT_EQ(back.lists.emails[0].level, kLevelPowerUser);
  EXPECT_STREQ(back.lists.emails[1].id, "ghost");
  EXPECT_EQ(back.lists.emails[1].level, kLevelUser);
}

TEST_F(RegistryCopyTest, OnlyTheCreatingProcessFillsTheBlockAndReconciles) {
  SampleStore s = MakeSampleStore();
  s.block->records[3].dvr_number = 9;  // a group that does not exist
  s.lists.profiles["NOBODY"] = {{"0", testing::PatternTable(9)}};
  ASSERT_TRUE(Save(s).ok());

  // A process that attached to a block another process filled.
  SampleStore attached = MakeSampleStore();
  PutAccount(*attached.block, 1, "ALICE", kLevelSupervisor);
  attached.lists = {};
  std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(attached.block.get()),
                              reinterpret_cast<const uint8_t*>(attached.block.get()) + sizeof(StoreBlock));
  const Loaded r = Load(attached, /*created=*/false);
  ASSERT_TRUE(r.status.ok()) << r.status.ToString();
  EXPECT_EQ(std::memcmp(before.data(), attached.block.get(), sizeof(StoreBlock)), 0);
  EXPECT_EQ(attached.lists.dvrs.size(), 3u);
  EXPECT_EQ(attached.lists.groups.size(), 2u);
  EXPECT_EQ(FindDvrNumber(attached.lists, "front"), 0);
  EXPECT_EQ(attached.lists.emails[0].level, kLevelSupervisor);  // from the block's account
  EXPECT_EQ(attached.lists.profiles.count("ADMIN"), 1u);

  // The process that made the block copies the image and reconciles.
  SampleStore created;
  ASSERT_TRUE(Load(created).status.ok());
  EXPECT_EQ(created.block->records[3].dvr_mode, kDvrModeAll);
  EXPECT_EQ(created.block->records[3].dvr_number, 0);
  EXPECT_EQ(created.lists.profiles["ADMIN"].size(), 2u);  // DVRs 0 and 1, both in use
}

TEST_F(RegistryCopyTest, UnusableKeySetFailsTheLoad) {
  SampleStore s = MakeSampleStore();
  ASSERT_TRUE(Save(s, 3).ok());
  cipher_ = testing::FakeKeySetCipher();
  cipher_.usable = {0, 1, 2, 4, 5, 6};
  SampleStore back;
  const Loaded r = Load(back);
  EXPECT_FALSE(r.status.ok());
  EXPECT_TRUE(Traced("8030 Way Try to use KeySetNum=3 False"));
  EXPECT_TRUE(Traced("MyRegRead_8030 false"));
  EXPECT_TRUE(AllZero(*back.block));
}

// Directory mode keeps its copy under its own key. The process that makes
// the block is told that a directory pass is due (the load never runs one)
// and clears option bit 0 while at most one Supervisor exists; a process
// that attaches changes neither.
TEST_F(RegistryCopyTest, DirectoryModeUsesItsOwnKeyAndLeavesThePassToTheCaller) {
  directory_mode_ = true;
  struct Case {
    const char* name;
    bool second_supervisor;
    bool created;
    bool pending;
    uint16_t option_word;
  };
  const Case cases[] = {
      {"one Supervisor", false, true, true, 0x2},
      {"two Supervisors", true, true, true, 0x3},
      {"attached process", false, false, false, 0x0},  // the block is not filled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleStore s = MakeSampleStore();
    if (c.second_supervisor) s.block->records[1].level = kLevelSupervisor;
    SetOptionWord(*s.block, OptionWord(*s.block) | 0x3);
    ASSERT_TRUE(Save(s).ok());
    EXPECT_TRUE(HasName("default-8.3.0.0-0"));
    EXPECT_FALSE(*reg_->KeyExists(kLocalDataKey));

    SampleStore loaded;
    const Loaded r = Load(loaded, c.created);
    ASSERT_TRUE(r.status.ok()) << r.status.ToString();
    EXPECT_EQ(r.outcome.directory_sync_pending, c.pending);
    EXPECT_EQ(OptionWord(*loaded.block), c.option_word);
  }

  // No copy: nothing is built, the caller makes the first-run store.
  ASSERT_TRUE(reg_->DeleteKey(kDirectoryDataKey).ok());
  SampleStore empty;
  EXPECT_TRUE(Load(empty).status.IsNotFound());
  EXPECT_TRUE(AllZero(*empty.block));
}

}  // namespace
}  // namespace kex::keyledger
