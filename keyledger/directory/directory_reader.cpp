/*
 * Turns what a DirectorySource reports into a DirectoryReading plus updated working maps, without
 * touching the store. ReadDirectory takes the source's clock as the reading's now, then reads
 * fully or incrementally. A full read keeps only mapped groups, indexes their DNs, and lists every
 * user with a level above zero while rebuilding the member sets. An incremental read copies the
 * caller's maps, refreshes changed mapped groups, rereads every user changed in the window or
 * moved in or out of such a group, and lists deleted GUIDs. Any failing source call returns its
 * status at once, dropping the partial result.
 */
#include "keyledger/directory/directory_reader.h"

#include <algorithm>
#include <cctype>

#include "keyledger/directory/ldap_escape.h"
#include "keyledger/directory/levels.h"

namespace kex::keyledger::directory {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Level codes of the map, by upper-case GUID text; unmapped codes left out.
std::map<std::string, uint8_t> MappedCodes(const DirectorySettings& settings) {
  std::map<std::string, uint8_t> codes;
  for (const GroupMapEntry& e : settings.group_map) {
    if (LevelOfCode(e.level_code) != 0) codes[Upper(e.guid_text)] = e.level_code;
  }
  return codes;
}

struct GroupIndex {
  GroupLevels levels;
  std::map<std::string, std::string> guid_by_dn;  // normalised DN -> GUID
};

GroupIndex IndexOf(const WorkingMaps& maps) {
  GroupIndex index;
  for (const auto& [guid, group] : maps.groups) {
    index.levels.Set(group.dn, group.code);
    index.guid_by_dn[NormalizeDn(group.dn)] = guid;
  }
  return index;
}

// Records `user` as a member of exactly the mapped groups its memberOf names.
void PlaceUser(WorkingMaps& maps, const GroupIndex& index, const DirectoryUser& user) {
  const std::string dn = NormalizeDn(user.dn);
  for (auto& [guid, group] : maps.groups) group.members.erase(dn);
  for (const std::string& g : user.member_of) {
    auto it = index.guid_by_dn.find(NormalizeDn(g));
    if (it != index.guid_by_dn.end()) maps.groups[it->second].members.insert(dn);
  }
}

DirectoryAccount AccountOf(const DirectoryUser& user, const GroupIndex& index) {
  return {user.guid_text, user.id, user.disabled, UserLevel(user.member_of, index.levels)};
}

Result<PassReading> ReadFull(DirectorySource& source, const DirectorySettings& settings, PassReading out) {
  out.reading.full = true;
  out.maps = WorkingMaps{};
  out.maps.filled = true;
  const std::map<std::string, uint8_t> codes = MappedCodes(settings);
  Status s = source.Groups(std::nullopt, [&](const DirectoryGroup& g) {
    auto it = codes.find(Upper(g.guid_text));
    if (it != codes.end()) out.maps.groups[Upper(g.guid_text)] = {g.dn, it->second, {}};
    return Status::Ok();
  });
  if (!s.ok()) return s;
  const GroupIndex index = IndexOf(out.maps);
  s = source.Users(std::nullopt, [&](const DirectoryUser& u) {
    DirectoryAccount account = AccountOf(u, index);
    // A full reading leaves out users in no mapped group altogether.
    if (account.level == 0) return Status::Ok();
    PlaceUser(out.maps, index, u);
    out.reading.accounts.push_back(std::move(account));
    return Status::Ok();
  });
  if (!s.ok()) return s;
  return out;
}

Result<PassReading> ReadChanges(DirectorySource& source, const platform::SystemTime& since, PassReading out) {
  // For a last pass at 11:00 the window opens at 10:55 and closes at the directory's now, so a
  // change stamped minutes before the last clock reading is read again.
  const TimeWindow window{ShiftUtc(since, -std::chrono::duration_cast<std::chrono::seconds>(kWindowOverlap)),
                          out.now};
  std::vector<std::string> changed_groups;
  Status s = source.Groups(window, [&](const DirectoryGroup& g) {
    auto it = out.maps.groups.find(Upper(g.guid_text));
    if (it == out.maps.groups.end()) return Status::Ok();
    it->second.dn = g.dn;  // a renamed or moved group
    changed_groups.push_back(it->first);
    return Status::Ok();
  });
  if (!s.ok()) return s;
  const GroupIndex index = IndexOf(out.maps);

  // Keyed by normalised DN, so a user who was both changed and moved is read and listed once.
  std::map<std::string, DirectoryUser> touched;  // by normalised DN
  s = source.Users(window, [&](const DirectoryUser& u) {
    touched[NormalizeDn(u.dn)] = u;
    return Status::Ok();
  });
  if (!s.ok()) return s;

  for (const std::string& guid : changed_groups) {
    MappedGroup& group = out.maps.groups[guid];
    std::set<std::string> members;
    s = source.MembersOf(group.dn, [&](const std::string& dn) {
      members.insert(NormalizeDn(dn));
      return Status::Ok();
    });
    if (!s.ok()) return s;
    std::vector<std::string> moved;
    // Both sets are ordered, so the difference is exactly the leavers and joiners: old {u1, u2}
    // and new {u1, u4} give {u2, u4}.
    std::set_symmetric_difference(group.members.begin(), group.members.end(), members.begin(), members.end(),
                                  std::back_inserter(moved));
    for (const std::string& dn : moved) {
      if (touched.count(dn) != 0) continue;
      Result<std::optional<DirectoryUser>> user = source.UserByDn(dn);
      if (!user.ok()) return user.status();
      if (user->has_value()) touched[dn] = std::move(**user);
    }
    group.members = std::move(members);
  }

  for (const auto& [dn, user] : touched) {
    PlaceUser(out.maps, index, user);
    // Unlike the full reading, users whose level came out 0 are listed too, so applying the
    // reading can remove their accounts.
    out.reading.accounts.push_back(AccountOf(user, index));
  }
  s = source.DeletedUsers(window, [&](const std::string& guid) {
    out.reading.deleted_guids.push_back(guid);
    return Status::Ok();
  });
  if (!s.ok()) return s;
  return out;
}

}  // namespace

// If the conversion fails, t comes back unshifted.
platform::SystemTime ShiftUtc(const platform::SystemTime& t, std::chrono::seconds delta) {
  Result<platform::TimePoint> at = platform::FromUtcSystemTime(t);
  return at.ok() ? platform::ToUtcSystemTime(*at + delta) : t;
}

Result<PassReading> ReadDirectory(DirectorySource& source, const DirectorySettings& settings, const WorkingMaps& maps,
                                  const std::optional<platform::SystemTime>& since, bool full) {
  PassReading out;
  Result<platform::SystemTime> now = source.Clock();
  if (!now.ok()) return now.status();
  out.now = *now;
  if (full || !since || !maps.filled) return ReadFull(source, settings, std::move(out));
  // The caller's maps are copied, so a failed incremental read leaves them as they were.
  out.maps = maps;
  return ReadChanges(source, *since, std::move(out));
}

}  // namespace kex::keyledger::directory
