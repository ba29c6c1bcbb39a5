/*
 * Builds the Qt views for two console dialogs. LogSetupView lays out widgets over a LogSetupDialog
 * model. It writes the keep-days box into the model at once, lets the model accept or refuse a
 * browsed folder, and copies the remaining fields back in TakeFields. RepairProgressView polls a
 * RepairSession from a one-second timer through Check. Check scales the byte counts into the bar's
 * int range and, once the repair reports finished, calls Finish and closes as accepted or
 * rejected; the overridden reject aborts instead. The shared closing_ flag makes sure only one of
 * Finish and Abort is reached, and only once.
 */
#include "gatekeep/qt/log_views.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "common/qtui/language_ui.h"
#include "gatekeep/console/console_texts.h"
#include "gatekeep/qt/view_texts.h"

namespace kex::gatekeep::qt {

namespace {

using LogSetup = console::LogSetupDialog;

// The bar's range is an int: large databases are shown in kilobytes.
int BarUnits(uint64_t bytes, uint64_t total) {
  // A total above INT32_MAX switches to kilobytes. For example, 5<<32 = 21474836480 bytes gives
  // 20971520 units. Check passes the same total for both the done count and the size, so both
  // always share one divisor.
  const uint64_t divisor = total > static_cast<uint64_t>(INT32_MAX) ? 1024 : 1;
  // The min clamps whatever still exceeds INT32_MAX after the division, so the cast cannot wrap. A
  // total up to INT32_MAX stays in bytes.
  return static_cast<int>(std::min<uint64_t>(bytes / divisor, INT32_MAX));
}

}  // namespace

// ---- LogSetupView ----

LogSetupView::LogSetupView(console::LogSetupDialog& model, const DialogContext& context, QWidget* parent)
    : ConsoleDialogView(model, context, parent), model_(model) {
  setObjectName(QStringLiteral("log_setup"));
  setWindowTitle(Tr(texts::kLogSetupCaption));
  // The notes are fetched once. The lambda returns an empty text for an index past the end, so a
  // shorter list leaves a note button blank instead of reading out of range.
  const std::vector<std::string> notes = model_.NoteTexts();
  const auto note = [&](std::size_t i) { return i < notes.size() ? Q(notes[i]) : QString(); };

  auto* group = new QGroupBox(Tr(console::texts::kButtonLog), this);
  keep_days_ = new QCheckBox(Tr(texts::kKeepDays), group);
  keep_days_->setObjectName(QStringLiteral("keep_days"));
  keep_days_->setChecked(model_.keep_days);
  // The edit only limits input to three digits. The range check for the days is left to the model.
  days_ = NewEdit(group, "days", 3, /*hidden=*/false, /*digits=*/true);
  days_->setText(Q(model_.days));
  days_->setMaximumWidth(60);
  recycle_ = new QCheckBox(Tr(texts::kRecycle), group);
  recycle_->setObjectName(QStringLiteral("recycle"));
  recycle_->setChecked(model_.recycle);
  folder_ = new QLineEdit(group);
  folder_->setObjectName(QStringLiteral("folder"));
  // Read-only, so the folder changes only through Browse, where the model decides whether to take
  // the chosen path.
  folder_->setReadOnly(true);
  auto* browse = new QPushButton(Tr(texts::kBrowse), group);
  browse->setObjectName(QStringLiteral("browse"));
  // Set once, from the model's state when the view is built.
  browse->setEnabled(model_.browse_enabled());
  space_ = new QLabel(group);
  space_->setObjectName(QStringLiteral("space"));
  NameControl(LogSetup::kDays, days_);
  NameControl(LogSetup::kFolder, folder_);

  // Column 2 holds the right-aligned note buttons. Column 1 stretches, so the extra width goes to
  // the days edit's column.
  auto* grid = new QGridLayout(group);
  grid->addWidget(keep_days_, 0, 0);
  grid->addWidget(days_, 0, 1, Qt::AlignLeft);
  grid->addWidget(NewNoteButton(group, "note_keep_days", note(0)), 0, 2, Qt::AlignRight);
  grid->addWidget(recycle_, 1, 0, 1, 2);
  grid->addWidget(NewNoteButton(group, "note_recycle", note(1)), 1, 2, Qt::AlignRight);
  grid->addWidget(new QLabel(Tr(texts::kLogPath), group), 2, 0, 1, 3);
  auto* folder_row = new QHBoxLayout();
  folder_row->addWidget(folder_, 1);
  folder_row->addWidget(browse);
  grid->addLayout(folder_row, 3, 0, 1, 3);
  grid->addWidget(space_, 4, 0, 1, 2);
  grid->addWidget(NewNoteButton(group, "note_log_space", note(2)), 4, 2, Qt::AlignRight);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(NewOkCancel());
  setMinimumWidth(400);
  ApplyContextLanguage();
  ShowFolder();
  days_->setEnabled(model_.days_enabled());

  // The box writes into the model immediately, not only in TakeFields, because days_enabled()
  // reads keep_days to decide whether the days edit can be used.
  connect(keep_days_, &QCheckBox::toggled, this, [this](bool on) {
    model_.keep_days = on;
    days_->setEnabled(model_.days_enabled());
  });
  connect(browse, &QPushButton::clicked, this, &LogSetupView::Browse);
}

void LogSetupView::Browse() {
  // Repeats the button's guard, since the button's enabled state is set only once.
  if (!model_.browse_enabled()) return;
  const FolderChooser& choose = context().choose_folder;
  const QString title = Tr(texts::kLogPath);
  // A chooser supplied in the context takes precedence over BrowseForFolder, which lets the tests
  // return a path without a native dialog.
  const std::optional<std::filesystem::path> chosen =
      choose ? choose(this, title, model_.folder()) : BrowseForFolder(this, title, model_.folder());
  // A cancelled browse gives nullopt. The folder and space texts are refreshed only when the
  // model's ChooseFolder returns true.
  if (chosen && model_.ChooseFolder(*chosen)) ShowFolder();
}

void LogSetupView::ShowFolder() {
  folder_->setText(Q(model_.folder().string()));
  space_->setText(Q(model_.AvailableSpaceText()));
}

void LogSetupView::TakeFields() {
  // The days text is copied as typed; turning it into a number and rejecting it are the model's
  // job.
  model_.days = S(days_->text());
  model_.keep_days = keep_days_->isChecked();
  model_.recycle = recycle_->isChecked();
}

// ---- RepairProgressView ----

RepairProgressView::RepairProgressView(console::RepairSession& session, const DialogContext& context,
                                       QWidget* parent)
    : QDialog(parent), session_(session), context_(context) {
  setObjectName(QStringLiteral("repair"));
  // Closed only by the repair's end or by Abort.
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint &
                 ~Qt::WindowContextHelpButtonHint);
  auto* text = new QLabel(TextOf(context_, texts::kRepairText), this);
  text->setObjectName(QStringLiteral("repair_text"));
  auto* database = new QLabel(Q(session_.database().string()), this);
  database->setObjectName(QStringLiteral("repair_database"));
  database->setTextFormat(Qt::PlainText);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("repair_progress"));
  bar_->setTextVisible(false);
  bar_->setRange(0, 0);  // busy until the first check knows the size
  auto* abort = new QPushButton(TextOf(context_, texts::kAbort), this);
  abort->setObjectName(QStringLiteral("abort"));
  // Goes through the overridden reject, so the session is aborted before the dialog closes.
  connect(abort, &QPushButton::clicked, this, &RepairProgressView::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(database);
  layout->addWidget(bar_);
  layout->addWidget(abort, 0, Qt::AlignHCenter);
  setFixedWidth(390);
  if (context_.language != nullptr) qtui::ApplyLanguage(*this, *context_.language);
  setWindowTitle(TextOf(context_, texts::kRepairCaption));

  poll_timer_ = new QTimer(this);
  poll_timer_->setObjectName(QStringLiteral("poll_timer"));
  poll_timer_->setInterval(1000);
  connect(poll_timer_, &QTimer::timeout, this, &RepairProgressView::Check);
  poll_timer_->start();
}

