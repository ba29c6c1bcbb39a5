// The small account dialogs' rules: the token code's input filter, the timed
// message, and the explanation label of the privilege pages.
//
// Thread-safety: pure functions and single-thread classes.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "keyledger/dialogs/dialog_text.h"

namespace kex::keyledger::dialogs {

// The token code as the edit box keeps it: everything from the first
// character that is not an English letter or a digit is cut off (so "a-bc"
// becomes "a"), and at most 32 characters. `*caret` the cut position when
// something was cut.
std::string FilterTokenCode(std::string_view typed, std::optional<std::size_t>* caret = nullptr);

struct TokenCodeTexts {
  std::string caption;
  std::string note;   // the proof text when verifying
  std::string label;
  std::string rule;
};
TokenCodeTexts TokenTexts(const TextLookup& text, bool proof);

// A message window that closes by itself as OK after `seconds` (0: never).
struct TimedMessage {
  std::string text;
  std::string caption;
  int seconds = 3;
  bool show_ok = true;
  bool show_cancel = false;
};

// The explanation label of a privilege item: when active (it has an
// explanation) a click shows the explanation and, when a second one exists,
// the second one `kSecondDelay` later. Without one it is plain text.
class ExplanationLabel {
 public:
  static constexpr std::chrono::seconds kSecondDelay{4};

  ExplanationLabel(std::string explanation, std::string second)
      : explanation_(std::move(explanation)), second_(std::move(second)) {}

  bool active() const { return !explanation_.empty(); }
  // Hover: the label is drawn underlined in the hover colour.
  void set_hover(bool on) { hover_ = active() && on; }
  bool hover() const { return hover_; }
  // A click: the first pop-up's text ("" shows nothing).
  const std::string& Clicked() const { return explanation_; }
  // After the delay: the second text, when there is one.
  std::optional<std::string> Second() const {
    return second_.empty() ? std::nullopt : std::optional<std::string>(second_);
  }

 private:
  std::string explanation_;
  std::string second_;
  bool hover_ = false;
};

}  // namespace kex::keyledger::dialogs
