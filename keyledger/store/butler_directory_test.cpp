// Directory passes applied through the butler: saved once, seen by other
// processes, refused whole when the block is full, and written after the
// block was given back, with no later save overtaking the write.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keyledger/store/butler.h"
#include "keyledger/store/copy_state.h"
#include "keyledger/store/registry_copy.h"
#include "keyledger/store/store_test_support.h"
#include "keyledger/store/templates.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using kex::testing::TempRoot;
using platform::text::CopyToField;
using store_testing::OpenTestButler;
using store_testing::TestAccount;
using store_testing::TestFirstRun;
using store_testing::XorTestCipher;

std::string Guid(int n) { return "{0000BEEF-0000-4000-8000-" + std::string(11, '0') + std::to_string(n) + "}"; }

DirectoryAccount User(int guid, std::string id, uint16_t level = kLevelUser, bool disabled = false) {
  return DirectoryAccount{Guid(guid), std::move(id), disabled, level};
}

DirectoryReading Full(std::vector<DirectoryAccount> users) { return DirectoryReading{true, std::move(users), {}}; }

// The test cipher, failing on demand.
class SwitchableCipher : public XorTestCipher {
 public:
  bool Encrypt(uint8_t* buffer, std::size_t* length, std::size_t capacity) override {
    return !fail && XorTestCipher::Encrypt(buffer, length, capacity);
  }
  std::atomic<bool> fail{false};
};

// Every value of the stored copy, by name.
std::map<std::string, std::string> StoredValues(const TempRoot& temp) {
  std::map<std::string, std::string> out;
  Result<std::unique_ptr<platform::Registry>> reg = platform::Registry::Open(temp.root(), platform::Hive::kLocalMachine);
  EXPECT_TRUE(reg.ok());
  if (!reg.ok()) return out;
  Result<std::vector<std::string>> names = (*reg)->ValueNames(kDirectoryDataKey);
  if (!names.ok()) return out;
  for (const std::string& name : *names) out[name] = (*reg)->QueryValue(kDirectoryDataKey, name)->data;
  return out;
}

uint64_t Generation(CMyButler& butler) {
  uint64_t generation = 0;
  (void)butler.ReadStore([&](const StoreBlock& b, const StoreLists&) { generation = CopyGeneration(b); });
  return generation;
}

std::size_t ProfileCount(CMyButler& butler, const std::string& key) {
  std::size_t n = 0;
  (void)butler.ReadStore([&](const StoreBlock&, const StoreLists& l) {
    if (const auto it = l.profiles.find(key); it != l.profiles.end()) n = it->second.size();
  });
  return n;
}

class ButlerDirectoryTest : public ::testing::Test {
 protected:
  // A directory-mode butler on the test root; `trace` and `cipher` may be
  // left out.
  std::unique_ptr<CMyButler> Open(TraceFn trace = {}, KeySetCipher* cipher = nullptr) {
    ButlerOptions options;
    options.directory_mode = true;
    options.trace = std::move(trace);
    options.cipher = cipher;
    if (cipher == nullptr) options.cipher_factory = [] { return std::make_unique<XorTestCipher>(); };
    return CMyButler::Open(temp_->root(), std::move(options));
  }

  // The first-run store ("admin", local) with DVR "Lobby".
  std::unique_ptr<CMyButler> OpenFirstRun(TraceFn trace = {}, KeySetCipher* cipher = nullptr) {
    std::unique_ptr<CMyButler> butler = Open(std::move(trace), cipher);
    EXPECT_TRUE(butler->open_status().ok()) << butler->open_status().ToString();
    EXPECT_EQ(butler->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);
    EXPECT_EQ(butler->AddDvr("Lobby"), StoreResult::kOk);
    return butler;
  }

  std::unique_ptr<TempRoot> temp_ = std::make_unique<TempRoot>();
};

TEST_F(ButlerDirectoryTest, APassIsSavedOnceAndSeenByOtherProcesses) {
  std::unique_ptr<CMyButler> butler = OpenFirstRun();
  const DirectoryReading reading = Full({User(1, "alice"), User(2, "bob", kLevelSupervisor, true)});
  DirectoryApplyStats stats;
  ASSERT_EQ(butler->ApplyDirectoryPass(reading, &stats), StoreResult::kOk);
  EXPECT_EQ(stats.added, 2);
  EXPECT_GT(stats.locked.count(), 0);
  EXPECT_FALSE(butler->dirty());

  // Nothing new: nothing is written.
  const uint64_t generation = Generation(*butler);
  ASSERT_EQ(butler->ApplyDirectoryPass(reading, &stats), StoreResult::kOk);
  EXPECT_EQ(stats.added + stats.updated + stats.removed + stats.relevelled, 0);
  EXPECT_EQ(Generation(*butler), generation);

  // Another process attached now, and one that reads the stored copy after
  // every process has gone: the accounts with their GUID hints (stored
  // although directory mode stores no hints) and the new accounts' profiles
  // (which only the save carries to them).
  std::unique_ptr<CMyButler> other = Open();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "attached" : "loaded");
    CMyButler& b = *other;
    EXPECT_EQ(b.block_existed(), round == 0);
    AccountInfo alice;
    ASSERT_EQ(b.GetAccountInfo("alice", 0, &alice), StoreResult::kOk);
    EXPECT_EQ(alice.hint, Guid(1));
    EXPECT_EQ(alice.password, "");
    EXPECT_EQ(b.GetLevel("bob"), kLevelSupervisor);
    EXPECT_TRUE(b.IsDisabled(b.FindAccount("bob")));
    EXPECT_EQ(b.GetLevel("admin"), kLevelSupervisor);
    EXPECT_EQ(ProfileCount(b, "ALICE"), 1u);
    if (round == 0) {
      butler.reset();
      other.reset();
      other = Open();
    }
  }
}

