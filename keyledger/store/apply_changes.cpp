#include "keyledger/store/apply_changes.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "keyledger/store/account_edit.h"
#include "keyledger/store/account_info.h"
#include "keyledger/store/block_access.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/email_list.h"
#include "keyledger/store/reconcile.h"
#include "keyledger/store/templates.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::CopyToField;
using platform::text::FieldView;

StoreResult Refuse(ApplyRefusal* why, StoreResult result, std::string_view id) {
  if (why != nullptr) why->id = std::string(id);
  return result;
}

// The key under which two IDs that the case rule takes as the same meet.
std::string IdKey(std::string_view id, bool case_sensitive) {
  return case_sensitive ? std::string(id) : platform::text::ToUpper(id);
}

// A text field of the editor's record is usable when it ends within the field.
template <std::size_t N>
bool Terminated(const char (&field)[N]) {
  return FieldView(field).size() < N;
}

bool FitsText(std::string_view text, std::size_t max) {
  return text.size() <= max && text.find('\0') == std::string_view::npos;
}

using NumberMap = std::map<int32_t, int32_t>;  // the editor's number -> the store's

int32_t Mapped(const NumberMap& map, int32_t number) {
  const auto it = map.find(number);
  return it == map.end() ? number : it->second;
}

// The list operations replayed on a copy of the DVR list and the groups.
struct Replay {
  StoreLists lists;  // dvrs, dvr_index and groups only
  NumberMap dvrs;
  NumberMap groups;
  std::set<int32_t> touched_groups;  // the store's numbers of groups edited or deleted
};

StoreResult ReplayListOps(const StoreLists& stored, const std::vector<DvrListOp>& ops, Replay& out,
                          ApplyRefusal* why) {
  out.lists.dvrs = stored.dvrs;
  out.lists.dvr_index = stored.dvr_index;
  out.lists.groups = stored.groups;
  for (const DvrListOp& op : ops) {
    std::vector<int32_t> members;
    for (int32_t m : op.members) members.push_back(Mapped(out.dvrs, m));
    switch (op.kind) {
      case DvrListOp::Kind::kAddDvr: {
        int32_t number = -1;
        const AddDvrResult added = AddDvr(out.lists, op.name, &number);
        if (added == AddDvrResult::kBadName) return Refuse(why, StoreResult::kInvalidArgument, op.name);
        // Added meanwhile by someone else: the editor meant the same DVR.
        if (added == AddDvrResult::kNameInUse) number = FindDvrNumber(out.lists, op.name);
        out.dvrs[op.number] = number;
        break;
      }
      case DvrListOp::Kind::kAddGroup: {
        int32_t number = -1;
        switch (AddGroup(out.lists, op.name, std::move(members), &number)) {
          case GroupResult::kDone:
            out.groups[op.number] = number;
            break;
          case GroupResult::kNameInUse:
            return Refuse(why, StoreResult::kNameInUse, op.name);
          case GroupResult::kBadName:
          case GroupResult::kNotFound:
            return Refuse(why, StoreResult::kInvalidArgument, op.name);
        }
        break;
      }
      case DvrListOp::Kind::kEditGroup: {
        const int32_t number = Mapped(out.groups, op.number);
        switch (EditGroup(out.lists, number, op.name, std::move(members))) {
          case GroupResult::kDone:
            out.touched_groups.insert(number);
            break;
          case GroupResult::kNameInUse:
            return Refuse(why, StoreResult::kNameInUse, op.name);
          case GroupResult::kBadName:
            return Refuse(why, StoreResult::kInvalidArgument, op.name);
          case GroupResult::kNotFound:
            return Refuse(why, StoreResult::kNotFound, op.name);
        }
        break;
      }
      case DvrListOp::Kind::kDeleteGroup: {
        const int32_t number = Mapped(out.groups, op.number);
        const DvrGroup* group = FindGroup(out.lists, number);
        // Gone already, or its number handed to another group meanwhile:
        // nothing left to delete.
        if (group == nullptr || !group->in_use) break;
        if (!op.name.empty() && !platform::text::EqualsIgnoreCase(group->name, op.name)) break;
        (void)DeleteGroup(out.lists, number);
        out.touched_groups.insert(number);
        break;
      }
    }
  }
  return StoreResult::kOk;
}

// The restriction of the editor's record with its numbers mapped.
void TakeRestriction(const AccountRecord& from, const Replay& replay, AccountRecord& to) {
  to.dvr_mode = from.dvr_mode;
  const int32_t number = from.dvr_number;
  to.dvr_number = from.dvr_mode == kDvrModeGroup ? Mapped(replay.groups, number)
                  : from.dvr_mode == kDvrModeOne ? Mapped(replay.dvrs, number)
                                                 : number;
}

