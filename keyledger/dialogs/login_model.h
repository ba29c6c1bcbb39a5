// The Login dialog's rules: its fields, the count-down and idle watch, the
// cancel event, Forgot Password and Send Password. The view shows the fields
// and forwards what the user did and its timer ticks; it reads back what to
// show (the count-down display, messages) and when to close.
//
// One model serves every attempt of one login call: Start() begins each run
// afresh (timers, list, cancel event reset by the view).
//
// Thread-safety: none; the dialog's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keyledger/dialogs/countdown_watch.h"
#include "keyledger/dialogs/dialog_text.h"

namespace kex::keyledger::dialogs {

// One of the store's e-mail entries, as Send Password sees them.
struct MailEntry {
  std::string id;
  std::string password;
  std::string address_text;
  bool enabled = false;
  uint16_t level = 0;
};

// One record for the host's e-mail callback.
struct MailRecord {
  std::string id;
  std::string password;
  std::string address_text;
};

struct LoginSetup {
  std::vector<std::string> ids;  // the listed accounts, in store order
  int countdown_seconds = 0;
  int idle_seconds = 0;
  bool mail_available = false;   // a host e-mail callback is registered
};

// What ends a run.
enum class DialogEnd { kOpen, kOk, kCancel };

class LoginModel {
 public:
  LoginModel(LoginSetup setup, TextLookup text);

  // A new run: the count-down and idle watch as set up.
  void Start();

  // Fields. Setting one clips it to its limit.
  const std::string& id() const { return id_; }
  const std::string& password() const { return password_; }
  const std::vector<std::string>& ids() const { return setup_.ids; }
  bool send_enabled() const { return setup_.mail_available; }

  // The user's doing. Each returns how the run stands afterwards.
  void IdFocused();
  void IdEdited(std::string_view text);
  void IdSelected(std::string_view text);
  void PasswordFocused();
  void PasswordEdited(std::string_view text);
  void DialogClicked();
  DialogEnd Ok();
  DialogEnd Cancel();

  // Timers: the count-down (1 s), the idle watch (1 s), the cancel event
  // poll (100 ms; `signalled` is the event's state).
  DialogEnd CountdownTick();
  void IdleTick();
  DialogEnd CancelPoll(bool signalled);

  // The count-down display: shown while it runs, with the seconds left.
  bool countdown_shown() const { return watch_.countdown_running(); }
  int countdown_value() const { return watch_.remaining(); }
  const CountdownWatch& watch() const { return watch_; }

  // Forgot Password: the message to show (the count-down and idle watch
  // stop). `hint` answers the hint of an ID (nullopt: unknown ID or no
  // hint). After the message the view calls MessageClosed().
  DialogMessage Forgot(const std::function<std::optional<std::string>(const std::string& id)>& hint);
  void MessageClosed() { watch_.RestartIdleWatch(); }

  // Send Password: the records for one call of the host's callback (empty:
  // no call). With an ID, the first enabled entry of exactly that ID; without
  // one, every enabled Supervisor's entry.
  std::vector<MailRecord> SendPassword(const std::vector<MailEntry>& entries) const;

  // Window caption and texts.
  std::string Caption() const;

 private:
  LoginSetup setup_;
  TextLookup text_;
  CountdownWatch watch_;
  std::string id_;
  std::string password_;
};

}  // namespace kex::keyledger::dialogs
