/*
 * Shows the session's accounts as a three-level Qt tree without storing rows. Each index's
 * internal id encodes its parent, so NodeAt decodes an index into a SetupNode by asking the
 * session, and IndexOf walks from a node back to an index. Profile names are the only cached data:
 * Profiles() fetches them lazily into profiles_, and they stay there until Refresh sees the
 * session has moved on. Refresh must be called after every session change; it chooses between a
 * full reset, replacing one account's profile rows, and repainting labels.
 */
#include "keyledger/qt/setup_tree_model.h"

#include <algorithm>

#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::NodeKind;
using dialogs::SetupNode;

// What a row's internal id says about its parent: 0 a level group (no
// parent); 1 + g an account under group g; kProfileBase + a a profile under
// account a.
constexpr quintptr kTop = 0;
// Must stay above 1 + the last group index so account-row ids and profile-row ids never overlap.
// Example: the profiles of account 12 carry id 8 + 12 = 20.
constexpr quintptr kProfileBase = 8;

}  // namespace

SetupTreeModel::SetupTreeModel(const dialogs::PasswordSetupSession& session, QObject* parent)
    : QAbstractItemModel(parent), session_(session), version_(session.tree_version()) {}

const std::vector<std::string>& SetupTreeModel::Profiles(int account) const {
  auto it = profiles_.find(account);
  // On a cache miss the names are fetched once and kept, so rowCount and data see one list until
  // Refresh replaces it. The map is mutable because this runs inside const model methods.
  if (it == profiles_.end()) it = profiles_.emplace(account, session_.ProfileNames(account)).first;
  return it->second;
}

void SetupTreeModel::Refresh() {
  // A new tree version means accounts came or went and any row position may differ, so only a full
  // reset stays consistent, and the whole profile cache goes with it.
  if (session_.tree_version() != version_) {
    beginResetModel();
    version_ = session_.tree_version();
    profiles_.clear();
    endResetModel();
    return;
  }
  // Profiles loaded since the rows were made: the rows of those accounts are
  // replaced. The map is looked up afresh after each signal, as the views
  // may ask about other accounts meanwhile.
  std::vector<std::pair<int, std::vector<std::string>>> changed;
  // Only cached accounts are compared; others fetch fresh names when first shown. Differences are
  // gathered first because the signals below may re-enter Profiles() and add to profiles_
  // mid-iteration.
  for (const auto& [account, names] : profiles_) {
    std::vector<std::string> now = session_.ProfileNames(account);
    if (now != names) changed.emplace_back(account, std::move(now));
  }
  for (auto& [account, now] : changed) {
    const QModelIndex row = IndexOf(session_.NodeOf(account));
    // An account that no longer has a row is simply dropped from the cache.
    if (!row.isValid()) {
      profiles_.erase(account);
      continue;
    }
    // Rows are removed and then inserted, since the count may change. Example: 3 cached names
    // becoming 5 gives a removal of rows 0-2, then an insertion of rows 0-4.
    if (const int old = static_cast<int>(Profiles(account).size()); old > 0) {
      beginRemoveRows(row, 0, old - 1);
      // Cleared between begin and end so rowCount already reports 0 when endRemoveRows runs.
      profiles_[account].clear();
      endRemoveRows();
    }
    if (!now.empty()) {
      beginInsertRows(row, 0, static_cast<int>(now.size()) - 1);
      profiles_[account] = std::move(now);
      endInsertRows();
    }
  }
  // Labels (an ID edited in place keeps its row).
  for (int g = 0; g < dialogs::PasswordSetupSession::kGroups; ++g) {
    // Each group's account labels are repainted in one dataChanged span; an empty group has no
    // rows to repaint.
    const int n = static_cast<int>(session_.Members(g).size());
    if (n == 0) continue;
    const QModelIndex group = index(g, 0);
    emit dataChanged(index(0, 0, group), index(n - 1, 0, group), {Qt::DisplayRole});
  }
}

