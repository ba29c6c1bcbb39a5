// The directory settings dialog: where the directory server is and how the
// connection is protected, how the programs sign in to it, where its users
// and groups are, how often it is synchronised, whether the accounts come
// from it, and the level each of its groups gives. Every rule and text is
// DirectorySettingsModel's: the view forwards what the user typed and chose,
// then shows the model again.
//
// - "List groups" reads the directory's groups with the settings as typed
//   and "Synchronise now" runs a pass with the saved ones (saving a changed
//   form first, after a question). Both call the backend on a worker
//   thread; the result comes back to the GUI thread as a queued call. While
//   one runs, both buttons, OK and Cancel are disabled and the dialog does
//   not close (Escape and the window's close button do nothing); destroying
//   the view waits for the worker.
// - OK saves through the backend: a refusal is shown and the dialog stays
//   open (a refused field gets the focus); a note about the directory mode
//   is shown before it closes.
// - With KEX_DIALOG_STATE_FILE set, a DialogStateProbe writes what the
//   dialog (or the message box over it) shows to that file.
//
// Object names: "directorySettings" (the dialog), "server", "port", "tls",
// "caFile", "browseCa", "plainWarning", "bindUser", "bindCurrent",
// "kerberosNote", "user", "password", "usersBase", "groupsBase",
// "automatic", "interval", "directoryMode", "syncNow", "syncResult",
// "groups" (the map: group, DN, level), "level0", "level1", ... (the level
// list of each row), "listGroups", "listBusy", "ok", "cancel".
//
// Ownership: `model`, `backend` and `services` must outlive the view.
// Thread-safety: GUI thread only; the worker touches only the backend and
// copies of the settings.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <thread>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/directory_settings_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace kex::keyledger::qt {

class DialogStateProbe;

class DirectorySettingsView final : public QDialog {
  Q_OBJECT

 public:
  DirectorySettingsView(dialogs::DirectorySettingsModel& model, dialogs::DirectoryBackend& backend,
                        dialogs::DialogServices& services, QWidget* parent = nullptr);
  // Waits for a worker still running.
  ~DirectorySettingsView() override;

  void accept() override;
  void reject() override;

  // True while a worker runs.
  bool busy() const { return work_ != Work::kNone; }

 private:
  enum class Work { kNone, kListing, kSyncing };

  QWidget* NewServerBox();
  QWidget* NewBindBox();
  QWidget* NewContainersBox();
  QWidget* NewSyncBox();
  QWidget* NewGroupsBox();
  void Connect();
  // Every field, note and enabled state from the model.
  void ShowForm();
  void ShowRows();
  void ShowBusy();
  // Shows `message`; focuses the refused field's box when there is one.
  void Tell(const dialogs::DialogMessage& message, std::optional<dialogs::DirectoryField> focus = std::nullopt);
  void ChooseCaFile();
  void ListGroups();
  void SynchroniseNow();
  // Runs `work` on the worker thread as `kind`; the closure it returns runs
  // on the GUI thread once the worker has ended.
  void RunInBackground(Work kind, std::function<std::function<void()>()> work);

  dialogs::DirectorySettingsModel& model_;
  dialogs::DirectoryBackend& backend_;
  dialogs::LanguageLook look_;
  QLineEdit* server_ = nullptr;
  QLineEdit* port_ = nullptr;
  QComboBox* tls_ = nullptr;
  QLineEdit* ca_file_ = nullptr;
  QPushButton* browse_ca_ = nullptr;
  QLabel* plain_warning_ = nullptr;
  QRadioButton* bind_user_ = nullptr;
  QRadioButton* bind_current_ = nullptr;
  QLabel* kerberos_note_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* users_base_ = nullptr;
  QLineEdit* groups_base_ = nullptr;
  QCheckBox* automatic_ = nullptr;
  QSpinBox* interval_ = nullptr;
  QCheckBox* directory_mode_ = nullptr;
  QPushButton* sync_now_ = nullptr;
  QLabel* sync_result_ = nullptr;
  QTreeWidget* groups_ = nullptr;
  QPushButton* list_groups_ = nullptr;
  QLabel* list_busy_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  Work work_ = Work::kNone;
  std::thread worker_;  // joined on the GUI thread
  std::unique_ptr<DialogStateProbe> probe_;
};

}  // namespace kex::keyledger::qt
