// kexctl internals: the parsed command line and the commands.
#pragma once

#include <keyledger/keyledger.h>

#include <charconv>
#include <cstdint>

#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/api/library.h"
#include "keyledger/api/result_names.h"

namespace kex::tools::kexctl {

// Options after the positional words: --name value, or --flag.
struct Parsed {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::vector<std::string> flags;
  bool help = false;

  bool Has(const std::string& flag) const;
  std::optional<std::string> Option(const std::string& name) const;
};

// The help text of each command ("account add", "backup export", ...).
const std::map<std::string, std::string>& Help();
std::string Usage();
std::string JsonString(std::string_view s);

// The DVR numbers an account with this restriction may use.
std::vector<int32_t> DvrNumbersFor(keyledger::CMyButler& store, uint16_t mode, int32_t number);

class Command {
 public:
  Command(std::istream& in, std::ostream& out, std::ostream& err) : in_(in), out_(out), err_(err) {}

  int Run(const std::vector<std::string>& args);

  int UsageError(const std::string& why, const std::string& command = "") {
    err_ << "kexctl: " << why << "\n" << (command.empty() ? Usage() : Help().at(command));
    return 2;
  }
  // Prints the code's name on stderr and returns 1, or 0 for a success.
  int Result(uint16_t code) {
    if (code == PW_ERROR_OK) return 0;
    err_ << keyledger::ResultName(code) << "\n";
    return code == PW_ERROR_REGISTRY_READONLY ? 0 : 1;
  }
  // A password argument: "-" reads the next line of standard input.
  std::optional<std::string> Secret(const std::string& value) {
    if (value != "-") return value;
    std::string line;
    if (!std::getline(in_, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  // A store result: its code's name on stderr (with the reason when the
  // stored copy cannot be read) and 1, or 0 for a success.
  int Result(keyledger::StoreResult r) {
    if (keyledger::Succeeded(r)) return 0;
    if (r == keyledger::StoreResult::kUnavailable) return Unavailable();
    return Result(keyledger::ToResultCode(r));
  }
  // InitialPassword, and a store that can be used: otherwise the reason on
  // stderr and false. `even_unreadable`: a stored copy that cannot be read
  // is no obstacle (the store commands that deal with it).
  bool Start(bool even_unreadable = false) {
    if (InitialPassword() != 1) {
      err_ << (keyledger::Library::Get().safe_mode() ? "PW_ERROR_SAFE_MODE" : "PW_ERROR_LOCK") << "\n";
      return false;
    }
    if (even_unreadable || keyledger::Library::Get().butler().store_status().ok()) return true;
    Unavailable();
    return false;
  }
  int Unavailable() {
    err_ << "PW_ERROR_LOCK\n(" << keyledger::Library::Get().butler().store_status().message()
         << ")\nkexctl store set-aside --yes moves the unreadable copy aside and starts an empty store.\n";
    return 1;
  }
  static std::optional<int> Number(const std::string& s) {
    int v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
  }

  // Account commands (kexctl.cpp).
  int Init(const Parsed& p);
  int AccountAdd(const Parsed& p);
  int AccountList(const Parsed& p);
  int AccountRemove(const Parsed& p);
  int AccountPasswd(const Parsed& p);
  int Login(const Parsed& p);
  int Privilege(const Parsed& p);
  int Option(const Parsed& p);
  // The library's dialogs (kexctl_dialog.cpp).
  int Dialog(const std::string& which, const Parsed& p);
  // Store administration (kexctl_admin.cpp).
  int StoreStatus(const Parsed& p);
  int StoreSetAside(const Parsed& p);
  int BackupExport(const Parsed& p);
  int BackupImport(const Parsed& p);
  int DvrCommand(const std::string& command, const Parsed& p);
  int GroupAdd(const Parsed& p);
  int GroupList(const Parsed& p);
  int TokenExport(const Parsed& p);
  int TokenVerify(const Parsed& p);
  int Check(const Parsed& p);
  // Directory accounts: settings, group map, passes (kexctl_directory.cpp).
  int Directory(const std::string& which, const Parsed& p);
  // The authentication server through its control channel (kexctl_server.cpp).
  int Server(const std::vector<std::string>& args);
  // The restriction of `account add` (--dvr NAME / --group NAME); false
  // after printing why it cannot be used.
  bool Restriction(const Parsed& p, uint16_t* mode, int32_t* number);

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
};


}  // namespace kex::tools::kexctl
