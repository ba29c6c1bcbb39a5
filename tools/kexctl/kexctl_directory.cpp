// kexctl directory ...: directory accounts from the command line. The
// settings are read, checked and stored through the same backend as the
// directory settings dialog (DirectoryBackendImpl); passes run in this
// process through its directory service, which exists only when this
// process started in directory mode.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "keyledger/api/directory_backend.h"
#include "keyledger/directory/guid_text.h"
#include "keyledger/store/block_access.h"
#include "platform/text.h"
#include "tools/kexctl/kexctl_command.h"

namespace kex::tools::kexctl {
namespace {

namespace dir = keyledger::directory;
using dir::DirectorySettings;
using dir::PassOutcome;
using dir::PassResult;
using dir::TlsMode;
using keyledger::Library;

// How long `directory sync` waits for the pass the library runs at start.
constexpr std::chrono::minutes kFirstPassWait{10};

// The index is the stored level code (none 0, user 1, power 2, supervisor 3). LevelCodeOf and
// LevelWord both rely on this order, so reordering the words changes the meaning of stored maps.
constexpr const char* kLevelWords[] = {"none", "user", "power", "supervisor"};

// An exact, case-sensitive match, so "User" is refused.
std::optional<uint8_t> LevelCodeOf(std::string_view word) {
  for (uint8_t code = 0; code < std::size(kLevelWords); ++code) {
    if (word == kLevelWords[code]) return code;
  }
  return std::nullopt;
}

std::string LevelWord(uint8_t code) {
  // A code outside the table, e.g. 7, prints as "code 7" instead of failing.
  return code < std::size(kLevelWords) ? kLevelWords[code] : "code " + std::to_string(code);
}

const char* TlsWord(TlsMode mode) {
  switch (mode) {
    case TlsMode::kLdaps: return "ldaps";
    case TlsMode::kPlain: return "plain";
    case TlsMode::kStartTls: break;
  }
  // kStartTls, and any value that matches no case, print as "starttls".
  return "starttls";
}

// This is the inverse of TlsWord: it tries each mode's word in turn.
std::optional<TlsMode> TlsOf(std::string_view word) {
  for (const TlsMode mode : {TlsMode::kStartTls, TlsMode::kLdaps, TlsMode::kPlain}) {
    if (word == TlsWord(mode)) return mode;
  }
  return std::nullopt;
}

// 636 for ldaps and 389 for both starttls and plain. ApplyOptions uses it to decide whether a port
// follows a mode change.
int DefaultPort(TlsMode mode) { return mode == TlsMode::kLdaps ? 636 : 389; }

std::optional<bool> OnOff(std::string_view word) {
  if (word == "on") return true;
  if (word == "off") return false;
  return std::nullopt;
}

const char* ResultWord(int32_t result) {
  switch (static_cast<PassResult>(result)) {
    case PassResult::kCompleted: return "completed";
    case PassResult::kFailed: return "failed";
    case PassResult::kNotConfigured: return "not-configured";
    case PassResult::kBusy: return "busy";
  }
  // A value that matches no PassResult prints as "never" when it is 0, where no pass has been
  // recorded, and as "unknown" otherwise.
  return result == 0 ? "never" : "unknown";
}

std::string TimeText(const platform::SystemTime& t) {
  // The fixed form "YYYY-MM-DD hh:mm:ss" takes 19 characters, and 48 leaves room for wider
  // numbers.
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.year}, unsigned{t.month},
                unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
  return text;
}

std::string PasswordState(const DirectorySettings& s) {
  // An unreadable password is reported before the empty check; the password text itself is never
  // printed.
  if (s.password_unreadable) return "unreadable";
  return s.server.password.empty() ? "unset" : "set";
}

// A group as `directory groups` shows it: listed by the directory, or only
// known from the group map.
struct GroupLine {
  // For a group known only from the map (`listed` false), name and dn stay empty.
  std::string guid_text, name, dn;
  uint8_t level_code = 0;
  bool listed = true;
};

// GUIDs are compared ignoring case. The first matching map entry wins, and a group that is not
// mapped gets 0 ("none").
uint8_t MappedLevel(const DirectorySettings& s, std::string_view guid_text) {
  for (const dir::GroupMapEntry& e : s.group_map) {
    if (platform::text::EqualsIgnoreCase(e.guid_text, guid_text)) return e.level_code;
  }
  return 0;
}

class DirectoryCommands {
 public:
  // One instance serves one `directory` subcommand. `help_` names that subcommand, so usage errors
  // show its help text.
  DirectoryCommands(Command& c, const std::string& which) : c_(c), help_("directory " + which) {}