void TakeFields(const AccountChange& change, bool store_hints, const Replay& replay, AccountRecord& r) {
  const AccountRecord& e = change.record;
  const uint32_t f = change.fields;
  if (f & kFieldPassword) CopyToField(r.password, FieldView(e.password));
  if ((f & kFieldHint) && store_hints) CopyToField(r.hint, FieldView(e.hint));
  if (f & kFieldDisabled) r.disabled = e.disabled;
  if (f & kFieldListFlags) r.list_flags = e.list_flags;
  if (f & kFieldInactivityDays) r.inactivity_days = e.inactivity_days;
  if (f & kFieldValidUntil) r.valid_until = e.valid_until;
  if (f & kFieldLastUse) r.last_use = e.last_use;
  if (f & kFieldExpiryDays) SetExpiryDays(r, ExpiryDaysOf(e));
  if (f & kFieldRestriction) TakeRestriction(e, replay, r);
  if (f & kFieldWord134) r.word134 = e.word134;
  r.flags = (r.flags & ~change.flag_mask) | (e.flags & change.flag_mask);
  for (int p = 0; p < kPageSlots; ++p) {
    if (change.page_mask & (1u << p)) r.pages[p] = e.pages[p];
  }
}

// The e-mail entry and the carried profiles of the account now in `r`.
void TakeListsOf(const AccountChange& change, bool with_email, const Replay& replay, const AccountRecord& r,
                 StoreLists& lists, bool case_sensitive) {
  if (with_email) {
    AccountInfo info;
    info.id = std::string(IdOf(r));
    info.password = std::string(FieldView(r.password));
    info.level = r.level;
    info.email_text = change.email_text;
    info.email_enabled = change.email_enabled;
    RecordEmailEntry(lists, info, case_sensitive);
  }
  if (change.profiles.empty()) return;
  ProfileMap& stored = lists.profiles[ProfileKey(IdOf(r))];
  for (const auto& [name, table] : change.profiles) {
    int32_t dvr = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), dvr);
    const bool numbered = ec == std::errc() && end == name.data() + name.size();
    stored[numbered ? ProfileName(Mapped(replay.dvrs, dvr)) : name] = table;
  }
}

bool ChangeFits(const AccountChange& c, bool is_new) {
  const AccountRecord& r = c.record;
  if (!Terminated(r.id) || FieldView(r.id).empty()) return false;
  if ((is_new || (c.fields & kFieldPassword)) && !Terminated(r.password)) return false;
  if ((is_new || (c.fields & kFieldHint)) && !Terminated(r.hint)) return false;
  if ((is_new || (c.fields & kFieldEmail)) && !FitsText(c.email_text, kMaxEmailTextLength)) return false;
  return true;
}

}  // namespace

