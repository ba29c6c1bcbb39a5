// "IP White List": the entries of the white list that Server Setup's "IP
// List..." opens, with Add, Delete and Modify; Add and Modify ask for the
// first and the last address ("ip_entry": "first_ip", "last_ip", "ok",
// "cancel"). The rules are WhiteListEdit's; a refused entry shows the
// model's message and keeps the entry dialog open on the field to correct.
// OK keeps the changes in the model; Cancel puts back the entries it opened
// with.
//
// Object names: "white_list_dialog", list "white_list", "add", "delete",
// "modify", "ok", "cancel".
//
// Ownership: the model and the context must outlive the view. Thread-safety:
// GUI thread only.
#pragma once

#include <QDialog>
#include <optional>
#include <functional>
#include <utility>

#include "gatekeep/console/white_list_edit.h"
#include "gatekeep/qt/dialog_context.h"

namespace kex::gatekeep::qt {

class EntryListBox;

class WhiteListView final : public QDialog {
  Q_OBJECT

 public:
  WhiteListView(console::WhiteListEdit& model, const DialogContext& context, QWidget* parent = nullptr);

  void reject() override;

 private:
  // Asks for an entry, starting with `first` and `last`, until the model
  // takes it (`take` returns its check) or the person cancels.
  void AskEntry(const QString& first, const QString& last,
                const std::function<console::DialogCheck(const std::string&, const std::string&)>& take);
  void ShowRows();

  console::WhiteListEdit& model_;
  const DialogContext& context_;
  console::WhiteListEdit opened_with_;
  EntryListBox* list_ = nullptr;
};

}  // namespace kex::gatekeep::qt
