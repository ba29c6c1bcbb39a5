/*
 * Backs the DVR and DVR group dialogs and an account's restriction drop-down. DvrDialogModel and
 * DvrGroupDialogModel check a name, and for groups a set of members, against lists they reach by
 * pointer, and record the outcome on Ok. ValidGroupListModel owns copies of both lists and builds
 * those dialog models on its copies. On Accept it rechecks the dialog's outcome against the
 * current lists before changing them and appending a DvrListOp; deletions append operations and
 * change entries too. RestrictionChoices builds its sorted entries once, at construction, and
 * every name sort goes through ByName.
 */
#include "keyledger/dialogs/dvr_lists_model.h"

#include <algorithm>

#include "keyledger/store/dvr_list.h"
#include "platform/text.h"

namespace kex::keyledger::dialogs {
namespace {

using platform::text::CompareIgnoreCase;
using platform::text::EqualsIgnoreCase;

// A language key's text, else the string table's entry, else `english`.
std::string KeyOrTable(const TextLookup& text, std::string_view key, std::string_view table_key,
                       std::string_view english) {
  // The inner call yields the string-table text or the English wording, and that result is the
  // fallback of the outer call. The order of precedence is therefore language key, then string
  // table, then English.
  return TextOr(text, key, TextOr(text, table_key, english));
}

// Builds the warning shown when Ok is refused. Every refusal carries the same title, from
// "IDS_PW_ERROR_TITLE" or its English fallback.
DialogMessage Refusal(const TextLookup& text, std::string_view key, std::string_view table_key,
                      std::string_view english) {
  DialogMessage m;
  m.text = KeyOrTable(text, key, table_key, english);
  m.title = TextOr(text, "IDS_PW_ERROR_TITLE", "Outpost Surveillance System");
  m.kind = MessageKind::kWarning;
  return m;
}

// Leaves close false, so a refused Ok keeps the dialog open with what was typed.
DvrOkStep Refused(DialogMessage m) {
  DvrOkStep step;
  step.refusal = std::move(m);
  return step;
}

// The number a new entry takes: that of the first entry not in use, else
// the position it is appended at.
template <typename Entry>
int32_t FreeNumber(const std::vector<Entry>& list) {
  // Returns the number stored in the first unused entry, not its position. With entries numbered
  // 0, 1 and 2 where entry 1 is unused, a new entry gets 1; with all three in use, it gets 3, the
  // list size.
  for (const Entry& e : list) {
    if (!e.in_use) return e.number;
  }
  return static_cast<int32_t>(list.size());
}

// Puts `entry` (in use, numbered FreeNumber(list)) into its slot.
template <typename Entry>
void PlaceInFreeSlot(std::vector<Entry>& list, Entry entry) {
  // Makes the same choice as FreeNumber, replacing the first unused entry or else appending. An
  // entry numbered by FreeNumber on the same list therefore lands in the slot whose number it
  // took.
  for (Entry& e : list) {
    if (!e.in_use) {
      e = std::move(entry);
      return;
    }
  }
  list.push_back(std::move(entry));
}

template <typename Entry>
bool NameInUse(const std::vector<Entry>& list, std::string_view name, std::optional<int32_t> except) {
  return std::any_of(list.begin(), list.end(), [&](const Entry& e) {
    // An entry that is not in use never clashes. `except` lets an edited entry keep its own name,
    // while nullopt checks every entry.
    return e.in_use && (!except || e.number != *except) && EqualsIgnoreCase(e.name, name);
  });
}

template <typename Entry>
std::size_t CountInUse(const std::vector<Entry>& list) {
  return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [](const Entry& e) { return e.in_use; }));
}

// Orders by name without regard to case, then by number when names compare equal. For example,
// "abc" #4 sorts before "ABC" #7, so the result never depends on the input order.
bool ByName(std::string_view a, int32_t a_number, std::string_view b, int32_t b_number) {
  const int c = CompareIgnoreCase(a, b);
  return c != 0 ? c < 0 : a_number < b_number;
}

