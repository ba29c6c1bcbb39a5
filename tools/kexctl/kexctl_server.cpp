// kexctl server ...: the running authentication server of this data root,
// through its local control channel; "config" also works on a stopped
// server's stored settings.
#include <algorithm>
#include <string>
#include <vector>

#include "gatekeep/app/control_commands.h"
#include "gatekeep/app/control_protocol.h"
#include "tools/kexctl/kexctl_command.h"

namespace kex::tools::kexctl {

namespace control = gatekeep::control;

namespace {

// One entry of the server command table. Matching uses the spaces in the table key. `words` is
// where option parsing starts, so it must equal the number of words in that key.
struct ServerCommand {
  std::string request;                 // the control request's command
  std::size_t words;                   // words after "server" that name it
  std::vector<std::string> options;    // --name value
  std::vector<std::string> flags;      // --flag
  bool takes_name = false;             // one positional NAME
};

const std::vector<std::pair<std::string, ServerCommand>>& ServerCommands() {
  // Built once on first use. Matching compares whole word sequences, so "client add" never matches
  // "client add-many" whatever the order.
  static const std::vector<std::pair<std::string, ServerCommand>> commands = {
      {"status", {"status", 1, {}, {}, false}},
      {"start", {"start", 1, {}, {}, false}},
      {"stop", {"stop", 1, {}, {}, false}},
      {"exit", {"exit", 1, {}, {}, false}},
      {"clients", {"clients", 1, {}, {"online"}, false}},
      {"client add", {"client-add", 2, {"type", "area", "tel", "fax", "address"}, {}, true}},
      {"client add-many", {"client-add-many", 2, {"pattern", "type", "area", "count"}, {}, false}},
      {"client remove", {"client-remove", 2, {}, {}, true}},
      {"area add", {"area-add", 2, {"type", "parent"}, {}, true}},
      {"config",
       {"config", 1,
        {"auth-id", "auth-password", "port", "secure", "whitelist", "dos", "failover", "auto-startup", "notify"},
        {},
        false}},
  };
  return commands;
}

}  // namespace

int Command::Server(const std::vector<std::string>& args) {
  const std::string usage =
      "kexctl server status | start | stop | exit | clients [--online]\n"
      "kexctl server client add NAME [--type dvr|emap|cc] [--area AREA] [--tel T] [--fax F] [--address A]\n"
      "kexctl server client add-many --pattern bench-%05d --count N [--type dvr|emap|cc] [--area AREA]\n"
      "kexctl server client remove NAME\n"
      "kexctl server area add NAME [--type dvr|emap|cc] [--parent AREA]\n"
      "kexctl server config [--auth-id ID] [--auth-password PW|-] [--port N] [--secure on|off]\n"
      "                     [--whitelist on|off] [--dos on|off] [--failover on|off]\n"
      "                     [--auto-startup on|off] [--notify on|off]\n"
      "  Every command takes --admin-password PW|- for a console that asks for its\n"
      "  administrator. config changes a stopped server's stored settings too; a\n"
      "  running server refuses a new Authorized ID, password, port or secure,\n"
      "  whitelist, dos and failover switch (stop it first); auto-startup and\n"
      "  notify change at any time.\n";
  const ServerCommand* found = nullptr;
  for (const auto& [name, cmd] : ServerCommands()) {
    // A key with n spaces needs n+1 words after args[0]. For example, "client add" needs
    // args.size() of at least 3 and compares args[1] + " " + args[2].
    const std::size_t spaces = static_cast<std::size_t>(std::count(name.begin(), name.end(), ' '));
    if (args.size() < 2 + spaces) continue;
    std::string words = args[1];
    for (std::size_t i = 1; i <= spaces; ++i) words += " " + args[1 + i];
    if (words == name) {
      found = &cmd;
      break;
    }
  }
  // Help is checked after the lookup but before the unknown-command error, so "server help" prints
  // the usage with status 0.
  if (args.size() >= 2 && (args[1] == "--help" || args[1] == "help")) {
    out_ << usage;
    return 0;
  }
  if (found == nullptr) {
    err_ << "kexctl: unknown server command\n" << usage;
    return 2;
  }
  control::Fields request = {{"command", found->request}};
  bool have_name = false;
  // Parsing starts after the words that named the command; --help or -h anywhere among them prints
  // the usage.
  for (std::size_t i = 1 + found->words; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out_ << usage;
      return 0;
    }
    if (a.rfind("--", 0) != 0) {
      // Only commands with takes_name accept a positional argument, and only one.
      if (!found->takes_name || have_name) {
        err_ << "kexctl: unexpected argument " << a << "\n" << usage;
        return 2;
      }
      request.emplace_back("name", a);
      have_name = true;
      continue;
    }
    const std::string name = a.substr(2);
    if (std::find(found->flags.begin(), found->flags.end(), name) != found->flags.end()) {
      // Flags go into the request with the value "1".
      request.emplace_back(name, "1");
      continue;
    }
    // Both passwords are accepted on every command, since --admin-password is in no table. They go
    // through Secret, so "-" reads a line of standard input.
    const bool secret = name == "auth-password" || name == "admin-password";
    if (!secret && std::find(found->options.begin(), found->options.end(), name) == found->options.end()) {
      err_ << "kexctl: unknown option " << a << "\n" << usage;
      return 2;
    }
    if (i + 1 >= args.size()) {
      err_ << "kexctl: " << a << " needs a value\n";
      return 2;
    }
    // ++i consumes the value, so the loop resumes after it.
    std::optional<std::string> value = secret ? Secret(args[++i]) : std::optional<std::string>(args[++i]);
    if (!value) {
      err_ << "kexctl: no " << name << " on standard input\n";
      return 2;
    }
    request.emplace_back(name, *value);
  }
  if (found->takes_name && !have_name) {
    err_ << "kexctl: the command needs a NAME\n" << usage;
    return 2;
  }
  kex::Result<platform::DataRoot> root = platform::DataRoot::OpenDefault();
  if (!root.ok()) {
    err_ << "kexctl: " << root.status().ToString() << "\n";
    return 1;
  }
  kex::Result<control::Reply> reply = control::Call(*root, request);
  // Only config falls back to the stored settings when no server answers (NotFound); other errors
  // are reported as they are.
  if (!reply.ok() && reply.status().IsNotFound() && found->request == "config") {
    reply = gatekeep::app::ConfigureOffline(*root, request);
  }
  if (!reply.ok()) {
    err_ << "kexctl: " << (reply.status().IsNotFound() ? "no server runs on " + root->path().string()
                                                         : reply.status().ToString())
         << "\n";
    // Exit status 3 means no server runs on this data root; other failures give 1, and usage
    // errors give 2.
    return reply.status().IsNotFound() ? 3 : 1;
  }
  out_ << reply->body;
  // The server's reply status becomes the exit status unchanged.
  return reply->status;
}

}  // namespace kex::tools::kexctl
