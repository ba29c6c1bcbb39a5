// "Server Setup" with its failover dialogs: the list of failover servers
// ("Automatic Failover Support", opened by "Setting...") and one entry
// ("Automatic Failover Setup", opened by the list's Add and Modify). The
// rules are the models' (ServerSetupDialog, FailoverEntryDialog): which
// settings may change while the service runs, the port and ID checks, the
// list's rows and its two-entry limit.
//
// Object names: setup "port", "router", "authorized_id", "authorized_password",
// "auto_startup", "show_notify", "secure_mode", "secure_note",
// "ip_white_list", "white_list_setting", "dos_check" (hidden), "failover",
// "failover_setting",
// "ok", "cancel"; list "failover_list", "add", "delete", "modify", "note",
// "ok", "cancel"; entry "address", "port", "default_port", "authorized_id",
// "authorized_password", "show_password", "ok", "cancel".
//
// Ownership: the models and the context's language and sink must outlive
// the views. Thread-safety: GUI thread only (Server Setup runs the router
// button's gateway search on a thread of its own, joined when it closes).
#pragma once

#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "gatekeep/console/setup_dialogs.h"
#include "gatekeep/qt/dialog_view_base.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kex::gatekeep::qt {

class EntryListBox;

class FailoverEntryView final : public ConsoleDialogView {
  Q_OBJECT

 public:
  FailoverEntryView(console::FailoverEntryDialog& model, const DialogContext& context, QWidget* parent = nullptr);

 protected:
  void TakeFields() override;

 private:
  console::FailoverEntryDialog& model_;
  QLineEdit* address_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* id_ = nullptr;
  QLineEdit* password_ = nullptr;
};

// Edits the failover entries of a Server Setup model. OK keeps the changes
// in the model; Cancel puts back the entries it opened with.
class FailoverListView final : public QDialog {
  Q_OBJECT

 public:
  FailoverListView(console::ServerSetupDialog& model, const DialogContext& context, QWidget* parent = nullptr);

  void reject() override;

 private:
  // Opens the entry dialog on `entry`; the entry typed, or nullopt.
  std::optional<FailoverEntry> EditEntry(const FailoverEntry& entry);
  void ShowRows();

  console::ServerSetupDialog& model_;
  DialogContext context_;
  FailoverEntries opened_with_;
  EntryListBox* list_ = nullptr;
};

class ServerSetupView final : public ConsoleDialogView {
  Q_OBJECT

 public:
  ServerSetupView(console::ServerSetupDialog& model, const DialogContext& context, QWidget* parent = nullptr);
  // Waits for the gateway search when it still runs (at most its time-out).
  ~ServerSetupView() override;

 protected:
  void TakeFields() override;

 private:
  console::ServerSetupDialog& model_;
  // The router button's gateway search runs on router_search_ and leaves its
  // answer in router_answer_ (-1 while searching), which a timer of this
  // thread reads: the search thread touches nothing of Qt.
  std::thread router_search_;
  std::shared_ptr<std::atomic<int>> router_answer_ = std::make_shared<std::atomic<int>>(-1);
  QTimer* router_poll_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* id_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* auto_startup_ = nullptr;
  QCheckBox* show_notify_ = nullptr;
  QCheckBox* secure_mode_ = nullptr;
  QCheckBox* ip_white_list_ = nullptr;
  QPushButton* white_list_setting_ = nullptr;
  QPushButton* router_ = nullptr;
  QCheckBox* dos_check_ = nullptr;
  QCheckBox* failover_ = nullptr;
  QPushButton* failover_setting_ = nullptr;
};

}  // namespace kex::gatekeep::qt
