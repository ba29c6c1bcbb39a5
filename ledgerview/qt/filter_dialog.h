// FilterDialog: "Filter System Event Log", the view of FilterDialogModel.
// The widgets only show the model: every text, check and result comes from
// it. The dialog edits a copy of the model and writes it back on OK, so
// Cancel leaves the view's model (and its saved commands) as it was.
//
// Controls (object names): id_check, id_edit, type_check, type_combo,
// message_check, message_edit, time_check, mode_date, mode_time, mode_both,
// from_date, from_time, to_date, to_time, command_list, add_command,
// remove_command, ok, cancel.
//
// The caller puts the language's font and direction on the dialog
// (qtui::ApplyLanguage) before running it.
//
// Thread-safety: GUI thread only.
#pragma once

#include <QDialog>

#include "common/qtui/message_sink.h"
#include "ledgerview/core/ledgerview_texts.h"
#include "ledgerview/filter/filter_model.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QTreeWidget;

namespace kex::ledgerview {

class FilterDialog final : public QDialog {
  Q_OBJECT

 public:
  // `model` and `messages` must outlive the dialog; `model` gets the
  // dialog's state when OK succeeds.
  FilterDialog(FilterDialogModel& model, TextLookup lookup, qtui::MessageSink& messages,
               QWidget* parent = nullptr);

  // The state being edited (the copy).
  const FilterDialogModel& editing() const { return editing_; }

  // OK: refused with the model's message when its check fails.
  void accept() override;

 private:
  void BuildWidgets();
  void ShowModel();
  // Copies the widgets' values into the edited model.
  void ReadWidgets();
  void UpdateEnabled();
  void FillRows();
  void UpdateEditedRow();
  void AddCommand();
  void RemoveCommand();
  // Shows a refused check and moves the focus; true when `check` passed.
  bool Passed(const FilterCheck& check);

  FilterDialogModel& model_;
  FilterDialogModel editing_;
  TextLookup lookup_;
  qtui::MessageSink& messages_;
  bool showing_ = false;  // ShowModel is filling the widgets

  QCheckBox* id_check_ = nullptr;
  QLineEdit* id_edit_ = nullptr;
  QCheckBox* type_check_ = nullptr;
  QComboBox* type_combo_ = nullptr;
  QCheckBox* message_check_ = nullptr;
  QLineEdit* message_edit_ = nullptr;
  QCheckBox* time_check_ = nullptr;
  QRadioButton* mode_date_ = nullptr;
  QRadioButton* mode_time_ = nullptr;
  QRadioButton* mode_both_ = nullptr;
  QDateEdit* from_date_ = nullptr;
  QTimeEdit* from_time_ = nullptr;
  QDateEdit* to_date_ = nullptr;
  QTimeEdit* to_time_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
};

}  // namespace kex::ledgerview
