// The period dialog: two date pickers, the database type, the folder of
// that type and "..." to choose another folder. Every rule lives in
// PeriodDialogModel; the dialog shows it and hands the user's changes over.
//
// Object names: "start_date", "end_date", "system_log", "backup_log", "path_edit",
// "browse", "ok", "cancel".
#pragma once

#include <QDialog>
#include <optional>

#include "common/qtui/message_sink.h"
#include "ledgerview/core/period_model.h"
#include "ledgerview/qt/backup_dialog.h"

class QDateEdit;
class QLineEdit;
class QRadioButton;

namespace kex::ledgerview {

class PeriodDialog final : public QDialog {
  Q_OBJECT

 public:
  // `model`, `messages` must outlive the dialog. `chooser` picks a folder
  // (BrowseForFolder when empty).
  PeriodDialog(PeriodDialogModel& model, TextLookup lookup, qtui::MessageSink& messages,
               FolderChooser chooser = {}, QWidget* parent = nullptr);

  // The period taken by OK.
  const std::optional<PeriodChoice>& choice() const { return choice_; }
  void accept() override;

 private:
  void ShowModel();

  PeriodDialogModel& model_;
  TextLookup lookup_;
  qtui::MessageSink& messages_;
  FolderChooser chooser_;
  std::optional<PeriodChoice> choice_;
  bool showing_ = false;
  QDateEdit* start_ = nullptr;
  QDateEdit* end_ = nullptr;
  QRadioButton* system_ = nullptr;
  QRadioButton* backup_ = nullptr;
  QLineEdit* path_ = nullptr;
};

// A civil day as a QDate and back.
QDate ToQDate(std::chrono::year_month_day day);
std::chrono::year_month_day FromQDate(const QDate& date);

}  // namespace kex::ledgerview