TEST_F(ButlerDirectoryTest, APassThatDoesNotFitChangesNeitherTheBlockNorTheStoredCopy) {
  std::unique_ptr<CMyButler> butler = OpenFirstRun();
  ASSERT_EQ(butler->WithStore([](StoreBlock& block, StoreLists&) {
    for (int32_t i = 2; i < kMaxLastIndex; ++i) {
      block.records[i] = block.records[1];
      CopyToField(block.records[i].id, "local-" + std::to_string(i));
    }
    block.header.last_index = kMaxLastIndex - 1;
  }), StoreResult::kOk);
  const std::map<std::string, std::string> stored = StoredValues(*temp_);
  const uint64_t generation = Generation(*butler);

  DirectoryApplyStats stats;
  EXPECT_EQ(butler->ApplyDirectoryPass(Full({User(1, "alice"), User(2, "bob")}), &stats), StoreResult::kFull);
  EXPECT_EQ(stats.added, 0);
  EXPECT_EQ(butler->GetAccountCount(), kMaxLastIndex - 1);
  EXPECT_EQ(butler->FindAccount("alice"), -1);
  EXPECT_FALSE(butler->dirty());
  EXPECT_EQ(Generation(*butler), generation);
  EXPECT_TRUE(StoredValues(*temp_) == stored);
}

TEST_F(ButlerDirectoryTest, OnlyADirectoryModeStoreTakesAPass) {
  std::unique_ptr<CMyButler> local = OpenTestButler(temp_->root());
  ASSERT_EQ(local->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);
  EXPECT_EQ(local->ApplyDirectoryPass(Full({User(1, "alice")}), nullptr), StoreResult::kInvalidArgument);
  EXPECT_EQ(local->FindAccount("alice"), -1);
  EXPECT_EQ(local->FindAccount("admin"), 1);  // a full pass would not remove it anyway
}

