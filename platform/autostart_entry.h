// Autostart entries of the desktop session: a desktop file in the user's
// autostart folder (XDG autostart), the stand-in for a value under the Run
// key that starts a program at log-on.
//
// Thread-safety: an AutostartEntry is a path; use it from any thread. Two
// installs of one entry race like two renames (the last one wins whole).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace kex::platform {

class AutostartEntry {
 public:
  // $XDG_CONFIG_HOME/autostart when XDG_CONFIG_HOME is an absolute path,
  // else $HOME/.config/autostart.
  static std::filesystem::path DefaultFolder();

  // The entry `file_name` (a name ending in ".desktop") in `folder`.
  AutostartEntry(std::filesystem::path folder, std::string file_name);

  std::filesystem::path path() const { return folder_ / file_name_; }

  // Writes the desktop file, creating the folder when missing and replacing
  // an entry that is there: an application shown as `name` whose Exec line
  // runs `program` with `arguments`. InvalidArgument when a text is not UTF-8
  // or holds a control character other than tab, line feed and carriage
  // return (a desktop file cannot carry them).
  Status Install(std::string_view name, const std::filesystem::path& program,
                 const std::vector<std::string>& arguments) const;

  // Deletes the desktop file; a missing one is not an error.
  Status Remove() const;

 private:
  std::filesystem::path folder_;
  std::string file_name_;
};

// The value of an Exec key that runs `program` with `arguments` exactly as
// given: each argument that holds a reserved character is quoted with the
// quoting rules of the desktop-entry format, '%' is doubled so that no field
// code is read, and the result is escaped as a string value (so a backslash
// inside quotes is written as four). The program is always quoted.
// REQUIRES: the texts hold no control character but tab, line feed and
// carriage return.
std::string DesktopExecValue(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments);

}  // namespace kex::platform
