#include "keyledger/store/registry_copy_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "common/keyset/key_set_choice.h"
#include "keyledger/store/registry_copy.h"
#include "keyledger/store/registry_copy_fake_cipher.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger {
namespace {

using V = StorageVersion;

class RegistryCopyChunksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<platform::Registry>> reg =
        platform::Registry::Open(root_.root(), platform::Hive::kLocalMachine);
    ASSERT_TRUE(reg.ok()) << reg.status().ToString();
    reg_ = std::move(reg).value();
    ASSERT_TRUE(reg_->CreateKey(kLocalDataKey).ok());
    trace_ = [this](std::string_view t) { traces_.emplace_back(t); };
  }

  std::string Name(int key_set, int chunk, V v = V::k83) { return *ChunkValueName(v, key_set, chunk); }
  void Put(int key_set, int chunk, const std::string& bytes) {
    ASSERT_TRUE(reg_->SetBinary(kLocalDataKey, Name(key_set, chunk), bytes).ok());
  }
  // Chunk 0 of `size` bytes whose count field says `further`.
  static std::string First(std::size_t size, uint16_t further) {
    std::string s(size, 'x');
    s[0] = static_cast<char>(further & 0xFF);
    s[1] = static_cast<char>(further >> 8);
    return s;
  }
  Result<std::string> Read(int key_set = 0) {
    return ReadStoredString(*reg_, kLocalDataKey, V::k83, key_set, "8030 Way", trace_);
  }
  std::vector<std::string> Names() { return *reg_->ValueNames(kLocalDataKey); }
  bool Traced(std::string_view text) const { return std::find(traces_.begin(), traces_.end(), text) != traces_.end(); }

  kex::testing::TempRoot root_;
  std::unique_ptr<platform::Registry> reg_;
  testing::FakeKeySetCipher cipher_;
  std::vector<std::string> traces_;
  TraceFn trace_;
};

TEST_F(RegistryCopyChunksTest, ChunkBoundary) {
  struct Case {
    std::size_t payload;  // key set 6 keeps the length
    std::size_t total;
    uint16_t further;
    std::vector<std::size_t> chunk_sizes;
  };
  const Case cases[] = {
      {16000 - 144, 16000, 0, {16000}},
      {16000 - 143, 16001, 1, {16000, 1}},
      {2 * 16000 - 144, 32000, 1, {16000, 16000}},
      {2 * 16000 - 143, 32001, 2, {16000, 16000, 1}},
      {1, 145, 0, {145}},
  };
  ASSERT_EQ(cipher_.SelectKeySet(kFrenchKeySet), kFrenchKeySet);
  for (const Case& c : cases) {
    std::vector<uint8_t> payload(c.payload);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
    SealFailure failure;
    Result<std::string> stored = SealPayload(cipher_, payload, &failure);
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored->size(), c.total);
    EXPECT_EQ(static_cast<uint8_t>((*stored)[0]) | static_cast<uint8_t>((*stored)[1]) << 8, c.further);
    ASSERT_TRUE(WriteStoredString(*reg_, kLocalDataKey, V::k83, kFrenchKeySet, *stored).ok());
    for (std::size_t k = 0; k < c.chunk_sizes.size(); ++k) {
      Result<std::pair<platform::ValueType, std::size_t>> info =
          reg_->QueryValueInfo(kLocalDataKey, Name(kFrenchKeySet, static_cast<int>(k)));
      ASSERT_TRUE(info.ok()) << c.total << " chunk " << k;
      EXPECT_EQ(info->first, platform::ValueType::kBinary);
      EXPECT_EQ(info->second, c.chunk_sizes[k]) << c.total << " chunk " << k;
    }
    EXPECT_EQ(Names().size(), c.chunk_sizes.size()) << c.total;
    Result<std::string> back = Read(kFrenchKeySet);
    ASSERT_TRUE(back.ok()) << back.status().ToString();
    EXPECT_EQ(*back, *stored);
    Result<std::vector<uint8_t>> plain = OpenStoredString(cipher_, *back);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(*plain, payload);
  }
}

