// The rules of the dialogs that keep the DVR list and the DVR groups, and of
// the drop-down that picks an account's DVR restriction:
//
//   ValidGroupListModel   the Valid Group List: the group tree, the DVR list
//                         of a node, its commands and their effects
//   DvrDialogModel        one DVR's name (adding one; editing is supported)
//   DvrGroupDialogModel   one group's name and its checked member DVRs
//   RestrictionChoices    "all DVRs" and the groups, for an account
//
// The models work on copies of the store's lists. Numbers are slot numbers:
// a new entry takes the number of the first entry not in use, or else is
// appended and numbered by its position (as AddDvr of dvr_list.h does), so
// an entry's number is its position in a list the store wrote.
//
// Texts: every text is asked of the TextLookup by language key; the
// library's string-table texts by "#<number>" ("#25".."#45"); the English
// text when neither answers.
//
// Thread-safety: none; the dialog's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/dialogs/dialog_text.h"
#include "keyledger/store/account_changes.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/lists.h"

namespace kex::keyledger::dialogs {

inline constexpr std::size_t kMaxDvrs = 12000;
inline constexpr std::size_t kMaxDvrGroups = 5000;
// The group dialog's name box; the stored field takes kMaxDvrNameLength.
inline constexpr std::size_t kGroupNameLimit = 32;

// OK of a dialog: the refusal to show (the dialog stays open with what was
// typed), or close.
struct DvrOkStep {
  bool close = false;
  std::optional<DialogMessage> refusal;
};

// A DVR as the dialogs show it.
struct DvrRow {
  int32_t number = 0;
  std::string name;
  bool operator==(const DvrRow&) const = default;
};

// The DVR dialog: adds a DVR, or renames the one given.
//
// REQUIRES: `dvrs` outlives the model and does not change while it is used.
class DvrDialogModel {
 public:
  // `editing`: the number of the DVR being edited, or nullopt to add one.
  DvrDialogModel(const std::vector<DvrEntry>& dvrs, std::optional<int32_t> editing, TextLookup text);
  DvrDialogModel(std::vector<DvrEntry>&&, std::optional<int32_t>, TextLookup) = delete;  // kept by reference

  // At most kMaxDvrNameLength bytes are kept.
  void set_name(std::string_view text) { name_ = Clip(text, kMaxDvrNameLength); }
  const std::string& name() const { return name_; }

  // OK: an empty name is refused ("IDS_X61X_NO_NAME"), and so is the name of
  // another DVR in use, compared without regard to case
  // ("IDS_X61X_SAME_NAME"). Accepted: a new DVR takes the first free number;
  // an edited one keeps its number and is flagged name_changed when the name
  // differs other than in letter case (a case-only rename keeps the new
  // spelling unflagged).
  DvrOkStep Ok();

  // After an accepted Ok().
  bool accepted() const { return accepted_; }
  int32_t number() const { return number_; }
  bool added() const { return accepted_ && !editing_; }
  bool name_changed() const { return name_changed_; }
  std::optional<int32_t> editing() const { return editing_; }

  std::string Caption() const;
  std::string NameLabel() const;

 private:
  const std::vector<DvrEntry>* dvrs_;
  std::optional<int32_t> editing_;
  TextLookup text_;
  std::string name_;
  std::string old_name_;
  int32_t number_ = -1;
  bool accepted_ = false;
  bool name_changed_ = false;
};

// The DVR Group dialog: a new group, or the one given, with a check mark
// per DVR in use.
//
// REQUIRES: `dvrs` and `groups` outlive the model and do not change while it
// is used.
class DvrGroupDialogModel {
 public:
  struct Row {
    int32_t number = 0;  // the DVR's
    std::string name;
    bool checked = false;
  };