  int Config(const Parsed& p);
  int Groups(const Parsed& p);
  int Map(const Parsed& p);
  int Sync(const Parsed& p);
  int StatusReport(const Parsed& p);

 private:
  Library& lib() { return Library::Get(); }
  int Usage(const std::string& why) { return c_.UsageError(why, help_); }
  int Fail(const std::string& why) {
    c_.err_ << "kexctl: " << why << "\n";
    return 1;
  }
  // The stored settings, the defaults when none are stored; nullopt after
  // printing why they cannot be read.
  std::optional<DirectorySettings> Load();
  // The directory's groups with the stored settings; nullopt after printing
  // why they cannot be listed.
  std::optional<std::vector<keyledger::dialogs::DirectoryGroupRow>> List(const DirectorySettings& s);
  // Changes `s` by the options of `directory config` other than the
  // password: nullopt, or the usage error's exit status when one is bad.
  std::optional<int> ApplyOptions(const Parsed& p, DirectorySettings& s);
  void PrintSettings(const DirectorySettings& s, bool json, const std::string& note);

  Command& c_;
  std::string help_;
};

// Returns nullopt when the settings store cannot be opened or read. When nothing is stored yet
// (NotFound), it returns default settings, so `config` works on a fresh machine.
std::optional<DirectorySettings> DirectoryCommands::Load() {
  dir::SettingsAccess* access = lib().directory_settings();
  if (access == nullptr) {
    Fail("the directory settings cannot be opened on this machine (see the library's trace)");
    return std::nullopt;
  }
  Result<DirectorySettings> stored = access->Load();
  if (stored.ok()) return std::move(stored.value());
  if (stored.status().IsNotFound()) return DirectorySettings{};
  Fail("the directory settings cannot be read: " + stored.status().ToString());
  return std::nullopt;
}

std::optional<std::vector<keyledger::dialogs::DirectoryGroupRow>> DirectoryCommands::List(const DirectorySettings& s) {
  // Listing needs a server name; without one, no connection is tried.
  if (s.server.server.empty()) {
    Fail("no directory server is set (kexctl directory config --server S ...)");
    return std::nullopt;
  }
  keyledger::DirectoryBackendImpl backend(lib());
  Result<std::vector<keyledger::dialogs::DirectoryGroupRow>> rows = backend.ListGroups(s, std::nullopt);
  if (!rows.ok()) {
    Fail("the directory's groups cannot be listed: " + rows.status().message());
    return std::nullopt;
  }
  return std::move(rows.value());
}

// Config calls this twice: first on default settings only to reject bad options early, then on the
// loaded settings. Each option must therefore be checked the same way on any settings.
std::optional<int> DirectoryCommands::ApplyOptions(const Parsed& p, DirectorySettings& s) {
  dir::ServerSettings& server = s.server;
  if (const auto v = p.Option("tls")) {
    const std::optional<TlsMode> mode = TlsOf(*v);
    if (!mode) return Usage("--tls takes starttls, ldaps or plain, not '" + *v + "'");
    // A port left at the old mode's default follows the mode.
    if (!p.Option("port") && server.port == DefaultPort(s.general.tls)) server.port = DefaultPort(*mode);
    s.general.tls = *mode;
  }
  if (const auto v = p.Option("port")) {
    const std::optional<int> port = Command::Number(*v);
    // The whole range of a TCP port, and 0 is refused.
    if (!port || *port < 1 || *port > 65535) return Usage("--port takes a number from 1 to 65535, not '" + *v + "'");
    server.port = *port;
  }
  if (const auto v = p.Option("interval")) {
    const std::optional<int> minutes = Command::Number(*v);
    // 1 to 255, the range the 0xFF mask in PrintSettings and StatusReport keeps.
    if (!minutes || *minutes < 1 || *minutes > 255) {
      return Usage("--interval takes minutes from 1 to 255, not '" + *v + "'");
    }
    server.interval_minutes = *minutes;
  }
  using Switch = std::pair<const char*, bool*>;
  // --auto and --mode each take "on" or "off" and set their boolean field; a missing option leaves
  // the field as it was.
  for (const auto& [name, field] : {Switch{"auto", &server.automatic}, Switch{"mode", &server.directory_mode}}) {
    if (const auto v = p.Option(name)) {
      const std::optional<bool> on = OnOff(*v);
      if (!on) return Usage(std::string("--") + name + " takes on or off, not '" + *v + "'");
      *field = *on;
    }
  }
  if (const auto v = p.Option("bind")) {
    if (*v != "user" && *v != "current") return Usage("--bind takes user or current, not '" + *v + "'");
    // Only "user" or "current" is accepted, and only "current" sets current_credentials.
    server.current_credentials = *v == "current";
  }
  if (const auto v = p.Option("ca")) {
    std::error_code ec;
    // The programs that use it run elsewhere: the path is kept absolute.
    const std::filesystem::path ca = v->empty() ? std::filesystem::path() : std::filesystem::absolute(*v, ec);
    if (!v->empty() && (ec || !std::ifstream(ca).good())) return Usage("--ca: cannot read " + *v);
    s.general.ca_file = ca.string();
  }
  using Text = std::pair<const char*, std::string*>;
  for (const auto& [name, field] : {Text{"server", &server.server}, Text{"user", &server.user},
                                    Text{"users-base", &server.users_container},
                                    Text{"groups-base", &server.groups_container}}) {
    // Text options are copied verbatim, so an empty value clears the field.
    if (const auto v = p.Option(name)) *field = *v;
  }
  return std::nullopt;
}

void DirectoryCommands::PrintSettings(const DirectorySettings& s, bool json, const std::string& note) {
  const dir::ServerSettings& server = s.server;
  // in_force is the mode this process runs in, which can differ from the stored `directory_mode`
  // until the programs restart.
  const bool in_force = lib().butler().directory_mode();
  const int interval = server.interval_minutes & 0xFF;
  std::ostream& out = c_.out_;
  if (json) {
    out << "{\"server\":" << JsonString(server.server) << ",\"port\":" << server.port
        << ",\"tls\":" << JsonString(TlsWord(s.general.tls)) << ",\"ca\":" << JsonString(s.general.ca_file)
        << ",\"bind\":" << JsonString(server.current_credentials ? "current" : "user")
        << ",\"user\":" << JsonString(server.user) << ",\"password\":" << JsonString(PasswordState(s))
        << ",\"users_base\":" << JsonString(server.users_container)
        << ",\"groups_base\":" << JsonString(server.groups_container)
        << ",\"auto\":" << (server.automatic ? "true" : "false") << ",\"interval\":" << interval
        << ",\"mode\":" << (server.directory_mode ? "true" : "false")
        << ",\"mode_in_force\":" << (in_force ? "true" : "false") << ",\"group_map\":[";
    for (std::size_t i = 0; i < s.group_map.size(); ++i) {
      // Commas go between the entries only, so that the array stays valid JSON.
      out << (i == 0 ? "" : ",") << "{\"guid\":" << JsonString(s.group_map[i].guid_text)
          << ",\"level\":" << JsonString(LevelWord(s.group_map[i].level_code)) << "}";
    }
    out << "],\"group_map_unreadable\":" << (s.group_map_unreadable ? "true" : "false");
    if (!note.empty()) out << ",\"note\":" << JsonString(note);
    out << "}\n";
    return;
  }
  out << "server\t" << server.server << "\nport\t" << server.port << "\ntls\t" << TlsWord(s.general.tls)
      << "\nca\t" << s.general.ca_file << "\nbind\t" << (server.current_credentials ? "current" : "user")
      << "\nuser\t" << server.user << "\npassword\t" << PasswordState(s) << "\nusers-base\t"
      << server.users_container << "\ngroups-base\t" << server.groups_container << "\nauto\t"
      << (server.automatic ? "on" : "off") << "\ninterval\t" << interval << "\nmode\t"
      << (server.directory_mode ? "on" : "off") << " (in force in this program: " << (in_force ? "on" : "off")
      << ")\n";
  for (const dir::GroupMapEntry& e : s.group_map) out << "map\t" << e.guid_text << "\t" << LevelWord(e.level_code) << "\n";
  if (s.group_map_unreadable) out << "map\t(the stored group map cannot be read)\n";
  if (!note.empty()) out << note << "\n";
}

int DirectoryCommands::Config(const Parsed& p) {
  if (!p.positional.empty()) return Usage("directory config takes options only");
  // Validation runs on default settings before Start, so a bad option ends with status 2 without
  // touching the store.
  DirectorySettings checked;  // the options are checked before anything is opened
  if (std::optional<int> bad = ApplyOptions(p, checked)) return *bad;
  std::optional<std::string> password;
  if (const auto v = p.Option("password")) {
    // With "-", Secret consumes one line of standard input; end of input is a usage error.
    password = c_.Secret(*v);
    if (!password) return Usage("no password on standard input");
  }
  // Any option, the password included, means a change. Flags such as --json do not, so "config
  // --json" only prints.
  const bool change = !p.options.empty();
  // even_unreadable: the directory settings can be set while the stored copy cannot be read.
  if (!c_.Start(/*even_unreadable=*/true)) return 1;
  std::optional<DirectorySettings> s = Load();
  if (!s) return 1;
  if (!change) {
    PrintSettings(*s, p.Has("json"), "");
    return 0;
  }
  (void)ApplyOptions(p, *s);  // checked above
  keyledger::DirectoryBackendImpl backend(lib());
  if (const kex::Status saved = backend.Save(*s, password); !saved.ok()) {
    return Fail("the settings were not saved: " + saved.message());
  }
  std::string note;
  // The note appears only when --mode was given and the stored mode differs from the mode in force
  // here.
  if (p.Option("mode") && s->server.directory_mode != lib().butler().directory_mode()) {
    note = std::string("directory mode ") + (s->server.directory_mode ? "on" : "off") +
           " takes effect when the programs restart";
  }
  // Reloading means the output shows what was actually stored, for example the password state
  // after the save.
  std::optional<DirectorySettings> stored = Load();
  if (!stored) return 1;
  PrintSettings(*stored, p.Has("json"), note);
  return 0;
}

int DirectoryCommands::Groups(const Parsed& p) {
  if (!p.positional.empty()) return Usage("directory groups takes no argument");
  if (!c_.Start(/*even_unreadable=*/true)) return 1;
  std::optional<DirectorySettings> s = Load();
  if (!s) return 1;
  auto rows = List(*s);
  if (!rows) return 1;
  std::vector<GroupLine> lines;
  for (auto& r : *rows) lines.push_back({r.guid_text, r.name, r.dn, MappedLevel(*s, r.guid_text), true});
  // Sorted by name ignoring case, then by DN, which orders groups that share a name.
  std::sort(lines.begin(), lines.end(), [](const GroupLine& a, const GroupLine& b) {
    const int by_name = platform::text::CompareIgnoreCase(a.name, b.name);
    return by_name != 0 ? by_name < 0 : platform::text::CompareIgnoreCase(a.dn, b.dn) < 0;
  });
  // Mapped groups the directory did not list still give no level: shown so
  // that they can be unmapped.
  for (const dir::GroupMapEntry& e : s->group_map) {
    const bool listed = std::any_of(lines.begin(), lines.end(), [&](const GroupLine& l) {
      return l.listed && platform::text::EqualsIgnoreCase(l.guid_text, e.guid_text);
    });
    // Entries mapped to level 0 are not shown, since they give no level anyway.
    if (!listed && e.level_code != 0) lines.push_back({e.guid_text, "", "", e.level_code, false});
  }
  const bool json = p.Has("json");
  std::ostream& out = c_.out_;
  if (json) out << "{\"groups\":[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const GroupLine& l = lines[i];
    if (json) {
      out << (i == 0 ? "" : ",") << "{\"guid\":" << JsonString(l.guid_text) << ",\"name\":" << JsonString(l.name)
          << ",\"dn\":" << JsonString(l.dn) << ",\"level\":" << JsonString(LevelWord(l.level_code))
          << ",\"listed\":" << (l.listed ? "true" : "false") << "}";
    } else {
      out << l.guid_text << "\t" << (l.listed ? l.name : "(not found in the directory)") << "\t" << l.dn << "\t"
          << LevelWord(l.level_code) << "\n";
    }
  }
  if (json) out << "]}\n";
  return 0;
}

