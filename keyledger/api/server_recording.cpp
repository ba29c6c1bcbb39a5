#include "keyledger/api/server_recording.h"

#include <keyledger/keyledger.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "common/crypto/md5.h"
#include "keyledger/api/frame.h"
#include "keyledger/api/server_gzip.h"
#include "keyledger/store/block_access.h"
#include "keyledger/store/dvr_rules.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

void PutLe32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 32 lower-case hexadecimal characters of the MD5 of "ID:PASSWORD"
// (both upper-cased); empty when MD5 is not available.
std::string CredentialDigest(const AccountRecord& record) {
  const std::string text = platform::text::ToUpper(IdOf(record)) + ":" +
                           platform::text::ToUpper(platform::text::FieldView(record.password));
  const Result<crypto::Md5Digest> md5 = crypto::Md5(std::string_view(text));
  if (!md5.ok()) return std::string();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(32);
  for (uint8_t b : *md5) {
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  return hex;
}

// The process's package, replaced whole by each successful build.
struct PackageSlot {
  std::mutex mu;
  std::vector<uint8_t> bytes;  // GUARDED_BY(mu)
};

// Never destroyed: the library's own teardown may run after other statics.
PackageSlot& Slot() {
  static PackageSlot* slot = new PackageSlot;
  return *slot;
}

}  // namespace

std::vector<uint8_t> BuildRecordingList(const StoreBlock& block, const StoreLists& lists, int32_t dvr,
                                        bool full_bitmaps) {
  std::vector<uint8_t> list(kRecordingListSize, 0);
  PutLe32(list.data(), 1);
  std::vector<const AccountRecord*> chosen;
  const std::string profile_name = ProfileName(dvr);
  const int32_t last = LastIndex(block.header);
  for (int32_t i = 0; i <= last && lists.profiles.size() > 0 &&
                      chosen.size() < static_cast<std::size_t>(kMaxRecordingEntries);
       ++i) {
    const AccountRecord& record = block.records[i];
    if (record.disabled != 0) continue;
    auto account = lists.profiles.find(ProfileKey(IdOf(record)));
    if (account == lists.profiles.end()) continue;
    auto profile = account->second.find(profile_name);
    if (profile == account->second.end()) continue;
    const PrivilegeSet& page12 = profile->second.pages[11];
    if ((page12.fn & 1u) == 0) continue;

    uint8_t* entry = list.data() + 12 + chosen.size() * kRecordingEntrySize;
    const uint64_t mask = page12.camera_mask;
    for (int w = 0; w < 4; ++w) PutLe32(entry + 4 * w, static_cast<uint16_t>(mask >> (16 * w)));
    const std::string hex = CredentialDigest(record);
    std::memcpy(entry + 16, hex.data(), hex.size());  // NUL and 3 zero bytes follow
    chosen.push_back(&record);
  }
  PutLe32(list.data() + 8, static_cast<uint32_t>(chosen.size()));

  const std::size_t bitmap_size = full_bitmaps ? kDvrBitmapSize : kShortBitmapSize;
  uint8_t* at = list.data() + 12 + chosen.size() * kRecordingEntrySize;
  for (const AccountRecord* record : chosen) {
    const int32_t number = record->dvr_number;
    if (full_bitmaps || number <= kShortBitmapNumberLimit) {
      const DvrBitmap bitmap = AccountDvrBitmap(*record, lists);
      std::memcpy(at, bitmap.data(), bitmap_size);
    }
    at += bitmap_size;
  }
  return list;
}

uint32_t MakeRecordingPackage(const void** package, int* length, const uint32_t (&last_build)[4], int32_t dvr,
                              bool full_bitmaps) {
  if (package == nullptr || length == nullptr) return PW_ERROR_PARAM;
  Frame frame;
  if (!frame.ok()) return frame.result();
  Library& lib = frame.lib();

  PackageSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mu);
  std::vector<uint8_t> list;
  const bool read = StoreResult::kOk == lib.butler().ReadStore([&](const StoreBlock& block, const StoreLists& lists) {
    list = BuildRecordingList(block, lists, dvr, full_bitmaps);
  });
  if (!read) return kRecordingNoPackage;
  const platform::SystemTime built = lib.LocalNow();
  Result<std::vector<uint8_t>> gz = GzipCompress(list);
  if (!gz.ok()) return kRecordingNoPackage;

  const std::size_t n = gz->size();
  std::vector<uint8_t> bytes(kRecordingPackageHeader + n + kRecordingPackageTail, 0);
  PutLe32(bytes.data(), full_bitmaps ? 1 : 0);
  PutLe32(bytes.data() + 8, static_cast<uint32_t>(dvr));
  std::memcpy(bytes.data() + 12, &built, sizeof built);
  PutLe32(bytes.data() + 28, static_cast<uint32_t>(kRecordingListSize));
  PutLe32(bytes.data() + 32, static_cast<uint32_t>(n));
  std::memcpy(bytes.data() + kRecordingPackageHeader, gz->data(), n);
  slot.bytes = std::move(bytes);

  uint32_t words[4];
  std::memcpy(words, &built, sizeof words);
  *package = slot.bytes.data();
  *length = static_cast<int>(slot.bytes.size());
  return std::memcmp(words, last_build, sizeof words) == 0 ? kRecordingSameTime : PW_ERROR_OK;
}

void ReleaseRecordingPackage() {
  PackageSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mu);
  std::vector<uint8_t>().swap(slot.bytes);
}

}  // namespace kex::keyledger
