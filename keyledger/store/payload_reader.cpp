#include "keyledger/store/payload_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::FieldView;

Status Truncated(const char* what) { return Status::Corruption(std::string("stored payload: ") + what); }

// Reads an i32 size or count that must be >= 0.
bool ReadCount(ByteReader& in, int32_t* out) { return in.ReadI32(out) && *out >= 0; }

// Reads "i32 size, then that many bytes" as a sub-reader.
bool ReadSection(ByteReader& in, ByteReader* section) {
  int32_t size = 0;
  std::span<const uint8_t> bytes;
  if (!ReadCount(in, &size) || !in.Take(static_cast<std::size_t>(size), &bytes)) return false;
  *section = ByteReader(bytes);
  return true;
}

Status ParseDvrs(ByteReader& in, StoreLists& lists) {
  ByteReader section({});
  int32_t count = 0;
  if (!ReadSection(in, &section) || !ReadCount(section, &count) ||
      static_cast<std::size_t>(count) > section.remaining() / sizeof(StoredDvr)) {
    return Truncated("DVR section");
  }
  lists.dvrs.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    StoredDvr stored;
    section.ReadStruct(&stored);
    DvrEntry entry;
    entry.in_use = stored.in_use != 0;
    entry.name = std::string(FieldView(stored.name));
    entry.number = stored.number;
    lists.dvrs.push_back(std::move(entry));
  }
  return Status::Ok();
}

Status ParseGroups(ByteReader& in, StoreLists& lists) {
  ByteReader section({});
  int32_t count = 0;
  if (!ReadSection(in, &section) || !ReadCount(section, &count)) return Truncated("group section");
  for (int32_t i = 0; i < count; ++i) {
    // The stored item size counts its own size field.
    int32_t item_size = 0;
    std::span<const uint8_t> item_bytes;
    if (!section.ReadI32(&item_size) || item_size < 4 ||
        !section.Take(static_cast<std::size_t>(item_size) - 4, &item_bytes)) {
      return Truncated("group item");
    }
    ByteReader item(item_bytes);
    std::span<const uint8_t> fixed;
    int32_t members = 0;
    DvrGroup group;
    if (!item.Take(1, &fixed)) return Truncated("group item");
    group.in_use = fixed[0] != 0;
    char name[35];
    if (!item.ReadStruct(&name) || !item.ReadI32(&group.number) || !ReadCount(item, &members) ||
        static_cast<std::size_t>(members) > item.remaining() / 4) {
      return Truncated("group item");
    }
    group.name = std::string(FieldView(name));
    group.members.resize(static_cast<std::size_t>(members));
    for (int32_t& m : group.members) item.ReadI32(&m);
    std::sort(group.members.begin(), group.members.end());
    group.members.erase(std::unique(group.members.begin(), group.members.end()), group.members.end());
    lists.groups.push_back(std::move(group));
  }
  return Status::Ok();
}

Status ParseDigest(ByteReader& in, StoreLists& lists) {
  ByteReader section({});
  if (!ReadSection(in, &section)) return Truncated("digest");
  std::span<const uint8_t> digest;
  section.Take(std::min(section.remaining(), lists.digest.size()), &digest);
  std::copy(digest.begin(), digest.end(), lists.digest.begin());
  return Status::Ok();
}

EmailEntry FromShortEmail(std::span<const uint8_t> bytes) {
  EmailEntry entry{};
  std::memcpy(entry.id, bytes.data(), 33);
  std::memcpy(entry.password, bytes.data() + 33, 33);
  std::memcpy(entry.text, bytes.data() + 66, 260);
  entry.id[32] = entry.password[32] = entry.text[259] = '\0';
  entry.enabled = bytes[326];
  return entry;
}

Status ParseEmails(ByteReader& in, int32_t revision, StoreLists& lists) {
  const std::size_t entry_size = revision == kFirstEmailRevision ? kShortEmailSize : sizeof(EmailEntry);
  int32_t count = 0;
  if (!ReadCount(in, &count) || static_cast<std::size_t>(count) > in.remaining() / entry_size) {
    return Truncated("e-mail section");
  }
  lists.emails.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    std::span<const uint8_t> bytes;
    in.Take(entry_size, &bytes);
    if (entry_size == kShortEmailSize) {
      lists.emails.push_back(FromShortEmail(bytes));
    } else {
      EmailEntry entry;
      std::memcpy(&entry, bytes.data(), sizeof(entry));
      lists.emails.push_back(entry);
    }
  }
  return Status::Ok();
}

Status ParseProfiles(ByteReader& in, StoreLists& lists) {
  int32_t count = 0;
  if (!ReadCount(in, &count) || static_cast<std::size_t>(count) > in.remaining() / kStoredProfileSize) {
    return Truncated("profile section");
  }
  for (int32_t i = 0; i < count; ++i) {
    char id[33];
    char name[33];
    ProfileTable table;
    in.ReadStruct(&id);
    in.ReadStruct(&name);
    in.ReadStruct(&table);
    lists.profiles[std::string(FieldView(id))][std::string(FieldView(name))] = table;
  }
  return Status::Ok();
}

}  // namespace

Result<DecodedPayload> ParsePayload(StorageVersion version, std::span<const uint8_t> bytes) {
  ByteReader in(bytes);
  DecodedPayload out;
  ByteReader image({});
  if (!in.ReadI32(&out.revision) || !in.ReadI32(&out.format) || !ReadSection(in, &image)) {
    return Truncated("image");
  }
  std::span<const uint8_t> image_bytes;
  image.Take(image.remaining(), &image_bytes);
  Result<StoreImage> decoded = DecodeImage(version, image_bytes);
  if (!decoded.ok()) return decoded.status();
  out.image = std::move(decoded).value();

  KEX_RETURN_IF_ERROR(ParseDvrs(in, out.lists));
  KEX_RETURN_IF_ERROR(ParseGroups(in, out.lists));
  if (out.format >= kFirstDigestFormat) KEX_RETURN_IF_ERROR(ParseDigest(in, out.lists));
  if (out.revision >= kFirstEmailRevision) {
    KEX_RETURN_IF_ERROR(ParseEmails(in, out.revision, out.lists));
    // Copies written before the current revision may end after the e-mails.
    if (out.revision >= kCurrentRevision || in.remaining() >= 4) {
      KEX_RETURN_IF_ERROR(ParseProfiles(in, out.lists));
    }
  }
  return out;
}

}  // namespace kex::keyledger
