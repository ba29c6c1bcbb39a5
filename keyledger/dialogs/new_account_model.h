// The New Account dialog's rules: field limits, the level list and its
// preselection, the strength meter's grade and the checks of OK in order.
//
// Thread-safety: none; the dialog's thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "keyledger/dialogs/dialog_text.h"
#include "keyledger/dialogs/setup_types.h"

namespace kex::keyledger::dialogs {

class NewAccountModel {
 public:
  // The levels offered, in list order.
  static constexpr std::array<uint16_t, 3> kLevels{kLevelUser, kLevelPowerUser, kLevelSupervisor};

  // `preselect`: the level the list starts on (User unless PowerUser or
  // Supervisor). `input`: values typed before (the dialog runs again after an
  // ID turned out to be in use).
  NewAccountModel(uint16_t preselect, bool case_sensitive, TextLookup text,
                  std::optional<NewAccountInput> input = std::nullopt);

  void set_id(std::string_view text) {
    id_ = Clip(text, kIdLimit);
    id_edited_ = true;
  }
  void set_password(std::string_view text) { password_ = Clip(text, kPasswordLimit); }
  void set_confirmation(std::string_view text) { confirmation_ = Clip(text, kPasswordLimit); }
  void set_hint(std::string_view text) { hint_ = Clip(text, kHintLimit); }
  void set_level_index(int index);
  // The chosen restriction (mode, number); nullopt: no valid group chosen.
  void set_restriction(std::optional<std::pair<uint16_t, int32_t>> choice) { restriction_ = choice; }
  // The ID field lost the focus: after an edit its spaces are trimmed.
  void IdFocusLost();

  const std::string& id() const { return id_; }
  const std::string& password() const { return password_; }
  const std::string& confirmation() const { return confirmation_; }
  const std::string& hint() const { return hint_; }
  int level_index() const { return level_index_; }
  const std::optional<std::pair<uint16_t, int32_t>>& restriction() const { return restriction_; }
  bool case_sensitive() const { return case_sensitive_; }
  // The strength meter's grade (0-3) of the password against the ID.
  int grade() const;

  std::string Caption() const;
  std::string LevelText(int index) const;

  // OK's checks in order: ID or password empty ("IDS_PASS_LG_NOID"); a grade
  // below 2 ("WeakPassword", a plain box); password and confirmation differ
  // under the case rule ("IDS_PASS_NEW_PW"); no valid group
  // ("IDS_X61X_NO_SEL_GROUP"). nullopt: the dialog closes with Input().
  std::optional<DialogMessage> Ok() const;
  NewAccountInput Input() const;

 private:
  bool case_sensitive_;
  TextLookup text_;
  std::string id_;
  std::string password_;
  std::string confirmation_;
  std::string hint_;
  int level_index_ = 0;
  std::optional<std::pair<uint16_t, int32_t>> restriction_{std::pair<uint16_t, int32_t>{kDvrModeAll, 0}};
  bool id_edited_ = false;
};

// The text of "WeakPassword", or its English wording.
std::string WeakPasswordText(const TextLookup& text);

}  // namespace kex::keyledger::dialogs