int DirectoryCommands::Map(const Parsed& p) {
  // Exactly two words are taken: GROUP, which may be a GUID, a DN or a name, and the level.
  if (p.positional.size() != 2) return Usage("directory map takes GROUP and a level");
  const std::string& group = p.positional[0];
  const std::optional<uint8_t> level = LevelCodeOf(p.positional[1]);
  if (!level) return Usage("the level is user, power, supervisor or none, not '" + p.positional[1] + "'");
  if (!c_.Start(/*even_unreadable=*/true)) return 1;
  std::optional<DirectorySettings> s = Load();
  if (!s) return 1;
  const std::optional<dir::Guid> guid = dir::ParseGuidText(group);
  keyledger::dialogs::DirectoryGroupRow chosen;
  // Unmapping by GUID needs no directory connection, so a group already deleted from the directory
  // can still be removed from the map.
  if (guid && *level == 0) {
    chosen.guid_text = dir::GuidText(*guid);  // unmapping needs no directory (the group may be gone)
  } else {
    auto rows = List(*s);
    if (!rows) return 1;
    std::vector<const keyledger::dialogs::DirectoryGroupRow*> found;
    for (const auto& r : *rows) {
      // With a GUID, the comparison uses its canonical GuidText form, so any accepted spelling of
      // the GUID matches. Without one, the DN is compared, ignoring case.
      const bool same = guid ? platform::text::EqualsIgnoreCase(r.guid_text, dir::GuidText(*guid))
                             : platform::text::EqualsIgnoreCase(r.dn, group);
      // Assignment, not push_back: a GUID or DN match keeps only this row, so at most one remains,
      // the last that matched.
      if (same) found = {&r};
    }
    // Names are tried only when GROUP is not a GUID and no DN matched. Every group with that name
    // is collected, so two of them give the ambiguity error below.
    if (found.empty() && !guid) {
      for (const auto& r : *rows) {
        if (platform::text::EqualsIgnoreCase(r.name, group)) found.push_back(&r);
      }
    }
    if (found.empty()) return Fail("the directory lists no group " + group + " (kexctl directory groups lists them)");
    if (found.size() > 1) {
      std::string dns;
      for (const auto* r : found) dns += "\n  " + r->dn;
      return Fail("several groups are named " + group + "; name one by its DN or GUID:" + dns);
    }
    chosen = *found.front();
  }
  if (s->group_map_unreadable) c_.err_ << "kexctl: the stored group map could not be read; it is replaced\n";
  // Any existing entry for this GUID is removed first, so the map holds at most one entry per
  // GUID. Level none ends here with the entry removed.
  std::erase_if(s->group_map, [&](const dir::GroupMapEntry& e) {
    return platform::text::EqualsIgnoreCase(e.guid_text, chosen.guid_text);
  });
  // Only levels above none are stored.
  if (*level != 0) s->group_map.push_back({chosen.guid_text, *level});
  keyledger::DirectoryBackendImpl backend(lib());
  if (const kex::Status saved = backend.Save(*s, std::nullopt); !saved.ok()) {
    return Fail("the group map was not saved: " + saved.message());
  }
  // A group unmapped by GUID alone has no name, so only its GUID is printed.
  c_.out_ << (chosen.name.empty() ? chosen.guid_text : chosen.name + " " + chosen.guid_text) << "\t"
          << LevelWord(*level) << "\n";
  return 0;
}

