/*
 * Turns key presses on a dialog's listed fields, and on the dialog itself, into the effects
 * dialogs::Translate returns, and carries them out with Qt calls. eventFilter finds the field a
 * key belongs to by walking up the widget's parents. Handle builds a KeypadPress from the key, the
 * field's kind and whether its drop-down is open. Carry then applies each effect in turn. passed_
 * links the two paths: a key a field let through is remembered, so that the same event arriving at
 * the dialog is not translated a second time.
 */
#include "keyledger/qt/keypad_filter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

namespace kex::keyledger::qt {
namespace {

using dialogs::FieldKind;
using dialogs::KeypadEffect;
using dialogs::KeypadKey;

// QWidget::focusNextChild is protected; the dialog moves on as Tab does.
struct FocusAccess : QWidget {
  using QWidget::focusNextChild;
};

// Calls the protected member through a pointer-to-member taken via FocusAccess, so the dialog
// picks the next widget in its own tab chain; whether a widget was found is ignored.
void FocusNext(QWidget& dialog) {
  bool (QWidget::*next)() = &FocusAccess::focusNextChild;
  (void)(dialog.*next)();
}

// Modifiers are not looked at here; Return and the keypad's Enter both become kEnter.
KeypadKey KeyOf(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return KeypadKey::kEnter;
    case Qt::Key_Up:
      return KeypadKey::kUp;
    case Qt::Key_Down:
      return KeypadKey::kDown;
    case Qt::Key_Left:
      return KeypadKey::kLeft;
    case Qt::Key_Right:
      return KeypadKey::kRight;
    default:
      break;
  }
  // Key_0 to Key_9 are consecutive codes, so the range test catches every digit; anything else is
  // kOther.
  return key >= Qt::Key_0 && key <= Qt::Key_9 ? KeypadKey::kDigit : KeypadKey::kOther;
}

// A key typed on `target` without modifiers, as if the keypad had sent it
// without Alt.
void Type(QWidget* target, int key, const QString& text) {
  // sendEvent delivers at once and through installed filters, so this press reaches eventFilter
  // again, now carrying no Alt or Ctrl.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &release);
}

}  // namespace

// As a Qt child of the dialog the filter is deleted with it. It also watches the dialog, to see
// keys that no listed field took.
KeypadFilter::KeypadFilter(QWidget& dialog, Table table) : QObject(&dialog), dialog_(dialog), table_(std::move(table)) {
  dialog_.installEventFilter(this);
  for (const auto& [widget, kind] : table_) {
    widget->installEventFilter(this);
    // An open drop-down takes the keys itself.
    if (auto* combo = qobject_cast<QComboBox*>(widget)) combo->view()->installEventFilter(this);
  }
}

// The walk stops at the dialog, so a widget outside every listed field gives null even though the
// dialog is its ancestor.
QWidget* KeypadFilter::FieldOf(QWidget* w) const {
  // Up the parents: a list's edit part and its drop-down (a window of its
  // own whose parent is the list) belong to the list.
  for (; w != nullptr && w != &dialog_; w = w->parentWidget()) {
    for (const auto& entry : table_) {
      if (entry.first == w) return w;
    }
  }
  return nullptr;
}

// Linear search; kNone for a widget not in the table, the same kind Handle uses when no field is
// involved.
FieldKind KeypadFilter::KindOf(QWidget* field) const {
  for (const auto& [widget, kind] : table_) {
    if (widget == field) return kind;
  }
  return FieldKind::kNone;
}

// A default Passed has a null pointer, so it never equals the signature of a real event.
KeypadFilter::Passed KeypadFilter::SignatureOf(const QKeyEvent& key) {
  return {&key, key.timestamp(), key.key(), key.modifiers()};
}

