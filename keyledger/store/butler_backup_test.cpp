// Replacing the whole store (backup import) and putting it back when the
// new store cannot be saved.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "keyledger/store/account_index.h"
#include "keyledger/store/butler.h"
#include "keyledger/store/image_convert.h"
#include "keyledger/store/payload_reader.h"
#include "keyledger/store/payload_writer.h"
#include "keyledger/store/registry_copy_fake_cipher.h"
#include "keyledger/store/store_test_support.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger {
namespace {

using store_testing::TestAccount;
using store_testing::TestFirstRun;

// The store as a payload (the processes' coordination words are not part of
// it).
std::vector<uint8_t> Snapshot(CMyButler& butler) {
  // Built under ReadStore, so the payload is one consistent view. An ASSERT failing inside the
  // lambda only returns from the lambda and leaves out empty.
  std::vector<uint8_t> out;
  EXPECT_EQ(butler.ReadStore([&](const StoreBlock& block, const StoreLists& lists) {
    Result<std::vector<uint8_t>> p = BuildPayload(block, lists, butler.revision());
    ASSERT_TRUE(p.ok());
    out = std::move(p).value();
  }), StoreResult::kOk);
  return out;
}

// Fixture with a fake cipher, so a test can make encryption, and with it the save, fail.
class ReplaceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ButlerOptions options;
    options.cipher = &cipher_;
    butler_ = CMyButler::Open(temp_.root(), options);
    ASSERT_EQ(butler_->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);
    AccountInfo old_account = TestAccount("old-user");
    old_account.email_text = "old@example.com";
    // The old store has "old-user" with an e-mail entry and one DVR, "dvr-a", and it is saved
    // before each test.
    ASSERT_EQ(butler_->AddAccount(old_account), StoreResult::kOk);
    ASSERT_EQ(butler_->AddDvr("dvr-a"), StoreResult::kOk);
    ASSERT_TRUE(butler_->Save().ok());
  }

  // The current store with one more account and a different DVR list.
  DecodedPayload Replacement() {
    // Built from the payload of the current store, parsed back, with one account added and the DVR
    // list replaced.
    std::vector<uint8_t> payload;
    EXPECT_EQ(butler_->ReadStore([&](const StoreBlock& block, const StoreLists& lists) {
      payload = BuildPayload(block, lists, kCurrentRevision).value();
    }), StoreResult::kOk);
    DecodedPayload decoded = ParsePayload(StorageVersion::k83, payload).value();
    AccountRecord extra = decoded.image.records.back();
    // The ID field is cleared first so that no bytes of the copied ID remain after the 8
    // characters of "new-user".
    std::memset(extra.id, 0, sizeof extra.id);
    std::memcpy(extra.id, "new-user", 8);
    decoded.image.records.push_back(extra);
    // The last index is raised so that the appended record is part of the image.
    decoded.image.header.last_index = decoded.image.header.last_index + 1;
    decoded.lists.dvrs.clear();
    decoded.lists.dvrs.push_back(DvrEntry{true, "dvr-b", 0, {}});
    return decoded;
  }

  kex::testing::TempRoot temp_;
  testing::FakeKeySetCipher cipher_;
  std::unique_ptr<CMyButler> butler_;
};

TEST_F(ReplaceStoreTest, FailedSavePutsTheOldStoreBack) {
  DecodedPayload next = Replacement();
  ASSERT_GE(butler_->FindAccount("old-user"), 0);  // the ID index is built now
  const std::vector<uint8_t> before = Snapshot(*butler_);
  // The fake cipher fails the listed encrypt calls, and with them the save inside ReplaceStore.
  cipher_.failing_encrypt = {0, 1, 2, 3, 4, 5, 6};

  EXPECT_EQ(butler_->ReplaceStore(next.image, next.lists, kCurrentRevision),
            CMyButler::BackupAccess::kSaveFailed);

  // After the failed save, the whole store is byte for byte what it was before.
  EXPECT_EQ(Snapshot(*butler_), before);
  // The ID index was built before the replacement and still does not report the discarded
  // "new-user".
  EXPECT_EQ(butler_->FindAccount("new-user"), -1);
  EXPECT_GE(butler_->FindAccount("old-user"), 0);
  // The DVR list is the old one again: "dvr-a" is number 0 and "dvr-b" is unknown.
  EXPECT_EQ(butler_->FindDvrNumber("dvr-a"), 0);
  EXPECT_EQ(butler_->FindDvrNumber("dvr-b"), -1);
}

TEST_F(ReplaceStoreTest, SavedReplacementIsWhatTheNextLoadSees) {
  DecodedPayload next = Replacement();
  ASSERT_EQ(butler_->FindAccount("new-user"), -1);  // index built before the replacement

  ASSERT_EQ(butler_->ReplaceStore(next.image, next.lists, kCurrentRevision), CMyButler::BackupAccess::kDone);
  EXPECT_GE(butler_->FindAccount("new-user"), 0);
  EXPECT_EQ(butler_->FindDvrNumber("dvr-b"), 0);
  // A successful replacement is saved at once.
  EXPECT_FALSE(butler_->dirty());
  const std::vector<uint8_t> replaced = Snapshot(*butler_);

  // A process that creates the block afresh loads the saved replacement.
  butler_.reset();
  ButlerOptions options;
  options.cipher = &cipher_;
  // Opened with the same cipher so that it can read the saved files.
  std::unique_ptr<CMyButler> fresh = CMyButler::Open(temp_.root(), options);
  ASSERT_TRUE(fresh->last_load_status().ok());
  EXPECT_EQ(Snapshot(*fresh), replaced);
}

}  // namespace
}  // namespace kex::keyledger
