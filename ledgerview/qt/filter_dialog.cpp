/*
 * Builds the filter dialog's widgets and keeps them in step with editing_, a copy of the caller's
 * FilterDialogModel. ShowModel pushes the copy into the widgets under the showing_ flag, reads
 * them back, sets which controls are enabled and fills the command list. Each later widget change
 * reads all widgets into the copy, updates the enabling and rewrites the list row being edited.
 * The add and remove buttons change the copy's commands and refill the list. accept reads the
 * widgets, runs the copy's check and copies it into the caller's model only when the check passes.
 */
#include "ledgerview/qt/filter_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/qtui/language_ui.h"

namespace kex::ledgerview {
namespace {

using std::chrono::seconds;

// Month and day go through unsigned because that is their chrono conversion; QDate then takes
// plain ints.
QDate ToQDate(std::chrono::year_month_day d) {
  return QDate(static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
               static_cast<int>(static_cast<unsigned>(d.day())));
}

// QDate's int month and day become unsigned for chrono.
std::chrono::year_month_day FromQDate(const QDate& d) {
  return {std::chrono::year(d.year()), std::chrono::month(static_cast<unsigned>(d.month())),
          std::chrono::day(static_cast<unsigned>(d.day()))};
}

// Seconds are clamped to 86399, which is 23:59:59, so a day or more still gives a valid QTime. For
// example, 3661 s gives 01:01:01.
QTime ToQTime(seconds t) {
  const int s = static_cast<int>(std::min<seconds::rep>(t.count(), 86399));
  return QTime(s / 3600, (s / 60) % 60, s % 60);
}

// Integer division drops the milliseconds, matching the whole seconds the HH:mm:ss editors show.
seconds FromQTime(const QTime& t) { return seconds(t.msecsSinceStartOfDay() / 1000); }

// Returning the widget lets creation and naming fit in one expression; the names are the object
// names the dialog exposes.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

FilterDialog::FilterDialog(FilterDialogModel& model, TextLookup lookup, qtui::MessageSink& messages,
                           QWidget* parent)
    : QDialog(parent), model_(model), editing_(model), lookup_(std::move(lookup)), messages_(messages) {
  setObjectName(QStringLiteral("filter_dialog"));
  // BuildWidgets must run first, because ShowModel writes into the widgets it creates.
  BuildWidgets();
  ShowModel();
}

void FilterDialog::BuildWidgets() {
  const auto text = [this](const UiText& def) { return qtui::ToQString(language::Text(lookup_, def)); };
  setWindowTitle(text(texts::kFilterSysLog));

  id_check_ = Named(new QCheckBox(text(texts::kColumnId), this), "id_check");
  id_edit_ = Named(new QLineEdit(this), "id_edit");
  type_check_ = Named(new QCheckBox(text(texts::kColumnType), this), "type_check");
  type_combo_ = Named(new QComboBox(this), "type_combo");
  // Each item stores its position in TypeEntries as item data, and ReadWidgets reads that data
  // back, not the combo index.
  int item = 0;
  for (const std::string& entry : editing_.TypeEntries()) type_combo_->addItem(qtui::ToQString(entry), item++);
  message_check_ = Named(new QCheckBox(text(texts::kColumnMessage), this), "message_check");
  message_edit_ = Named(new QLineEdit(this), "message_edit");
  time_check_ = Named(new QCheckBox(text(texts::kColumnMessageTime), this), "time_check");
  mode_date_ = Named(new QRadioButton(text(texts::kDate), this), "mode_date");
  mode_time_ = Named(new QRadioButton(text(texts::kTime), this), "mode_time");
  mode_both_ = Named(new QRadioButton(text(texts::kBoth), this), "mode_both");
  const QDate first = ToQDate(FilterDialogModel::kFirstDate);
  const QDate last = ToQDate(FilterDialogModel::kLastDate);
  // Both date pickers share the format and the model's date range. The range then bounds every
  // date ShowModel sets.
  for (auto** date : {&from_date_, &to_date_}) {
    *date = new QDateEdit(this);
    (*date)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    (*date)->setDateRange(first, last);
    (*date)->setCalendarPopup(true);
  }
  from_date_->setObjectName(QStringLiteral("from_date"));
  to_date_->setObjectName(QStringLiteral("to_date"));
  for (auto** time : {&from_time_, &to_time_}) {
    *time = new QTimeEdit(this);
    (*time)->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  }
  from_time_->setObjectName(QStringLiteral("from_time"));
  to_time_->setObjectName(QStringLiteral("to_time"));

  list_ = Named(new QTreeWidget(this), "command_list");
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumWidth(560);
  list_->setHeaderLabels({text(texts::kColumnId), text(texts::kColumnType), text(texts::kColumnMessage),
                          text(texts::kColumnMessageTime)});
  add_ = Named(new QPushButton(text(texts::kNewCommand), this), "add_command");
  remove_ = Named(new QPushButton(text(texts::kRemoveCommand), this), "remove_command");
  // Remove stays disabled until the selection handler finds a removable row.
  remove_->setEnabled(false);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = Named(buttons->addButton(text(texts::kOk), QDialogButtonBox::AcceptRole), "ok");
  Named(buttons->addButton(text(texts::kCancel), QDialogButtonBox::RejectRole), "cancel");
  // OK is the default button, so Enter accepts the dialog.
  ok->setDefault(true);

  auto* fields = new QGridLayout;
  fields->addWidget(id_check_, 0, 0);
  fields->addWidget(id_edit_, 0, 1, 1, 3);
  fields->addWidget(type_check_, 1, 0);
  fields->addWidget(type_combo_, 1, 1, 1, 3);
  fields->addWidget(message_check_, 2, 0);
  fields->addWidget(message_edit_, 2, 1, 1, 3);
  fields->addWidget(time_check_, 3, 0);
  auto* modes = new QHBoxLayout;
  modes->addWidget(mode_date_);
  modes->addWidget(mode_time_);
  modes->addWidget(mode_both_);
  fields->addLayout(modes, 3, 1, 1, 3);
  fields->addWidget(from_date_, 4, 1);
  fields->addWidget(from_time_, 4, 2);
  fields->addWidget(to_date_, 5, 1);
  fields->addWidget(to_time_, 5, 2);
  auto* commands = new QHBoxLayout;
  commands->addWidget(add_);
  commands->addWidget(remove_);
  commands->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(list_);
  layout->addLayout(commands);
  layout->addWidget(buttons);

  // One handler serves every widget. While showing_ is set it does nothing, so the setters in
  // ShowModel cannot read a half-filled form back over the copy. The widgets are read first, so
  // UpdateEnabled and UpdateEditedRow see the new values.
  const auto changed = [this] {
    if (showing_) return;
    ReadWidgets();
    UpdateEnabled();
    UpdateEditedRow();
  };
  for (QCheckBox* box : {id_check_, type_check_, message_check_, time_check_}) {
    connect(box, &QCheckBox::toggled, this, changed);
  }
  for (QRadioButton* radio : {mode_date_, mode_time_, mode_both_}) {
    connect(radio, &QRadioButton::toggled, this, changed);
  }
  for (QLineEdit* edit : {id_edit_, message_edit_}) connect(edit, &QLineEdit::textChanged, this, changed);
  connect(type_combo_, &QComboBox::currentIndexChanged, this, changed);
  for (QDateEdit* date : {from_date_, to_date_}) connect(date, &QDateEdit::dateChanged, this, changed);
  for (QTimeEdit* time : {from_time_, to_time_}) connect(time, &QTimeEdit::timeChanged, this, changed);
  // Remove is enabled only when a row is selected, the current index is valid, and the copy allows
  // removing that row.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QModelIndex current = list_->currentIndex();
    remove_->setEnabled(!list_->selectedItems().empty() && current.isValid() &&
                        editing_.CanRemove(static_cast<std::size_t>(current.row())));
  });
  connect(add_, &QPushButton::clicked, this, &FilterDialog::AddCommand);
  connect(remove_, &QPushButton::clicked, this, &FilterDialog::RemoveCommand);
  // accepted goes to the overridden accept, so the model's check runs before the dialog closes.
  connect(buttons, &QDialogButtonBox::accepted, this, &FilterDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &FilterDialog::reject);
}

