// "Log Setup" and the repair window of a damaged event database. Log Setup's
// rules are LogSetupDialog's (days 1 to 999, "..." only while the service is
// stopped, the available-space text, the note texts); the repair window
// polls a RepairSession once a second and finishes or aborts it.
//
// Object names: log setup "keep_days", "days", "recycle", "folder",
// "browse", "space", "note_keep_days", "note_recycle", "note_log_space",
// "ok", "cancel"; repair "repair_text", "repair_database", "repair_progress",
// "abort", "poll_timer".
//
// Ownership: the model or session and the context's language and sink must
// outlive the view. Thread-safety: GUI thread only.
#pragma once

#include "gatekeep/console/console_ui.h"
#include "gatekeep/console/setup_dialogs.h"
#include "gatekeep/qt/dialog_view_base.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kex::gatekeep::qt {

class LogSetupView final : public ConsoleDialogView {
  Q_OBJECT

 public:
  LogSetupView(console::LogSetupDialog& model, const DialogContext& context, QWidget* parent = nullptr);

 protected:
  void TakeFields() override;

 private:
  // "...": the folder browser, then the model decides whether it is taken.
  void Browse();
  void ShowFolder();

  console::LogSetupDialog& model_;
  QCheckBox* keep_days_ = nullptr;
  QLineEdit* days_ = nullptr;
  QCheckBox* recycle_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QLabel* space_ = nullptr;
};

// The progress bar runs over the database's size and shows the bytes the
// repair has written; the caption adds the share done. Closes as Accepted
// when the finished repair replaced the database, as Rejected when that
// failed or the person aborted.
class RepairProgressView final : public QDialog {
  Q_OBJECT

 public:
  RepairProgressView(console::RepairSession& session, const DialogContext& context, QWidget* parent = nullptr);

  // The once-a-second check: shows the progress; once the repair has ended,
  // fills the bar and closes with Finish()'s answer.
  void Check();
  // "Abort": ends the repair (with a wait cursor) and closes.
  void reject() override;

 private:
  console::RepairSession& session_;
  DialogContext context_;
  QProgressBar* bar_ = nullptr;
  QTimer* poll_timer_ = nullptr;
  bool closing_ = false;
};

}  // namespace kex::gatekeep::qt