  // `editing`: the number of the group being edited, or nullopt for a new
  // one (named "Group N", the first such name no group in use has).
  DvrGroupDialogModel(const std::vector<DvrEntry>& dvrs, const std::vector<DvrGroup>& groups,
                      std::optional<int32_t> editing, TextLookup text);
  // Both lists are kept by reference.
  DvrGroupDialogModel(std::vector<DvrEntry>&&, const std::vector<DvrGroup>&, std::optional<int32_t>,
                      TextLookup) = delete;
  DvrGroupDialogModel(const std::vector<DvrEntry>&, std::vector<DvrGroup>&&, std::optional<int32_t>,
                      TextLookup) = delete;

  // At most kGroupNameLimit bytes are kept.
  void set_name(std::string_view text) { name_ = Clip(text, kGroupNameLimit); }
  const std::string& name() const { return name_; }

  // The DVRs in use by name (without regard to case), checked when members.
  const std::vector<Row>& rows() const { return rows_; }
  // Rows outside the list are ignored.
  void Toggle(std::size_t row);
  void SelectAll();
  void UnselectAll();

  // OK: an empty name ("IDS_X61X_NO_NAME_GROUP"), the name of another group
  // in use compared without regard to case ("IDS_X61X_SAME_NAME_GROUP"),
  // and no checked DVR ("IDS_X61X_NO_SEL_GROUP") are refused in that order.
  // Accepted: the checked DVRs become the members, ascending; a new group
  // takes the first free number, an edited one keeps its own.
  DvrOkStep Ok();

  // After an accepted Ok().
  bool accepted() const { return accepted_; }
  int32_t number() const { return number_; }
  const std::vector<int32_t>& members() const { return members_; }
  bool added() const { return accepted_ && !editing_; }
  // An added group, or an edited one whose name (even only its letter case)
  // or members differ.
  bool changed() const { return changed_; }
  std::optional<int32_t> editing() const { return editing_; }

  std::string Caption() const;
  std::string NameLabel() const;
  std::string SelectAllText() const;
  std::string UnselectAllText() const;

 private:
  const std::vector<DvrGroup>* groups_;
  std::optional<int32_t> editing_;
  TextLookup text_;
  std::string name_;
  std::vector<Row> rows_;
  std::vector<int32_t> members_;
  int32_t number_ = -1;
  bool accepted_ = false;
  bool changed_ = false;
};

// A node of the group tree.
struct DvrNode {
  enum class Kind { kRoot, kGroup, kDvr };
  Kind kind = Kind::kRoot;
  int32_t group = -1;  // kGroup and kDvr: the group's number
  int32_t dvr = -1;    // kDvr: the DVR's number
  bool operator==(const DvrNode&) const = default;
};

// One entry of the change list the caller gets back.
struct DvrListChange {
  int32_t kind = 0;
  int32_t number = 0;
};
inline constexpr int32_t kChangeGroupDeleted = 2;

// The Valid Group List on copies of the DVR list and the groups.
class ValidGroupListModel {
 public:
  struct Commands {
    bool new_group = false;
    bool add_dvr = false;
    bool remove = false;
    bool edit = false;
    bool operator==(const Commands&) const = default;
  };
  enum class Command { kNewGroup, kAddDvr, kDelete, kEdit };

  ValidGroupListModel(std::vector<DvrEntry> dvrs, std::vector<DvrGroup> groups, bool read_only, TextLookup text);

  // The tree: the root's children are the groups in use by name (without
  // regard to case); a group's are its members in use by name. A DVR node
  // has none; nor has a node that names nothing in use.
  std::vector<DvrNode> Children(const DvrNode& node) const;
  // A node's text: "IDS_X61X_DVR_GROUP" for the root, else the name.
  std::string TextOf(const DvrNode& node) const;
  // The list beside the tree: every DVR in use for the root, a group's
  // members in use, a DVR node's own DVR; by name.
  std::vector<DvrRow> ListFor(const DvrNode& node) const;

