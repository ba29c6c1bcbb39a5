// Damaged copies, failing ciphers and interrupted saves: none of them may
// change the block, the lists or the copy already stored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <thread>

#include "keyledger/store/registry_copy.h"
#include "keyledger/store/registry_copy_test_fixture.h"
#include "platform/testing/child_process.h"

namespace kex::keyledger {
namespace {

using testing::MakeSampleStore;
using testing::PutAccount;
using testing::SameImage;
using testing::SameLists;
using testing::SampleStore;

constexpr std::size_t kSampleImage = 6680 + 4 * 1072;  // the sample store's last index is 3
constexpr std::size_t kDvrAt = 12 + kSampleImage;

void SetI32(std::vector<uint8_t>& b, std::size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

class RegistryCopyDamageTest : public testing::RegistryCopyFixture {
 protected:
  // A store loaded earlier, which a failed load must leave as it is.
  void SetUp() override {
    RegistryCopyFixture::SetUp();
    SampleStore s = MakeSampleStore();
    PutAccount(*s.block, 4, "earlier", kLevelUser);
    s.block->header.last_index = 4;
    ASSERT_TRUE(Save(s).ok());
    ASSERT_TRUE(Load(loaded_).status.ok());
    snapshot_.assign(reinterpret_cast<const uint8_t*>(loaded_.block.get()),
                     reinterpret_cast<const uint8_t*>(loaded_.block.get()) + sizeof(StoreBlock));
    lists_snapshot_ = loaded_.lists;
    traces_.clear();
  }

  bool Untouched() const {
    return std::memcmp(snapshot_.data(), loaded_.block.get(), sizeof(StoreBlock)) == 0 &&
           SameLists(loaded_.lists, lists_snapshot_);
  }

  SampleStore loaded_;
  std::vector<uint8_t> snapshot_;
  StoreLists lists_snapshot_;
};

TEST_F(RegistryCopyDamageTest, DamagedCopiesAreRefusedWithoutTouchingTheBlock) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> payload;  // damage before sealing
    std::function<void(std::string&)> stored;            // damage after sealing
    const char* trace;
  };
  const Case cases[] = {
      {"truncated payload", [](std::vector<uint8_t>& p) { p.resize(p.size() - 600); }, {}, nullptr},
      {"bit flip in the DVR count", [](std::vector<uint8_t>& p) { p[kDvrAt + 4] ^= 0x40; }, {}, nullptr},
      {"image larger than the block",
       [](std::vector<uint8_t>& p) { SetI32(p, 8, static_cast<int32_t>(kBlockSize + 1072)); }, {}, nullptr},
      {"last index beyond capacity", [](std::vector<uint8_t>& p) { SetI32(p, 12, kMaxLastIndex + 1); }, {},
       nullptr},
      {"e-mail count beyond the payload",
       [](std::vector<uint8_t>& p) { SetI32(p, p.size() - 8 - 4 - 7 * 866 - 2 * 2580 - 4, 1000); }, {}, nullptr},
      {"damaged padding", {}, [](std::string& s) { s[s.size() - 3] ^= 0x5A; }, "8030 Way Decrypto Data false"},
      {"key blob of another key set", {}, [](std::string& s) { s[2] = 5; }, "8030 Way Decrypto Data false"},
  };
  for (const Case& c : cases) {
    SampleStore s = MakeSampleStore();
    std::vector<uint8_t> payload = *BuildPayload(*s.block, s.lists, kCurrentRevision);
    if (c.payload) c.payload(payload);
    StoreCopy(payload, StorageVersion::k83, 0, c.stored);
    traces_.clear();
    const Loaded r = Load(loaded_);
    EXPECT_FALSE(r.status.ok()) << c.what;
    EXPECT_TRUE(Traced("MyRegRead_8030 false")) << c.what;
    if (c.trace != nullptr) {
      EXPECT_TRUE(Traced(c.trace)) << c.what;
    }
    EXPECT_TRUE(Untouched()) << c.what;
  }
}

TEST_F(RegistryCopyDamageTest, FailedSaveKeepsThePreviousCopy) {
  struct Case {
    const char* what;
    std::function<void(testing::FakeKeySetCipher&)> setup;
    int key_set;
    const char* trace;
  };
  const Case cases[] = {
      {"no ciphertext size", [](auto& c) { c.failing_size = {0, 1, 2, 3, 4, 5, 6}; }, 0, "   Get Crypto size false"},
      {"encryption fails", [](auto& c) { c.failing_encrypt = {0, 1, 2, 3, 4, 5, 6}; }, 0,
       "   Try to EnCode Data false"},
      {"no usable key set", [](auto& c) { c.usable = {0}; }, 1, "   Get a new CryptoKey false"},
  };
  for (const Case& c : cases) {
    cipher_ = testing::FakeKeySetCipher();
    c.setup(cipher_);
    SampleStore changed = MakeSampleStore();
    RegistryCopyContext ctx = Context(*changed.block, changed.lists, true, c.key_set);
    traces_.clear();
    EXPECT_FALSE(SaveRegistryCopy(ctx, kCurrentRevision).ok()) << c.what;
    EXPECT_TRUE(Traced(c.trace)) << c.what;
    EXPECT_FALSE(Traced("   Write to registry Success")) << c.what;

    cipher_ = testing::FakeKeySetCipher();
    SampleStore back;
    ASSERT_TRUE(Load(back).status.ok()) << c.what;
    EXPECT_EQ(back.block->header.last_index, 4) << c.what;
    EXPECT_TRUE(SameImage(*back.block, *loaded_.block)) << c.what;
  }
}

TEST_F(RegistryCopyDamageTest, SaveKilledInsideItsTransactionKeepsThePreviousCopy) {
  kex::testing::ChildProcess child = kex::testing::ChildProcess::Start([this](kex::testing::ChildProcess& self) {
    Result<std::unique_ptr<platform::Registry>> reg =
        platform::Registry::Open(root_.root(), platform::Hive::kLocalMachine);
    if (!reg.ok()) return 1;
    SampleStore bigger = MakeSampleStore();
    for (int i = 4; i <= 60; ++i) PutAccount(*bigger.block, i, "new" + std::to_string(i), kLevelUser);
    bigger.block->header.last_index = 60;
    testing::FakeKeySetCipher cipher;
    SealFailure failure;
    Result<std::string> stored = SealPayload(cipher, *BuildPayload(*bigger.block, bigger.lists, 26), &failure);
    if (!stored.ok()) return 2;
    (void)WriteStoredString(**reg, kLocalDataKey, StorageVersion::k83, 0, *stored, [&](int chunk) {
      if (chunk != 2) return;
      self.Signal();
      for (;;) ::pause();
    });
    return 3;
  });
  ASSERT_TRUE(child.WaitSignal());
  child.Kill();
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);

  SampleStore back;
  const Loaded r = Load(back);
  ASSERT_TRUE(r.status.ok()) << r.status.ToString();
  EXPECT_EQ(back.block->header.last_index, 4);
  EXPECT_TRUE(SameImage(*back.block, *loaded_.block));
  EXPECT_TRUE(HasName("default-8.3.0.0-1"));
  EXPECT_FALSE(HasName("default-8.3.0.0-2"));
}

}  // namespace
}  // namespace kex::keyledger
