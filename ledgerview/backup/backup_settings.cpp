/*
 * Reads and writes the two backup settings in the registry, and keeps them in a dialog model with
 * an accepted copy and a shown copy. Open and Cancel reset the shown values from the accepted
 * ones, while Accept copies the shown values back and writes them out. The folder is checked
 * against the field length in UTF-8 characters, and the space text queries the shown folder.
 */
#include "ledgerview/backup/backup_settings.h"

#include <cstdio>
#include <system_error>

#include "ledgerview/core/log_settings.h"

namespace kex::ledgerview {

namespace fs = std::filesystem;

namespace {

// Characters of a UTF-8 text (bytes that start a character).
std::size_t CharacterCount(std::string_view text) {
  // Counts each byte that is not a continuation byte (10xxxxxx), so "é" stored as C3 A9 counts
  // once.
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

std::optional<uint64_t> FileSystemFreeSpace(const fs::path& folder) {
  std::error_code ec;
  const fs::space_info info = fs::space(folder, ec);
  // fs::space marks an unknown amount with all bits set, so that case, like an error, gives
  // nullopt.
  if (ec || info.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
  return static_cast<uint64_t>(info.available);
}

std::string AvailableSpaceText(const TextLookup& lookup, uint64_t bytes) {
  char mb[64];
  // Divides by 1048576 bytes per MB and rounds to two decimals: 1572864 gives 1.50, and 1048575
  // rounds up to 1.00.
  std::snprintf(mb, sizeof mb, "%.2f", static_cast<double>(bytes) / 1048576.0);
  return language::Text(lookup, texts::kAvailableSpace, {mb});
}

BackupSettings ReadBackupSettings(platform::Registry& hklm, std::string_view current_folder) {
  BackupSettings s;
  // The check keeps its default of true unless a value is read; any non-zero DWORD turns it on.
  if (auto check = hklm.QueryDword(kSettingsKey, kLogBackupCheckValue); check.ok()) {
    s.check_space = *check != 0;
  }
  auto folder = hklm.QueryString(kSettingsKey, kLogBackupPathValue);
  s.folder = WithTrailingSlash(folder.ok() && !folder->empty() ? std::string_view(*folder) : current_folder);
  // Keeps the folder non-empty even when neither the stored nor the current folder yields
  // anything.
  if (s.folder.empty()) s.folder = "/";
  return s;
}

Status WriteBackupSettings(platform::Registry& hklm, const BackupSettings& settings) {
  if (auto created = hklm.CreateKey(kSettingsKey); !created.ok()) return created.status();
  // Returns at the first failed write, so the path stays unwritten when the check value fails.
  KEX_RETURN_IF_ERROR(hklm.SetDword(kSettingsKey, kLogBackupCheckValue, settings.check_space ? 1 : 0));
  return hklm.SetString(kSettingsKey, kLogBackupPathValue, settings.folder);
}

BackupDialogModel::BackupDialogModel(platform::Registry& hklm, std::string current_folder,
                                     FreeSpaceQuery free_space, TextLookup lookup)
    : hklm_(hklm),
      current_folder_(std::move(current_folder)),
      free_space_(free_space ? std::move(free_space) : FreeSpaceQuery(FileSystemFreeSpace)),
      lookup_(std::move(lookup)),
      accepted_(ReadBackupSettings(hklm, current_folder_)),
      shown_(accepted_) {}

void BackupDialogModel::Open() { shown_ = accepted_; }

void BackupDialogModel::Cancel() { shown_ = accepted_; }

Status BackupDialogModel::Accept() {
  // Copied before writing, so the model keeps the values even when the registry write fails.
  accepted_ = shown_;
  return WriteBackupSettings(hklm_, accepted_);
}

std::string BackupDialogModel::BrowseStart() const {
  std::string start = shown_.folder;
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  return start;
}

bool BackupDialogModel::ChooseFolder(std::string_view path, std::string* message) {
  if (path.empty()) {
    if (message != nullptr) message->clear();
    return false;
  }
  std::string folder = WithTrailingSlash(path);
  // Measured after the '/' is added, so 254 characters is the longest path that fits.
  if (CharacterCount(folder) > kMaxFolderLength) {
    if (message != nullptr) {
      *message = language::Text(lookup_, texts::kBackupPathTooLong, {std::to_string(kMaxFolderLength)});
    }
    return false;
  }
  shown_.folder = std::move(folder);
  return true;
}

std::string BackupDialogModel::SpaceText() const {
  // An unreadable size shows as 0.
  return AvailableSpaceText(lookup_, free_space_(shown_.folder).value_or(0));
}

}  // namespace kex::ledgerview
