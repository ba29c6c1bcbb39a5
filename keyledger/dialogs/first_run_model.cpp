/*
 * Holds the First Execution dialog's field values, clipping each to its limit, and checks them at
 * OK. An edited ID is trimmed once, by IdLeft or at the start of Check, and clearing the edit flag
 * makes a later trim a no-op. Ok runs Check, and only when it passes and no e-mail is set does it
 * add a yes/no question. Texts come from the lookup, with built-in English as the fallback.
 */
#include "keyledger/dialogs/first_run_model.h"

#include "platform/text.h"

namespace kex::keyledger::dialogs {

// Only spaces are trimmed: "  ab " gives "ab" with *leading 2, and all spaces give "" with 0.
std::string TrimId(std::string_view id, std::size_t* leading) {
  std::size_t end = id.size();
  while (end > 0 && id[end - 1] == ' ') --end;
  std::size_t begin = 0;
  while (begin < end && id[begin] == ' ') ++begin;
  if (leading != nullptr) *leading = begin;
  return std::string(id.substr(begin, end - begin));
}

FirstRunModel::FirstRunModel(bool allow_removing, TextLookup text)
    : text_(std::move(text)), allow_removing_(allow_removing) {}

void FirstRunModel::IdEdited(std::string_view text) {
  id_ = Clip(text, kIdLimit);
  id_edited_ = true;
}

std::optional<std::size_t> FirstRunModel::IdLeft() {
  // nullopt tells the view to leave the caret where it is.
  if (!id_edited_) return std::nullopt;
  std::size_t leading = 0;
  id_ = TrimId(id_, &leading);
  id_edited_ = false;
  return leading;
}

DialogMessage FirstRunModel::Refusal(const char* key, const char* fallback) const {
  DialogMessage m;
  m.text = TextOr(text_, key, fallback);
  m.title = TextOr(text_, "IDS_PASS_NEW_MSG_TITTLE", "Account");
  m.kind = MessageKind::kInformation;
  return m;
}

std::optional<DialogMessage> FirstRunModel::Check() {
  (void)IdLeft();
  if (id_.empty()) return Refusal("IDS_PASS_NEW_NOID", "Please enter an ID.");
  // The built-in Guest account owns that ID.
  if (platform::text::EqualsIgnoreCase(id_, "guest")) {
    return Refusal("IDS_PASS_NEW_ID_USED", "This ID is already used.");
  }
  // A confirmation that differs only in letter case passes.
  if (!platform::text::EqualsIgnoreCase(password_, confirmation_)) {
    return Refusal("IDS_PASS_NEW_PW", "The password and its confirmation differ.");
  }
  return std::nullopt;
}

FirstRunModel::OkStep FirstRunModel::Ok() {
  OkStep step;
  step.refusal = Check();
  if (step.refusal) return step;
  if (email_.empty()) {
    DialogMessage q;
    q.text = TextOr(text_, "IDS_X84_MAIL_MSG",
                    "No e-mail address has been entered for this ID. Do you want to enter one now?");
    q.title = TextOr(text_, "IDS_PASS_NEW_MSG_TITTLE", "Account");
    q.kind = MessageKind::kQuestion;
    q.buttons = MessageButtons::kYesNo;
    step.email_question = q;
  }
  return step;
}

std::string FirstRunModel::Caption() const {
  return TextOr(text_, "IDD_PASS_FIRST_DLG", "First Execution of Varuror-Uveviruvazad System");
}

}  // namespace kex::keyledger::dialogs
