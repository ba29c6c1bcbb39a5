/*
 * Checks Translate case by case against the exact effect list and swallow flag. The cases cover
 * each Alt key in list and digit fields, the pass-through cases and a press on the dialog itself.
 */
#include "keyledger/dialogs/keypad_translation.h"

#include <gtest/gtest.h>

namespace kex::keyledger::dialogs {
namespace {

using E = KeypadEffect;

TEST(KeypadTranslationTest, AltKeysInTheListedFields) {
  struct Case {
    const char* what;
    KeypadPress press;
    std::vector<E> effects;
    bool swallow;
  };
  // Each press initialiser follows KeypadPress's member order: key, digit, alt, ctrl, focused,
  // then dialog_focused and list_open, which stay false when left out.
  const Case cases[] = {
      {"Alt+5 in the password types 5", {KeypadKey::kDigit, 5, true, false, FieldKind::kDigits}, {E::kTypeDigit}, true},
      {"Alt+5 in the ID box passes on", {KeypadKey::kDigit, 5, true, false, FieldKind::kList}, {}, false},
      {"Alt+Left in the password deletes", {KeypadKey::kLeft, 0, true, false, FieldKind::kDigits}, {E::kBackspace},
       true},
      {"Alt+Left in the ID box passes on", {KeypadKey::kLeft, 0, true, false, FieldKind::kList}, {}, false},
      {"Alt+Right moves on", {KeypadKey::kRight, 0, true, false, FieldKind::kList}, {E::kNextField}, true},
      {"Alt+Down opens a closed list", {KeypadKey::kDown, 0, true, false, FieldKind::kList, false, false},
       {E::kOpenList, E::kListDown}, true},
      {"Alt+Up in an open list", {KeypadKey::kUp, 0, true, false, FieldKind::kList, false, true}, {E::kListUp}, true},
      {"Alt+Down in the password passes on", {KeypadKey::kDown, 0, true, false, FieldKind::kDigits}, {}, false},
      {"Ctrl+Enter moves on and goes on", {KeypadKey::kEnter, 0, false, true, FieldKind::kDigits}, {E::kNextField},
       false},
      {"a plain digit", {KeypadKey::kDigit, 5, false, false, FieldKind::kDigits}, {}, false},
      {"Alt+5 elsewhere", {KeypadKey::kDigit, 5, true, false, FieldKind::kNone}, {}, false},
      {"Alt+Down on the dialog itself", {KeypadKey::kDown, 0, true, false, FieldKind::kNone, true, false},
       {E::kFocusFirstList, E::kOpenList, E::kListDown}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeypadResult r = Translate(c.press);
    // Effects are compared as whole vectors, so order matters: the dialog case must list
    // kFocusFirstList before kOpenList and kListDown.
    EXPECT_EQ(r.effects, c.effects);
    EXPECT_EQ(r.swallow, c.swallow);
  }
}

}  // namespace
}  // namespace kex::keyledger::dialogs
