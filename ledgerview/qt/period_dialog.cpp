/*
 * Builds the period dialog's widgets and keeps them in step with a PeriodDialogModel. Each user
 * edit (a date, a radio button, a chosen folder) is handed to the model, and then ShowModel writes
 * the model's values back into every widget, so any change the model makes shows at once. The
 * showing_ flag marks those write-backs so the change signals they raise are ignored and do not
 * feed back into the model. OK asks the model for a choice: a refusal is shown through the message
 * sink and the dialog stays open, while a choice is stored and the dialog is accepted.
 */
#include "ledgerview/qt/period_dialog.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/qtui/language_ui.h"

namespace kex::ledgerview {

using qtui::ToQString;

// Converts field by field. chrono's month and day convert explicitly only to unsigned, hence the
// double cast to int.
QDate ToQDate(std::chrono::year_month_day day) {
  return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
               static_cast<int>(static_cast<unsigned>(day.day())));
}

// The inverse of ToQDate: the year passes as int, and month and day pass as unsigned.
std::chrono::year_month_day FromQDate(const QDate& date) {
  return std::chrono::year_month_day{std::chrono::year{date.year()},
                                     std::chrono::month{static_cast<unsigned>(date.month())},
                                     std::chrono::day{static_cast<unsigned>(date.day())}};
}

PeriodDialog::PeriodDialog(PeriodDialogModel& model, TextLookup lookup, qtui::MessageSink& messages,
                           FolderChooser chooser, QWidget* parent)
    : QDialog(parent),
      model_(model),
      lookup_(std::move(lookup)),
      messages_(messages),
      chooser_(chooser ? std::move(chooser) : FolderChooser(BrowseForFolder)) {
  setWindowTitle(ToQString(language::Text(lookup_, texts::kOpenDbTitle)));

  auto* period = new QGroupBox(ToQString(language::Text(lookup_, texts::kSelectTimePeriod)), this);
  start_ = new QDateEdit(period);
  start_->setObjectName("start_date");
  end_ = new QDateEdit(period);
  end_->setObjectName("end_date");
  // Both pickers open a calendar and show dates in the system locale's short format.
  for (QDateEdit* edit : {start_, end_}) {
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
  }
  auto* note = new QLabel(ToQString(language::Text(lookup_, texts::kOverOpenRange)), period);
  note->setWordWrap(true);
  auto* dates = new QHBoxLayout();
  dates->addWidget(start_);
  dates->addWidget(new QLabel("~", period));
  dates->addWidget(end_);
  auto* period_layout = new QVBoxLayout(period);
  period_layout->addLayout(dates);
  period_layout->addWidget(note);

  auto* type = new QGroupBox(ToQString(language::Text(lookup_, texts::kDatabaseType)), this);
  system_ = new QRadioButton(ToQString(language::Text(lookup_, texts::kSystemLog)), type);
  system_->setObjectName("system_log");
  backup_ = new QRadioButton(ToQString(language::Text(lookup_, texts::kBackupLog)), type);
  backup_->setObjectName("backup_log");
  path_ = new QLineEdit(type);
  path_->setObjectName("path_edit");
  path_->setReadOnly(true);
  auto* browse = new QPushButton("...", type);
  browse->setObjectName("browse");
  auto* type_layout = new QGridLayout(type);
  type_layout->addWidget(system_, 0, 0);
  type_layout->addWidget(backup_, 0, 1);
  type_layout->addWidget(new QLabel(ToQString(language::Text(lookup_, texts::kPathSet)), type), 1, 0, 1, 2);
  type_layout->addWidget(path_, 2, 0, 1, 2);
  type_layout->addWidget(browse, 2, 2);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(ToQString(language::Text(lookup_, texts::kOk)), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  QPushButton* cancel =
      buttons->addButton(ToQString(language::Text(lookup_, texts::kCancel)), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(period);
  layout->addWidget(type);
  layout->addWidget(buttons);

  // The early return skips the dateChanged that ShowModel's own setDate calls raise. The model may
  // adjust the date it is given, so ShowModel runs after every Set to show the adjusted value.
  connect(start_, &QDateEdit::dateChanged, this, [this](QDate d) {
    if (showing_) return;
    model_.SetStart(FromQDate(d));
    ShowModel();
  });
  connect(end_, &QDateEdit::dateChanged, this, [this](QDate d) {
    if (showing_) return;
    model_.SetEnd(FromQDate(d));
    ShowModel();
  });
  // toggled fires for the button going off as well as the one coming on. Acting only on the one
  // turned on gives one SetBackup per click.
  connect(system_, &QRadioButton::toggled, this, [this](bool on) {
    if (showing_ || !on) return;
    model_.SetBackup(false);
    ShowModel();
  });
  connect(backup_, &QRadioButton::toggled, this, [this](bool on) {
    if (showing_ || !on) return;
    model_.SetBackup(true);
    ShowModel();
  });
  // The chooser starts from the model's current path text. An empty optional leaves the model
  // untouched.
  connect(browse, &QPushButton::clicked, this, [this] {
    const std::string title = language::Text(lookup_, texts::kSelectPath);
    if (auto folder = chooser_(this, title, model_.path_text())) {
      model_.ChooseFolder(*folder);
      ShowModel();
    }
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &PeriodDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &PeriodDialog::reject);
  // Initial fill after all signals are connected; showing_ keeps it from writing back into the
  // model.
  ShowModel();
}

// showing_ is set around the writes so the handlers above ignore the signals these setters raise.
// Both radio buttons are set explicitly from backup().
void PeriodDialog::ShowModel() {
  showing_ = true;
  start_->setDate(ToQDate(model_.start()));
  end_->setDate(ToQDate(model_.end()));
  system_->setChecked(!model_.backup());
  backup_->setChecked(model_.backup());
  path_->setText(ToQString(model_.path_text()));
  showing_ = false;
}

// Overrides QDialog::accept, so the OK button and direct calls both go through the model's check.
// On refusal the text is shown under kMessageTitle and the dialog stays open. choice_ is written
// only on success.
void PeriodDialog::accept() {
  auto outcome = model_.Ok(lookup_);
  if (!outcome.choice) {
    messages_.ShowMessage(this, std::string(kMessageTitle), outcome.refusal, qtui::MessageIcon::kExclamation,
                          qtui::MessageButtons::kOk);
    return;
  }
  choice_ = outcome.choice;
  QDialog::accept();
}

}  // namespace kex::ledgerview
