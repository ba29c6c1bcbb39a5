// kexctl: the account library from the command line, for administrators and
// scripts. Every command runs the library like an application does (its
// data root comes from KEX_ROOT or the usual place).
//
//   kexctl init --id ID --password PW [--hint H] [--auto-login]
//   kexctl account add ID --password PW --level user|power|supervisor
//   kexctl account list [--json]
//   kexctl account remove ID
//   kexctl account passwd ID --old PW --new PW
//   kexctl login ID PW [--app N]
//   kexctl privilege ID PW --app N [--json]
//   kexctl option case-sensitive on|off
//   kexctl directory config|groups|map|sync|status ...
//
// A password given as "-" is read as one line from standard input (each "-"
// takes the next line), so it stays out of the shell history.
//
// Exit status: 0 done; 1 the library refused (the result code's name, such
// as PW_ERROR_PASSWORD, is printed on standard error); 2 bad usage.
// Every command takes --help.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kex::tools {

int RunKexctl(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err);

}  // namespace kex::tools
