// The browser's frame: menu, toolbar, the event list and its status line.
// Each command asks the document (LogDocument) and the dialogs' models for
// its rules and only shows their results.
//
// Everything that would block a test (dialogs, the file chooser, message
// boxes, printing) goes through the hooks of MainWindowEnv, so tests drive
// the commands offscreen.
//
// Thread-safety: UI thread only; Raise() may be queued from any thread.
#pragma once

#include <QMainWindow>
#include <QPrinter>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/language/language.h"
#include "common/qtui/message_sink.h"
#include "ledgerview/backup/backup_settings.h"
#include "ledgerview/core/event_list.h"
#include "ledgerview/core/log_document.h"
#include "ledgerview/core/progress.h"
#include "ledgerview/filter/filter_model.h"
#include "ledgerview/qt/backup_dialog.h"

class QAction;
class QDialog;
class QLabel;
class QTableView;
class QToolBar;

namespace kex::ledgerview {

class EventTableModel;

// Command identifiers of the menu and toolbar.
enum class Command {
  kOpen = 32773,
  kOpenSingleFile = 57601,
  kReload = 32771,
  kPrint = 57607,
  kPrintPreview = 57609,
  kPrintSetup = 57606,
  kExit = 57665,
  kFilter = 32774,
  kRefreshFilter = 32778,
  kBackup = 32775,
  kToolbar = 59392,
  kStatusBar = 59393,
  kAbout = 57664,
};

struct MainWindowEnv {
  platform::Registry* hklm = nullptr;   // settings; must outlive the window
  TextLookup lookup;                    // the language table (may be empty)
  const language::CLanguage* language = nullptr;  // font and direction; may be null
  qtui::MessageSink* messages = nullptr;  // must outlive the window
  std::function<std::chrono::year_month_day()> today;
  std::string default_log_folder;       // when "LogPath" is not set
  std::string current_folder;           // the backup folder's default
  FreeSpaceQuery free_space;            // empty: the file system's
  FolderChooser choose_folder;          // empty: the folder browser
  // Picks an existing file; nullopt when cancelled. Empty: the file dialog.
  std::function<std::optional<std::string>(QWidget*, const QString& filter, const QString& start)> choose_file;
  // Runs a modal dialog; returns its result. Empty: QDialog::exec.
  std::function<int(QDialog&)> run_dialog;
};

class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowEnv env, QWidget* parent = nullptr);
  ~MainWindow() override;

  LogDocument& document() { return *document_; }
  EventTableModel& model() { return *model_; }
  QTableView* list_view() const { return view_; }
  QAction* action(Command command) const;
  QString status_text() const;
  FilterDialogModel& filter_model() { return *filter_model_; }
  BackupDialogModel& backup_model() { return *backup_model_; }
  QPrinter& printer() { return printer_; }

 public slots:
  void OpenPeriod();
  void OpenSingleFile();
  void Reload();
  void Print();
  void PrintPreview();
  void PrintSetup();
  void Filter();
  void RefreshFilter();
  void Backup();
  void About();
  // Opens today and the next `days` - 1 days of the log folder.
  void OpenDays(int days);
  // Restores the title (after printing).
  void RestoreFrame();
  // A second start asked for this window: restore it and bring it forward.
  void Raise();
  // Shows row `row`'s details.
  void ShowDetails(int row);

 private:
  void BuildActions();
  void BuildMenus();
  void UpdateCommands();
  void AfterLoad(bool report_empty);
  void ShowTitle();
  int RunDialog(QDialog& dialog);
  // Runs `job` with the list emptied, a progress window showing `text` over
  // `range` steps (hidden when `show` is false), the wait cursor and this
  // window disabled.
  void RunWithProgress(const UiText& text, int range, bool show, const std::function<void(ProgressSink&)>& job);
  void Message(const std::string& text, qtui::MessageIcon icon);
  std::string FormatDay(std::chrono::year_month_day day) const;
  std::string Text(const UiText& def) const { return language::Text(env_.lookup, def); }

  MainWindowEnv env_;
  std::unique_ptr<LogFolders> folders_;
  EventList list_;
  std::unique_ptr<LogDocument> document_;
  std::unique_ptr<FilterDialogModel> filter_model_;
  std::unique_ptr<BackupDialogModel> backup_model_;
  EventTableModel* model_ = nullptr;
  QTableView* view_ = nullptr;
  QLabel* count_label_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  std::map<Command, QAction*> actions_;
  QPrinter printer_;
};

}  // namespace kex::ledgerview