bool KeypadFilter::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses on widgets are looked at; releases and other events go on untouched.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  auto* widget = static_cast<QWidget*>(watched);
  if (widget != &dialog_) {
    QWidget* field = FieldOf(widget);
    // A key at a widget that belongs to no listed field is left alone.
    return field != nullptr && Handle(field, *key, /*dialog_focused=*/false);
  }
  // At the dialog: a key that a listed field passed on was translated there.
  if (SignatureOf(*key) == passed_) return false;
  QWidget* focus = dialog_.focusWidget();
  // With focus on a listed field, its own filter already saw the key, so the dialog lets it pass.
  if (focus != nullptr && FieldOf(focus) != nullptr) return false;
  // Focus elsewhere, e.g. on a button, translates with no field; dialog_focused is true only when
  // nothing or the dialog itself has focus.
  return Handle(nullptr, *key, /*dialog_focused=*/focus == nullptr || focus == &dialog_);
}

bool KeypadFilter::Handle(QWidget* field, QKeyEvent& key, bool dialog_focused) {
  dialogs::KeypadPress press;
  press.key = KeyOf(key.key());
  // Example: Key_7 gives kDigit and 7 - 0 = 7; any non-digit key carries 0.
  press.digit = press.key == KeypadKey::kDigit ? key.key() - Qt::Key_0 : 0;
  press.alt = key.modifiers().testFlag(Qt::AltModifier);
  press.ctrl = key.modifiers().testFlag(Qt::ControlModifier);
  press.focused = field != nullptr ? KindOf(field) : FieldKind::kNone;
  press.dialog_focused = dialog_focused;
  auto* combo = qobject_cast<QComboBox*>(field);
  press.list_open = combo != nullptr && combo->view()->isVisible();
  const dialogs::KeypadResult result = dialogs::Translate(press);
  // Effects run in the order given; `field` is passed by reference, so after kFocusFirstList the
  // later effects act on the newly focused list.
  for (const KeypadEffect effect : result.effects) Carry(effect, field, press.digit);
  // A swallowed key travels no further, so the mark is cleared; a passed key is kept for the
  // dialog-level check.
  passed_ = result.swallow ? Passed{} : SignatureOf(key);
  return result.swallow;
}

void KeypadFilter::Carry(KeypadEffect effect, QWidget*& field, int digit) {
  auto* combo = qobject_cast<QComboBox*>(field);
  switch (effect) {
    case KeypadEffect::kFocusFirstList:
      // Only the first kList entry is used: the inner break leaves the loop. Without any list
      // nothing happens.
      for (const auto& [widget, kind] : table_) {
        if (kind != FieldKind::kList) continue;
        widget->setFocus(Qt::OtherFocusReason);
        field = widget;
        break;
      }
      break;
    case KeypadEffect::kNextField:
      // An open drop-down is closed before focus moves on, as Alt+Right from the open list in the
      // tests shows.
      if (combo != nullptr && combo->view()->isVisible()) combo->hidePopup();
      FocusNext(dialog_);
      break;
    case KeypadEffect::kOpenList:
      if (combo != nullptr) {
        combo->setFocus(Qt::OtherFocusReason);
        combo->showPopup();
      }
      break;
    case KeypadEffect::kListUp:
    case KeypadEffect::kListDown:
      if (combo != nullptr && combo->count() > 0) {
        const int step = effect == KeypadEffect::kListUp ? -1 : 1;
        // With nothing chosen (-1) the result is row 0 whatever the step. Otherwise it is clamped:
        // at row 2 of 3, Down stays at 2.
        const int at = combo->currentIndex() < 0 ? 0 : std::clamp(combo->currentIndex() + step, 0, combo->count() - 1);
        combo->setCurrentIndex(at);
        // Moves the drop-down's own highlight too, so an open list shows the new row.
        combo->view()->setCurrentIndex(combo->model()->index(at, combo->modelColumn()));
      }
      break;
    case KeypadEffect::kBackspace:
      if (field != nullptr) Type(field, Qt::Key_Backspace, QString());
      break;
    case KeypadEffect::kTypeDigit:
      // Rebuilds the key code from the digit, e.g. 5 gives Key_5 with text "5".
      if (field != nullptr) Type(field, Qt::Key_0 + digit, QString::number(digit));
      break;
  }
}

}  // namespace kex::keyledger::qt
