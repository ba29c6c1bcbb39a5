// Fresh processes load stored copies of older revisions and layouts through
// the real cipher, upgrade them and write them back.
#include <cstring>

#include "common/keyset/capi.h"
#include "keyledger/api/api_test_support.h"
#include "keyledger/api/testing/peer.h"
#include "keyledger/store/image_convert.h"
#include "keyledger/store/image_test_support.h"
#include "keyledger/store/payload_io.h"
#include "keyledger/store/payload_writer.h"
#include "keyledger/store/registry_copy_chunks.h"
#include "keyledger/store/value_names.h"
#include "platform/registry.h"

namespace kex::keyledger::testing {
namespace {

class StoredCopyTest : public LibraryTest {
 protected:
  // Builds a store in this process (admin and a User "clerk" whose page 11
  // function words differ from what the last upgrade step writes), then
  // takes its block and lists and lets the library go: no process holds the
  // block any more.
  void MakeStore() {
    InitWithSupervisor();
    AddAccount("clerk", "pw", kLevelUser);
    ASSERT_EQ(StoreResult::kOk, Library::Get().butler().WithStore([this](StoreBlock& block, StoreLists& lists) {
      AccountRecord& clerk = block.records[block.header.last_index];
      clerk.pages[10].fn = 0xFFFF;  // page 11
      clerk.pages[10].fn2 = 0x77;
      clerk.pages[0].fn2 = 0;      // page 1
      block_ = std::make_unique<StoreBlock>();
      std::memcpy(block_.get(), &block, sizeof(StoreHeader) +
                                            (block.header.last_index + 1) * sizeof(AccountRecord));
      lists_ = lists;
    }));
    Library::Get().Shutdown();
  }

  // Replaces the stored copy by `payload` as `version`, sealed with the
  // machine's key set `key_set`.
  void Store(const std::vector<uint8_t>& payload, StorageVersion version, int key_set) {
    auto hive = std::move(platform::Registry::Open(temp_.root(), platform::Hive::kLocalMachine)).value();
    ASSERT_TRUE(hive->DeleteKey(kLocalDataKey).ok());
    ASSERT_TRUE(hive->CreateKey(kLocalDataKey).ok());
    CMyCAPI cipher(temp_.root());
    ASSERT_EQ(cipher.SelectKeySet(key_set), key_set);
    SealFailure failure;
    Result<std::string> stored = SealPayload(cipher, payload, &failure);
    ASSERT_TRUE(stored.ok()) << stored.status().ToString();
    ASSERT_TRUE(WriteStoredString(*hive, kLocalDataKey, version, key_set, *stored).ok());
  }

  std::vector<std::string> StoredNames() {
    auto hive = std::move(platform::Registry::Open(temp_.root(), platform::Hive::kLocalMachine)).value();
    return hive->ValueNames(kLocalDataKey).value();
  }

  // The clerk's page 11 and page 1 as a fresh process of this test sees them.
  void ExpectUpgraded(uint16_t page11_fn) {
    ASSERT_EQ(InitialPassword(), 1);
    KL_PRIVILEGE_RECORD_64 r = Record("clerk", "pw");
    ASSERT_EQ(Code(GetPrivilege_64(11, 1, &r)), PW_ERROR_OK);
    EXPECT_EQ(Value(r.privilege.fn), page11_fn);
    EXPECT_EQ(Value(r.privilege.fn2), 10);
    KL_PRIVILEGE_RECORD_64 p1 = Record("clerk", "pw");
    ASSERT_EQ(Code(GetPrivilege_64(1, 1, &p1)), PW_ERROR_OK);
    EXPECT_EQ(Value(p1.privilege.fn2) & 4, 4);
  }

