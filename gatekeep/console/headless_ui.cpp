/*
 * A console UI for a server without a window, which writes one sink line of the form "kind: text"
 * for each thing a window would show. Line breaks in the text are folded so that a message stays
 * on one line. Questions return their safe answer, file, folder and dialog requests are logged and
 * cancelled, and a repair is polled until it finishes.
 */
#include "gatekeep/console/headless_ui.h"

#include <string>
#include <thread>

namespace kex::gatekeep::console {

namespace {

std::string_view IconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return "information";
    case MessageIcon::kExclamation:
      return "warning";
    case MessageIcon::kStop:
      return "error";
    case MessageIcon::kQuestion:
      return "question";
  }
  // Reached only for a value outside the listed enumerators, such as one produced by a cast.
  return "message";
}

// Line breaks of a message shown on one log line.
std::string OneLine(std::string_view text) {
  std::string out;
  // "Line one\r\nLine two" becomes "Line one | Line two": each '\r' is dropped and each '\n'
  // becomes " | ".
  for (char c : text) {
    if (c == '\n') {
      out += " | ";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string_view DialogName(DialogKind kind) {
  switch (kind) {
    case DialogKind::kAdminLogin:
      return "Login as Administrator";
    case DialogKind::kChangePassword:
      return "Change Administrator Password";
    case DialogKind::kClientInfo:
      return "Client Information";
    case DialogKind::kMoveClient:
      return "Move to";
    case DialogKind::kFindClient:
      return "Find";
    case DialogKind::kServerSetup:
      return "Server Setup";
    case DialogKind::kFailoverEntry:
      return "Automatic Failover Setup";
    case DialogKind::kLogSetup:
      return "Log Setup";
  }
  return "dialog";
}

void HeadlessUi::Write(std::string_view what, std::string_view text) const {
  // With no sink nothing is written, but callers still get their fixed answers.
  if (!sink_) return;
  std::string line(what);
  line += ": ";
  line += OneLine(text);
  sink_(line);
}

void HeadlessUi::ShowMessage(const ConsoleMessage& message) { Write(IconName(message.icon), message.text); }

bool HeadlessUi::AskYesNo(const ConsoleQuestion& question) {
  Write(question.safe_answer ? "question (answered yes)" : "question (answered no)", question.text);
  return question.safe_answer;
}

std::optional<std::filesystem::path> HeadlessUi::ChooseFile(const FileRequest& request) {
  Write("file choice (cancelled)", request.proposed_name.empty() ? request.filter : request.proposed_name);
  return std::nullopt;
}

std::optional<std::filesystem::path> HeadlessUi::ChooseFolder(const std::filesystem::path& start) {
  Write("folder choice (cancelled)", start.string());
  return std::nullopt;
}

bool HeadlessUi::RunDialog(ConsoleDialog& dialog) {
  Write("dialog (cancelled)", DialogName(dialog.kind()));
  return false;
}

bool HeadlessUi::RunRepair(RepairSession& session) {
  Write("repair", session.database().string());
  while (!session.Poll().finished) std::this_thread::sleep_for(std::chrono::seconds(1));
  // Finish runs only after Poll has reported the repair finished, and its result is the return
  // value.
  return session.Finish();
}

}  // namespace kex::gatekeep::console
