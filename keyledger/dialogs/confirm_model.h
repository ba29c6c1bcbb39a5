// The privilege confirmation dialog's rules: one or two other accounts type
// their IDs and passwords; the count-down and idle watch as in the Login
// dialog, with this dialog's own activity rules.
//
// Thread-safety: none; the dialog's thread.
#pragma once

#include <string>
#include <vector>

#include "keyledger/dialogs/countdown_watch.h"
#include "keyledger/dialogs/dialog_text.h"
#include "keyledger/dialogs/login_model.h"

namespace kex::keyledger::dialogs {

struct ConfirmSetup {
  bool dual = false;             // two confirming accounts
  std::vector<std::string> ids;  // the listed accounts, in both ID boxes
  std::string text;              // the caller's text shown with the prompt
  int countdown_seconds = 0;
  int idle_seconds = 0;
};

class ConfirmModel {
 public:
  ConfirmModel(ConfirmSetup setup, TextLookup text);

  void Start() { watch_.Begin(); }

  bool dual() const { return setup_.dual; }
  const std::vector<std::string>& ids() const { return setup_.ids; }
  const std::string& text() const { return setup_.text; }

  // The first pair (ID box 1000, password 3016) and, in dual mode, the
  // second (1133, 3019).
  void IdFocused(int pair);
  void IdEdited(int pair, std::string_view text);
  void IdSelected(int pair, std::string_view text);
  void PasswordFocused(int pair);
  void PasswordEdited(int pair, std::string_view text);
  void DialogClicked();

  const std::string& id(int pair) const { return pair == 0 ? id1_ : id2_; }
  const std::string& password(int pair) const { return pair == 0 ? password1_ : password2_; }

  DialogEnd Ok();
  DialogEnd Cancel();
  DialogEnd CountdownTick() { return watch_.CountdownTick() ? Cancel() : DialogEnd::kOpen; }
  void IdleTick() { watch_.IdleTick(); }
  bool countdown_shown() const { return watch_.countdown_running(); }
  int countdown_value() const { return watch_.remaining(); }

  std::string Caption() const;
  std::string Prompt() const;

 private:
  ConfirmSetup setup_;
  TextLookup text_;
  CountdownWatch watch_;
  std::string id1_, id2_, password1_, password2_;
};

}  // namespace kex::keyledger::dialogs