  // What may be done with `selected`: nothing in read-only mode; otherwise
  // Delete below the root, Edit on a group, Add DVR while fewer than
  // kMaxDvrs DVRs are in use, New Group while a DVR is in use and fewer
  // than kMaxDvrGroups groups are.
  Commands CommandsFor(const DvrNode& selected) const;

  // The dialogs of the commands. REQUIRES: the returned model is used and
  // handed to Accept before anything else changes this model.
  DvrDialogModel AddDvr() const;
  DvrGroupDialogModel NewGroup() const;
  DvrGroupDialogModel EditGroup(int32_t group) const;

  // Takes over what an accepted dialog holds: the DVR goes into its slot
  // (a free one or appended) in use; a new group likewise; an edited group
  // gets the dialog's name and members. False (nothing changes) for a
  // dialog that was not accepted, an edit without changes, an edited DVR
  // (the list only adds DVRs; the server renames them), a refused command
  // (read-only, a limit reached) or a dialog whose number or name another
  // change has taken meanwhile.
  bool Accept(const DvrDialogModel& dialog);
  bool Accept(const DvrGroupDialogModel& dialog);

  // Delete on `node`. A DVR under a group leaves the group; a group left
  // without a member in use is deleted with it. A group is deleted: its
  // members cleared, not in use, a change entry {kChangeGroupDeleted,
  // number}. Returns the node to select afterwards (the group when it
  // stays, else the root); `node` itself when nothing was deleted (root,
  // read-only, a node that names nothing).
  DvrNode Delete(const DvrNode& node);

  bool read_only() const { return read_only_; }
  bool changed() const { return changed_; }
  const std::vector<DvrEntry>& dvrs() const { return dvrs_; }
  const std::vector<DvrGroup>& groups() const { return groups_; }
  const std::vector<DvrListChange>& change_list() const { return changes_; }
  // The edits in order, for the store to replay on its own lists.
  const std::vector<DvrListOp>& operations() const { return operations_; }

  std::string Caption() const;
  std::string TreeTitle() const;
  std::string ListTitle() const;
  // The tool tip of a command.
  std::string Tip(Command command) const;

 private:
  const DvrEntry* DvrByNumber(int32_t number) const;
  DvrGroup* GroupByNumber(int32_t number);
  const DvrGroup* GroupByNumber(int32_t number) const;
  std::size_t DvrsInUse() const;
  std::size_t GroupsInUse() const;
  void DeleteGroup(DvrGroup& group);

  std::vector<DvrEntry> dvrs_;
  std::vector<DvrGroup> groups_;
  bool read_only_;
  TextLookup text_;
  bool changed_ = false;
  std::vector<DvrListChange> changes_;
  std::vector<DvrListOp> operations_;
};

// The restriction drop-down of an account.
struct RestrictionChoice {
  std::string text;
  uint16_t mode = kDvrModeAll;
  int32_t number = 0;
  // The account's own one-DVR restriction: shown and kept, never offered to
  // other accounts.
  bool kept_as_loaded = false;
};

class RestrictionChoices {
 public:
  // Entries: "IDS_X61X_ALL_REGION" (all DVRs: mode 0, number 0), the groups
  // in use by name (mode 2, group number), and when the shown account is
  // restricted to one DVR in use (mode 1) an entry for that DVR, last.
  RestrictionChoices(const std::vector<DvrEntry>& dvrs, const std::vector<DvrGroup>& groups, uint16_t shown_mode,
                     int32_t shown_number, const TextLookup& text);

  const std::vector<RestrictionChoice>& entries() const { return entries_; }
  // The entry of a restriction, or -1 (a deleted group, for one).
  int IndexOf(uint16_t mode, int32_t number) const;
  // Typing completion: the first entry whose text starts with `prefix`
  // without regard to case, or -1 (also for an empty prefix).
  int Complete(std::string_view prefix) const;

 private:
  std::vector<RestrictionChoice> entries_;
};

}  // namespace kex::keyledger::dialogs
