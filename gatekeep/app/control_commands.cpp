/*
 * Carries out control-channel requests through the console controller and writes each outcome as a
 * JSON reply with a status of 0 for done, 1 for not done and 2 for a bad request. ExecuteControl
 * points the routing ui at a ControlUi. Its fill callbacks fill in the dialogs the controller
 * hands them, and its messages go into the reply. When the console is locked, ExecuteControl logs
 * in with the admin password first and logs out again afterwards. Run dispatches on the command
 * name and checks the fields before it calls the controller. ConfigureOffline applies the Server
 * Setup checks directly to the stored settings.
 */
#include "gatekeep/app/control_commands.h"

#include <cstdlib>
#include <sstream>

#include "gatekeep/console/admin_dialogs.h"
#include "gatekeep/console/client_dialogs.h"
#include "gatekeep/console/setup_dialogs.h"
#include "platform/text.h"

namespace kex::gatekeep::app {

using console::CommandResult;
using control::Fields;
using control::Get;
using control::JsonQuote;
using control::Reply;

namespace {

// A value outside the enum also reads as "failed".
std::string_view ResultName(CommandResult r) {
  switch (r) {
    case CommandResult::kDone:
      return "done";
    case CommandResult::kCancelled:
      return "cancelled";
    case CommandResult::kLocked:
      return "locked";
    case CommandResult::kRefused:
      return "refused";
    case CommandResult::kFailed:
      return "failed";
  }
  return "failed";
}

// Messages are quoted and joined by commas: {"a","b"} gives ["a","b"], and no messages give [].
std::string MessagesJson(const std::vector<std::string>& messages) {
  std::string out = "[";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) out += ",";
    out += JsonQuote(messages[i]);
  }
  return out + "]";
}

// Status is 0 only for kDone. `extra` is spliced in after the messages array, so it must start
// with a comma, as ",\"added\":3" does.
Reply Outcome(CommandResult r, const ControlUi& ui, const std::string& extra = std::string()) {
  Reply reply;
  reply.status = r == CommandResult::kDone ? 0 : 1;
  reply.body = "{\"result\":" + JsonQuote(ResultName(r)) + ",\"messages\":" + MessagesJson(ui.messages) + extra + "}\n";
  return reply;
}

// A bad request gets status 2 and its reason as the only message.
Reply BadRequest(const std::string& why) {
  return Reply{2, "{\"result\":\"bad-request\",\"messages\":[" + JsonQuote(why) + "]}\n"};
}

// "dvr", "emap", "cc" (or "control-center"): a client type areas can hold.
std::optional<int> AreaTypeNamed(const std::optional<std::string>& name) {
  // A missing type means dvr; an unknown name gives nullopt, which every caller turns into a bad
  // request.
  if (!name || *name == "dvr") return kClientDvr;
  if (*name == "emap") return kClientEmapServer;
  if (*name == "cc" || *name == "control-center") return kClientControlCenter;
  return std::nullopt;
}

// Gives nullopt both when the key is absent and when its value is not on, off, 1 or 0. Only the
// second case sets *error, so callers tell them apart by error->status.
std::optional<bool> Switch(const Fields& f, std::string_view key, Reply* error) {
  const std::optional<std::string> v = Get(f, key);
  if (!v) return std::nullopt;
  if (*v == "on" || *v == "1") return true;
  if (*v == "off" || *v == "0") return false;
  *error = BadRequest(std::string(key) + " takes on or off");
  return std::nullopt;
}

// Copies the request's settings into the "Server Setup" dialog.
bool FillSetup(const Fields& f, console::ServerSetupDialog& d, Reply* error) {
  if (auto v = Get(f, "auth-id")) d.authorized_id = *v;
  if (auto v = Get(f, "auth-password")) d.authorized_password = *v;
  if (auto v = Get(f, "port")) d.port = *v;
  // Pointers into the dialog let one loop parse and assign all six on/off fields.
  const std::pair<const char*, bool*> switches[] = {
      {"secure", &d.secure_mode}, {"whitelist", &d.ip_white_list}, {"dos", &d.dos_check},
      {"failover", &d.failover},  {"auto-startup", &d.auto_startup}, {"notify", &d.show_notify}};
  for (const auto& [key, target] : switches) {
    const std::optional<bool> on = Switch(f, key, error);
    // Relies on *error starting with status 0. The first bad switch stops the loop, and fields
    // assigned before it stay in the dialog.
    if (error->status != 0) return false;
    if (on) *target = *on;
  }
  return true;
}

