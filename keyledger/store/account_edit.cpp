#include "keyledger/store/account_edit.h"

#include <optional>
#include <vector>

#include "keyledger/store/block_access.h"
#include "keyledger/store/email_list.h"
#include "platform/text.h"

namespace kex::keyledger {

using platform::text::CopyToField;
using platform::text::FieldView;

bool AddAccountAt(StoreBlock& block, StoreLists& lists, const AccountInfo& info, bool case_sensitive) {
  StoreHeader& h = block.header;
  const int32_t index = LastIndex(h) + 1;
  AccountRecord& record = block.records[index];
  record = AccountRecord{};
  CopyToField(record.id, info.id);
  WriteInfoFields(info, /*with_hint=*/true, record);
  h.last_index = index;
  RecordEmailEntry(lists, info, case_sensitive);

  const std::string key = ProfileKey(info.id);
  if (lists.profiles.contains(key)) return true;
  ProfileMap carried = CarriedProfiles(info);
  if (!carried.empty()) lists.profiles.emplace(key, std::move(carried));
  return false;
}

void UpdateAccountAt(StoreBlock& block, StoreLists& lists, int32_t index, const AccountInfo& info, bool with_hint,
                     bool case_sensitive) {
  AccountRecord& record = block.records[index];
  WriteInfoFields(info, with_hint, record);
  RecordEmailEntry(lists, info, case_sensitive);
  const std::string key = ProfileKey(IdOf(record));
  ProfileMap carried = CarriedProfiles(info);
  if (carried.empty()) {
    lists.profiles.erase(key);
  } else {
    lists.profiles[key] = std::move(carried);
  }
}

void RemoveRecordAt(StoreBlock& block, int32_t index) {
  StoreHeader& h = block.header;
  const int32_t last = LastIndex(h);
  if (index != last) block.records[index] = block.records[last];
  block.records[last] = AccountRecord{};
  h.last_index = last - 1;
}

void DeleteAccountAt(StoreBlock& block, StoreLists& lists, int32_t index, bool case_sensitive) {
  const std::string id(IdOf(block.records[index]));
  RemoveEmailEntry(lists, id, case_sensitive);
  lists.profiles.erase(ProfileKey(id));
  RemoveRecordAt(block, index);
}

void RenameAccountAt(StoreBlock& block, StoreLists& lists, int32_t index, std::string_view new_id,
                     bool case_sensitive) {
  const AccountRename rename{index, std::string(new_id)};
  RenameAccounts(block, lists, std::span(&rename, 1), case_sensitive);
}

void RenameAccounts(StoreBlock& block, StoreLists& lists, std::span<const AccountRename> renames,
                    bool case_sensitive) {
  StoreHeader& h = block.header;
  char* const header_ids[] = {h.auto_login_id, h.current_id, h.restart_id};
  static_assert(sizeof(h.auto_login_id) == 33 && sizeof(h.current_id) == 33 && sizeof(h.restart_id) == 33);

  // Read every old ID's belongings first: in a circle of renames one
  // account's new ID is another's old one.
  struct Moved {
    std::optional<ProfileMap> profiles;  // taken out when the key changes
    std::vector<std::size_t> emails;     // positions in lists.emails
    std::vector<char*> header_fields;
  };
  std::vector<Moved> moved(renames.size());
  std::vector<bool> renamed_email(lists.emails.size(), false);
  for (std::size_t r = 0; r < renames.size(); ++r) {
    const std::string old_id(IdOf(block.records[renames[r].index]));
    const std::string old_key = ProfileKey(old_id);
    if (old_key != ProfileKey(renames[r].new_id)) {
      if (auto node = lists.profiles.extract(old_key)) moved[r].profiles = std::move(node.mapped());
    }
    for (std::size_t e = 0; e < lists.emails.size(); ++e) {
      if (SameId(FieldView(lists.emails[e].id), old_id, case_sensitive)) {
        moved[r].emails.push_back(e);
        renamed_email[e] = true;
      }
    }
    for (char* field : header_ids) {
      if (SameId(FieldView(field, 33), old_id, case_sensitive)) moved[r].header_fields.push_back(field);
    }
  }

  // An e-mail entry left under a new ID belongs to no account: it would
  // shadow the renamed account's own.
  std::vector<bool> stale(lists.emails.size(), false);
  for (const AccountRename& rename : renames) {
    for (std::size_t e = 0; e < lists.emails.size(); ++e) {
      if (!renamed_email[e] && SameId(FieldView(lists.emails[e].id), rename.new_id, case_sensitive)) stale[e] = true;
    }
  }

  for (std::size_t r = 0; r < renames.size(); ++r) {
    const std::string& new_id = renames[r].new_id;
    CopyToField(block.records[renames[r].index].id, new_id);
    if (moved[r].profiles) lists.profiles[ProfileKey(new_id)] = std::move(*moved[r].profiles);
    for (std::size_t e : moved[r].emails) CopyToField(lists.emails[e].id, new_id);
    for (char* field : moved[r].header_fields) CopyToField(field, 33, new_id);
  }

  std::size_t kept = 0;
  for (std::size_t e = 0; e < lists.emails.size(); ++e) {
    if (stale[e]) continue;
    if (kept != e) lists.emails[kept] = lists.emails[e];
    ++kept;
  }
  lists.emails.resize(kept);
}

}  // namespace kex::keyledger