int DirectoryCommands::Sync(const Parsed& p) {
  if (!p.positional.empty()) return Usage("directory sync takes no argument");
  // Unlike config, groups and map, sync needs a readable store.
  if (!c_.Start()) return 1;
  dir::DirectoryService* service = lib().directory();
  // With no service running, the message tells whether the stored mode is off or the service
  // failed to start.
  if (service == nullptr) {
    dir::SettingsAccess* access = lib().directory_settings();
    return Fail(access != nullptr && access->ModeConfigured()
                    ? "directory mode is on, but the directory service did not start (see the library's trace)"
                    : "directory mode is off: no pass runs (kexctl directory config --mode on)");
  }
  // A process that made the shared store runs a full pass as it starts:
  // that one is this command's pass when it completed.
  std::optional<PassOutcome> o = service->FirstPassOutcome(kFirstPassWait);
  // It waits up to kFirstPassWait for the start-up pass and reuses it if it completed. Otherwise
  // it runs its own pass, full when --full is given. `o` is set either way before it is read
  // below.
  if (!o || o->result != PassResult::kCompleted) o = service->Synchronise(p.Has("full"));
  const bool ok = o->result == PassResult::kCompleted;
  const keyledger::DirectoryApplyStats& st = o->stats;
  if (p.Has("json")) {
    c_.out_ << "{\"result\":" << JsonString(ResultWord(static_cast<int32_t>(o->result)))
            << ",\"full\":" << (o->full ? "true" : "false") << ",\"added\":" << st.added
            << ",\"updated\":" << st.updated << ",\"renamed\":" << st.renamed << ",\"relevelled\":" << st.relevelled
            << ",\"removed\":" << st.removed << ",\"skipped\":[";
    for (std::size_t i = 0; i < st.skipped_ids.size(); ++i) {
      c_.out_ << (i == 0 ? "" : ",") << JsonString(st.skipped_ids[i]);
    }
    c_.out_ << "]";
    if (!ok) c_.out_ << ",\"message\":" << JsonString(o->status.message());
    c_.out_ << "}\n";
  } else if (ok) {
    // Text output goes to stdout only on success; a failure is reported on stderr by the Fail
    // below.
    c_.out_ << Describe(*o) << "\n";
  }
  // In JSON mode a failed pass prints both the JSON line, with its message, and the stderr line,
  // and exits with 1.
  if (!ok) return Fail("the pass did not complete: " + Describe(*o));
  return 0;
}

