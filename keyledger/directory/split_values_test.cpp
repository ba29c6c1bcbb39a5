/*
 * Checks how WriteSplitValue, ReadSplitValue and DeleteSplitValue store one binary value under a
 * registry key on a temporary root. Up to 16000 bytes the value is stored whole as "GM"; above
 * that it is cut into 16000-byte chunks GM-1, GM-2 and so on. Each test starts with four neighbour
 * values whose names resemble "GM". Stored() lists what the writes left behind and checks that the
 * neighbours are untouched. Every read gives an exact expected length, and data that does not
 * match that length reads as NotFound.
 */
#include "keyledger/directory/split_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "platform/testing/temp_root.h"

namespace kex::keyledger::directory {
namespace {

constexpr std::string_view kKey = "Software\\Microsoft\\NADData";

// Bytes that differ from chunk to chunk, so a chunk read in the wrong place
// shows.
std::string Pattern(std::size_t size, int seed = 0) {
  std::string s(size, '\0');
  // The i / 16000 * 13 term adds a further 13 for each 16000-byte stretch, so chunks differ from
  // one another. The seed keeps a rewrite's bytes apart from those of the earlier write.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 16000 * 13 + seed) % 251);
  return s;
}

using ValueSizes = std::map<std::string, std::size_t>;

class SplitValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<platform::Registry>> reg =
        platform::Registry::Open(root_.root(), platform::Hive::kLocalMachine);
    ASSERT_TRUE(reg.ok()) << reg.status().ToString();
    reg_ = std::move(reg).value();
    ASSERT_TRUE(reg_->CreateKey(kKey).ok());
    // Neighbours that no write of "GM" may touch.
    for (const char* name : {"GI", "GMT-1", "PI", "GM-x"}) ASSERT_TRUE(reg_->SetBinary(kKey, name, "keep").ok());
  }

  // Every value of the key but the neighbours, with its size.
  ValueSizes Stored() {
    ValueSizes sizes;
    Result<std::vector<std::string>> names = reg_->ValueNames(kKey);
    EXPECT_TRUE(names.ok()) << names.status().ToString();
    if (!names.ok()) return sizes;
    for (const std::string& name : *names) {
      // Neighbours are left out of the map but must still hold "keep". Every other name is listed,
      // including stale chunks in any letter case.
      if (name == "GI" || name == "GMT-1" || name == "PI" || name == "GM-x") {
        EXPECT_EQ(*reg_->QueryBinary(kKey, name), "keep") << name;
        continue;
      }
      sizes[name] = reg_->QueryBinary(kKey, name)->size();
    }
    return sizes;
  }

  // All writes use the name "GM", which GMT-1 and GM-x resemble as prefixes.
  Status Write(const std::string& bytes) { return WriteSplitValue(*reg_, kKey, "GM", bytes); }
  Result<std::string> Read(std::size_t expected) { return ReadSplitValue(*reg_, kKey, "GM", expected); }

  kex::testing::TempRoot root_;
  std::unique_ptr<platform::Registry> reg_;
};

