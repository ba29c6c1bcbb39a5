/*
 * Builds the log browser's main window around a LogDocument, which loads day databases into an
 * EventList that a table view shows through EventTableModel. The constructor creates folders,
 * document and dialog models, then the view. BuildActions turns the kCommands table into QActions
 * wired to slots; BuildMenus places them, and UpdateCommands enables each one from the document's
 * Can* queries and writes the event count. Every loading command runs its document call inside
 * RunWithProgress, which resets the view model first. Afterwards it refreshes the title, view and
 * command states. Dialogs pass through RunDialog so the environment's run_dialog hook can stand in
 * for exec.
 */
#include "ledgerview/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

#include "common/qtui/language_ui.h"
#include "common/qtui/menu_text.h"
#include "ledgerview/backup/backup_job.h"
#include "ledgerview/print/print_layout.h"
#include "ledgerview/qt/event_item_delegate.h"
#include "ledgerview/qt/event_printer.h"
#include "ledgerview/qt/event_table_model.h"
#include "ledgerview/qt/filter_dialog.h"
#include "ledgerview/qt/period_dialog.h"
#include "ledgerview/qt/print_preview_dialog.h"
#include "ledgerview/qt/progress_window.h"

namespace kex::ledgerview {

using qtui::MessageIcon;
using qtui::ToQString;
using std::chrono::year_month_day;

namespace {

// Total list width in pixels that ColumnWidth divides among the columns.
constexpr int kListWidth = 960;

// One menu/toolbar command: its menu text, optional status prompt and tooltip, and its icon. The
// menu text is held by reference, so entries must refer to texts that live for the whole program.
struct CommandDef {
  Command command;
  const UiText& menu;
  const UiText* prompt;
  const UiText* tip;
  QStyle::StandardPixmap icon;  // SP_CustomBase: no toolbar button
};

// Actions are created in this order; menus and toolbar take their own order from explicit lists in
// BuildActions and BuildMenus.
const CommandDef kCommands[] = {
    {Command::kOpen, texts::kMenuOpen, &texts::kPromptOpenDb, &texts::kTipOpenDb, QStyle::SP_DialogOpenButton},
    {Command::kOpenSingleFile, texts::kMenuOpenFile, &texts::kPromptOpenFile, nullptr, QStyle::SP_CustomBase},
    {Command::kReload, texts::kTipReload, &texts::kTipReload, &texts::kPromptReload, QStyle::SP_BrowserReload},
    {Command::kPrint, texts::kMenuPrint, &texts::kPromptPrint, &texts::kTipPrint, QStyle::SP_FileIcon},
    {Command::kPrintPreview, texts::kMenuPrintPreview, &texts::kPromptPrintPreview, nullptr, QStyle::SP_CustomBase},
    {Command::kPrintSetup, texts::kMenuPrintSetup, &texts::kPromptPrintSetup, nullptr, QStyle::SP_CustomBase},
    {Command::kExit, texts::kMenuExit, &texts::kPromptExit, &texts::kTipExit, QStyle::SP_DialogCloseButton},
    {Command::kFilter, texts::kMenuFilter, &texts::kPromptFilter, &texts::kTipFilter, QStyle::SP_FileDialogContentsView},
    {Command::kRefreshFilter, texts::kMenuRefilter, &texts::kPromptRefilter, &texts::kPromptRefilter,
     QStyle::SP_CustomBase},
    {Command::kBackup, texts::kMenuBackup, &texts::kPromptBackup, &texts::kTipBackup, QStyle::SP_DialogSaveButton},
    {Command::kToolbar, texts::kMenuToolbar, &texts::kPromptToolbar, nullptr, QStyle::SP_CustomBase},
    {Command::kStatusBar, texts::kMenuStatusBar, &texts::kPromptStatusBar, nullptr, QStyle::SP_CustomBase},
    {Command::kAbout, texts::kMenuAbout, &texts::kPromptAbout, &texts::kTipAbout, QStyle::SP_MessageBoxInformation},
};

// Shows the wait cursor while it lives.
class WaitCursor {
 public:
  // Qt stacks override cursors and each restore pops one, so one object undoes exactly what it
  // set. Copying is deleted so a copy can't pop a second time.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// folders_ must exist before document_, which is given references to it and to list_; list_ is a
// plain member and is already constructed.
MainWindow::MainWindow(MainWindowEnv env, QWidget* parent)
    : QMainWindow(parent), env_(std::move(env)), printer_(QPrinter::HighResolution) {
  folders_ = std::make_unique<LogFolders>(*env_.hklm, env_.default_log_folder);
  document_ = std::make_unique<LogDocument>(*folders_, list_);
  const year_month_day today = env_.today();
  // The default filter covers all of today: second 0 to second 86399, i.e. 00:00:00 to 23:59:59.
  filter_model_ = std::make_unique<FilterDialogModel>(env_.lookup, DateTime{today, std::chrono::seconds{0}},
                                                      DateTime{today, std::chrono::seconds{86399}});
  backup_model_ = std::make_unique<BackupDialogModel>(*env_.hklm, env_.current_folder, env_.free_space, env_.lookup);

  // model_, view_ and the delegate are parented to Qt objects, which delete them; the raw pointers
  // are never freed here.
  model_ = new EventTableModel(list_, env_.lookup, QLocale::system(), this);
  view_ = new QTableView(this);
  view_->setObjectName("event_list");
  view_->setModel(model_);
  view_->setItemDelegate(new EventItemDelegate(view_));
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setShowGrid(false);
  view_->setWordWrap(false);
  view_->setTextElideMode(Qt::ElideRight);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows keep a fixed height of font height plus 4 pixels; a 13-pixel font gives 17-pixel rows.
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
  view_->horizontalHeader()->setHighlightSections(false);
  for (int c = 0; c < kColumnCount; ++c) {
    view_->setColumnWidth(c, ColumnWidth(static_cast<Column>(c), kListWidth));
  }
  view_->horizontalHeader()->setStretchLastSection(true);
  // A double click passes the row to ShowDetails, which bounds-checks it; an invalid index gives
  // row -1.
  connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { ShowDetails(index.row()); });
  setCentralWidget(view_);