  std::unique_ptr<StoreBlock> block_;
  StoreLists lists_;
};

TEST_F(StoredCopyTest, ARevision24CopyIsUpgradedByAFreshProcess) {
  MakeStore();
  Store(*BuildPayload(*block_, lists_, 24), StorageVersion::k83, 0);
  EXPECT_EQ(Peer::Run({"level", "clerk"}), "3");  // loads, upgrades and saves
  ExpectUpgraded(0xFFFF & 0xFBFF);
}

TEST_F(StoredCopyTest, ASeventyOneOnlyCopyIsConvertedAndWrittenAs83) {
  MakeStore();
  // The 7.1 payload: the 8.3 payload around an image of the 7.1 layout.
  const std::vector<uint8_t> p = *BuildPayload(*block_, lists_, 24);
  const std::size_t image_size = ImageSize(block_->header.last_index);
  StoreImage image;
  image.header = block_->header;
  image.records.assign(block_->records, block_->records + block_->header.last_index + 1);
  const std::vector<uint8_t> legacy = EncodeLegacyImage(StorageVersion::k71, image);
  ByteWriter out;
  out.Bytes(p.data(), 8);
  out.I32(static_cast<int32_t>(legacy.size()));
  out.Bytes(legacy.data(), legacy.size());
  out.Bytes(p.data() + 12 + image_size, p.size() - 12 - image_size);
  Store(out.bytes(), StorageVersion::k71, kFrenchKeySet);

  EXPECT_EQ(Peer::Run({"level", "admin"}), "15");
  bool has_83 = false;
  for (const std::string& name : StoredNames()) has_83 = has_83 || name.rfind("default-8.3.", 0) == 0;
  EXPECT_TRUE(has_83);
  // A converted store takes pages 10-12 from the level's built-in template
  // (User page 11: 0x159), then the upgrade clears bit 10 of it.
  ExpectUpgraded(0x159 & 0xFBFF);
}

// A copy that cannot be read is not a first run: the login dialog says the
// data cannot be read instead of offering to make a new store, every export
// refuses, and a repair is taken up by the running process.
TEST_F(StoredCopyTest, AnUnreadableCopyIsNoFirstRunAndARepairIsTakenUp) {
  InitWithSupervisor();
  Library::Get().Shutdown();
  auto hive = std::move(platform::Registry::Open(temp_.root(), platform::Hive::kLocalMachine)).value();
  const std::string name = StoredNames().at(0);
  const std::string good = hive->QueryBinary(kLocalDataKey, name).value();
  ASSERT_TRUE(hive->SetBinary(kLocalDataKey, name, good.substr(0, good.size() - 40)).ok());

  host_ = ScriptedHost{};
  ASSERT_EQ(InitialPassword(), 1);
  EXPECT_EQ(Code(HaveAccount()), PW_ERROR_LOCK);  // not "no account"
  host_.first_run = FirstRunInput{"mallory", "pw", "", "", false, false};
  KL_PRIVILEGE_RECORD_64 r{};
  EXPECT_EQ(Code(LoginDialog_64(1, 0, 1, &r, 0, 0, 0, 0, 0)), PW_ERROR_LOCK);
  EXPECT_FALSE(host_.first_run_request.has_value());
  ASSERT_EQ(host_.messages.size(), 1u);  // "Can't Read Data from Registry"
  KL_PRIVILEGE_RECORD_64 admin = Record("admin", "secret");
  EXPECT_EQ(Code(Login_64(1, 0, 1, &admin, 0)), PW_ERROR_LOCK);
  EXPECT_EQ(MyGroupIs("admin"), 0);
  EXPECT_EQ(hive->QueryBinary(kLocalDataKey, name).value(), good.substr(0, good.size() - 40));

  ASSERT_TRUE(hive->SetBinary(kLocalDataKey, name, good).ok());  // repaired while the process runs
  EXPECT_EQ(Code(HaveAccount()), PW_ERROR_OK);
  EXPECT_EQ(Code(Login_64(1, 0, 1, &admin, 0)), PW_ERROR_OK);
  EXPECT_EQ(MyGroupIs("admin"), 15);
}

}  // namespace
}  // namespace kex::keyledger::testing