std::string StatusJson(console::ConsoleController& c) {
  const ServerSettings s = c.config().settings();
  std::ostringstream out;
  out << "{\"listening\":" << (c.running() ? "true" : "false") << ",\"port\":" << s.bind_port
      << ",\"online\":" << c.online().size() << ",\"clients\":" << c.directory().clients().size()
      << ",\"locked\":" << (c.locked() ? "true" : "false") << ",\"title\":" << JsonQuote(c.Title())
      << ",\"status\":" << JsonQuote(c.StatusLine()) << "}\n";
  return out.str();
}

std::string ClientsJson(console::ConsoleController& c, bool online_only) {
  const DirectoryTree& tree = c.directory().tree();
  std::vector<PASS_CLIENT_INFO> all = c.directory().clients().Snapshot();
  // Clients are sorted by name ignoring case, so the listing order does not depend on the table's
  // order.
  std::sort(all.begin(), all.end(), [](const PASS_CLIENT_INFO& a, const PASS_CLIENT_INFO& b) {
    return platform::text::CompareIgnoreCase(RecordName(a), RecordName(b)) < 0;
  });
  std::string out = "{\"clients\":[";
  bool first = true;
  for (const PASS_CLIENT_INFO& rec : all) {
    // The online filter runs after sorting, so an online-only list keeps the same relative order.
    if (online_only && rec.online == 0) continue;
    const std::optional<TreeItem> parent = tree.Parent(rec.treeItem);
    // A client with no parent, or a parent without a label, reports an empty area.
    const std::optional<std::string_view> area = parent ? tree.Label(*parent) : std::nullopt;
    if (!first) out += ",";
    first = false;
    out += "{\"name\":" + JsonQuote(RecordName(rec)) + ",\"type\":" + std::to_string(rec.clientType) +
           ",\"area\":" + JsonQuote(area ? *area : std::string_view()) +
           ",\"online\":" + (rec.online != 0 ? "true" : "false") +
           ",\"ip\":" + JsonQuote(platform::text::FieldView(rec.loginIP)) + "}";
  }
  return out + "]}\n";
}

// `pattern` with its one "%d" or "%0Nd" filled with `n`; nullopt when it
// holds no such placeholder or another '%'.
std::optional<std::string> NameFromPattern(const std::string& pattern, int n) {
  // Exactly one '%' is allowed. "cam%03d" with n=7 gives "cam007", and "cam%3d" gives "cam  7".
  const std::size_t at = pattern.find('%');
  if (at == std::string::npos || pattern.find('%', at + 1) != std::string::npos) return std::nullopt;
  std::size_t i = at + 1;
  const bool zero = i < pattern.size() && pattern[i] == '0';
  if (zero) ++i;
  int width = 0;
  while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && width < 10) width = width * 10 + (pattern[i++] - '0');
  // A '%' at the end, or one followed by anything but optional digits and 'd', is not a
  // placeholder.
  if (i >= pattern.size() || pattern[i] != 'd') return std::nullopt;
  std::string number = std::to_string(n);
  // A number already as wide as the width is left unpadded: 12345 with "%03d" stays "12345".
  if (static_cast<int>(number.size()) < width) number.insert(0, static_cast<std::size_t>(width) - number.size(), zero ? '0' : ' ');
  return pattern.substr(0, at) + number + pattern.substr(i + 1);
}

// The area or root a request names for new items of `type`.
TreeItem Target(console::ConsoleController& c, int type, const std::optional<std::string>& area) {
  // Without an area name, new items go under the root kept for their type.
  if (!area) return c.directory().roots().ForType(type);
  return c.directory().FindTarget(*area, type);
}