  count_label_ = new QLabel(this);
  count_label_->setObjectName("count_label");
  count_label_->setMinimumWidth(200);
  statusBar()->addWidget(count_label_, 1);

  // Actions must exist before menus are built. The language is applied after every widget exists
  // so menus get its font and direction. UpdateCommands comes last because it needs both the
  // actions and the count label.
  BuildActions();
  BuildMenus();
  if (env_.language != nullptr) qtui::ApplyLanguage(*this, *env_.language);
  resize(1020, 720);
  setWindowTitle(ToQString(Text(texts::kAppTitle)));
  UpdateCommands();
}

MainWindow::~MainWindow() = default;

// Returns null for a command with no action; BuildActions makes one for every kCommands entry.
QAction* MainWindow::action(Command command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

QString MainWindow::status_text() const { return count_label_->text(); }

void MainWindow::BuildActions() {
  // The toolbar is created before the actions so the show-toolbar action can be connected to it.
  toolbar_ = addToolBar(QString());
  toolbar_->setObjectName("toolbar");
  toolbar_->setMovable(false);
  for (const CommandDef& def : kCommands) {
    auto* act = new QAction(this);
    qtui::ApplyMenuText(*act, Text(def.menu));
    if (def.prompt != nullptr) act->setStatusTip(ToQString(Text(*def.prompt)));
    if (def.tip != nullptr) act->setToolTip(ToQString(Text(*def.tip)));
    if (def.icon != QStyle::SP_CustomBase) act->setIcon(style()->standardIcon(def.icon));
    // A command listed twice in kCommands would keep only its last action.
    actions_[def.command] = act;
  }
  action(Command::kReload)->setShortcut(QKeySequence(Qt::Key_F5));
  connect(action(Command::kOpen), &QAction::triggered, this, &MainWindow::OpenPeriod);
  connect(action(Command::kOpenSingleFile), &QAction::triggered, this, &MainWindow::OpenSingleFile);
  connect(action(Command::kReload), &QAction::triggered, this, &MainWindow::Reload);
  connect(action(Command::kPrint), &QAction::triggered, this, &MainWindow::Print);
  connect(action(Command::kPrintPreview), &QAction::triggered, this, &MainWindow::PrintPreview);
  connect(action(Command::kPrintSetup), &QAction::triggered, this, &MainWindow::PrintSetup);
  connect(action(Command::kExit), &QAction::triggered, this, &MainWindow::close);
  connect(action(Command::kFilter), &QAction::triggered, this, &MainWindow::Filter);
  connect(action(Command::kRefreshFilter), &QAction::triggered, this, &MainWindow::RefreshFilter);
  connect(action(Command::kBackup), &QAction::triggered, this, &MainWindow::Backup);
  connect(action(Command::kAbout), &QAction::triggered, this, &MainWindow::About);
  // The toggle starts checked to match the visible toolbar; toggling hides or shows it. The status
  // bar toggle below works the same way.
  QAction* show_toolbar = action(Command::kToolbar);
  show_toolbar->setCheckable(true);
  show_toolbar->setChecked(true);
  connect(show_toolbar, &QAction::toggled, toolbar_, &QToolBar::setVisible);
  QAction* show_status = action(Command::kStatusBar);
  show_status->setCheckable(true);
  show_status->setChecked(true);
  connect(show_status, &QAction::toggled, statusBar(), &QStatusBar::setVisible);
  // Only these commands get toolbar buttons, in this order; the rest are menu-only.
  for (Command c : {Command::kOpen, Command::kReload, Command::kPrint, Command::kFilter, Command::kBackup,
                    Command::kAbout, Command::kExit}) {
    toolbar_->addAction(action(c));
  }
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(ToQString(Text(texts::kMenuFile)));
  for (Command c : {Command::kOpen, Command::kOpenSingleFile, Command::kReload}) file->addAction(action(c));
  file->addSeparator();
  for (Command c : {Command::kPrint, Command::kPrintPreview, Command::kPrintSetup}) file->addAction(action(c));
  file->addSeparator();
  file->addAction(action(Command::kExit));
  QMenu* tools = menuBar()->addMenu(ToQString(Text(texts::kMenuTools)));
  for (Command c : {Command::kFilter, Command::kRefreshFilter, Command::kBackup}) tools->addAction(action(c));
  QMenu* view = menuBar()->addMenu(ToQString(Text(texts::kMenuView)));
  view->addAction(action(Command::kToolbar));
  view->addAction(action(Command::kStatusBar));
  QMenu* help = menuBar()->addMenu(ToQString(Text(texts::kMenuHelp)));
  help->addAction(action(Command::kAbout));
}

void MainWindow::UpdateCommands() {
  // The count is substituted into kListCount; for example, 30 events give "Total event list: 30".
  const uint64_t count = document_->event_count();
  count_label_->setText(ToQString(language::Text(env_.lookup, texts::kListCount, {std::to_string(count)})));
  action(Command::kReload)->setEnabled(document_->has_events());
  action(Command::kPrint)->setEnabled(document_->CanPrint());
  action(Command::kPrintPreview)->setEnabled(document_->CanPrint());
  action(Command::kFilter)->setEnabled(document_->CanFilter());
  action(Command::kRefreshFilter)->setEnabled(document_->CanRefreshFilter());
  action(Command::kBackup)->setEnabled(document_->CanBackup());
}

// The language is applied before running so hooked dialogs also get it. Callers compare the
// returned code with QDialog::Accepted.
int MainWindow::RunDialog(QDialog& dialog) {
  if (env_.language != nullptr) qtui::ApplyLanguage(dialog, *env_.language);
  return env_.run_dialog ? env_.run_dialog(dialog) : dialog.exec();
}

void MainWindow::Message(const std::string& text, MessageIcon icon) {
  // Every message uses the fixed title and a single OK button.
  env_.messages->ShowMessage(this, std::string(kMessageTitle), text, icon, qtui::MessageButtons::kOk);
}

// Dates use the system locale's short format, for titles and print headings.
std::string MainWindow::FormatDay(year_month_day day) const {
  return QLocale::system().toString(ToQDate(day), QLocale::ShortFormat).toStdString();
}

// Resets the view over the new list and brings the window forward after it was disabled. Only
// explicit opens pass report_empty, so OpenDays and reloads never report an empty list.
void MainWindow::AfterLoad(bool report_empty) {
  model_->Reset();
  activateWindow();
  raise();
  UpdateCommands();
  if (report_empty && document_->event_count() == 0) Message(Text(texts::kNoEventInDb), MessageIcon::kInformation);
}

// The model is reset before the job so the view doesn't read the list while the document rewrites
// it. The window is disabled for the job's duration, and the wait cursor lasts until this function
// returns.
void MainWindow::RunWithProgress(const UiText& text, int range, bool show,
                                 const std::function<void(ProgressSink&)>& job) {
  model_->Reset();
  ProgressWindow progress(this);
  progress.SetText(Text(text));
  progress.SetRange(range);
  if (show) progress.Open();
  WaitCursor wait;
  setEnabled(false);
  job(progress);
  setEnabled(true);
  progress.Close();
}

void MainWindow::ShowTitle() {
  setWindowTitle(ToQString(document_->Title(env_.lookup, [this](year_month_day d) { return FormatDay(d); })));
}

void MainWindow::OpenPeriod() {
  // Built fresh on each run, with today as its reference date.
  PeriodDialogModel period(*env_.hklm, *folders_, env_.today());
  PeriodDialog dialog(period, env_.lookup, *env_.messages, env_.choose_folder, this);
  // Cancel, or acceptance without a choice, leaves the loaded list untouched.
  if (RunDialog(dialog) != QDialog::Accepted || !dialog.choice()) return;
  const PeriodChoice choice = *dialog.choice();
  // Inclusive day count, used as the progress range: 18 January to 20 March 2026 differ by 61
  // days, giving 62.
  const auto days = (std::chrono::sys_days{choice.end} - std::chrono::sys_days{choice.start}).count() + 1;
  RunWithProgress(texts::kOpenEx, static_cast<int>(days), true, [&](ProgressSink& progress) {
    document_->OpenPeriod(choice.start, choice.end, choice.backup, progress);
  });
  ShowTitle();
  AfterLoad(true);
}

void MainWindow::OpenDays(int days) {
  // The progress range is at least 1, while days goes to the document unchanged.
  RunWithProgress(texts::kOpenEx, days < 1 ? 1 : days, true,
                  [&](ProgressSink& progress) { document_->OpenDays(env_.today(), days, progress); });
  ShowTitle();
  AfterLoad(false);
}

void MainWindow::OpenSingleFile() {
  // Starts in the current log folder, filtered to the log file type.
  const QString filter = qtui::QtFileFilter(Text(texts::kAuthLogType));
  const QString start = ToQString(folders_->log_folder());
  std::optional<std::string> path;
  // The hook returns nullopt on cancel; the file dialog signals cancel with an empty name.
  if (env_.choose_file) {
    path = env_.choose_file(this, filter, start);
  } else {
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), start, filter);
    if (!chosen.isEmpty()) path = chosen.toStdString();
  }
  if (!path) return;
  // A single file is one step, so the progress window stays hidden.
  RunWithProgress(texts::kOpenEx, 1, false, [&](ProgressSink&) { document_->OpenSingleFile(*path); });
  ShowTitle();
  AfterLoad(true);
}

void MainWindow::Reload() {
  // With nothing loaded there is nothing to reload. The progress window shows only for period
  // opens, and the title stays as it was.
  if (!document_->has_events()) return;
  RunWithProgress(texts::kOpenEx, document_->period_days(), document_->opened_by_period(),
                  [&](ProgressSink& progress) { document_->Reload(progress); });
  AfterLoad(false);
}

void MainWindow::Filter() {
  if (!document_->CanFilter()) return;
  FilterDialog dialog(*filter_model_, env_.lookup, *env_.messages, this);
  // Accepting with no condition set (empty filter text) applies nothing.
  if (RunDialog(dialog) != QDialog::Accepted || filter_model_->filter_text().empty()) return;
  // Copies the chosen filter out of the model before the document runs it.
  const FilterChoice choice{filter_model_->filter_text(), filter_model_->time_marker(),
                            filter_model_->sql_condition()};
  // One progress step per listed file; the count is taken before the job changes the list.
  RunWithProgress(texts::kFilterEx, static_cast<int>(list_.Files().size()), true,
                  [&](ProgressSink& progress) { document_->ApplyFilter(choice, progress); });
  AfterLoad(false);
  // The empty result is reported after the view has been reset to show it.
  if (document_->event_count() == 0) Message(Text(texts::kNoMatchEvent), MessageIcon::kInformation);
}

void MainWindow::RefreshFilter() {
  if (!document_->CanRefreshFilter()) return;
  RunWithProgress(texts::kOpenEx, document_->period_days(), true,
                  [&](ProgressSink& progress) { document_->RefreshFilter(progress, env_.lookup); });
  AfterLoad(false);
}

void MainWindow::Backup() {
  if (!document_->CanBackup()) return;
  // The dialog edits backup_model_'s settings, which the job reads below.
  BackupDialog dialog(*backup_model_, env_.lookup, *env_.messages, env_.choose_folder, this);
  if (RunDialog(dialog) != QDialog::Accepted) return;
  BackupJob job;
  // One backup day per listed file.
  for (const auto& file : list_.Files()) job.days.push_back(file.date);
  job.period_start = document_->start();
  job.period_end = document_->end();
  job.log_folder = folders_->log_folder();
  job.backup_folder = backup_model_->settings().folder;
  job.mode = document_->backup_mode();
  // The current filter's condition travels with the job, so a filtered list backs up only its
  // matching events.
  job.sql_condition = document_->filter().sql_condition;
  job.lookup = env_.lookup;
  // Falls back to querying the file system when no free-space hook is set.
  const FreeSpaceQuery free_space = env_.free_space ? env_.free_space : FreeSpaceQuery(FileSystemFreeSpace);
  BackupOutcome outcome;
  RunWithProgress(texts::kCheckSpaceEx, 0, true, [&](ProgressSink& progress) {
    outcome = RunBackupCommand(job, backup_model_->settings().check_space, free_space, progress);
  });
  // The window was disabled during the job, so it is brought forward before the result appears.
  activateWindow();
  raise();
  // Only a lack of space is shown as an error; any other outcome is informational.
  Message(outcome.message, outcome.not_enough_space ? MessageIcon::kError : MessageIcon::kInformation);
}

void MainWindow::Print() {
  if (!document_->CanPrint()) return;
  // printer_ is a member, so choices from Print Setup and earlier print runs carry over.
  QPrintDialog dialog(&printer_, this);
  if (RunDialog(dialog) != QDialog::Accepted) return;
  // Uses the list's font and column metrics so the printout matches the on-screen layout.
  EventPrinter printer(*model_, view_->font(), ListMetricsOf(*view_), env_.lookup);
  printer.set_title(PrintTitle(env_.lookup, TitleSourceOf(*document_),
                               [this](year_month_day d) { return FormatDay(d); }));
  printer.Print(printer_);
  // Queued, so the title and command states are restored only after the current event handling
  // returns.
  QMetaObject::invokeMethod(this, &MainWindow::RestoreFrame, Qt::QueuedConnection);
}

void MainWindow::PrintPreview() {
  if (!document_->CanPrint()) return;
  EventPrinter printer(*model_, view_->font(), ListMetricsOf(*view_), env_.lookup);
  printer.set_title(PrintTitle(env_.lookup, TitleSourceOf(*document_),
                               [this](year_month_day d) { return FormatDay(d); }));
  PrintPreviewDialog dialog(printer_, printer, env_.lookup, this);
  // The preview opens at the main window's size.
  dialog.resize(size());
  RunDialog(dialog);
  QMetaObject::invokeMethod(this, &MainWindow::RestoreFrame, Qt::QueuedConnection);
}

void MainWindow::PrintSetup() {
  QPageSetupDialog dialog(&printer_, this);
  RunDialog(dialog);
}

void MainWindow::About() { Message(Text(texts::kAlogVersion), MessageIcon::kInformation); }

void MainWindow::RestoreFrame() {
  ShowTitle();
  UpdateCommands();
}

void MainWindow::Raise() {
  // Clears only the minimized bit, keeps the other state bits and marks the window active.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

void MainWindow::ShowDetails(int row) {
  // Ignores rows outside the list, including -1 from an invalid index.
  if (row < 0 || static_cast<uint64_t>(row) >= list_.RowCount()) return;
  const RowTexts& cells = model_->Texts(static_cast<uint64_t>(row));
  const auto cell = [&](Column c) { return cells[static_cast<int>(c)].toStdString(); };
  // Fills kSysReportMsg with the row's ID, time and message, as displayed in the list.
  Message(language::Text(env_.lookup, texts::kSysReportMsg,
                         {cell(Column::kId), cell(Column::kMessageTime), cell(Column::kMessage)}),
          MessageIcon::kInformation);
  // Repaints the row's first cell after the message box closes.
  view_->update(model_->index(row, 0));
}

}  // namespace kex::ledgerview