TEST_F(SplitValuesTest, WholeUpToOneChunkThenSplit) {
  struct Case {
    const char* what;
    std::size_t size;
    ValueSizes stored;
  };
  // 390 * 41 = 15990 fits in one value. 391 * 41 = 16031 is 31 over, so GM-1 takes 16000 bytes and
  // GM-2 takes 31. A zero-length write still leaves an empty GM.
  const Case cases[] = {
      {"no entries", 0, {{"GM", 0}}},
      {"390 entries", 390 * 41, {{"GM", 15990}}},
      {"one chunk exactly", 16000, {{"GM", 16000}}},
      {"391 entries", 391 * 41, {{"GM-1", 16000}, {"GM-2", 31}}},
      {"two chunks exactly", 32000, {{"GM-1", 16000}, {"GM-2", 16000}}},
      {"800 entries", 800 * 41, {{"GM-1", 16000}, {"GM-2", 16000}, {"GM-3", 800}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears everything but the neighbours, so one case's chunks cannot pass for the next case's.
    for (const auto& [name, size] : Stored()) ASSERT_TRUE(reg_->DeleteValue(kKey, name).ok());
    const std::string bytes = Pattern(c.size);
    ASSERT_TRUE(Write(bytes).ok());
    EXPECT_EQ(Stored(), c.stored);
    Result<std::string> back = Read(c.size);
    ASSERT_TRUE(back.ok()) << back.status().ToString();
    EXPECT_TRUE(*back == bytes);
  }
}

TEST_F(SplitValuesTest, RewriteRemovesWhatTheOldLengthLeft) {
  struct Case {
    const char* what;
    std::size_t before, after;
    ValueSizes stored;
  };
  // The new length must replace the old layout completely. For example, 32800 to 15990 must leave
  // only GM, with no GM-1 to GM-3.
  const Case cases[] = {
      {"three chunks to whole", 32800, 15990, {{"GM", 15990}}},
      {"whole to three chunks", 15990, 32800, {{"GM-1", 16000}, {"GM-2", 16000}, {"GM-3", 800}}},
      {"three chunks to two", 32800, 16031, {{"GM-1", 16000}, {"GM-2", 31}}},
      {"two chunks to three", 16031, 32800, {{"GM-1", 16000}, {"GM-2", 16000}, {"GM-3", 800}}},
      {"whole to empty", 15990, 0, {{"GM", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, size] : Stored()) ASSERT_TRUE(reg_->DeleteValue(kKey, name).ok());
    ASSERT_TRUE(Write(Pattern(c.before, 1)).ok());
    const std::string bytes = Pattern(c.after, 2);
    ASSERT_TRUE(Write(bytes).ok());
    EXPECT_EQ(Stored(), c.stored);
    Result<std::string> back = Read(c.after);
    ASSERT_TRUE(back.ok()) << back.status().ToString();
    EXPECT_TRUE(*back == bytes);
    // The old length must no longer read: its chunks are gone, or GM now has another size.
    EXPECT_TRUE(Read(c.before).status().IsNotFound());
  }
}

// Names in other letter cases, and a chunk number beyond what the new length needs, must both be
// removed by a 100-byte write.
TEST_F(SplitValuesTest, StaleChunksOfAnyCaseGo) {
  ASSERT_TRUE(reg_->SetBinary(kKey, "gm-4", "stale").ok());
  ASSERT_TRUE(reg_->SetBinary(kKey, "Gm-1", "stale").ok());
  ASSERT_TRUE(Write(Pattern(100)).ok());
  EXPECT_EQ(Stored(), (ValueSizes{{"GM", 100}}));
}

TEST_F(SplitValuesTest, DamageReadsAsAbsent) {
  const std::size_t split = 800 * 41;
  struct Case {
    const char* what;
    std::size_t written;
    std::function<void(platform::Registry&)> damage;
    std::size_t expected;
  };
  // The "whole one byte short/long" cases change only the expected length: a stored 15990-byte GM
  // is asked for as 15991 or 15989. "count says it fits whole" asks for 15990 bytes from data
  // stored as chunks, so the reader looks for GM, which the split write removed. "one entry more"
  // (32841) expects a last chunk of 841 bytes where 800 are stored.
  const Case cases[] = {
      {"missing value", 0, [](platform::Registry& r) { ASSERT_TRUE(r.DeleteValue(kKey, "GM").ok()); }, 0},
      {"whole one byte short", 15990, nullptr, 15991},
      {"whole one byte long", 15990, nullptr, 15989},
      {"missing chunk", split, [](platform::Registry& r) { ASSERT_TRUE(r.DeleteValue(kKey, "GM-2").ok()); }, split},
      {"missing last chunk", split, [](platform::Registry& r) { ASSERT_TRUE(r.DeleteValue(kKey, "GM-3").ok()); },
       split},
      {"chunk one byte short", split,
       [](platform::Registry& r) { ASSERT_TRUE(r.SetBinary(kKey, "GM-2", Pattern(15999)).ok()); }, split},
      {"last chunk one byte long", split,
       [](platform::Registry& r) { ASSERT_TRUE(r.SetBinary(kKey, "GM-3", Pattern(801)).ok()); }, split},
      {"count says one entry more", split, nullptr, split + 41},
      {"count says one entry less", split, nullptr, split - 41},
      {"count says it fits whole", split, nullptr, 390 * 41},
      {"a string, not binary", 100,
       [](platform::Registry& r) { ASSERT_TRUE(r.SetString(kKey, "GM", std::string(99, 'x')).ok()); }, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, size] : Stored()) ASSERT_TRUE(reg_->DeleteValue(kKey, name).ok());
    ASSERT_TRUE(Write(Pattern(c.written)).ok());
    // A null damage means the wrong expected length alone must give NotFound.
    if (c.damage) c.damage(*reg_);
    Result<std::string> read = Read(c.expected);
    EXPECT_TRUE(read.status().IsNotFound()) << read.status().ToString();
  }
}

// Both layouts now exist side by side. The expected length chooses between them: 16031 reads the
// chunks, and 41 reads the whole value.
TEST_F(SplitValuesTest, ChunksThatAddUpWinOverAWholeValueOfAnotherLength) {
  // What a crash between two writers of different versions could leave.
  const std::string bytes = Pattern(16031);
  ASSERT_TRUE(Write(bytes).ok());
  ASSERT_TRUE(reg_->SetBinary(kKey, "GM", Pattern(41)).ok());
  Result<std::string> read = Read(16031);
  ASSERT_TRUE(read.ok()) << read.status().ToString();
  EXPECT_TRUE(*read == bytes);
  Result<std::string> whole = Read(41);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole->size(), 41u);
}

TEST_F(SplitValuesTest, WritesInsideTheCallersTransaction) {
  {
    Result<platform::Registry::Transaction> txn = reg_->Begin();
    ASSERT_TRUE(txn.ok());
    ASSERT_TRUE(WriteSplitValue(*reg_, *txn, kKey, "GM", Pattern(32800)).ok());
    // Not committed: rolled back here.
  }
  // An empty map means no GM of either form survived the rollback.
  EXPECT_EQ(Stored(), ValueSizes{});
  {
    Result<platform::Registry::Transaction> txn = reg_->Begin();
    ASSERT_TRUE(txn.ok());
    ASSERT_TRUE(WriteSplitValue(*reg_, *txn, kKey, "GM", Pattern(32800)).ok());
    // The delete inside the same transaction sees the uncommitted chunks and removes them, so the
    // commit leaves nothing.
    ASSERT_TRUE(DeleteSplitValue(*reg_, *txn, kKey, "GM").ok());
    ASSERT_TRUE(txn->Commit().ok());
  }
  EXPECT_EQ(Stored(), ValueSizes{});
}

}  // namespace
}  // namespace kex::keyledger::directory