void FilterDialog::ShowModel() {
  showing_ = true;
  id_check_->setChecked(editing_.id_on);
  id_edit_->setText(qtui::ToQString(editing_.id));
  type_check_->setChecked(editing_.type_on);
  // -1 clears the combo selection when the copy has no type item.
  type_combo_->setCurrentIndex(editing_.type_item.value_or(-1));
  message_check_->setChecked(editing_.message_on);
  message_edit_->setText(qtui::ToQString(editing_.message));
  time_check_->setChecked(editing_.time_on);
  mode_date_->setChecked(editing_.time_mode == TimeMode::kDate);
  mode_time_->setChecked(editing_.time_mode == TimeMode::kTime);
  mode_both_->setChecked(editing_.time_mode == TimeMode::kBoth);
  from_date_->setDate(ToQDate(editing_.from.date));
  from_time_->setTime(ToQTime(editing_.from.time));
  to_date_->setDate(ToQDate(editing_.to.date));
  to_time_->setTime(ToQTime(editing_.to.time));
  showing_ = false;
  // Runs after showing_ is cleared, so the copy takes the values the pickers actually hold,
  // including a date moved into their range.
  ReadWidgets();  // the pickers' range may have moved a date
  UpdateEnabled();
  FillRows();
}

void FilterDialog::ReadWidgets() {
  editing_.id_on = id_check_->isChecked();
  editing_.id = id_edit_->text().toStdString();
  editing_.type_on = type_check_->isChecked();
  const int item = type_combo_->currentIndex();
  // An index of -1 maps back to no type item, mirroring ShowModel.
  editing_.type_item = item >= 0 ? std::optional<int>(type_combo_->itemData(item).toInt()) : std::nullopt;
  editing_.message_on = message_check_->isChecked();
  editing_.message = message_edit_->text().toStdString();
  editing_.time_on = time_check_->isChecked();
  // Date is chosen whenever neither Time nor Both is checked.
  editing_.time_mode = mode_time_->isChecked()   ? TimeMode::kTime
                       : mode_both_->isChecked() ? TimeMode::kBoth
                                                 : TimeMode::kDate;
  editing_.from = {FromQDate(from_date_->date()), FromQTime(from_time_->time())};
  editing_.to = {FromQDate(to_date_->date()), FromQTime(to_time_->time())};
}

