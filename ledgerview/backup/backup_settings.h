// The backup dialog ("Backup") as a model, and the settings it keeps in the
// registry under HKLM "Software\Microsoft\Authentication":
//   LogBackupCheck (DWORD)  check free space before backing up; default 1
//   LogBackupPath (string)  backup folder, with a trailing '/'; default the
//                           process's current folder followed by '/'
// The view makes one model for its life: the values are read once, when the
// model is made, and written each time the dialog is closed with OK.
//
// Thread-safety: thread-compatible; used on the UI thread. The free-space
// query is called on the same thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ledgerview/core/ledgerview_texts.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace kex::ledgerview {

// The bytes free for the caller on the file system holding `folder`;
// nullopt when that cannot be read.
using FreeSpaceQuery = std::function<std::optional<uint64_t>(const std::filesystem::path& folder)>;
std::optional<uint64_t> FileSystemFreeSpace(const std::filesystem::path& folder);

// The free-space text of the dialog: "IDS_AVAILABLE_SPACE" filled with
// `bytes` / 1,048,576 written with two decimals ("Space: 1.50 MB").
std::string AvailableSpaceText(const TextLookup& lookup, uint64_t bytes);

struct BackupSettings {
  bool check_space = true;
  std::string folder;  // with a trailing '/'
};

// The stored settings; a missing, unreadable or empty value gives its
// default (`current_folder` + "/" for the folder).
BackupSettings ReadBackupSettings(platform::Registry& hklm, std::string_view current_folder);
// Writes both values (creating the key when needed).
Status WriteBackupSettings(platform::Registry& hklm, const BackupSettings& settings);

class BackupDialogModel {
 public:
  // The folder field holds at most this many characters (the trailing '/'
  // included).
  static constexpr std::size_t kMaxFolderLength = 255;

  // Reads the settings. `hklm` must outlive the model. `free_space` answers
  // the space of the shown folder (FileSystemFreeSpace when empty).
  BackupDialogModel(platform::Registry& hklm, std::string current_folder, FreeSpaceQuery free_space,
                    TextLookup lookup);

  // The dialog opens: the values shown are the last ones accepted.
  void Open();
  // Cancel: back to the values of Open().
  void Cancel();
  // OK: writes the shown values to the registry; they stay in the model
  // even when writing fails (the Status says so).
  Status Accept();

  // The folder field: the folder with its trailing '/'.
  const std::string& folder() const { return shown_.folder; }
  // The check box "check the available space before backing up".
  bool check_space() const { return shown_.check_space; }
  void set_check_space(bool on) { shown_.check_space = on; }
  // The values accepted last (read from the registry before any OK).
  const BackupSettings& settings() const { return accepted_; }

  // Where the folder browser starts: the folder without its trailing '/'
  // ("/" stays "/").
  std::string BrowseStart() const;
  // The folder browser's answer. A folder that does not fit the field is
  // refused: false, the folder unchanged and `*message` (when given) set to
  // the text to show. An empty path changes nothing (message empty).
  bool ChooseFolder(std::string_view path, std::string* message = nullptr);

  // The free-space text of the shown folder ("Space: %.2f MB"; 0 when the
  // space cannot be read).
  std::string SpaceText() const;

 private:
  platform::Registry& hklm_;
  std::string current_folder_;
  FreeSpaceQuery free_space_;
  TextLookup lookup_;
  BackupSettings accepted_;
  BackupSettings shown_;
};

}  // namespace kex::ledgerview