void SortRows(std::vector<DvrRow>& rows) {
  std::sort(rows.begin(), rows.end(),
            [](const DvrRow& a, const DvrRow& b) { return ByName(a.name, a.number, b.name, b.number); });
}

std::vector<DvrRow> DvrsInUseByName(const std::vector<DvrEntry>& dvrs) {
  std::vector<DvrRow> rows;
  for (const DvrEntry& d : dvrs) {
    if (d.in_use) rows.push_back({d.number, d.name});
  }
  SortRows(rows);
  return rows;
}

// Tries position `number` first, accepted only when the entry there carries that number, and
// otherwise scans the whole list. A negative number skips the fast path. The entry is returned
// whether or not it is in use; callers check in_use.
const DvrEntry* FindDvr(const std::vector<DvrEntry>& dvrs, int32_t number) {
  // Numbers are positions in lists the store wrote.
  if (number >= 0 && static_cast<std::size_t>(number) < dvrs.size() && dvrs[number].number == number) {
    return &dvrs[number];
  }
  for (const DvrEntry& d : dvrs) {
    if (d.number == number) return &d;
  }
  return nullptr;
}

// Returns null for nullopt, for a number no group has, and for a group found but not in use. The
// first group carrying the number decides.
const DvrGroup* GroupInUse(const std::vector<DvrGroup>& groups, std::optional<int32_t> number) {
  if (!number) return nullptr;
  for (const DvrGroup& g : groups) {
    if (g.number == *number) return g.in_use ? &g : nullptr;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// DvrDialogModel

DvrDialogModel::DvrDialogModel(const std::vector<DvrEntry>& dvrs, std::optional<int32_t> editing, TextLookup text)
    : dvrs_(&dvrs), editing_(editing), text_(std::move(text)) {
  // For an edit, the DVR's current name becomes both the initial text and the baseline for
  // name_changed. When the number names no DVR, both stay empty, and Ok refuses the empty name
  // unless one is typed.
  if (editing_) {
    if (const DvrEntry* d = FindDvr(dvrs, *editing_)) old_name_ = d->name;
    name_ = old_name_;
  }
}

DvrOkStep DvrDialogModel::Ok() {
  if (name_.empty()) return Refused(Refusal(text_, "IDS_X61X_NO_NAME", "#34", "DVR Name is Empty!"));
  // Passing editing_ lets an edited DVR keep its own name; for an add, nullopt checks against
  // every DVR in use.
  if (NameInUse(*dvrs_, name_, editing_)) {
    return Refused(Refusal(text_, "IDS_X61X_SAME_NAME", "#35", "DVR Name is in use!"));
  }
  accepted_ = true;
  if (editing_) {
    number_ = *editing_;
    // Renaming "Lobby" to "LOBBY" is accepted with the new spelling, but name_changed stays false.
    name_changed_ = !EqualsIgnoreCase(old_name_, name_);
  } else {
    // Taken from the list as it is now. ValidGroupListModel::Accept recomputes FreeNumber and
    // refuses the dialog when another change has taken this slot meanwhile.
    number_ = FreeNumber(*dvrs_);
  }
  DvrOkStep step;
  step.close = true;
  return step;
}

std::string DvrDialogModel::Caption() const { return TextOr(text_, "#45", "DVR"); }

std::string DvrDialogModel::NameLabel() const { return "DVR Name: "; }

// ---------------------------------------------------------------------------
// DvrGroupDialogModel

DvrGroupDialogModel::DvrGroupDialogModel(const std::vector<DvrEntry>& dvrs, const std::vector<DvrGroup>& groups,
                                         std::optional<int32_t> editing, TextLookup text)
    : groups_(&groups), editing_(editing), text_(std::move(text)) {
  // Null when adding, or when the edited number names no group in use, so every row then starts
  // unchecked. Otherwise a row is checked when IsGroupMember reports the DVR in the group.
  const DvrGroup* group = GroupInUse(groups, editing_);
  for (DvrRow& r : DvrsInUseByName(dvrs)) {
    rows_.push_back({r.number, std::move(r.name), group != nullptr && IsGroupMember(*group, r.number)});
  }
  if (editing_) {
    if (group != nullptr) name_ = group->name;
    return;
  }
  // Builds the default name for a new group by replacing "%d" with 1, 2 and so on, clipping each
  // candidate and keeping the first that no group in use has. With "Group 1" and "Group 2" in use
  // among three groups, "Group 3" is chosen. Without "%d" in the pattern, every candidate is the
  // same text, and when it is taken the name stays empty.
  const std::string pattern = TextOr(text_, "#28", "Group %d");
  for (std::size_t n = 1; n <= groups.size() + 1; ++n) {
    std::string candidate = pattern;
    const std::size_t at = candidate.find("%d");
    if (at != std::string::npos) candidate.replace(at, 2, std::to_string(n));
    candidate = Clip(candidate, kGroupNameLimit);
    if (!NameInUse(groups, candidate, std::nullopt)) {
      name_ = std::move(candidate);
      break;
    }
  }
}

void DvrGroupDialogModel::Toggle(std::size_t row) {
  if (row < rows_.size()) rows_[row].checked = !rows_[row].checked;
}

void DvrGroupDialogModel::SelectAll() {
  for (Row& r : rows_) r.checked = true;
}

void DvrGroupDialogModel::UnselectAll() {
  for (Row& r : rows_) r.checked = false;
}

// The refusals run in the order the header lists them. Members come from checked rows only, and
// are sorted and de-duplicated so they can be compared with the stored list and searched by
// Delete's lower_bound.
DvrOkStep DvrGroupDialogModel::Ok() {
  if (name_.empty()) return Refused(Refusal(text_, "IDS_X61X_NO_NAME_GROUP", "#37", "Group Name is Empty!"));
  if (NameInUse(*groups_, name_, editing_)) {
    return Refused(Refusal(text_, "IDS_X61X_SAME_NAME_GROUP", "#38", "Group Name is in used!"));
  }
  std::vector<int32_t> members;
  for (const Row& r : rows_) {
    if (r.checked) members.push_back(r.number);
  }
  if (members.empty()) return Refused(Refusal(text_, "IDS_X61X_NO_SEL_GROUP", "#44", "You must select one DVR!"));
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());

  accepted_ = true;
  if (editing_) {
    number_ = *editing_;
    const DvrGroup* group = GroupInUse(*groups_, editing_);
    // The name comparison here is case-sensitive, so a case-only rename counts as a change, unlike
    // a DVR's name_changed. A group no longer in use also counts as changed; Accept then refuses
    // it.
    changed_ = group == nullptr || group->name != name_ || group->members != members;
  } else {
    // Rechecked by Accept against the list at that time.
    number_ = FreeNumber(*groups_);
    changed_ = true;
  }
  members_ = std::move(members);
  DvrOkStep step;
  step.close = true;
  return step;
}

std::string DvrGroupDialogModel::Caption() const {
  return TextOr(text_, "IDD_X61X_PWSET_DVRGROUP_ADD", "DVR Group information");
}
std::string DvrGroupDialogModel::NameLabel() const { return TextOr(text_, "GroupName", "Group Name"); }
std::string DvrGroupDialogModel::SelectAllText() const {
  return TextOr(text_, "IDC_BTN_GROUP_SEL_ALL", "Select All");
}
std::string DvrGroupDialogModel::UnselectAllText() const {
  return TextOr(text_, "IDC_BTN_GROUP_UNSEL_ALL", "Unselect All");
}

// ---------------------------------------------------------------------------
// ValidGroupListModel

ValidGroupListModel::ValidGroupListModel(std::vector<DvrEntry> dvrs, std::vector<DvrGroup> groups, bool read_only,
                                         TextLookup text)
    : dvrs_(std::move(dvrs)), groups_(std::move(groups)), read_only_(read_only), text_(std::move(text)) {}

// May return a DVR that is not in use.
const DvrEntry* ValidGroupListModel::DvrByNumber(int32_t number) const { return FindDvr(dvrs_, number); }

// Searches on number alone and also returns groups not in use. The non-const overload below calls
// this one and casts const away from the result, since it is only reached through a non-const
// model.
const DvrGroup* ValidGroupListModel::GroupByNumber(int32_t number) const {
  for (const DvrGroup& g : groups_) {
    if (g.number == number) return &g;
  }
  return nullptr;
}

DvrGroup* ValidGroupListModel::GroupByNumber(int32_t number) {
  return const_cast<DvrGroup*>(std::as_const(*this).GroupByNumber(number));
}

std::size_t ValidGroupListModel::DvrsInUse() const { return CountInUse(dvrs_); }
std::size_t ValidGroupListModel::GroupsInUse() const { return CountInUse(groups_); }

// The root gets the groups in use in ByName order, each with dvr -1. A group gets one DVR node per
// ListFor row, carrying the group's number so Delete knows which group to remove the DVR from.
std::vector<DvrNode> ValidGroupListModel::Children(const DvrNode& node) const {
  std::vector<DvrNode> out;
  if (node.kind == DvrNode::Kind::kRoot) {
    std::vector<const DvrGroup*> groups;
    for (const DvrGroup& g : groups_) {
      if (g.in_use) groups.push_back(&g);
    }
    std::sort(groups.begin(), groups.end(),
              [](const DvrGroup* a, const DvrGroup* b) { return ByName(a->name, a->number, b->name, b->number); });
    for (const DvrGroup* g : groups) out.push_back({DvrNode::Kind::kGroup, g->number, -1});
  } else if (node.kind == DvrNode::Kind::kGroup) {
    for (const DvrRow& r : ListFor(node)) out.push_back({DvrNode::Kind::kDvr, node.group, r.number});
  }
  return out;
}

// Looks up names by number alone, so a node for a deleted group shows the empty name DeleteGroup
// left behind.
std::string ValidGroupListModel::TextOf(const DvrNode& node) const {
  switch (node.kind) {
    case DvrNode::Kind::kRoot: return TextOr(text_, "IDS_X61X_DVR_GROUP", "DVR Group");
    case DvrNode::Kind::kGroup: {
      const DvrGroup* g = GroupByNumber(node.group);
      return g != nullptr ? g->name : std::string();
    }
    case DvrNode::Kind::kDvr: {
      const DvrEntry* d = DvrByNumber(node.dvr);
      return d != nullptr ? d->name : std::string();
    }
  }
  return "";
}

// Skips members whose DVR is missing or not in use, so a group can list fewer rows than it has
// members. Rows are ordered by name, not by member number.
std::vector<DvrRow> ValidGroupListModel::ListFor(const DvrNode& node) const {
  std::vector<DvrRow> rows;
  switch (node.kind) {
    case DvrNode::Kind::kRoot: return DvrsInUseByName(dvrs_);
    case DvrNode::Kind::kGroup: {
      const DvrGroup* g = GroupInUse(groups_, node.group);
      if (g == nullptr) break;
      for (int32_t m : g->members) {
        const DvrEntry* d = DvrByNumber(m);
        if (d != nullptr && d->in_use) rows.push_back({d->number, d->name});
      }
      SortRows(rows);
      break;
    }
    case DvrNode::Kind::kDvr: {
      const DvrEntry* d = DvrByNumber(node.dvr);
      if (d != nullptr && d->in_use) rows.push_back({d->number, d->name});
      break;
    }
  }
  return rows;
}

// Delete and Edit depend only on the node's kind, the other two only on counts. With no DVR in
// use, New Group is off, because Ok needs a checked DVR.
ValidGroupListModel::Commands ValidGroupListModel::CommandsFor(const DvrNode& selected) const {
  Commands c;
  if (read_only_) return c;
  const std::size_t dvrs = DvrsInUse();
  c.remove = selected.kind != DvrNode::Kind::kRoot;
  c.edit = selected.kind == DvrNode::Kind::kGroup;
  c.add_dvr = dvrs < kMaxDvrs;
  c.new_group = dvrs > 0 && GroupsInUse() < kMaxDvrGroups;
  return c;
}

// The dialog keeps a pointer to dvrs_, a member of this model, so the model must stay where it is
// while the dialog is used.
DvrDialogModel ValidGroupListModel::AddDvr() const { return DvrDialogModel(dvrs_, std::nullopt, text_); }

DvrGroupDialogModel ValidGroupListModel::NewGroup() const {
  return DvrGroupDialogModel(dvrs_, groups_, std::nullopt, text_);
}

DvrGroupDialogModel ValidGroupListModel::EditGroup(int32_t group) const {
  return DvrGroupDialogModel(dvrs_, groups_, group, text_);
}

bool ValidGroupListModel::Accept(const DvrDialogModel& dialog) {
  // The list adds DVRs only; a DVR is renamed by the server that knows it.
  if (read_only_ || !dialog.accepted() || dialog.editing()) return false;
  if (DvrsInUse() >= kMaxDvrs) return false;
  // Repeats the dialog's decision against the current list: the number must still be the first
  // free one and the name still unused. A dialog built before another add therefore cannot land in
  // a taken slot.
  if (dialog.number() != FreeNumber(dvrs_) || NameInUse(dvrs_, dialog.name(), std::nullopt)) return false;
  DvrEntry entry;
  entry.in_use = true;
  entry.name = dialog.name();
  entry.number = dialog.number();
  PlaceInFreeSlot(dvrs_, std::move(entry));
  operations_.push_back({DvrListOp::Kind::kAddDvr, dialog.number(), dialog.name(), {}});
  changed_ = true;
  return true;
}

// An edit with nothing different is refused. The name check is repeated with the group's own
// number as the exception, and every member must still be a DVR in use.
bool ValidGroupListModel::Accept(const DvrGroupDialogModel& dialog) {
  if (read_only_ || !dialog.accepted() || !dialog.changed()) return false;
  if (NameInUse(groups_, dialog.name(), dialog.editing())) return false;
  const bool members_in_use = std::all_of(dialog.members().begin(), dialog.members().end(), [&](int32_t m) {
    const DvrEntry* d = DvrByNumber(m);
    return d != nullptr && d->in_use;
  });
  // An empty member list is refused here as well, so Accept never stores a group with no members.
  if (dialog.members().empty() || !members_in_use) return false;
  if (dialog.editing()) {
    // The stored copy is updated first, and the edit is recorded from it.
    DvrGroup* group = GroupByNumber(*dialog.editing());
    if (group == nullptr || !group->in_use) return false;
    group->name = dialog.name();
    group->members = dialog.members();
    operations_.push_back({DvrListOp::Kind::kEditGroup, group->number, group->name, group->members});
  } else {
    // For a new group, the limit and the free number are checked again. The operation is appended
    // before the group is moved into its slot, because the move empties `group`.
    if (GroupsInUse() >= kMaxDvrGroups || dialog.number() != FreeNumber(groups_)) return false;
    DvrGroup group;
    group.in_use = true;
    group.name = dialog.name();
    group.number = dialog.number();
    group.members = dialog.members();
    operations_.push_back({DvrListOp::Kind::kAddGroup, group.number, group.name, group.members});
    PlaceInFreeSlot(groups_, std::move(group));
  }
  changed_ = true;
  return true;
}

void ValidGroupListModel::DeleteGroup(DvrGroup& group) {
  // The name goes with the operation: the store deletes nothing when the
  // slot holds another group by then.
  operations_.push_back({DvrListOp::Kind::kDeleteGroup, group.number, group.name, {}});
  // The slot keeps its number but becomes free, so FreeNumber hands it to the next new group.
  group.members.clear();
  group.in_use = false;
  group.name.clear();
  changes_.push_back({kChangeGroupDeleted, group.number});
  changed_ = true;
}

// A group node goes straight to DeleteGroup. A DVR node is removed from its group's members by
// binary search, which relies on members being sorted, and nothing happens when it is not a
// member. For example, with members {3, 5} where DVR 5 is not in use, removing 3 leaves no member
// in use, so the whole group is deleted. The DVR itself never leaves dvrs_.
DvrNode ValidGroupListModel::Delete(const DvrNode& node) {
  if (read_only_ || node.kind == DvrNode::Kind::kRoot) return node;
  DvrGroup* group = GroupByNumber(node.group);
  if (group == nullptr || !group->in_use) return node;
  if (node.kind == DvrNode::Kind::kDvr) {
    auto member = std::lower_bound(group->members.begin(), group->members.end(), node.dvr);
    if (member == group->members.end() || *member != node.dvr) return node;
    group->members.erase(member);
    const bool members_left = std::any_of(group->members.begin(), group->members.end(), [&](int32_t m) {
      const DvrEntry* d = DvrByNumber(m);
      return d != nullptr && d->in_use;
    });
    if (members_left) {
      operations_.push_back({DvrListOp::Kind::kEditGroup, group->number, group->name, group->members});
      changed_ = true;
      return {DvrNode::Kind::kGroup, group->number, -1};
    }
  }
  DeleteGroup(*group);
  // A default DvrNode is the root.
  return {};
}

std::string ValidGroupListModel::Caption() const { return TextOr(text_, "IDD_X61X_PWSET_DVR", "Valid Group List"); }
std::string ValidGroupListModel::TreeTitle() const { return TextOr(text_, "#26", "Group List"); }
std::string ValidGroupListModel::ListTitle() const { return TextOr(text_, "#25", "DVR Client List"); }

// Returns an empty string only for a value outside the four commands.
std::string ValidGroupListModel::Tip(Command command) const {
  switch (command) {
    case Command::kNewGroup: return TextOr(text_, "#40", "New Group");
    case Command::kAddDvr: return TextOr(text_, "#39", "Add DVR");
    case Command::kDelete: return TextOr(text_, "#41", "Delete");
    case Command::kEdit: return TextOr(text_, "#42", "Edit");
  }
  return "";
}

// ---------------------------------------------------------------------------
// RestrictionChoices

RestrictionChoices::RestrictionChoices(const std::vector<DvrEntry>& dvrs, const std::vector<DvrGroup>& groups,
                                       uint16_t shown_mode, int32_t shown_number, const TextLookup& text) {
  // The entries are ordered as "all DVRs", then the groups in use by ByName, then the shown
  // account's own DVR when its one-DVR restriction names a DVR still in use. That last entry is
  // labelled with "#45" and the name, and flagged kept_as_loaded. A restriction to a DVR not in
  // use gets no entry.
  entries_.push_back({KeyOrTable(text, "IDS_X61X_ALL_REGION", "#33", "All DVR"), kDvrModeAll, 0, false});
  std::vector<const DvrGroup*> in_use;
  for (const DvrGroup& g : groups) {
    if (g.in_use) in_use.push_back(&g);
  }
  std::sort(in_use.begin(), in_use.end(),
            [](const DvrGroup* a, const DvrGroup* b) { return ByName(a->name, a->number, b->name, b->number); });
  for (const DvrGroup* g : in_use) entries_.push_back({g->name, kDvrModeGroup, g->number, false});
  if (shown_mode == kDvrModeOne) {
    const DvrEntry* d = FindDvr(dvrs, shown_number);
    if (d != nullptr && d->in_use) {
      entries_.push_back({TextOr(text, "#45", "DVR") + ": " + d->name, kDvrModeOne, d->number, true});
    }
  }
}

int RestrictionChoices::IndexOf(uint16_t mode, int32_t number) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const RestrictionChoice& e = entries_[i];
    // For mode all the number is ignored, so any number finds the first entry. Other modes need
    // both the mode and the number to match, and the first match wins.
    if (e.mode == mode && (mode == kDvrModeAll || e.number == number)) return static_cast<int>(i);
  }
  return -1;
}

int RestrictionChoices::Complete(std::string_view prefix) const {
  if (prefix.empty()) return -1;
  // Lower-cases the prefix and each entry's text and tries the entries in their order. With "All
  // DVR", "Garage" and "Gate", the prefix "GA" picks "Garage", index 1.
  const std::string folded = platform::text::ToLower(prefix);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (platform::text::ToLower(entries_[i].text).starts_with(folded)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace kex::keyledger::dialogs