TEST_F(RegistryCopyChunksTest, ReadRefusesChunksThatDisagree) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> chunks;
    const char* trace;  // nullptr: none expected
  };
  const Case cases[] = {
      {"empty chunk 0", {{0, ""}}, "8030 Way Load  registry zero size"},
      {"last chunk missing", {{0, First(16000, 1)}}, "8030 Way Load size1 from registry false"},
      {"middle chunk missing", {{0, First(16000, 2)}, {2, "ab"}}, "8030 Way Load data1 from registry false"},
      {"middle chunk short", {{0, First(16000, 2)}, {1, std::string(15999, 'y')}, {2, "ab"}},
       "8030 Way Load data1 from registry false"},
      {"last chunk oversized", {{0, First(16000, 1)}, {1, std::string(16001, 'y')}},
       "8030 Way Load size1 from registry false"},
      {"short chunk 0 announcing more", {{0, First(15000, 1)}, {1, "ab"}}, nullptr},
      {"oversized chunk 0", {{0, First(16001, 0)}}, nullptr},
      {"shorter than its fixed fields", {{0, First(143, 0)}}, nullptr},
  };
  for (const Case& c : cases) {
    for (const std::string& n : Names()) {
      ASSERT_TRUE(reg_->DeleteValue(kLocalDataKey, n).ok());
    }
    traces_.clear();
    for (const auto& [k, bytes] : c.chunks) Put(0, k, bytes);
    Result<std::string> r = Read();
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_FALSE(r.status().IsNotFound()) << c.what;
    if (c.trace != nullptr) {
      EXPECT_TRUE(Traced(c.trace)) << c.what;
    }
  }
}

TEST_F(RegistryCopyChunksTest, MissingOrMistypedChunk0) {
  Result<std::string> r = Read();
  EXPECT_TRUE(r.status().IsNotFound());
  EXPECT_TRUE(traces_.empty());
  ASSERT_TRUE(reg_->SetString(kLocalDataKey, Name(0, 0), std::string(200, 'a')).ok());
  EXPECT_FALSE(Read().ok());
}

TEST_F(RegistryCopyChunksTest, RewriteDropsTheStaleTailAndComesLast) {
  const std::string big = First(2 * 16000 + 10, 2);
  ASSERT_TRUE(WriteStoredString(*reg_, kLocalDataKey, V::k83, 3, big).ok());
  ASSERT_TRUE(WriteStoredString(*reg_, kLocalDataKey, V::k83, 4, big).ok());
  ASSERT_TRUE(reg_->SetBinary(kLocalDataKey, Name(3, 2, V::k80), "older version").ok());
  ASSERT_TRUE(reg_->SetBinary(kLocalDataKey, "Unrelated", "kept").ok());
  EXPECT_EQ(ChooseKeySetForVersion(Names(), "8.3"), 4);

  const std::string small = First(500, 0);
  ASSERT_TRUE(WriteStoredString(*reg_, kLocalDataKey, V::k83, 3, small).ok());
  const std::vector<std::string> names = Names();
  auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  EXPECT_TRUE(has(Name(3, 0)));
  EXPECT_FALSE(has(Name(3, 1)));
  EXPECT_FALSE(has(Name(3, 2)));
  EXPECT_TRUE(has(Name(4, 2)));
  EXPECT_TRUE(has(Name(3, 2, V::k80)));
  EXPECT_TRUE(has("Unrelated"));
  // The copy written last is the one a reader picks.
  EXPECT_EQ(ChooseKeySetForVersion(names, "8.3"), 3);
  Result<std::string> back = Read(3);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, small);

  EXPECT_FALSE(WriteStoredString(*reg_, kLocalDataKey, V::k83, 3, First(500, 1)).ok());  // wrong count
}

TEST_F(RegistryCopyChunksTest, SessionKeyOfAnotherKeySetIsRefused) {
  ASSERT_EQ(cipher_.SelectKeySet(2), 2);
  const std::vector<uint8_t> payload(100, 0x42);
  SealFailure failure;
  Result<std::string> stored = SealPayload(cipher_, payload, &failure);
  ASSERT_TRUE(stored.ok());
  EXPECT_TRUE(OpenStoredString(cipher_, *stored).ok());
  ASSERT_EQ(cipher_.SelectKeySet(3), 3);
  EXPECT_FALSE(OpenStoredString(cipher_, *stored).ok());

  cipher_.failing_size = {3};
  EXPECT_FALSE(SealPayload(cipher_, payload, &failure).ok());
  EXPECT_EQ(failure, SealFailure::kCipherSize);
}

}  // namespace
}  // namespace kex::keyledger