// The process that makes the block owes a full pass; the first full pass
// after it clears option bit 0 when at most one Supervisor is left (as the
// load does with the Supervisors it found).
TEST_F(ButlerDirectoryTest, TheFullPassThatWasDueClearsOptionBit0) {
  const DirectoryReading with_carl = Full({User(3, "carl", kLevelSupervisor)});
  {
    std::unique_ptr<CMyButler> butler = OpenFirstRun();
    EXPECT_TRUE(butler->directory_pass_due());  // no copy was found
    ASSERT_EQ(butler->ApplyDirectoryPass(with_carl, nullptr), StoreResult::kOk);
    EXPECT_FALSE(butler->directory_pass_due());
    uint16_t word = 0;
    ASSERT_EQ(butler->GetOptionWord(&word), StoreResult::kOk);
    ASSERT_EQ(butler->SetOptionWord(static_cast<uint16_t>(word | 1)), StoreResult::kOk);
    ASSERT_TRUE(butler->Save().ok());
  }
  std::unique_ptr<CMyButler> butler = Open();
  EXPECT_TRUE(butler->directory_pass_due());
  const auto bit0 = [&] {
    uint16_t word = 0;
    EXPECT_EQ(butler->GetOptionWord(&word), StoreResult::kOk);
    return (word & 1) != 0;
  };
  EXPECT_TRUE(bit0());  // two Supervisors when loaded

  const struct {
    const char* name;
    DirectoryReading reading;
    bool due_after;
    bool bit0_after;
  } steps[] = {
      {"an incremental pass is not the one due", DirectoryReading{false, {}, {Guid(3)}}, true, true},
      {"the full pass due", Full({}), false, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(butler->ApplyDirectoryPass(step.reading, nullptr), StoreResult::kOk);
    EXPECT_EQ(butler->directory_pass_due(), step.due_after);
    EXPECT_EQ(bit0(), step.bit0_after);
  }
  uint16_t word = 0;
  ASSERT_EQ(butler->GetOptionWord(&word), StoreResult::kOk);
  ASSERT_EQ(butler->SetOptionWord(static_cast<uint16_t>(word | 1)), StoreResult::kOk);
  ASSERT_EQ(butler->ApplyDirectoryPass(with_carl, nullptr), StoreResult::kOk);
  ASSERT_EQ(butler->ApplyDirectoryPass(Full({}), nullptr), StoreResult::kOk);
  EXPECT_TRUE(bit0());  // no longer due
}

// The pass's save gives the block back before sealing and writing. Whoever
// changes the store meanwhile (another thread of this process, or another
// process) saves after the pass and so keeps its change; the stored copy
// ends up with both.
TEST_F(ButlerDirectoryTest, AChangeMadeWhileThePassIsWrittenIsSavedAfterIt) {
  for (const bool other_process : {false, true}) {
    SCOPED_TRACE(other_process ? "another process" : "another thread");
    temp_ = std::make_unique<TempRoot>();
    std::unique_ptr<CMyButler> peer;
    std::thread changer;
    std::atomic<bool> writing{false};
    bool changed_during_write = false;
    StoreResult late_result = StoreResult::kLockFailed;
    CMyButler* self = nullptr;

    const TraceFn trace = [&](std::string_view text) {
      // The first seal of the pass's save: the block has been given back.
      if (!writing || text.find("Try To Use KeysetNum") == std::string_view::npos) return;
      writing = false;
      std::promise<void> inside;
      std::future<void> entered = inside.get_future();
      CMyButler& target = other_process ? *peer : *self;
      changer = std::thread([&target, &late_result, inside = std::move(inside)]() mutable {
        late_result = target.WithStore([&](StoreBlock& block, StoreLists&) {
          inside.set_value();
          const int32_t index = block.header.last_index + 1;
          block.records[index] = block.records[1];
          CopyToField(block.records[index].id, "late");
          CopyToField(block.records[index].hint, "");
          block.header.last_index = index;
        });
      });
      if (other_process) {
        // The other process must first read the lists the pass is writing:
        // it holds the block and waits for this write.
        Result<platform::NamedMutex> probe = platform::NamedMutex::Create(temp_->root(), kStoreMutexName);
        ASSERT_TRUE(probe.ok());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
          const platform::WaitResult r = probe->Lock(std::chrono::milliseconds(0));
          if (r == platform::WaitResult::kTimedOut) {
            changed_during_write = true;  // taken by the other process
            break;
          }
          (void)probe->Unlock();
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      } else {
        changed_during_write = entered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
      }
    };

    std::unique_ptr<CMyButler> butler = OpenFirstRun(trace);
    self = butler.get();
    if (other_process) peer = Open();
    writing = true;
    DirectoryApplyStats stats;
    ASSERT_EQ(butler->ApplyDirectoryPass(Full({User(1, "alice"), User(2, "bob")}), &stats), StoreResult::kOk);
    ASSERT_TRUE(changer.joinable());
    changer.join();
    EXPECT_TRUE(changed_during_write);
    EXPECT_EQ(late_result, StoreResult::kOk);
    // The changer worked on the lists the pass wrote (not on older ones).
    EXPECT_EQ(ProfileCount(other_process ? *peer : *butler, "ALICE"), 1u);

    // What is stored: the pass and the late change.
    peer.reset();
    butler.reset();
    std::unique_ptr<CMyButler> later = Open();
    EXPECT_FALSE(later->block_existed());
    EXPECT_GE(later->FindAccount("late"), 0);
    EXPECT_GE(later->FindAccount("alice"), 0);
    EXPECT_GE(later->FindAccount("bob"), 0);
    EXPECT_EQ(ProfileCount(*later, "ALICE"), 1u);
  }
}

TEST_F(ButlerDirectoryTest, AWriteThatFailsAfterTheHandOverIsReportedAndLeftToSave) {
  SwitchableCipher cipher;
  std::unique_ptr<CMyButler> butler = OpenFirstRun({}, &cipher);
  const std::map<std::string, std::string> stored = StoredValues(*temp_);
  cipher.fail = true;
  ASSERT_EQ(butler->ApplyDirectoryPass(Full({User(1, "alice")}), nullptr), StoreResult::kNotSaved);
  EXPECT_GE(butler->FindAccount("alice"), 0);  // applied to the block
  EXPECT_TRUE(butler->dirty());
  EXPECT_TRUE(StoredValues(*temp_) == stored);

  cipher.fail = false;
  ASSERT_TRUE(butler->SaveIfDirty().ok());
  butler.reset();
  std::unique_ptr<CMyButler> later = Open();
  EXPECT_GE(later->FindAccount("alice"), 0);
  EXPECT_EQ(ProfileCount(*later, "ALICE"), 1u);
}

}  // namespace
}  // namespace kex::keyledger