void RepairProgressView::Check() {
  // Once closing has begun, a further timer tick or direct call does nothing, so Finish runs at
  // most once and never after Abort.
  if (closing_) return;
  const console::RepairSession::Progress p = session_.Poll();
  // The range is at least 1. A zero total would otherwise turn the bar back into the busy state
  // set in the constructor and make the percent below divide by zero.
  const int range = std::max(BarUnits(p.total, p.total), 1);
  // A finished repair fills the bar whatever count was reported. Otherwise the count is clamped to
  // the range: done 250 of total 1000 gives value 250 over range 1000.
  const int value = p.finished ? range : std::min(BarUnits(p.done, p.total), range);
  bar_->setRange(0, range);
  bar_->setValue(value);
  // Widened to 64 bits before multiplying, since a value near INT32_MAX times 100 would overflow
  // int. For example, 250 * 100 / 1000 gives 25.
  const int percent = static_cast<int>(static_cast<int64_t>(value) * 100 / range);
  setWindowTitle(Q(language::Text(context_.lookup, texts::kProgressCaption,
                                  {language::Text(context_.lookup, texts::kRepairCaption), std::to_string(percent)})));
  if (!p.finished) return;
  // The flag is set and the timer stopped before Finish, so a tick arriving later returns at once.
  closing_ = true;
  poll_timer_->stop();
  if (session_.Finish()) {
    QDialog::accept();
  } else {
    // The base reject is called directly: the override would call Abort on a repair that has
    // already ended.
    QDialog::reject();
  }
}

void RepairProgressView::reject() {
  if (closing_) return;
  closing_ = true;
  poll_timer_->stop();
  // Abort is a synchronous call on the GUI thread, so the wait cursor shows for as long as it
  // blocks.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  session_.Abort();
  QApplication::restoreOverrideCursor();
  QDialog::reject();
}

}  // namespace kex::gatekeep::qt
