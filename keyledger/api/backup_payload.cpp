#include "keyledger/api/backup_payload.h"

#include <set>
#include <string>

#include "keyledger/store/block_access.h"
#include "keyledger/store/payload_reader.h"

namespace kex::keyledger {

std::optional<uint64_t> BackupPayloadSize(const StoreBlock& block, const StoreLists& lists) {
  const int32_t last = block.header.last_index;
  if (last < 0 || last > kMaxLastIndex) return std::nullopt;
  uint64_t size = 12 + ImageSize(last);                       // revision, format, S, image
  size += 4 + 4 + uint64_t{sizeof(StoredDvr)} * lists.dvrs.size() + 40;  // DVR section
  size += 4 + 4 + 52;                                          // group section frame
  for (const DvrGroup& g : lists.groups) size += 52 + 4 * uint64_t{g.members.size()};
  size += 4 + uint64_t{sizeof(EmailEntry)} * lists.emails.size();
  // Profiles of the accounts in the block, each account once.
  uint64_t profiles = 0;
  std::set<std::string> counted;
  for (int32_t i = 0; i <= last; ++i) {
    std::string id = ProfileKey(IdOf(block.records[i]));
    const auto it = lists.profiles.find(id);
    if (it == lists.profiles.end() || !counted.insert(std::move(id)).second) continue;
    profiles += it->second.size();
  }
  size += 4 + kStoredProfileSize * profiles;
  size += 8;
  return size;
}

}  // namespace kex::keyledger
