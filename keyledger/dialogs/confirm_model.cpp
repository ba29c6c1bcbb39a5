#include "keyledger/dialogs/confirm_model.h"

namespace kex::keyledger::dialogs {

ConfirmModel::ConfirmModel(ConfirmSetup setup, TextLookup text)
    : setup_(std::move(setup)), text_(std::move(text)), watch_(setup_.countdown_seconds, setup_.idle_seconds) {}

// Activity: the first password's focus, the second password's changes and a
// click stop a count-down always; the ID boxes, the first password's changes
// and the second password's focus only once some activity was seen.
void ConfirmModel::IdFocused(int) { watch_.Activity(/*always=*/false); }

void ConfirmModel::IdEdited(int pair, std::string_view text) {
  (pair == 0 ? id1_ : id2_) = Clip(text, kIdLimit);
  watch_.Activity(/*always=*/false);
}

void ConfirmModel::IdSelected(int pair, std::string_view text) { IdEdited(pair, text); }

void ConfirmModel::PasswordFocused(int pair) { watch_.Activity(/*always=*/pair == 0); }

void ConfirmModel::PasswordEdited(int pair, std::string_view text) {
  (pair == 0 ? password1_ : password2_) = Clip(text, kPasswordLimit);
  watch_.Activity(/*always=*/pair != 0);
}

void ConfirmModel::DialogClicked() { watch_.Activity(/*always=*/true); }

DialogEnd ConfirmModel::Ok() {
  watch_.StopAll();
  if (!setup_.dual) {
    id2_.clear();
    password2_.clear();
  }
  return DialogEnd::kOk;
}

DialogEnd ConfirmModel::Cancel() {
  watch_.StopAll();
  return DialogEnd::kCancel;
}

std::string ConfirmModel::Caption() const { return TextOr(text_, "IDD_PASS_CONF_DLG", "Privilege Confirmation"); }

std::string ConfirmModel::Prompt() const {
  return TextOr(text_, "IDD_PASS_CONF_DLG_1", "Please enter an ID and password.");
}

}  // namespace kex::keyledger::dialogs
