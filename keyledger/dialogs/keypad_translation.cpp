#include "keyledger/dialogs/keypad_translation.h"

namespace kex::keyledger::dialogs {

// Maps one key press to an ordered list of effects and a swallow flag. A press while the dialog
// itself has the focus is redirected to the first list, and Ctrl+Enter becomes a Tab that the
// dialog still receives. Alt keys are translated only according to the focused field's kind;
// anything else passes through.
KeypadResult Translate(const KeypadPress& press) {
  KeypadResult r;
  FieldKind kind = press.focused;
  // The focus move is pushed even when the key is then passed on, so a non-Alt press on the dialog
  // still yields kFocusFirstList.
  if (kind == FieldKind::kNone && press.dialog_focused) {
    r.effects.push_back(KeypadEffect::kFocusFirstList);
    kind = FieldKind::kList;
  }
  if (press.ctrl && !press.alt && press.key == KeypadKey::kEnter) {
    // Ctrl+Enter moves on, and goes on to the dialog as well.
    r.effects.push_back(KeypadEffect::kNextField);
    return r;
  }
  if (!press.alt || kind == FieldKind::kNone) return r;  // passed on (after the focus move, if any)
  switch (press.key) {
    case KeypadKey::kUp:
    case KeypadKey::kDown:
      // Alt+Down on a closed list gives kOpenList then kListDown and is swallowed; on an open list
      // only the move is added.
      if (kind != FieldKind::kList) break;
      if (!press.list_open) r.effects.push_back(KeypadEffect::kOpenList);
      r.effects.push_back(press.key == KeypadKey::kUp ? KeypadEffect::kListUp : KeypadEffect::kListDown);
      r.swallow = true;
      return r;
    case KeypadKey::kRight:
      r.effects.push_back(KeypadEffect::kNextField);
      r.swallow = true;
      return r;
    case KeypadKey::kLeft:
      if (kind != FieldKind::kDigits) break;
      r.effects.push_back(KeypadEffect::kBackspace);
      r.swallow = true;
      return r;
    case KeypadKey::kDigit:
      if (kind != FieldKind::kDigits) break;
      r.effects.push_back(KeypadEffect::kTypeDigit);
      r.swallow = true;
      return r;
    default:
      break;
  }
  return r;  // passed on unchanged
}

}  // namespace kex::keyledger::dialogs