StoreResult ApplyChangeSet(StoreBlock& block, StoreLists& lists, const AccountChangeSet& changes, bool store_hints,
                           ApplyRefusal* why) {
  const bool case_now = (OptionWord(block) & kOptionCaseSensitive) != 0;
  const bool case_after = changes.case_sensitive.value_or(case_now);
  const int32_t last = LastIndex(block.header);
  const std::size_t n = changes.accounts.size();

  // 1. The accounts the set edits or removes, by their original IDs.
  std::unordered_map<std::string, int32_t> by_id;
  for (int32_t i = 0; i <= last; ++i) by_id.emplace(IdKey(IdOf(block.records[i]), case_now), i);
  std::vector<int32_t> index_of(n, -1);
  std::vector<bool> in_set(static_cast<std::size_t>(last) + 1, false);
  for (std::size_t k = 0; k < n; ++k) {
    const AccountChange& c = changes.accounts[k];
    if (c.original_id.empty()) {
      if (c.removed) return Refuse(why, StoreResult::kInvalidArgument, c.original_id);
      continue;
    }
    const auto found = by_id.find(IdKey(c.original_id, case_now));
    if (found == by_id.end()) return Refuse(why, StoreResult::kNotFound, c.original_id);
    const int32_t i = found->second;
    if (in_set[i]) return Refuse(why, StoreResult::kInvalidArgument, c.original_id);
    if (i == 0 && (c.removed || FieldView(c.record.id) != IdOf(block.records[0]))) {
      return Refuse(why, StoreResult::kInvalidArgument, c.original_id);
    }
    index_of[k] = i;
    in_set[i] = true;
  }

  // 2. Texts.
  for (std::size_t k = 0; k < n; ++k) {
    const AccountChange& c = changes.accounts[k];
    if (c.removed) continue;
    if (!ChangeFits(c, index_of[k] < 0)) {
      return Refuse(why, StoreResult::kInvalidArgument, c.original_id.empty() ? FieldView(c.record.id) : c.original_id);
    }
  }
  if (const auto& a = changes.auto_login;
      a && (!FitsText(a->id, kMaxIdLength) || !FitsText(a->password, kMaxPasswordLength))) {
    return Refuse(why, StoreResult::kInvalidArgument, a->id);
  }

  // 3. The list operations, on a copy.
  Replay replay;
  if (!changes.lists.empty()) {
    if (const StoreResult r = ReplayListOps(lists, changes.lists, replay, why); r != StoreResult::kOk) return r;
  }

  // 4. IDs after the set: unchanged accounts first, so that a clash names
  //    the ID the set gives. Two of them clash only under a new case rule
  //    (a store damaged before is not this set's fault).
  std::unordered_set<std::string> ids;
  for (int32_t i = 0; i <= last; ++i) {
    if (in_set[i]) continue;
    if (!ids.insert(IdKey(IdOf(block.records[i]), case_after)).second && case_after != case_now) {
      return Refuse(why, StoreResult::kNameInUse, IdOf(block.records[i]));
    }
  }
  int32_t removed = 0;
  int32_t added = 0;
  for (const AccountChange& c : changes.accounts) {
    if (c.removed) {
      ++removed;
      continue;
    }
    if (c.original_id.empty()) ++added;
    if (!ids.insert(IdKey(FieldView(c.record.id), case_after)).second) {
      return Refuse(why, StoreResult::kNameInUse, FieldView(c.record.id));
    }
  }

  // 5. Room.
  if (last - removed + added > kMaxLastIndex) {
    const auto first_new = std::find_if(changes.accounts.begin(), changes.accounts.end(),
                                        [](const AccountChange& c) { return c.original_id.empty(); });
    return Refuse(why, StoreResult::kFull, FieldView(first_new->record.id));
  }

  // --- Writing ---------------------------------------------------------------

  if (!changes.lists.empty()) {
    lists.dvrs = std::move(replay.lists.dvrs);
    lists.dvr_index = std::move(replay.lists.dvr_index);
    lists.groups = std::move(replay.lists.groups);
  }

  std::vector<int32_t> removed_indices;
  std::vector<AccountRename> renames;
  for (std::size_t k = 0; k < n; ++k) {
    const AccountChange& c = changes.accounts[k];
    const int32_t i = index_of[k];
    if (i < 0) continue;
    const std::string_view id = IdOf(block.records[i]);
    if (c.removed) {
      RemoveEmailEntry(lists, id, case_now);
      lists.profiles.erase(ProfileKey(id));
      removed_indices.push_back(i);
    } else if (FieldView(c.record.id) != id) {
      renames.push_back(AccountRename{i, std::string(FieldView(c.record.id))});
    }
  }
  RenameAccounts(block, lists, renames, case_now);

  std::vector<bool> reconciled(static_cast<std::size_t>(last) + 1, false);
  for (std::size_t k = 0; k < n; ++k) {
    const AccountChange& c = changes.accounts[k];
    const int32_t i = index_of[k];
    if (i < 0 || c.removed) continue;
    AccountRecord& r = block.records[i];
    TakeFields(c, store_hints, replay, r);
    TakeListsOf(c, (c.fields & kFieldEmail) != 0, replay, r, lists, case_now);
    if ((c.fields & kFieldRestriction) || !c.profiles.empty()) {
      ReconcileAccountProfiles(block.header, r, lists);
      reconciled[i] = true;
    }
  }
  if (!replay.touched_groups.empty()) {
    for (int32_t i = 0; i <= last; ++i) {
      AccountRecord& r = block.records[i];
      if (reconciled[i] || r.dvr_mode != kDvrModeGroup || !replay.touched_groups.contains(r.dvr_number)) continue;
      const bool going = std::find(removed_indices.begin(), removed_indices.end(), i) != removed_indices.end();
      if (!going) ReconcileAccountProfiles(block.header, r, lists);
    }
  }

  std::sort(removed_indices.begin(), removed_indices.end(), std::greater<>());
  for (int32_t i : removed_indices) RemoveRecordAt(block, i);

  for (const AccountChange& c : changes.accounts) {
    if (!c.original_id.empty()) continue;
    const int32_t index = LastIndex(block.header) + 1;
    AccountRecord& r = block.records[index];
    r = c.record;
    CopyToField(r.id, FieldView(c.record.id));
    TakeRestriction(c.record, replay, r);
    block.header.last_index = index;
    TakeListsOf(c, !c.email_text.empty(), replay, r, lists, case_now);
    ReconcileAccountProfiles(block.header, r, lists);
  }

  if (changes.case_sensitive) {
    const uint16_t word = OptionWord(block);
    SetOptionWord(block, *changes.case_sensitive ? static_cast<uint16_t>(word | kOptionCaseSensitive)
                                                 : static_cast<uint16_t>(word & ~kOptionCaseSensitive));
  }
  if (const auto& a = changes.auto_login) {
    StoreHeader& h = block.header;
    h.auto_login = a->enabled ? 1 : 0;
    CopyToField(h.auto_login_id, a->id);
    CopyToField(h.auto_login_password, a->password);
  }
  return StoreResult::kOk;
}

}  // namespace kex::keyledger
