// The client dialogs: "Client Information" (add and edit; DVRs show the
// connection part, EMap servers and control centers only name, TEL, FAX and
// address, in a shorter dialog), "Move to ..." and "Find". The rules are the
// models' (ClientInfoDialog, MoveClientDialog, FindClientDialog).
//
// Object names: client "name", "tel", "fax", "address", "connection" (the
// group), "auto_connection", "manual_connection", "ip", "command_port",
// "data_port", "log_port", "mobile_port", "ok", "cancel"; move "prompt",
// "target", "ok", "cancel"; find "name", "go".
//
// Ownership: the model and the context's language and sink must outlive the
// view. Thread-safety: GUI thread only.
#pragma once

#include "gatekeep/console/client_dialogs.h"
#include "gatekeep/qt/dialog_view_base.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace kex::gatekeep::qt {

class ClientInfoView final : public ConsoleDialogView {
  Q_OBJECT

 public:
  ClientInfoView(console::ClientInfoDialog& model, const DialogContext& context, QWidget* parent = nullptr);

 protected:
  void TakeFields() override;
  void ShowCheckedFields() override;

 private:
  // Any edit or radio click: OK may be pressed from now on.
  void Changed();
  // The IP and port fields follow the manual setting.
  void ShowConnectionState();

  console::ClientInfoDialog& model_;
  QLineEdit* name_ = nullptr;
  QLineEdit* tel_ = nullptr;
  QLineEdit* fax_ = nullptr;
  QPlainTextEdit* address_ = nullptr;
  QGroupBox* connection_ = nullptr;
  QRadioButton* automatic_ = nullptr;
  QRadioButton* manual_ = nullptr;
  QLineEdit* ip_ = nullptr;
  QLineEdit* ports_[4] = {};
};

class MoveClientView final : public ConsoleDialogView {
  Q_OBJECT

 public:
  MoveClientView(console::MoveClientDialog& model, const DialogContext& context, QWidget* parent = nullptr);

 protected:
  void TakeFields() override;

 private:
  console::MoveClientDialog& model_;
  QComboBox* target_ = nullptr;
};

class FindClientView final : public ConsoleDialogView {
  Q_OBJECT

 public:
  FindClientView(console::FindClientDialog& model, const DialogContext& context, QWidget* parent = nullptr);

 protected:
  void TakeFields() override;

 private:
  console::FindClientDialog& model_;
  QLineEdit* name_ = nullptr;
};

}  // namespace kex::gatekeep::qt
