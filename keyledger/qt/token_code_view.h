// The token code dialog of the safe-mode token functions: a banner, the
// note (the proof text when a token is being verified), the code box (at
// most 32 characters, cut by dialogs::FilterTokenCode at the first
// character that is neither an English letter nor a digit, the caret put
// where it was cut), the rule text, the on-screen keyboard, OK and Cancel.
//
// Object names: "banner", "note", "codeLabel", "code", "rule", "keyboard",
// "ok", "cancel".
//
// Ownership: `services` must outlive the view. Thread-safety: GUI thread
// only.
#pragma once

#include <QDialog>
#include <string>

#include "keyledger/dialogs/dialog_services.h"

class QLineEdit;

namespace kex::keyledger::qt {

class TokenCodeView final : public QDialog {
  Q_OBJECT

 public:
  TokenCodeView(bool proof, dialogs::DialogServices& services, QWidget* parent = nullptr);

  // The code typed: letters and digits only (the caller upper-cases it).
  std::string code() const;

 private:
  void Filter(const QString& typed);

  QLineEdit* code_ = nullptr;
};

}  // namespace kex::keyledger::qt
