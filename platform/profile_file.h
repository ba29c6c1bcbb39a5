// Private profile files: the ini format of the suite's switch files
// ("Gatekeep.ini", "KexPassDebug.ini", "VIDOZADE.INI").
//
// Format: "[Section]" lines start sections; "key=value" lines inside them;
// lines starting with ';' or '#' are comments. Section and key names compare
// without regard to case; surrounding blanks are trimmed; a value enclosed in
// matching double or single quotes loses them when read.
//
// Reads go to the file each time (another process may have written it).
// Writes rewrite the whole file through a temporary file and a rename, so a
// crash leaves the old or the new file, never a torn one. Two processes that
// write the same file at the same instant may lose one of the two updates.
//
// Thread-safety: a ProfileFile is a path and a mode; use it from any thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace kex::platform {

class ProfileFile {
 public:
  // `mode` is used when a write creates the file.
  explicit ProfileFile(std::filesystem::path path, mode_t mode = 0600);

  const std::filesystem::path& path() const { return path_; }
  bool Exists() const;

  // The value, or `def` when the file, the section or the key is missing.
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view def) const;
  // The leading decimal integer of the value (optional sign, digits; the rest
  // ignored), or `def` when the key is missing or holds no digits.
  int GetInt(std::string_view section, std::string_view key, int def) const;

  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

  // Sets the value, creating the file and the section when missing.
  // A value must not contain a line break.
  Status WriteString(std::string_view section, std::string_view key, std::string_view value);
  Status WriteInt(std::string_view section, std::string_view key, int value);
  // Removes the key (no error when missing).
  Status DeleteKey(std::string_view section, std::string_view key);
  // Removes the section with all its keys (no error when missing).
  Status DeleteSection(std::string_view section);

 private:
  std::filesystem::path path_;
  mode_t mode_;
};

}  // namespace kex::platform
