/*
 * Filters a typed token code and builds the token code dialog's texts. Each text comes from the
 * lookup, with an English fallback.
 */
#include "keyledger/dialogs/small_dialogs.h"

namespace kex::keyledger::dialogs {

// Keeps the longest leading run of ASCII letters and digits, then caps it at kPasswordLimit. The
// caret is set to the cut position only when something was dropped, whether by a bad character or
// by the cap; otherwise it is nullopt.
std::string FilterTokenCode(std::string_view typed, std::optional<std::size_t>* caret) {
  std::size_t keep = 0;
  while (keep < typed.size()) {
    const char c = typed[keep];
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!ok) break;
    ++keep;
  }
  if (keep > kPasswordLimit) keep = kPasswordLimit;
  if (caret != nullptr) *caret = keep < typed.size() ? std::optional<std::size_t>(keep) : std::nullopt;
  return std::string(typed.substr(0, keep));
}

TokenCodeTexts TokenTexts(const TextLookup& text, bool proof) {
  TokenCodeTexts t;
  t.caption = TextOr(text, "IDD_61_SAVEMODE_DLG", "Enter Token Code");
  // `proof` picks the verification note in place of the safe-mode note, and the other three texts
  // are the same either way.
  t.note = proof ? TextOr(text, "IDS_TOKEN_TITLE_PROOF", "Locate the token file and enter its token code.")
                 : TextOr(text, "IDC_STC_TOKEN_NOTE",
                          "In \"Safe Mode(Boot)\",users must locate \"Token File\" and enter \"Token Code\" to "
                          "exit from the Station-Desktop.");
  t.label = TextOr(text, "IDC_Token_Code", "Token Code:");
  t.rule = TextOr(text, "IDD_61_SAVEMODE_DLG_1",
                  "Enter the Code up to 32 characters with the combination of alphabets(ignoring case) and digits.");
  return t;
}

}  // namespace kex::keyledger::dialogs
