#include "keyledger/store/payload_writer.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

#include "keyledger/store/block_access.h"
#include "keyledger/store/image_convert.h"
#include "keyledger/store/payload_io.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::CopyToField;

constexpr std::size_t kDvrSpare = 40;
constexpr std::size_t kGroupSpare = 52;
constexpr std::size_t kTailZeros = 8;
constexpr int64_t kMaxI32 = std::numeric_limits<int32_t>::max();

bool FitsI32(std::size_t n) { return n <= static_cast<std::size_t>(kMaxI32); }

void WriteDvrs(const StoreLists& lists, ByteWriter& out) {
  out.I32(static_cast<int32_t>(4 + sizeof(StoredDvr) * lists.dvrs.size() + kDvrSpare));
  out.I32(static_cast<int32_t>(lists.dvrs.size()));
  for (const DvrEntry& dvr : lists.dvrs) {
    StoredDvr stored{};
    stored.in_use = dvr.in_use ? 1 : 0;
    CopyToField(stored.name, dvr.name);
    stored.number = dvr.number;
    out.Struct(stored);
  }
  out.Zeros(kDvrSpare);
}

void WriteGroups(const StoreLists& lists, ByteWriter& out) {
  const std::size_t size_at = out.size();
  out.I32(0);  // patched below
  const std::size_t start = out.size();
  out.I32(static_cast<int32_t>(lists.groups.size()));
  for (const DvrGroup& group : lists.groups) {
    std::vector<int32_t> members = group.members;
    std::sort(members.begin(), members.end());
    out.I32(static_cast<int32_t>(52 + 4 * members.size()));
    out.Struct(static_cast<uint8_t>(group.in_use ? 1 : 0));
    char name[35];
    CopyToField(name, group.name);
    out.Struct(name);
    out.I32(group.number);
    out.I32(static_cast<int32_t>(members.size()));
    for (const int32_t m : members) out.I32(m);
    out.Zeros(4);
  }
  out.Zeros(kGroupSpare);
  out.PatchI32(size_at, static_cast<int32_t>(out.size() - start));
}

void WriteProfiles(const StoreBlock& block, const StoreLists& lists, ByteWriter& out) {
  const std::size_t count_at = out.size();
  out.I32(0);  // patched below
  int32_t count = 0;
  std::set<std::string> written;
  for (int32_t i = 0; i <= block.header.last_index; ++i) {
    std::string id = ProfileKey(IdOf(block.records[i]));
    const auto it = lists.profiles.find(id);
    if (it == lists.profiles.end() || !written.insert(id).second) continue;
    for (const auto& [name, table] : it->second) {
      char id_field[33];
      char name_field[33];
      CopyToField(id_field, id);
      CopyToField(name_field, name);
      out.Struct(id_field);
      out.Struct(name_field);
      out.Struct(table);
      ++count;
    }
  }
  out.PatchI32(count_at, count);
}

}  // namespace

Result<std::vector<uint8_t>> BuildPayload(const StoreBlock& block, const StoreLists& lists, int32_t revision,
                                          std::size_t head_room, int32_t format) {
  const int32_t last = block.header.last_index;
  if (last < 0 || last > kMaxLastIndex) {
    return Status::InvalidArgument("the block's last index " + std::to_string(last) + " is outside 0-20000");
  }
  // Rough bounds so that no count or size field overflows.
  std::size_t group_bytes = 0;
  for (const DvrGroup& g : lists.groups) group_bytes += 52 + 4 * g.members.size();
  if (!FitsI32(lists.dvrs.size() * sizeof(StoredDvr) + 64) || !FitsI32(group_bytes + 64) ||
      !FitsI32(lists.emails.size()) || lists.emails.size() > kMaxI32 / sizeof(EmailEntry)) {
    return Status::InvalidArgument("the lists are too large to be stored");
  }

  std::size_t profile_bytes = 0;
  for (const auto& [id, profiles] : lists.profiles) profile_bytes += profiles.size() * (66 + sizeof(ProfileTable));
  // One allocation for the whole payload, with room to seal it in place.
  const std::size_t estimate = head_room + 64 + ImageSize(last) + lists.dvrs.size() * sizeof(StoredDvr) +
                               group_bytes + lists.emails.size() * sizeof(EmailEntry) + profile_bytes + 256 + 64;
  ByteWriter out(head_room, estimate);
  out.I32(revision);
  out.I32(format);
  out.I32(static_cast<int32_t>(ImageSize(last)));
  EncodeImage(block, out);
  WriteDvrs(lists, out);
  WriteGroups(lists, out);
  if (format >= kPayloadFormat) {
    out.I32(static_cast<int32_t>(lists.digest.size()));
    out.Bytes(lists.digest.data(), lists.digest.size());
  }
  out.I32(static_cast<int32_t>(lists.emails.size()));
  for (const EmailEntry& e : lists.emails) out.Struct(e);
  WriteProfiles(block, lists, out);
  out.Zeros(kTailZeros);
  return std::move(out.bytes());
}

}  // namespace kex::keyledger
