#include "keyledger/store/image_convert.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "keyledger/store/copy_state.h"
#include "keyledger/store/templates.h"

namespace kex::keyledger {
namespace {

// Header bytes common to every stored version.
constexpr std::size_t kCommonHeaderSize = 278;
// Record bytes 0-271 are the same in every stored version.
constexpr std::size_t kCommonRecordSize = 272;
constexpr std::size_t kShortSetSize = 8;
constexpr std::size_t kCurrentUserOffset = 72;
constexpr std::size_t kCurrentUserSize = 66;

struct OldLayout {
  std::size_t header_size;  // where record 0 starts
  std::size_t record_size;
  int pages;                // short sets per template level and per record
};

constexpr OldLayout kLayout80{1560, 432, 20};
constexpr OldLayout kLayout71{1304, 400, 16};

PrivilegeSet FromShortSet(const uint8_t* p) {
  uint16_t w[4];
  std::memcpy(w, p, sizeof(w));
  PrivilegeSet set{};
  set.camera_mask = w[0];
  set.fn = w[1];
  set.audio_mask = w[2];
  set.fn2 = w[3];
  return set;
}

int32_t LastIndexOf(std::span<const uint8_t> bytes) {
  int32_t last = 0;
  std::memcpy(&last, bytes.data(), sizeof(last));
  return last;
}

Status CheckSize(StorageVersion version, std::span<const uint8_t> bytes, int32_t* last_out) {
  const std::string what = "stored " + std::string(VersionText(version)) + " image";
  if (bytes.size() < StoredImageSize(version, 0)) return Status::Corruption(what + " is too short");
  const int32_t last = LastIndexOf(bytes);
  if (last < 0 || last > kMaxLastIndex) {
    return Status::Corruption(what + " has last index " + std::to_string(last));
  }
  if (bytes.size() != StoredImageSize(version, last)) {
    return Status::Corruption(what + " is " + std::to_string(bytes.size()) + " bytes for last index " +
                              std::to_string(last));
  }
  *last_out = last;
  return Status::Ok();
}

StoreImage DecodeOld(const OldLayout& layout, std::span<const uint8_t> bytes, int32_t last) {
  StoreImage image;
  std::memcpy(&image.header, bytes.data(), kCommonHeaderSize);
  const uint8_t* tpl = bytes.data() + kCommonHeaderSize;
  for (int level = 0; level < 4; ++level) {
    for (int page = 0; page < layout.pages; ++page) {
      TemplatePage& out = image.header.templates[level].pages[page];
      out.defaults = FromShortSet(tpl);
      out.editable = FromShortSet(tpl + kShortSetSize);
      tpl += 2 * kShortSetSize;
    }
  }
  image.records.resize(static_cast<std::size_t>(last) + 1);
  for (std::size_t i = 0; i < image.records.size(); ++i) {
    const uint8_t* src = bytes.data() + layout.header_size + i * layout.record_size;
    AccountRecord& rec = image.records[i];
    std::memset(&rec, 0, sizeof(rec));
    std::memcpy(&rec, src, kCommonRecordSize);
    for (int page = 0; page < layout.pages; ++page) {
      rec.pages[page] = FromShortSet(src + kCommonRecordSize + kShortSetSize * static_cast<std::size_t>(page));
    }
  }
  return image;
}

// Pages 10-12 of a store converted from 7.1 take the built-in values.
void ApplyBuiltinLatePages(StoreImage& image) {
  image.header.page_count = kPagesInUse;
  for (int page = 10; page <= 12; ++page) {
    for (int level = 0; level < 4; ++level) {
      image.header.templates[level].pages[page - 1] = BuiltinTemplate(level, page);
    }
    for (AccountRecord& rec : image.records) {
      const int level = LevelIndex(rec.level);
      rec.pages[page - 1] = level < 0 ? PrivilegeSet{} : BuiltinTemplate(level, page).defaults;
    }
  }
}

}  // namespace

std::size_t StoredImageSize(StorageVersion version, int32_t last_index) {
  const auto count = static_cast<std::size_t>(last_index) + 1;
  switch (version) {
    case StorageVersion::k83: return ImageSize(last_index);
    case StorageVersion::k80: return kLayout80.header_size + count * kLayout80.record_size;
    case StorageVersion::k71: return kLayout71.header_size + count * kLayout71.record_size;
    default: return 0;
  }
}

Result<StoreImage> DecodeImage(StorageVersion version, std::span<const uint8_t> bytes) {
  if (version != StorageVersion::k83 && version != StorageVersion::k80 && version != StorageVersion::k71) {
    return Status::Unsupported("images of version " + std::string(VersionText(version)) + " cannot be read");
  }
  int32_t last = 0;
  KEX_RETURN_IF_ERROR(CheckSize(version, bytes, &last));
  if (version == StorageVersion::k80) return DecodeOld(kLayout80, bytes, last);
  if (version == StorageVersion::k71) {
    StoreImage image = DecodeOld(kLayout71, bytes, last);
    ApplyBuiltinLatePages(image);
    return image;
  }
  StoreImage image;
  std::memcpy(&image.header, bytes.data(), sizeof(StoreHeader));
  image.records.resize(static_cast<std::size_t>(last) + 1);
  std::memcpy(image.records.data(), bytes.data() + sizeof(StoreHeader),
              image.records.size() * sizeof(AccountRecord));
  return image;
}

void EncodeImage(const StoreBlock& block, ByteWriter& out) {
  const std::size_t start = out.size();
  out.Struct(block.header);
  out.Bytes(block.records, (static_cast<std::size_t>(block.header.last_index) + 1) * sizeof(AccountRecord));
  std::fill_n(out.bytes().begin() + static_cast<std::ptrdiff_t>(start + kCurrentUserOffset), kCurrentUserSize,
              uint8_t{0});
  std::fill_n(out.bytes().begin() + static_cast<std::ptrdiff_t>(start + kProcessWordsOffset), kProcessWordsSize,
              uint8_t{0});
}

void CopyImageToBlock(const StoreImage& image, StoreBlock& block) {
  const int32_t old_last = std::clamp(block.header.last_index, -1, kMaxLastIndex);
  block.header = image.header;
  std::memcpy(block.records, image.records.data(), image.records.size() * sizeof(AccountRecord));
  const auto new_count = static_cast<int32_t>(image.records.size());
  if (old_last >= new_count) {
    const auto stale = static_cast<std::size_t>(old_last - new_count + 1);
    std::memset(&block.records[new_count], 0, stale * sizeof(AccountRecord));
  }
}

}  // namespace kex::keyledger
