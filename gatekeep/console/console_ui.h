// ConsoleUi: everything the server console asks of a person. The console
// controller never shows anything itself: a message box, a question, a file
// or folder choice, a modal dialog or the repair progress window all go
// through this interface. The Qt window implements it with real windows,
// the headless server answers every question with its safe answer and writes
// what it would have shown to its log, and tests script it.
//
// Dialogs are models (ConsoleDialog): the view fills a model's fields from
// what the person typed and calls its Accept() when OK is pressed; a failed
// check carries the message to show and the field to focus, and the dialog
// stays open. Every rule lives in the model, so all views behave alike.
//
// Thread-safety: the controller calls a ConsoleUi only on the console thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kex::gatekeep::console {

enum class MessageIcon { kInformation, kExclamation, kStop, kQuestion };

struct ConsoleMessage {
  std::string text;
  MessageIcon icon = MessageIcon::kInformation;
  bool topmost = false;  // shown above every other window (and in the foreground)
};

struct ConsoleQuestion {
  std::string text;
  MessageIcon icon = MessageIcon::kQuestion;
  bool topmost = false;
  // The answer when nobody can be asked: false for anything that deletes,
  // replaces or stops something.
  bool safe_answer = false;
};

struct FileRequest {
  enum class Mode { kSave, kOpen };
  Mode mode = Mode::kOpen;
  std::string proposed_name;      // save: the name offered
  std::string default_extension;  // without the dot
  std::string filter;             // "Description (*.ext)|*.ext|"
  // Save: ask before overwriting; open: the file must exist.
};

// The result of a dialog's OK check.
struct DialogCheck {
  bool ok = true;
  ConsoleMessage message;  // shown when !ok
  int focus = 0;           // control to focus when !ok (the dialog's control number)

  static DialogCheck Ok() { return {}; }
  static DialogCheck Fail(std::string text, MessageIcon icon, int focus) {
    return DialogCheck{false, ConsoleMessage{std::move(text), icon, false}, focus};
  }
};

enum class DialogKind {
  kAdminLogin,
  kChangePassword,
  kClientInfo,
  kMoveClient,
  kFindClient,
  kServerSetup,
  kFailoverEntry,
  kLogSetup,
};

// A modal dialog's model. The view runs it; see the file comment.
class ConsoleDialog {
 public:
  virtual ~ConsoleDialog() = default;
  virtual DialogKind kind() const = 0;
  // The OK check; on success the dialog closes with OK.
  virtual DialogCheck Accept() = 0;
};

// A running repair of an event database, shown with a progress bar and an
// Abort button.
class RepairSession {
 public:
  struct Progress {
    uint64_t done = 0;   // bytes written so far
    uint64_t total = 0;  // the damaged database's size (the bar's range)
    bool finished = false;
  };
  virtual ~RepairSession() = default;
  virtual const std::filesystem::path& database() const = 0;
  // The progress now; the view asks once a second.
  virtual Progress Poll() = 0;
  // Once finished: replaces the database by the repaired copy. True on success.
  virtual bool Finish() = 0;
  // Ends the repair; the database stays as it was.
  virtual void Abort() = 0;
};

class ConsoleUi {
 public:
  virtual ~ConsoleUi() = default;

  virtual void ShowMessage(const ConsoleMessage& message) = 0;
  // Yes (true) or No.
  virtual bool AskYesNo(const ConsoleQuestion& question) = 0;
  virtual std::optional<std::filesystem::path> ChooseFile(const FileRequest& request) = 0;
  virtual std::optional<std::filesystem::path> ChooseFolder(const std::filesystem::path& start) = 0;
  // Runs `dialog` modally; true when it closed with OK (Accept() succeeded).
  virtual bool RunDialog(ConsoleDialog& dialog) = 0;
  // Shows the progress of `session` until it finishes or the person aborts;
  // returns Finish()'s answer, or false after Abort().
  virtual bool RunRepair(RepairSession& session) = 0;

  // Opens the account menu (after "create an account now?" was answered Yes).
  virtual void ShowAccountMenu() {}
  // Restores, raises and focuses the console window (a second start asked).
  virtual void RaiseWindow() {}
  // The notification window: shown centered over the console and raised
  // (pop-up), or shown where it last was (the menu command).
  virtual void ShowNotifications(bool /*center*/) {}
  virtual bool NotificationsVisible() const { return false; }
};

}  // namespace kex::gatekeep::console
