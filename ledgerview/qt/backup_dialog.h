// BackupDialog: "Backup", the view of BackupDialogModel: the backup folder
// (read-only field and "..."), the free space of its file system, and the
// "check the available space first" switch. Every text and check comes
// from the model; OK writes the settings through it.
//
// Controls (object names): setting_group, path_label, path_edit, browse,
// space_label, check_space, check_space_text, note_text, ok, cancel.
//
// The caller puts the language's font and direction on the dialog
// (qtui::ApplyLanguage) before running it.
//
// Thread-safety: GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "common/qtui/message_sink.h"
#include "ledgerview/backup/backup_settings.h"
#include "ledgerview/core/ledgerview_texts.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kex::ledgerview {

// Asks the user for a folder: the chosen path, or nullopt when cancelled.
using FolderChooser =
    std::function<std::optional<std::string>(QWidget* parent, const std::string& title, const std::string& start)>;

// The system's folder browser (QFileDialog::getExistingDirectory, folders
// only).
std::optional<std::string> BrowseForFolder(QWidget* parent, const std::string& title, const std::string& start);

class BackupDialog final : public QDialog {
  Q_OBJECT

 public:
  // `model` and `messages` must outlive the dialog. `chooser` answers "..."
  // (BrowseForFolder when empty). Opening the dialog shows the model's last
  // accepted values.
  BackupDialog(BackupDialogModel& model, TextLookup lookup, qtui::MessageSink& messages,
               FolderChooser chooser = {}, QWidget* parent = nullptr);

  void accept() override;  // writes the settings
  void reject() override;  // forgets the changes

 private:
  void Browse();
  void ShowFolder();

  BackupDialogModel& model_;
  TextLookup lookup_;
  qtui::MessageSink& messages_;
  FolderChooser chooser_;
  QLineEdit* path_edit_ = nullptr;
  QLabel* space_label_ = nullptr;
  QCheckBox* check_space_ = nullptr;
};

}  // namespace kex::ledgerview
