// kexreg: the command-line view of the suite's registry hives, for
// administrators and support (the hives are SQLite files, not for hand edits).
//
//   kexreg [--root DIR] [--user] keys   KEY
//   kexreg [--root DIR] [--user] values KEY
//   kexreg [--root DIR] [--user] get    KEY NAME
//   kexreg [--root DIR] [--user] set    KEY NAME (--dword N | --string TEXT | --hex HEX)
//   kexreg [--root DIR] [--user] delete-value KEY NAME
//   kexreg [--root DIR] [--user] delete-key   KEY
//
// --root names the data root (default: the suite's usual one); --user works
// on the caller's HKCU hive instead of HKLM. Exit status: 0 done, 1 the
// registry refused (missing key or value, wrong type, I/O), 2 bad usage.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kex::tools {

int RunKexreg(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kex::tools