Reply Run(console::ConsoleController& c, ControlUi& ui, const Fields& f, const std::string& command) {
  if (command == "status") return Reply{0, StatusJson(c)};
  // Only the exact value "1" limits the list to online clients; any other value lists every
  // client.
  if (command == "clients") return Reply{0, ClientsJson(c, Get(f, "online") == std::optional<std::string>("1"))};
  if (command == "start") return Outcome(c.StartService(), ui);
  if (command == "stop") {
    ui.yes = true;  // the request is the confirmation
    return Outcome(c.StopService(), ui);
  }
  if (command == "exit") {
    ui.yes = true;
    return Outcome(c.Exit(), ui);
  }
  if (command == "config") {
    // A listening server keeps its identity, port and the four switches
    // until it is stopped: such a change is refused, not dropped.
    if (c.running()) {
      std::string held;
      // auto-startup and notify are not in this list, so they can still change while listening.
      for (const char* key : {"auth-id", "auth-password", "port", "secure", "whitelist", "dos", "failover"}) {
        if (Get(f, key)) held += std::string(held.empty() ? "" : ", ") + key;
      }
      if (!held.empty()) {
        return Reply{1, "{\"result\":\"refused\",\"messages\":[" +
                            JsonQuote("the server is listening: stop it first (kexctl server stop) to change " + held) +
                            "],\"listening\":true}\n"};
      }
    }
    Reply error;
    // The lambda captures f and error by reference; it is used only during ServerSetup below,
    // while both still live.
    ui.fill = [&](console::ConsoleDialog& d) {
      auto* setup = dynamic_cast<console::ServerSetupDialog*>(&d);
      return setup != nullptr && FillSetup(f, *setup, &error);
    };
    const CommandResult r = c.ServerSetup();
    // A malformed switch found while filling the dialog wins over whatever ServerSetup returned.
    if (error.status != 0) return error;
    return Outcome(r, ui, std::string(",\"listening\":") + (c.running() ? "true" : "false"));
  }
  const std::optional<std::string> name = Get(f, "name");
  if (command == "client-add" || command == "area-add") {
    if (!name || name->empty()) return BadRequest(command + " needs name=");
    const std::optional<int> type = AreaTypeNamed(Get(f, "type"));
    if (!type) return BadRequest("type takes dvr, emap or cc");
    // client-add names its area with area=, while area-add names it with parent=.
    const TreeItem target = Target(c, *type, Get(f, command == "client-add" ? "area" : "parent"));
    if (target == kNoItem) return BadRequest("no area of that type has that name");
    // Any failure to select is reported as locked.
    if (c.Select(target) != CommandResult::kDone) return Outcome(CommandResult::kLocked, ui);
    if (command == "area-add") {
      const CommandResult added = c.AddArea();
      if (added != CommandResult::kDone) return Outcome(added, ui);
      const TreeItem item = c.selected();
      // A new area whose name is rejected is deleted again, so a refused area-add leaves no
      // unnamed area behind.
      if (c.EndRename(item, *name) != console::RenameOutcome::kRenamed) {
        c.directory().DeleteArea(item);
        return Outcome(CommandResult::kRefused, ui);
      }
      return Outcome(CommandResult::kDone, ui);
    }
    // name and f outlive the AddClient call that uses this lambda.
    ui.fill = [&](console::ConsoleDialog& d) {
      auto* info = dynamic_cast<console::ClientInfoDialog*>(&d);
      if (info == nullptr) return false;
      info->name = *name;
      if (auto v = Get(f, "tel")) info->tel = *v;
      if (auto v = Get(f, "fax")) info->fax = *v;
      if (auto v = Get(f, "address")) info->address = *v;
      return true;
    };
    return Outcome(c.AddClient(), ui);
  }
  if (command == "client-add-many") {
    const std::optional<std::string> pattern = Get(f, "pattern");
    const std::optional<int> type = AreaTypeNamed(Get(f, "type"));
    const std::string count_text = Get(f, "count").value_or("");
    // Text longer than five characters becomes 0 before atoi, and non-numeric text also gives 0;
    // both then fail the range check below.
    const int count = count_text.empty() || count_text.size() > 5 ? 0 : std::atoi(count_text.c_str());
    // Calling with 0 only checks the pattern's form, once, before any client is added.
    if (!pattern || !NameFromPattern(*pattern, 0)) return BadRequest("pattern= needs one %d or %05d");
    if (!type) return BadRequest("type takes dvr, emap or cc");
    // The upper bound is the client table's capacity.
    if (count < 1 || count > static_cast<int>(ClientTable::kMaxClients)) return BadRequest("count= takes 1 to 12000");
    const TreeItem target = Target(c, *type, Get(f, "area"));
    if (target == kNoItem) return BadRequest("no area of that type has that name");
    int added = 0;
    for (int i = 0; i < count; ++i) {
      // The dereference holds because the pattern passed the same check above, and its form does
      // not depend on i.
      const std::string name = *NameFromPattern(*pattern, i);
      // Names that already exist are skipped and not counted, so repeating a request adds only the
      // missing clients.
      if (c.directory().FindClient(name) != kNoItem) continue;
      if (c.Select(target) != CommandResult::kDone) return Outcome(CommandResult::kLocked, ui);
      ui.fill = [&](console::ConsoleDialog& d) {
        auto* info = dynamic_cast<console::ClientInfoDialog*>(&d);
        if (info != nullptr) info->name = name;
        return info != nullptr;
      };
      const CommandResult r = c.AddClient();
      // A failure stops the batch and reports how many were added before it; those clients stay.
      if (r != CommandResult::kDone) return Outcome(r, ui, ",\"added\":" + std::to_string(added));
      ++added;
    }
    return Outcome(CommandResult::kDone, ui, ",\"added\":" + std::to_string(added));
  }
  if (command == "client-remove") {
    if (!name) return BadRequest("client-remove needs name=");
    const TreeItem item = c.directory().FindClient(*name);
    if (item == kNoItem) return BadRequest("no client has that name");
    if (c.Select(item) != CommandResult::kDone) return Outcome(CommandResult::kLocked, ui);
    // The request answers the delete confirmation, as it does for stop and exit.
    ui.yes = true;
    return Outcome(c.DeleteSelected(), ui);
  }
  return BadRequest("unknown command " + command);
}

}  // namespace

