// SetupTreeModel: the account setup window's tree as a Qt item model over a
// PasswordSetupSession. Four level groups on top (Guest, User, PowerUser,
// Supervisor, labelled by the session); under each the accounts of
// session.Members(group), labelled with their IDs; under an account its DVR
// profiles (session.ProfileNames), as far as the background loader has them.
//
// The model keeps nothing per account but the profile names it was asked
// for, so 20,000 accounts cost nothing until their rows are looked at (use
// it with uniform row heights). It does not follow the session by itself:
// after every command the window calls Refresh().
//
// Ownership: the session must outlive the model. Thread-safety: GUI thread
// only.
#pragma once

#include <QAbstractItemModel>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "keyledger/dialogs/password_setup_session.h"

namespace kex::keyledger::qt {

class SetupTreeModel final : public QAbstractItemModel {
 public:
  explicit SetupTreeModel(const dialogs::PasswordSetupSession& session, QObject* parent = nullptr);

  // Brings the rows up to the session: a reset when accounts came or went
  // (tree_version() changed); the profile rows of an account whose loaded
  // profiles changed are replaced; otherwise the labels are re-read.
  void Refresh();

  // The node of a row (an invalid index is no node: nullopt), and the row of
  // a node (invalid when the session has no such node).
  std::optional<dialogs::SetupNode> NodeAt(const QModelIndex& index) const;
  QModelIndex IndexOf(const dialogs::SetupNode& node) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const std::vector<std::string>& Profiles(int account) const;

  const dialogs::PasswordSetupSession& session_;
  uint64_t version_ = 0;
  // The profile names shown under the accounts looked at so far.
  mutable std::unordered_map<int, std::vector<std::string>> profiles_;
};

}  // namespace kex::keyledger::qt
