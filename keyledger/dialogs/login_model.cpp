/*
 * Turns the login dialog's events into count-down changes and dialog ends. Field edits and clicks
 * report activity to a CountdownWatch, and the ticks and the cancel poll end the run as Cancel.
 * Forgot and Send Password build the hint message and the mail records from the typed ID.
 */
#include "keyledger/dialogs/login_model.h"

namespace kex::keyledger::dialogs {

namespace {
// The level an enabled entry must have to be mailed when no ID is typed.
constexpr uint16_t kSupervisor = 15;
}  // namespace

// watch_ is built from setup_ after setup_ has been moved in; this works only because setup_ is
// declared before watch_, so that order must be kept.
LoginModel::LoginModel(LoginSetup setup, TextLookup text)
    : setup_(std::move(setup)), text_(std::move(text)), watch_(setup_.countdown_seconds, setup_.idle_seconds) {}

void LoginModel::Start() { watch_.Begin(); }

// Which events stop a running count-down: focus entering the password, a
// click on the dialog always; the ID box's focus and changes and the
// password's changes only once some activity was seen.
void LoginModel::IdFocused() { watch_.Activity(/*always=*/false); }

void LoginModel::IdEdited(std::string_view text) {
  id_ = Clip(text, kIdLimit);
  watch_.Activity(/*always=*/false);
}

void LoginModel::IdSelected(std::string_view text) {
  id_ = Clip(text, kIdLimit);
  watch_.Activity(/*always=*/false);
}

void LoginModel::PasswordFocused() { watch_.Activity(/*always=*/true); }

void LoginModel::PasswordEdited(std::string_view text) {
  password_ = Clip(text, kPasswordLimit);
  watch_.Activity(/*always=*/false);
}

void LoginModel::DialogClicked() { watch_.Activity(/*always=*/true); }

DialogEnd LoginModel::Ok() {
  watch_.StopAll();
  return DialogEnd::kOk;
}

DialogEnd LoginModel::Cancel() {
  watch_.StopAll();
  return DialogEnd::kCancel;
}

// An expired count-down goes through Cancel(), so every timer stops just as on a user cancel.
DialogEnd LoginModel::CountdownTick() { return watch_.CountdownTick() ? Cancel() : DialogEnd::kOpen; }

void LoginModel::IdleTick() { watch_.IdleTick(); }

DialogEnd LoginModel::CancelPoll(bool signalled) { return signalled ? Cancel() : DialogEnd::kOpen; }

DialogMessage LoginModel::Forgot(const std::function<std::optional<std::string>(const std::string& id)>& hint) {
  // Both timers stop while the message is up; MessageClosed() restarts only the idle watch, so the
  // count-down stays stopped.
  watch_.StopCountdown();
  watch_.StopIdleWatch();
  DialogMessage m;
  m.title = TextOr(text_, "IDS_PASS_LG_MSG_TITTLE", "Login");
  m.kind = MessageKind::kInformation;
  if (id_.empty()) {
    m.text = TextOr(text_, "IDS_PASS_LG_NOID", "Please enter an ID.");
    return m;
  }
  // An empty hint function is treated like an unknown ID.
  const std::optional<std::string> found = hint ? hint(id_) : std::nullopt;
  if (!found) {
    m.text = TextOr(text_, "IDS_PASS_LG_NOHINT", "This ID is unknown or has no hint.");
  } else {
    m.text = TextOr(text_, "IDS_PASS_LG_HINT", "Hint : ") + *found;
  }
  return m;
}

std::vector<MailRecord> LoginModel::SendPassword(const std::vector<MailEntry>& entries) const {
  std::vector<MailRecord> out;
  if (!setup_.mail_available) return out;
  for (const MailEntry& e : entries) {
    if (!e.enabled) continue;
    // With an ID, the first enabled entry equal to it is taken and the loop ends; a disabled entry
    // with that ID is skipped, so a later enabled one could still match.
    if (!id_.empty()) {
      if (e.id != id_) continue;  // exactly, letter case too
      out.push_back({e.id, e.password, e.address_text});
      break;
    }
    if (e.level == kSupervisor) out.push_back({e.id, e.password, e.address_text});
  }
  return out;
}

std::string LoginModel::Caption() const { return TextOr(text_, "IDD_PASS_LOGIN_DLG", "Login"); }

}  // namespace kex::keyledger::dialogs