Reply ExecuteControl(console::ConsoleController& console, RoutingUi& routing, const Fields& request) {
  // A missing command becomes the empty string and ends in the unknown-command reply.
  const std::string command = Get(request, "command").value_or("");
  ControlUi ui;
  // The previous target is restored before returning, so later dialogs go back to that ui.
  console::ConsoleUi* before = routing.target();
  routing.set_target(&ui);
  const bool was_locked = console.locked();
  Reply reply;
  // status is served even while locked and never attempts a login.
  if (was_locked && command != "status") {
    const std::optional<std::string> password = Get(request, "admin-password");
    if (password) {
      ui.fill = [&](console::ConsoleDialog& d) {
        auto* login = dynamic_cast<console::AdminLoginDialog*>(&d);
        if (login != nullptr) login->password = *password;
        return login != nullptr;
      };
      // Login's result is not kept; whether it worked is read from locked() below.
      console.Login();
      ui.fill = nullptr;
      // Clearing fill and the login's messages keeps them out of the command that follows and out
      // of its reply.
      ui.messages.clear();
    }
  }
  if (console.locked() && command != "status") {
    reply = Outcome(CommandResult::kLocked, ui);
  } else {
    reply = Run(console, ui, request, command);
  }
  // Only a console that was locked before the request is locked again, and not one that the
  // command closed.
  if (was_locked && !console.locked() && !console.closed()) console.Logout();
  routing.set_target(before);
  return reply;
}

Reply ConfigureOffline(const platform::DataRoot& root, const Fields& request) {
  // Keys and configuration are opened straight from the data root rather than through a console
  // controller.
  Result<CipherKeys> keys = CipherKeys::Load(root);
  if (!keys.ok()) return Reply{1, "{\"result\":\"failed\",\"messages\":[" + JsonQuote(keys.status().message()) + "]}\n"};
  const platform::Clock& clock = platform::Clock::System();
  auto config = console::ServerConfig::Open(root, *keys, clock);
  // Any failure to open is reported as "No Privilege!" without the underlying status.
  if (!config.ok()) return Reply{1, "{\"result\":\"failed\",\"messages\":[\"No Privilege!\"]}\n"};
  // Problems found while loading are discarded, and the settings that did load are used.
  for (const Status& problem : (*config)->Load()) (void)problem;
  const ServerSettings s = (*config)->settings();
  console::ServerSetupDialog d(s, (*config)->failover(), false, 0, {}, {});
  Reply error;
  if (!FillSetup(request, d, &error)) return error;
  // Accept runs the dialog's OK checks, and its message becomes the refusal.
  const console::DialogCheck check = d.Accept();
  if (!check.ok) return Reply{1, "{\"result\":\"refused\",\"messages\":[" + JsonQuote(check.message.text) + "]}\n"};
  Status st = (*config)->WriteProtected(d.ProtectedFrom(s.protect));
  // Port and startup settings are saved only after the protected settings were written.
  if (st.ok()) st = (*config)->SaveServerSetup(d.port_value(), d.auto_startup, d.show_notify);
  if (!st.ok()) return Reply{1, "{\"result\":\"failed\",\"messages\":[" + JsonQuote(st.message()) + "]}\n"};
  return Reply{0, "{\"result\":\"done\",\"messages\":[],\"listening\":false}\n"};
}

}  // namespace kex::gatekeep::app
