// The on-screen keyboard button of the account dialogs: starts the
// desktop's on-screen keyboard ("onboard", looked up on PATH when the button
// is made) as a detached process. Hidden when none is installed; a failed
// start is silent.
//
// Object name "keyboard". Thread-safety: GUI thread only; owned by its
// parent. The keyboard process outlives the dialog.
#pragma once

#include <QString>
#include <QToolButton>

namespace kex::keyledger::qt {

class OnScreenKeyboardButton final : public QToolButton {
 public:
  explicit OnScreenKeyboardButton(QWidget* parent = nullptr);

  // The keyboard program found ("" when none: the button is hidden).
  const QString& program() const { return program_; }

 private:
  void Start();

  QString program_;
};

}  // namespace kex::keyledger::qt
