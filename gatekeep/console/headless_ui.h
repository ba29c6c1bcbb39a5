// HeadlessUi: the ConsoleUi of a server without a window. Nobody can answer,
// so every question gets its safe answer (no to anything that deletes,
// replaces or stops), every dialog and file choice is cancelled, and what a
// window would have shown is written to the log sink instead.
//
// Thread-safety: the sink is called on the console thread only.
#pragma once

#include <functional>
#include <string_view>

#include "gatekeep/console/console_ui.h"

namespace kex::gatekeep::console {

class HeadlessUi : public ConsoleUi {
 public:
  using Sink = std::function<void(std::string_view line)>;
  // `sink` receives one line per message, question, dialog or choice.
  explicit HeadlessUi(Sink sink) : sink_(std::move(sink)) {}

  void ShowMessage(const ConsoleMessage& message) override;
  bool AskYesNo(const ConsoleQuestion& question) override;
  std::optional<std::filesystem::path> ChooseFile(const FileRequest& request) override;
  std::optional<std::filesystem::path> ChooseFolder(const std::filesystem::path& start) override;
  bool RunDialog(ConsoleDialog& dialog) override;
  // Runs the repair to its end, polling once a second.
  bool RunRepair(RepairSession& session) override;

 private:
  void Write(std::string_view what, std::string_view text) const;
  Sink sink_;
};

// The name of a dialog kind, for logs.
std::string_view DialogName(DialogKind kind);

}  // namespace kex::gatekeep::console
