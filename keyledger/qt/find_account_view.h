// The two one-box dialogs of the account setup window.
//
// FindAccountView ("findAccount"): caption "IDD_PWSET_FIND" ("Search
// Account"), the label "Search_ID", the box "findId", "Go" ("go") and
// "cancel". Go closes it as Accepted; typed() is the ID as typed.
//
// RecheckPasswordView ("recheckDialog"): the password of a locked account,
// asked before it may be changed. Caption dialogs::RecheckCaption, the
// account's ID shown ("recheckId"), the password box "recheckPassword", "ok"
// and "cancel". The caller compares what was typed.
//
// Ownership: `services` must outlive the view. Thread-safety: GUI thread only.
#pragma once

#include <QDialog>
#include <string>

#include "keyledger/dialogs/dialog_services.h"

class QLineEdit;

namespace kex::keyledger::qt {

class FindAccountView final : public QDialog {
  Q_OBJECT

 public:
  explicit FindAccountView(dialogs::DialogServices& services, QWidget* parent = nullptr);
  std::string typed() const;

 private:
  QLineEdit* id_ = nullptr;
};

class RecheckPasswordView final : public QDialog {
  Q_OBJECT

 public:
  RecheckPasswordView(const std::string& id, dialogs::DialogServices& services, QWidget* parent = nullptr);
  std::string typed() const;

 private:
  QLineEdit* password_ = nullptr;
};

}  // namespace kex::keyledger::qt
