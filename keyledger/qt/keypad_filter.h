// The remote-keypad translation on a dialog: a remote keypad sends its keys
// with Alt held; in the listed fields (drop-down ID lists and digit-entry
// password boxes) dialogs::Translate says what they mean, and this filter
// carries it out: focus the next field, drop a list down and move in it,
// delete the last character, type a digit without Alt. A key Translate
// swallows never reaches the field.
//
// The filter watches the listed fields (a list's edit part and drop-down
// too) and the dialog itself; a key the focused field passes on to the
// dialog is translated once. Ctrl+Enter on any field moves on as Tab does.
//
// Ownership: a child of the dialog; the widgets of the table belong to the
// dialog. Thread-safety: GUI thread only.
#pragma once

#include <QObject>
#include <QtGlobal>
#include <utility>
#include <vector>

#include "keyledger/dialogs/keypad_translation.h"

class QKeyEvent;
class QWidget;

namespace kex::keyledger::qt {

class KeypadFilter final : public QObject {
 public:
  using Table = std::vector<std::pair<QWidget*, dialogs::FieldKind>>;

  // Installs itself on `dialog` and on every widget of `table`.
  KeypadFilter(QWidget& dialog, Table table);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The table entry that `w` belongs to (itself, a list's edit part or
  // drop-down), or null.
  QWidget* FieldOf(QWidget* w) const;
  dialogs::FieldKind KindOf(QWidget* field) const;
  bool Handle(QWidget* field, QKeyEvent& key, bool dialog_focused);
  void Carry(dialogs::KeypadEffect effect, QWidget*& field, int digit);

  QWidget& dialog_;
  Table table_;
  // The last key a field passed on: when the field ignores it, the same
  // event goes on to the dialog, where it must not be translated again. The
  // pointer is only compared; with the time stamp and key it tells that
  // event from a later one made at the same address.
  struct Passed {
    const QKeyEvent* event = nullptr;
    quint64 timestamp = 0;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool operator==(const Passed&) const = default;
  };
  static Passed SignatureOf(const QKeyEvent& key);
  Passed passed_;
};

}  // namespace kex::keyledger::qt
