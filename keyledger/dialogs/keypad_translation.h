// The remote-keypad translation of the account dialogs. A remote keypad
// sends its keys with Alt held; in a dialog's listed fields (drop-down ID
// lists and digit-entry password boxes) they become what the user meant.
//
// The view's key filter asks Translate for every key press and carries out
// the effects in order; `swallow` says whether the pressed key itself is
// dropped.
//
// Thread-safety: pure function.
#pragma once

#include <vector>

namespace kex::keyledger::dialogs {

enum class FieldKind { kNone, kList, kDigits };

enum class KeypadKey { kEnter, kUp, kDown, kLeft, kRight, kDigit, kOther };

struct KeypadPress {
  KeypadKey key = KeypadKey::kOther;
  int digit = 0;  // 0-9 for kDigit (top row or numeric pad alike)
  bool alt = false;
  bool ctrl = false;
  // The listed field that has the focus, kNone for any other widget.
  FieldKind focused = FieldKind::kNone;
  // The focus is on the dialog itself (no field): the first list field is
  // focused and used.
  bool dialog_focused = false;
  bool list_open = false;  // the focused list's drop-down is shown
};

enum class KeypadEffect {
  kFocusFirstList,  // focus the dialog's first list field and use it
  kNextField,       // as Tab
  kOpenList,        // drop the focused list down
  kListUp,
  kListDown,
  kBackspace,
  kTypeDigit,       // the press's digit, typed without Alt
};

struct KeypadResult {
  std::vector<KeypadEffect> effects;
  bool swallow = false;
};

KeypadResult Translate(const KeypadPress& press);

}  // namespace kex::keyledger::dialogs