int DirectoryCommands::StatusReport(const Parsed& p) {
  if (!p.positional.empty()) return Usage("directory status takes no argument");
  if (!c_.Start()) return 1;
  std::optional<DirectorySettings> s = Load();
  if (!s) return 1;
  dir::SettingsAccess* access = lib().directory_settings();
  const bool configured = access->ModeConfigured();
  const bool in_force = lib().butler().directory_mode();
  const std::optional<platform::SystemTime> pass_time = access->PassTime();
  int accounts = 0;
  int supervisors = 0;
  // Only records whose hint is GUID text are counted as directory accounts. Slot 0 is skipped and
  // slots 1 through LastIndex are read.
  const keyledger::StoreResult read = lib().butler().ReadStore(
      [&](const keyledger::StoreBlock& block, const keyledger::StoreLists&) {
        const int32_t last = keyledger::LastIndex(block.header);
        for (int32_t i = 1; i <= last; ++i) {
          const keyledger::AccountRecord& r = block.records[i];
          if (!keyledger::IsGuidText(keyledger::HintOf(r))) continue;
          ++accounts;
          if (r.level == keyledger::kLevelSupervisor && r.disabled == 0) ++supervisors;
        }
      });
  // Any result other than kOk is reported through Command::Result, and nothing is printed on
  // stdout.
  if (read != keyledger::StoreResult::kOk) return c_.Result(read);
  const dir::LastPass& last = s->general.last;
  std::ostream& out = c_.out_;
  if (p.Has("json")) {
    out << "{\"mode_configured\":" << (configured ? "true" : "false")
        << ",\"mode_in_force\":" << (in_force ? "true" : "false") << ",\"server\":" << JsonString(s->server.server)
        << ",\"port\":" << s->server.port << ",\"tls\":" << JsonString(TlsWord(s->general.tls))
        << ",\"auto\":" << (s->server.automatic ? "true" : "false")
        << ",\"interval\":" << (s->server.interval_minutes & 0xFF) << ",\"last\":{\"result\":"
        << JsonString(ResultWord(last.result));
    // A result of 0 means no pass is recorded, so its time and counts are left out.
    if (last.result != 0) {
      out << ",\"when\":" << JsonString(TimeText(last.when)) << ",\"added\":" << last.added
          << ",\"updated\":" << last.updated << ",\"removed\":" << last.removed << ",\"skipped\":" << last.skipped;
    }
    // A missing pass time is JSON null, unquoted.
    out << "},\"pass_time\":" << (pass_time ? JsonString(TimeText(*pass_time)) : "null")
        << ",\"directory_accounts\":" << accounts << ",\"directory_supervisors\":" << supervisors << "}\n";
    return 0;
  }
  out << "mode\t" << (configured ? "on" : "off") << " (in force in this program: " << (in_force ? "on" : "off")
      << ")\nserver\t" << (s->server.server.empty() ? "(none)" : s->server.server + ":" + std::to_string(s->server.port))
      << " " << TlsWord(s->general.tls) << "\nauto\t"
      << (s->server.automatic ? "every " + std::to_string(s->server.interval_minutes & 0xFF) + " minutes" : "off")
      << "\nlast pass\t" << ResultWord(last.result);
  if (last.result != 0) {
    out << " at " << TimeText(last.when) << ": " << last.added << " added, " << last.updated << " updated, "
        << last.removed << " removed, " << last.skipped << " skipped";
  }
  out << "\nlast complete pass\t" << (pass_time ? TimeText(*pass_time) + " (directory clock, UTC)" : "none")
      << "\ndirectory accounts\t" << accounts << " (enabled Supervisors: " << supervisors << ")\n";
  return 0;
}

}  // namespace

int Command::Directory(const std::string& which, const Parsed& p) {
  DirectoryCommands commands(*this, which);
  if (which == "config") return commands.Config(p);
  if (which == "groups") return commands.Groups(p);
  if (which == "map") return commands.Map(p);
  if (which == "sync") return commands.Sync(p);
  // Any word other than the four above falls through to the status report.
  return commands.StatusReport(p);
}

}  // namespace kex::tools::kexctl