std::optional<SetupNode> SetupTreeModel::NodeAt(const QModelIndex& at) const {
  if (!at.isValid() || at.model() != this) return std::nullopt;
  const quintptr id = at.internalId();
  // For top rows the row number is the group index, and there is no account (-1).
  if (id == kTop) return SetupNode{NodeKind::kLevel, at.row(), -1, {}};
  if (id < kProfileBase) {
    const int group = static_cast<int>(id - 1);
    const std::vector<int>& members = session_.Members(group);
    // Rejects a stale index whose row lies past the current member list.
    if (at.row() >= static_cast<int>(members.size())) return std::nullopt;
    return SetupNode{NodeKind::kAccount, group, members[static_cast<std::size_t>(at.row())], {}};
  }
  const int account = static_cast<int>(id - kProfileBase);
  const std::vector<std::string>& names = Profiles(account);
  if (at.row() >= static_cast<int>(names.size())) return std::nullopt;
  // NodeOf supplies the group and account; only the kind and the profile name are overwritten.
  SetupNode node = session_.NodeOf(account);
  node.kind = NodeKind::kProfile;
  node.profile = names[static_cast<std::size_t>(at.row())];
  return node;
}

QModelIndex SetupTreeModel::IndexOf(const SetupNode& node) const {
  if (node.group < 0 || node.group >= dialogs::PasswordSetupSession::kGroups) return {};
  const QModelIndex group = index(node.group, 0);
  if (node.kind == NodeKind::kLevel) return group;
  const std::vector<int>& members = session_.Members(node.group);
  const auto at = std::find(members.begin(), members.end(), node.account);
  if (at == members.end()) return {};
  // An account's row is its position in the group's member list, found by a linear search.
  const QModelIndex account = index(static_cast<int>(at - members.begin()), 0, group);
  if (node.kind == NodeKind::kAccount) return account;
  const std::vector<std::string>& names = Profiles(node.account);
  const auto name = std::find(names.begin(), names.end(), node.profile);
  if (name == names.end()) return {};
  return index(static_cast<int>(name - names.begin()), 0, account);
}

QModelIndex SetupTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Bounds come from rowCount, so no index is ever made for a row the session lacks.
  if (column != 0 || row < 0 || row >= rowCount(parent)) return {};
  if (!parent.isValid()) return createIndex(row, 0, kTop);
  const std::optional<SetupNode> node = NodeAt(parent);
  if (!node) return {};
  // Example: the rows under group 2 get id 3, and the rows under account 12 get id 20.
  if (node->kind == NodeKind::kLevel) return createIndex(row, 0, static_cast<quintptr>(1 + node->group));
  return createIndex(row, 0, kProfileBase + static_cast<quintptr>(node->account));
}

QModelIndex SetupTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const quintptr id = child.internalId();
  if (id == kTop) return {};
  // The parent of an account row is group row id - 1; the parent of a profile row is found through
  // the session with a member search.
  if (id < kProfileBase) return createIndex(static_cast<int>(id - 1), 0, kTop);
  return IndexOf(session_.NodeOf(static_cast<int>(id - kProfileBase)));
}

int SetupTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return dialogs::PasswordSetupSession::kGroups;
  // Only column 0 has children.
  if (parent.column() != 0) return 0;
  const std::optional<SetupNode> node = NodeAt(parent);
  if (!node) return 0;
  switch (node->kind) {
    case NodeKind::kLevel:
      return static_cast<int>(session_.Members(node->group).size());
    case NodeKind::kAccount:
      return static_cast<int>(Profiles(node->account).size());
    case NodeKind::kProfile:
      return 0;
  }
  return 0;
}

int SetupTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool SetupTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant SetupTreeModel::data(const QModelIndex& at, int role) const {
  if (role != Qt::DisplayRole) return {};
  const std::optional<SetupNode> node = NodeAt(at);
  if (!node) return {};
  switch (node->kind) {
    case NodeKind::kLevel:
      return Q(session_.GroupText(node->group));
    case NodeKind::kAccount:
      return Q(session_.IdOf(node->account));
    case NodeKind::kProfile:
      return Q(node->profile);
  }
  return {};
}

Qt::ItemFlags SetupTreeModel::flags(const QModelIndex& at) const {
  if (!at.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Profile ids mark leaves, so views need not ask them for children.
  if (at.internalId() >= kProfileBase) f |= Qt::ItemNeverHasChildren;
  return f;
}

}  // namespace kex::keyledger::qt