void FilterDialog::UpdateEnabled() {
  id_edit_->setEnabled(editing_.id_enabled());
  type_combo_->setEnabled(editing_.type_enabled());
  message_edit_->setEnabled(editing_.message_enabled());
  for (QRadioButton* radio : {mode_date_, mode_time_, mode_both_}) radio->setEnabled(editing_.modes_enabled());
  from_date_->setEnabled(editing_.dates_enabled());
  to_date_->setEnabled(editing_.dates_enabled());
  from_time_->setEnabled(editing_.times_enabled());
  to_time_->setEnabled(editing_.times_enabled());
}

void FilterDialog::FillRows() {
  // Clearing rebuilds the list from the copy and drops the selection, which is why Remove is
  // disabled again at the end.
  list_->clear();
  for (const CommandRow& row : editing_.Rows()) {
    QStringList columns;
    for (const std::string& cell : row) columns << qtui::ToQString(cell);
    list_->addTopLevelItem(new QTreeWidgetItem(columns));
  }
  remove_->setEnabled(false);
}

void FilterDialog::UpdateEditedRow() {
  // If the list has no row at that index, nothing is updated.
  QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(editing_.edited_row()));
  if (item == nullptr) return;
  const CommandRow row = editing_.EditedRow();
  for (int column = 0; column < static_cast<int>(row.size()); ++column) {
    item->setText(column, qtui::ToQString(row[static_cast<std::size_t>(column)]));
  }
}

bool FilterDialog::Passed(const FilterCheck& check) {
  if (check.ok) return true;
  // The message box has an empty title; focus then moves to the field the check names, if it names
  // ID or Message.
  messages_.ShowMessage(this, "", check.message, qtui::MessageIcon::kExclamation, qtui::MessageButtons::kOk);
  if (check.focus == FilterField::kId) id_edit_->setFocus();
  if (check.focus == FilterField::kMessage) message_edit_->setFocus();
  return false;
}

void FilterDialog::AddCommand() {
  ReadWidgets();
  // The widgets are read first, so the command is built from the current form values; the list is
  // refilled only on success.
  if (Passed(editing_.AddCommand())) FillRows();
}

void FilterDialog::RemoveCommand() {
  const QModelIndex current = list_->currentIndex();
  if (!current.isValid()) return;
  // The list is refilled only when the copy actually removed the row.
  if (editing_.RemoveCommand(static_cast<std::size_t>(current.row()))) FillRows();
}

void FilterDialog::accept() {
  ReadWidgets();
  // A failed check shows the message and keeps the dialog open, leaving model_ unchanged.
  if (!Passed(editing_.Accept())) return;
  // The whole copy, saved commands included, replaces the caller's model before the dialog closes.
  model_ = editing_;
  QDialog::accept();
}

}  // namespace kex::ledgerview
