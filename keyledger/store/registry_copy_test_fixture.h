// Test support: a private machine hive, a fake cipher, a block and its lists,
// and helpers to store copies in any supported layout.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "keyledger/store/image_test_support.h"
#include "keyledger/store/payload_writer.h"
#include "keyledger/store/registry_copy.h"
#include "keyledger/store/registry_copy_chunks.h"
#include "keyledger/store/registry_copy_fake_cipher.h"
#include "keyledger/store/registry_copy_test_store.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger::testing {

class RegistryCopyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<platform::Registry>> reg =
        platform::Registry::Open(root_.root(), platform::Hive::kLocalMachine);
    ASSERT_TRUE(reg.ok()) << reg.status().ToString();
    reg_ = std::move(reg).value();
  }

  RegistryCopyContext Context(StoreBlock& block, StoreLists& lists, bool created = true, int key_set = 0) {
    RegistryCopyContext ctx;
    ctx.registry = reg_.get();
    ctx.cipher = &cipher_;
    ctx.key_set = key_set;
    ctx.block = &block;
    ctx.block_created = created;
    ctx.lists = &lists;
    ctx.directory_mode = directory_mode_;
    ctx.trace = [this](std::string_view t) { traces_.emplace_back(t); };
    return ctx;
  }

  std::string_view DataKey() const { return directory_mode_ ? kDirectoryDataKey : kLocalDataKey; }

  Status Save(SampleStore& s, int key_set = 0, int revision = kCurrentRevision) {
    RegistryCopyContext ctx = Context(*s.block, s.lists, true, key_set);
    return SaveRegistryCopy(ctx, revision);
  }

  // The outcome of a load into a new block (or into `into`).
  struct Loaded {
    Status status;
    LoadOutcome outcome;
    int key_set = 0;
  };
  Loaded Load(SampleStore& into, bool created = true) {
    RegistryCopyContext ctx = Context(*into.block, into.lists, created);
    Result<LoadOutcome> r = LoadRegistryCopy(ctx);
    Loaded out;
    out.key_set = ctx.key_set;
    if (r.ok()) {
      out.outcome = *r;
    } else {
      out.status = r.status();
    }
    return out;
  }

  // Stores `payload` sealed with `key_set` as a copy of `version`; `damage`
  // may change the stored string before it is written.
  void StoreCopy(const std::vector<uint8_t>& payload, StorageVersion version, int key_set,
                 const std::function<void(std::string&)>& damage = {}) {
    ASSERT_TRUE(reg_->CreateKey(DataKey()).ok());
    ASSERT_EQ(cipher_.SelectKeySet(key_set), key_set);
    SealFailure failure;
    Result<std::string> stored = SealPayload(cipher_, payload, &failure);
    ASSERT_TRUE(stored.ok());
    if (damage) damage(*stored);
    ASSERT_TRUE(WriteStoredString(*reg_, DataKey(), version, key_set, *stored).ok());
  }

  // The 8.3 payload of `s` with its image replaced by the 8.0 or 7.1 layout.
  static std::vector<uint8_t> LegacyPayload(SampleStore& s, StorageVersion version, int32_t revision) {
    std::vector<uint8_t> p = *BuildPayload(*s.block, s.lists, revision);
    const std::size_t image_size = ImageSize(s.block->header.last_index);
    StoreImage image;
    image.header = s.block->header;
    image.records.assign(s.block->records, s.block->records + s.block->header.last_index + 1);
    const std::vector<uint8_t> legacy = EncodeLegacyImage(version, image);
    ByteWriter out;
    out.Bytes(p.data(), 8);  // revision and format
    out.I32(static_cast<int32_t>(legacy.size()));
    out.Bytes(legacy.data(), legacy.size());
    out.Bytes(p.data() + 12 + image_size, p.size() - 12 - image_size);
    return std::move(out.bytes());
  }

  std::vector<std::string> Names() {
    Result<std::vector<std::string>> n = reg_->ValueNames(DataKey());
    return n.ok() ? *n : std::vector<std::string>{};
  }
  bool HasName(const std::string& name) {
    const std::vector<std::string> names = Names();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  bool Traced(std::string_view text) const {
    return std::find(traces_.begin(), traces_.end(), text) != traces_.end();
  }

  kex::testing::TempRoot root_;
  std::unique_ptr<platform::Registry> reg_;
  FakeKeySetCipher cipher_;
  std::vector<std::string> traces_;
  bool directory_mode_ = false;
};

// The header (current user aside) and records 0 to last index are equal.
inline ::testing::AssertionResult SameImage(const StoreBlock& a, const StoreBlock& b) {
  const auto* pa = reinterpret_cast<const uint8_t*>(&a);
  const auto* pb = reinterpret_cast<const uint8_t*>(&b);
  if (a.header.last_index != b.header.last_index) {
    return ::testing::AssertionFailure() << "last index " << a.header.last_index << " vs " << b.header.last_index;
  }
  const std::size_t size = ImageSize(a.header.last_index);
  for (std::size_t i = 0; i < size; ++i) {
    if (i >= 72 && i < 138) continue;
    if (pa[i] != pb[i]) return ::testing::AssertionFailure() << "images differ at byte " << i;
  }
  return ::testing::AssertionSuccess();
}

inline bool SameLists(const StoreLists& a, const StoreLists& b) {
  if (a.dvrs.size() != b.dvrs.size() || a.groups.size() != b.groups.size() || a.emails.size() != b.emails.size() ||
      a.digest != b.digest || a.profiles.size() != b.profiles.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.dvrs.size(); ++i) {
    if (a.dvrs[i].in_use != b.dvrs[i].in_use || a.dvrs[i].name != b.dvrs[i].name ||
        a.dvrs[i].number != b.dvrs[i].number) {
      return false;
    }
  }
  for (std::size_t i = 0; i < a.groups.size(); ++i) {
    if (a.groups[i].in_use != b.groups[i].in_use || a.groups[i].name != b.groups[i].name ||
        a.groups[i].number != b.groups[i].number || a.groups[i].members != b.groups[i].members) {
      return false;
    }
  }
  if (std::memcmp(a.emails.data(), b.emails.data(), a.emails.size() * sizeof(EmailEntry)) != 0) return false;
  for (const auto& [id, map] : a.profiles) {
    const auto it = b.profiles.find(id);
    if (it == b.profiles.end() || it->second.size() != map.size()) return false;
    for (const auto& [name, table] : map) {
      const auto t = it->second.find(name);
      if (t == it->second.end() || std::memcmp(&t->second, &table, sizeof(table)) != 0) return false;
    }
  }
  return true;
}

}  // namespace kex::keyledger::testing
