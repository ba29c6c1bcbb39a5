/*
 * Holds the New Account dialog's fields clipped to their limits and maps levels to list positions.
 * It checks OK in a fixed order before Input() hands back the trimmed ID with the chosen level and
 * restriction. A rerun after an ID was found in use starts from the earlier input with the
 * confirmation refilled.
 */
#include "keyledger/dialogs/new_account_model.h"

#include "keyledger/dialogs/first_run_model.h"
#include "keyledger/dialogs/password_strength.h"
#include "keyledger/store/block_access.h"

namespace kex::keyledger::dialogs {

namespace {

// A level not found in kLevels yields 0, the list's first entry, so an unknown preselect or input
// level falls back to it.
int IndexOfLevel(uint16_t level) {
  for (std::size_t i = 0; i < NewAccountModel::kLevels.size(); ++i) {
    if (NewAccountModel::kLevels[i] == level) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

std::string WeakPasswordText(const TextLookup& text) {
  return TextOr(text, "WeakPassword",
                "Password need contains at least three combinations (1) uppercase English, (2) lowercase English, "
                "(3) number, (4) special symbol, and longer than 7 characters.");
}

NewAccountModel::NewAccountModel(uint16_t preselect, bool case_sensitive, TextLookup text,
                                 std::optional<NewAccountInput> input)
    : case_sensitive_(case_sensitive), text_(std::move(text)), level_index_(IndexOfLevel(preselect)) {
  if (input) {
    id_ = Clip(input->id, kIdLimit);
    password_ = Clip(input->password, kPasswordLimit);
    // The confirmation is set to the password so that a rerun passes the match check without
    // retyping.
    confirmation_ = password_;
    hint_ = Clip(input->hint, kHintLimit);
    level_index_ = IndexOfLevel(input->level);
    // The earlier input's restriction replaces the default, so a rerun starts with a group set.
    restriction_ = std::pair<uint16_t, int32_t>{input->dvr_mode, input->dvr_number};
  }
}

void NewAccountModel::set_level_index(int index) {
  // Out-of-range indexes are ignored, which keeps Input()'s kLevels lookup in bounds.
  if (index >= 0 && index < static_cast<int>(kLevels.size())) level_index_ = index;
}

void NewAccountModel::IdFocusLost() {
  // Trims only after set_id; the flag is then cleared, so a second focus loss without an edit
  // leaves the ID as it is.
  if (!id_edited_) return;
  id_ = TrimId(id_, nullptr);
  id_edited_ = false;
}

int NewAccountModel::grade() const { return PasswordStrength(id_, password_); }

std::string NewAccountModel::Caption() const { return TextOr(text_, "IDD_PWSET_NEW", "New Account"); }

std::string NewAccountModel::LevelText(int index) const {
  static constexpr const char* kKeys[] = {"IDS_PWSET_G_USER", "IDS_PWSET_G_PWUSER", "IDS_PWSET_G_SUPERVISOR"};
  static constexpr const char* kEnglish[] = {"User", "PowerUser", "Supervisor"};
  if (index < 0 || index > 2) return {};
  return TextOr(text_, kKeys[index], kEnglish[index]);
}

std::optional<DialogMessage> NewAccountModel::Ok() const {
  auto refusal = [&](std::string text) {
    DialogMessage m;
    m.text = std::move(text);
    m.title = TextOr(text_, "IDS_PW_ERROR_TITLE", "Outpost Surveillance System");
    m.kind = MessageKind::kWarning;
    return m;
  };
  // The ID is trimmed before the check, so an ID of spaces only is refused as empty.
  const std::string id = TrimId(id_, nullptr);
  if (id.empty() || password_.empty()) return refusal(TextOr(text_, "IDS_PASS_LG_NOID", "Please enter your ID first."));
  if (!StrongEnough(PasswordStrength(id, password_))) {
    DialogMessage m = refusal(WeakPasswordText(text_));
    m.kind = MessageKind::kInformation;  // a plain box
    return m;
  }
  // The case option is passed to SameId, so whether letter case counts follows the dialog's
  // setting.
  if (!SameId(password_, confirmation_, case_sensitive_)) {
    return refusal(TextOr(text_, "IDS_PASS_NEW_PW", "The password and its confirmation differ."));
  }
  if (!restriction_) return refusal(TextOr(text_, "IDS_X61X_NO_SEL_GROUP", "No Valid Group!\nPlease selecte one."));
  return std::nullopt;
}

NewAccountInput NewAccountModel::Input() const {
  NewAccountInput in;
  in.id = TrimId(id_, nullptr);
  in.password = password_;
  in.hint = hint_;
  in.level = kLevels[static_cast<std::size_t>(level_index_)];
  // Without a restriction the input keeps NewAccountInput's own defaults for mode and number.
  if (restriction_) {
    in.dvr_mode = restriction_->first;
    in.dvr_number = restriction_->second;
  }
  return in;
}

}  // namespace kex::keyledger::dialogs
