/*
 * Implements kexctl's command line. Command::Run forms the command name from one or two words,
 * looks up the options and flags that command accepts, parses the rest with Parse into a Parsed
 * value and dispatches to one handler per command. Handlers check their arguments before calling
 * Start, so a usage error never opens the store. They then work on the keyledger store through
 * Library::Get().butler() or call the library's exported functions, and turn the outcome into an
 * exit status through Result. Help supplies the per-command --help text and, through Usage, the
 * summary of every command.
 */
#include "tools/kexctl/kexctl.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "keyledger/store/templates.h"
#include "platform/text.h"
#include "tools/kexctl/kexctl_command.h"

namespace kex::tools {
namespace kexctl {

using keyledger::CMyButler;
using keyledger::Library;

// Flags are kept as a list, so a flag given twice is present twice; Has only asks whether it
// occurs.
bool Parsed::Has(const std::string& flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// Returns a copy of the value, or nullopt when the option was not given; a repeated option keeps
// only its last value because Parse assigns into the map.
std::optional<std::string> Parsed::Option(const std::string& name) const {
  const auto it = options.find(name);
  return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Keys are the full command names as Run builds them, one or two words. Every key of kOptions in
// Run has an entry here, which Run's Help().at(command) needs, since at throws for a missing key.
// The first line of each text is the synopsis that Usage lists.
const std::map<std::string, std::string>& Help() {
  static const std::map<std::string, std::string> help = {
      {"server", "kexctl server status|start|stop|exit|clients|client add|client remove|area add|config ...\n"
                 "  The authentication server of this data root (kexctl server --help).\n"},
      {"init", "kexctl init --id ID --password PW [--hint H] [--auto-login]\n"
               "  Builds the store of a new machine with its first Supervisor.\n"
               "  Refused when the store holds accounts besides Guest.\n"},
      {"account add", "kexctl account add ID --password PW --level user|power|supervisor [--dvr NAME | --group NAME]\n"
                      "  Adds an account with the default privileges of its level, for every DVR,\n"
                      "  one DVR or one DVR group.\n"},
      {"backup export", "kexctl backup export DIR\n  Writes every account, DVR and group to DIR/BackPass.bin.\n"},
      {"backup import", "kexctl backup import DIR --yes\n"
                        "  Replaces the store by DIR/BackPass.bin (--yes answers the warning).\n"},
      {"dvr add", "kexctl dvr add NAME\n  Adds a DVR to the DVR list.\n"},
      {"dvr remove", "kexctl dvr remove NAME\n  Removes a DVR; accounts restricted to it become unrestricted.\n"},
      {"dvr rename", "kexctl dvr rename OLD NEW\n  Renames a DVR; it keeps its number.\n"},
      {"dvr list", "kexctl dvr list [--json]\n  Lists the DVRs in use: name and number.\n"},
      {"group add", "kexctl group add NAME --dvr A,B,...\n  Adds a DVR group of the named DVRs.\n"},
      {"group list", "kexctl group list [--json]\n  Lists the DVR groups in use: name, number and member DVR numbers.\n"},
      {"token export", "kexctl token export FILE --code CODE\n  Writes a safe-mode token of this machine.\n"},
      {"token verify", "kexctl token verify FILE --code CODE\n  Checks a safe-mode token against this machine and the code.\n"},
      {"check", "kexctl check ID PW --app N --bits HEX [--dvr NAME]\n"
                "  Whether the account holds the function bits on page N (for a DVR with --dvr).\n"},
      {"account list", "kexctl account list [--json]\n  Lists every account: ID, level, disabled.\n"},
      {"account remove", "kexctl account remove ID\n  Removes the account (Guest cannot be removed).\n"},
      {"account passwd", "kexctl account passwd ID --old PW --new PW\n  Changes the account's password.\n"},
      {"login", "kexctl login ID PW [--app N]\n  Logs the account in on application page N (default 1).\n"},
      {"privilege", "kexctl privilege ID PW --app N [--json]\n"
                    "  Prints the account's privileges on page N: camera_mask, fn, audio_mask, fn2, word134.\n"},
      {"option", "kexctl option case-sensitive on|off\n  Makes IDs compare with or without regard to case.\n"},
      {"store status", "kexctl store status\n  Whether the stored accounts can be read; the reason when not.\n"},
      {"dialog login", "kexctl dialog login [--app N] [--title T] [--countdown S] [--idle S] [--retries N]\n"
                       "  The library's Login dialog (the First Execution dialog on a store without\n"
                       "  accounts); the logged-in ID as JSON.\n"},
      {"dialog change-password", "kexctl dialog change-password [--id ID]\n  The library's Change Password dialog.\n"},
      {"dialog confirm", "kexctl dialog confirm --app N --bits HEX [--text T] [--retries N]\n"
                         "  Whether the current user holds the bits, else the confirmation dialog.\n"},
      {"dialog token-export", "kexctl dialog token-export\n  The token code and save dialogs of a safe-mode token.\n"},
      {"dialog token-verify", "kexctl dialog token-verify\n  The token file and code dialogs.\n"},
      {"dialog close-logins", "kexctl dialog close-logins\n  Closes every open Login dialog of the data root (as Cancel).\n"},
      {"dialog setup", "kexctl dialog setup\n"
                       "  The account setup window (needs a running server); exit 0 when it closed with OK.\n"},
      {"dialog dvr-groups", "kexctl dialog dvr-groups\n"
                            "  The Valid Group List (DVR groups) on its own; exit 0 when it closed with OK.\n"},
      {"dialog directory", "kexctl dialog directory\n"
                           "  The directory settings dialog; exit 0 when it closed with OK (settings saved).\n"},
      {"directory config",
       "kexctl directory config [--server S] [--port N] [--tls starttls|ldaps|plain] [--ca FILE]\n"
       "                        [--bind user|current] [--user U] [--password PW|-] [--users-base DN]\n"
       "                        [--groups-base DN] [--auto on|off] [--interval MIN] [--mode on|off] [--json]\n"
       "  Without options prints the directory settings (the service password only as\n"
       "  set or unset). With options changes the named settings and stores them after\n"
       "  the same checks as the directory settings dialog; --interval takes 1 to 255\n"
       "  minutes. A new directory mode takes effect when the programs restart.\n"},
      {"directory groups", "kexctl directory groups [--json]\n"
                           "  The directory's groups (GUID, name, DN) with the level each one gives.\n"},
      {"directory map", "kexctl directory map GROUP user|power|supervisor|none\n"
                        "  Maps a directory group (its GUID, DN or name) to an account level; none\n"
                        "  unmaps it. Its members get the level at the next pass.\n"},
      {"directory sync", "kexctl directory sync [--full] [--json]\n"
                         "  One directory pass in this program (directory mode must be in force);\n"
                         "  prints what it added, updated, removed and skipped.\n"},
      {"directory status", "kexctl directory status [--json]\n"
                           "  Directory mode (stored and in force), the server, the last pass and the\n"
                           "  number of directory accounts.\n"},
      {"store set-aside", "kexctl store set-aside --yes\n"
                          "  Moves a stored copy that cannot be read to a key of its own (kept untouched)\n"
                          "  so that the store starts empty; then init or backup import.\n"},
  };
  return help;
}

std::string Usage() {
  std::string all = "usage:\n";
  // Takes each text's first line in the map's alphabetical key order, so "account add" comes
  // before "backup export" whatever the order above.
  for (const auto& [name, text] : Help()) all += "  " + text.substr(0, text.find('\n')) + "\n";
  return all;
}

namespace {

// Parses args from index from onward. --help or -h anywhere only sets help. A --name must be in
// flags or with_value, and a with_value name takes the next argument whatever it looks like, so
// --password --x stores "--x". Everything else, including "-" and other single-dash words, is
// positional. Example: privilege alice pw --app 4 --json gives positional alice and pw, option
// app=4 and flag json. On the first error it fills *error and returns nullopt.
std::optional<Parsed> Parse(const std::vector<std::string>& args, std::size_t from,
                            const std::vector<std::string>& with_value,
                            const std::vector<std::string>& flags, std::string* error) {
  Parsed p;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      p.help = true;
    } else if (a.rfind("--", 0) == 0) {
      const std::string name = a.substr(2);
      // Flags are matched before valued options, so a name in both lists would be read as a flag.
      if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
        p.flags.push_back(name);
      } else if (std::find(with_value.begin(), with_value.end(), name) != with_value.end()) {
        if (i + 1 >= args.size()) {
          *error = "--" + name + " needs a value";
          return std::nullopt;
        }
        p.options[name] = args[++i];
      } else {
        *error = "unknown option " + a;
        return std::nullopt;
      }
    } else {
      p.positional.push_back(a);
    }
  }
  return p;
}

}  // namespace

// Only quote, backslash and control characters are escaped; bytes above 0x7F are copied unchanged,
// so an ID's raw bytes go out as they are.
std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int Command::Run(const std::vector<std::string>& args) {
  // No arguments at all is a usage error.
  if (args.empty()) return UsageError("no command");
  std::string command = args[0];
  std::size_t from = 1;
  // First words that need a second one: for these the command is both words joined by a space, and
  // options start at args[2]. The text lists the subcommands for the error message.
  static const std::map<std::string, std::string> kGroups = {
      {"account", "add, list, remove or passwd"}, {"backup", "export or import"},
      {"dvr", "add, remove, rename or list"},     {"group", "add or list"},
      {"token", "export or verify"},         {"store", "status or set-aside"},
      {"directory", "config, groups, map, sync or status"},
      {"dialog", "login, change-password, confirm, token-export, token-verify, close-logins, setup, dvr-groups or directory"},
  };
  if (const auto group = kGroups.find(command); group != kGroups.end()) {
    // "dvr" alone fails here with "dvr needs add, remove, rename or list".
    if (args.size() < 2) return UsageError(command + " needs " + group->second);
    command += " " + args[1];
    from = 2;
  }
  // Checked after the grouping, so only a first word of --help or help prints the full usage.
  if (command == "--help" || command == "help") {
    out_ << Usage();
    return 0;
  }
  // server goes to its own handler with the raw arguments, before any option table, so that
  // handler parses whatever follows.
  if (command == "server") return Server(args);
  // For each command: first the options that take a value, then the flags that take none. Any
  // --name outside both lists is a usage error.
  static const std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> kOptions = {
      {"init", {{"id", "password", "hint"}, {"auto-login"}}},
      {"account add", {{"password", "level", "dvr", "group"}, {}}},
      {"account list", {{}, {"json"}}},
      {"account remove", {{}, {}}},
      {"account passwd", {{"old", "new"}, {}}},
      {"login", {{"app"}, {}}},
      {"privilege", {{"app"}, {"json"}}},
      {"option", {{}, {}}},
      {"backup export", {{}, {}}},
      {"backup import", {{}, {"yes"}}},
      {"dvr add", {{}, {}}},
      {"dvr remove", {{}, {}}},
      {"dvr rename", {{}, {}}},
      {"dvr list", {{}, {"json"}}},
      {"group add", {{"dvr"}, {}}},
      {"group list", {{}, {"json"}}},
      {"token export", {{"code"}, {}}},
      {"token verify", {{"code"}, {}}},
      {"check", {{"app", "bits", "dvr"}, {}}},
      {"store status", {{}, {}}},
      {"store set-aside", {{}, {"yes"}}},
      {"dialog login", {{"app", "title", "countdown", "idle", "retries"}, {}}},
      {"dialog change-password", {{"id"}, {}}},
      {"dialog confirm", {{"app", "bits", "text", "retries", "countdown", "idle"}, {}}},
      {"dialog token-export", {{}, {}}},
      {"dialog token-verify", {{}, {}}},
      {"dialog close-logins", {{}, {}}},
      {"dialog setup", {{}, {}}},
      {"dialog dvr-groups", {{}, {}}},
      {"dialog directory", {{}, {}}},
      {"directory config",
       {{"server", "port", "tls", "ca", "bind", "user", "password", "users-base", "groups-base", "auto", "interval",
         "mode"},
        {"json"}}},
      {"directory groups", {{}, {"json"}}},
      {"directory map", {{}, {}}},
      {"directory sync", {{}, {"full", "json"}}},
      {"directory status", {{}, {"json"}}},
  };
  const auto known = kOptions.find(command);
  // Only names in kOptions get past here; a known group word with an unknown second word, such as
  // "dvr move", fails as "unknown command dvr move".
  if (known == kOptions.end()) return UsageError("unknown command " + command);
  std::string error;
  const std::optional<Parsed> p = Parse(args, from, known->second.first, known->second.second, &error);
  if (!p) return UsageError(error, command);
  // --help after a known command prints only that command's text and skips every other check, even
  // for missing arguments.
  if (p->help) {
    out_ << Help().at(command);
    return 0;
  }
  if (command == "init") return Init(*p);
  if (command == "account add") return AccountAdd(*p);
  if (command == "account list") return AccountList(*p);
  if (command == "account remove") return AccountRemove(*p);
  if (command == "account passwd") return AccountPasswd(*p);
  if (command == "login") return Login(*p);
  if (command == "privilege") return Privilege(*p);
  if (command == "option") return Option(*p);
  if (command == "backup export") return BackupExport(*p);
  if (command == "backup import") return BackupImport(*p);
  // All four dvr commands share one handler, which gets the word after "dvr ".
  if (command.rfind("dvr ", 0) == 0) return DvrCommand(command.substr(4), *p);
  if (command == "group add") return GroupAdd(*p);
  if (command == "group list") return GroupList(*p);
  if (command == "token export") return TokenExport(*p);
  if (command == "token verify") return TokenVerify(*p);
  if (command == "store status") return StoreStatus(*p);
  if (command == "store set-aside") return StoreSetAside(*p);
  if (command.rfind("dialog ", 0) == 0) return Dialog(command.substr(7), *p);
  if (command.rfind("directory ", 0) == 0) return Directory(command.substr(10), *p);
  // check is the only kOptions entry not dispatched above, so it is reached last. A new kOptions
  // entry without a branch of its own would also end up here.
  return Check(*p);
}

int Command::Init(const Parsed& p) {
  // init takes no positional arguments; --id and --password are required, and --hint is optional.
  if (!p.positional.empty() || !p.options.count("id") || !p.options.count("password")) {
    return UsageError("init takes --id and --password", "init");
  }
  // The password is resolved before Start; a nullopt from Secret is reported as a missing standard
  // input line.
  const std::optional<std::string> password = Secret(p.options.at("password"));
  if (!password) return UsageError("no password on standard input", "init");
  // A failed Start gives exit 1 directly, without going through Result.
  if (!Start()) return 1;
  CMyButler& store = Library::Get().butler();
  // Any nonzero account count refuses init with PW_ERROR_NO_PERMIT and exit 1.
  if (store.GetAccountCount() != 0) {
    err_ << "PW_ERROR_NO_PERMIT\n(the store holds accounts already)\n";
    return 1;
  }
  keyledger::FirstRunInfo info;
  info.id = p.options.at("id");
  info.password = *password;
  info.hint = p.options.count("hint") ? p.options.at("hint") : "";
  // auto-login is a flag, so its presence alone turns it on.
  info.auto_login = std::find(p.flags.begin(), p.flags.end(), "auto-login") != p.flags.end();
  info.now = Library::Get().LocalNow();
  // The whole set of fields is checked before anything is written; a rejection is reported as
  // PW_ERROR_PARAM.
  if (!keyledger::IsValidFirstRun(info)) return Result(PW_ERROR_PARAM);
  return Result(store.BuildDefaultStore(info));
}

int Command::AccountAdd(const Parsed& p) {
  static const std::map<std::string, uint16_t> kLevels = {
      {"user", keyledger::kLevelUser}, {"power", keyledger::kLevelPowerUser}, {"supervisor", keyledger::kLevelSupervisor}};
  if (p.positional.size() != 1 || !p.options.count("password") || !p.options.count("level")) {
    return UsageError("account add takes ID, --password and --level", "account add");
  }
  const auto level = kLevels.find(p.options.at("level"));
  // An unknown level name is a usage error, found before the password is read or the store is
  // opened.
  if (level == kLevels.end()) return UsageError("--level is user, power or supervisor", "account add");
  const std::optional<std::string> password = Secret(p.options.at("password"));
  if (!password) return UsageError("no password on standard input", "account add");
  if (!Start()) return 1;
  CMyButler& store = Library::Get().butler();
  keyledger::PageSets defaults{};
  keyledger::PageSets editable{};
  // The level's default pages fill both the account's own pages and every DVR profile below; a
  // failing template lookup returns its code as the result.
  if (const keyledger::StoreResult t = store.GetTemplate(level->second, &defaults, &editable);
      t != keyledger::StoreResult::kOk) {
    return Result(t);
  }
  // The record is not stored itself; it only carries these settings into info through SettingsOf.
  keyledger::AccountRecord record{};
  record.first_date = Library::Get().LocalNow();
  record.second_date = record.first_date;
  record.format_marker = 3;
  record.list_flags = 1;
  record.last_use = keyledger::Date3{0xFFFF, 0, 0};
  keyledger::AccountInfo info;
  info.id = p.positional[0];
  info.password = *password;
  info.level = level->second;
  info.settings = keyledger::SettingsOf(record);
  info.pages.assign(defaults.begin(), defaults.end());
  // Restriction turns --dvr or --group into the mode and number; when it returns false the command
  // exits 1 without a Result.
  if (!Restriction(p, &info.dvr_mode, &info.dvr_number)) return 1;
  // The account's DVR privilege profiles: the level's defaults for each DVR it may use.
  const std::vector<int32_t> usable = DvrNumbersFor(store, info.dvr_mode, info.dvr_number);
  // Each usable DVR gets one profile keyed by its number as decimal text (DVR 3 under "3"),
  // holding copies of the first kPagesInUse default pages.
  for (const int32_t dvr : usable) {
    keyledger::ProfileTable table{};
    for (int page = 0; page < keyledger::kPagesInUse; ++page) table.pages[page] = defaults[page];
    info.profiles.emplace(std::to_string(dvr), table);
  }
  // Field lengths and an empty ID are checked after the profiles are built, but still before the
  // store is searched or changed.
  if (!keyledger::FitsFields(info) || info.id.empty()) return Result(PW_ERROR_PARAM);
  // A negative FindAccount result means the ID is free; any other value is a duplicate, reported
  // as PW_ERROR_PARAM with a note.
  if (store.FindAccount(info.id) >= 0) {
    err_ << "PW_ERROR_PARAM\n(the ID is in use)\n";
    return 1;
  }
  const keyledger::StoreResult added = store.AddAccount(info);
  // A failed add returns its own code and nothing is saved; a failed save after a successful add
  // gives PW_ERROR_SAVE.
  if (!keyledger::Succeeded(added)) return Result(added);
  return Result(store.SaveIfDirty().ok() ? PW_ERROR_OK : PW_ERROR_SAVE);
}

int Command::AccountList(const Parsed& p) {
  if (!p.positional.empty()) return UsageError("account list takes no ID", "account list");
  if (!Start()) return 1;
  // json is the only flag account list accepts, so any flag means JSON.
  const bool json = !p.flags.empty();
  std::ostringstream text;
  bool first = true;
  const keyledger::StoreResult read =
      Library::Get().butler().ReadStore([&](const keyledger::StoreBlock& block, const keyledger::StoreLists&) {
    // Records run from 0 to header.last_index inclusive, capped at kRecordCapacity; a negative
    // last_index lists nothing, which prints [] in JSON.
    for (int32_t i = 0; i <= block.header.last_index && i < keyledger::kRecordCapacity; ++i) {
      const keyledger::AccountRecord& r = block.records[i];
      const std::string_view id = platform::text::FieldView(r.id);
      if (json) {
        // A comma goes before every object but the first, and first is cleared after each record
        // in both modes.
        text << (first ? "" : ",") << "{\"id\":" << JsonString(id) << ",\"level\":" << r.level
             << ",\"disabled\":" << (r.disabled ? "true" : "false") << "}";
      } else {
        text << id << "\t" << r.level << "\t" << (r.disabled ? "disabled" : "enabled") << "\n";
      }
      first = false;
    }
  });
  // The text is printed only after the whole read succeeds, so a failed read prints no partial
  // list.
  if (read != keyledger::StoreResult::kOk) return Result(read);
  out_ << (json ? "[" + text.str() + "]\n" : text.str());
  return 0;
}

int Command::AccountRemove(const Parsed& p) {
  if (p.positional.size() != 1) return UsageError("account remove takes one ID", "account remove");
  if (!Start()) return 1;
  CMyButler& store = Library::Get().butler();
  // Only kOk goes on to the save; any other result becomes the exit code through Result.
  const keyledger::StoreResult removed = store.DeleteAccount(p.positional[0]);
  if (removed != keyledger::StoreResult::kOk) return Result(removed);
  return Result(store.SaveIfDirty().ok() ? PW_ERROR_OK : PW_ERROR_SAVE);
}

int Command::AccountPasswd(const Parsed& p) {
  if (p.positional.size() != 1 || !p.options.count("old") || !p.options.count("new")) {
    return UsageError("account passwd takes ID, --old and --new", "account passwd");
  }
  const std::optional<std::string> old_pw = Secret(p.options.at("old"));
  // The new password is read only after the old one, so when both are "-" the first standard input
  // line is the old password and the second the new one.
  const std::optional<std::string> new_pw = old_pw ? Secret(p.options.at("new")) : std::nullopt;
  if (!old_pw || !new_pw) return UsageError("no password on standard input", "account passwd");
  if (!Start()) return 1;
  KL_CHANGE_PASSWORD_REQUEST req{};
  req.change_mask = KL_CHANGE_NEW_PASSWORD;
  // The check uses >=, so each text must be at least one byte shorter than its field; a text of
  // exactly the field's size is refused with PW_ERROR_PARAM.
  if (p.positional[0].size() >= sizeof req.id || old_pw->size() >= sizeof req.old_password ||
      new_pw->size() >= sizeof req.new_password) {
    return Result(PW_ERROR_PARAM);
  }
  platform::text::CopyToField(req.id, p.positional[0]);
  platform::text::CopyToField(req.old_password, *old_pw);
  platform::text::CopyToField(req.new_password, *new_pw);
  // The change goes through the library's ChangePassWD call rather than CMyButler, and its code is
  // narrowed to uint16_t for Result.
  return Result(static_cast<uint16_t>(ChangePassWD(0, req)));
}

int Command::Login(const Parsed& p) {
  if (p.positional.size() != 2) return UsageError("login takes ID and PW", "login");
  // --app defaults to 1; a value that Number cannot read is a usage error.
  const std::optional<int> app = p.options.count("app") ? Number(p.options.at("app")) : std::optional<int>(1);
  if (!app) return UsageError("--app takes a number", "login");
  const std::optional<std::string> password = Secret(p.positional[1]);
  if (!password) return UsageError("no password on standard input", "login");
  if (!Start()) return 1;
  KL_PRIVILEGE_RECORD_64 r{};
  // Same length rule as account passwd: each text must be at least one byte shorter than its
  // field.
  if (p.positional[0].size() >= sizeof r.id || password->size() >= sizeof r.password) return Result(PW_ERROR_PARAM);
  platform::text::CopyToField(r.id, p.positional[0]);
  platform::text::CopyToField(r.password, *password);
  return Result(static_cast<uint16_t>(Login_64(*app, 0, 1, &r, 0)));
}

int Command::Privilege(const Parsed& p) {
  // Unlike login, privilege has no default page, so --app is required.
  if (p.positional.size() != 2 || !p.options.count("app")) {
    return UsageError("privilege takes ID, PW and --app", "privilege");
  }
  const std::optional<int> app = Number(p.options.at("app"));
  if (!app) return UsageError("--app takes a number", "privilege");
  const std::optional<std::string> password = Secret(p.positional[1]);
  if (!password) return UsageError("no password on standard input", "privilege");
  if (!Start()) return 1;
  KL_PRIVILEGE_RECORD_64 r{};
  if (p.positional[0].size() >= sizeof r.id || password->size() >= sizeof r.password) return Result(PW_ERROR_PARAM);
  platform::text::CopyToField(r.id, p.positional[0]);
  platform::text::CopyToField(r.password, *password);
  // The call fills r.privilege and r.word134 in place; any code other than PW_ERROR_OK is returned
  // without printing anything.
  const uint16_t code = static_cast<uint16_t>(GetPrivilege_64(*app, 1, &r));
  if (code != PW_ERROR_OK) return Result(code);
  // json is the only flag privilege accepts, so any flag selects the JSON line, whose numbers are
  // decimal; the text form prints the same fields in hex.
  if (!p.flags.empty()) {
    out_ << "{\"camera_mask\":" << r.privilege.camera_mask << ",\"fn\":" << r.privilege.fn
         << ",\"audio_mask\":" << r.privilege.audio_mask << ",\"fn2\":" << r.privilege.fn2
         << ",\"word134\":" << r.word134 << "}\n";
  } else {
    // std::dec at the end puts out_ back in decimal, so later output is not printed in hex.
    out_ << std::hex << "camera_mask 0x" << r.privilege.camera_mask << "\nfn 0x" << r.privilege.fn
         << "\naudio_mask 0x" << r.privilege.audio_mask << "\nfn2 0x" << r.privilege.fn2 << "\nword134 0x"
         << r.word134 << std::dec << "\n";
  }
  return 0;
}

int Command::Option(const Parsed& p) {
  // Only the exact forms "case-sensitive on" and "case-sensitive off" are accepted.
  if (p.positional.size() != 2 || p.positional[0] != "case-sensitive" ||
      (p.positional[1] != "on" && p.positional[1] != "off")) {
    return UsageError("option takes case-sensitive on|off", "option");
  }
  if (!Start()) return 1;
  CMyButler& store = Library::Get().butler();
  uint16_t word = 0;
  if (const keyledger::StoreResult got = store.GetOptionWord(&word); got != keyledger::StoreResult::kOk) {
    return Result(got);
  }
  const uint16_t bit = keyledger::kOptionCaseSensitive;
  // Read, change one bit, write back: only kOptionCaseSensitive changes and every other bit of the
  // word is kept, so turning on a bit that is already on writes the same word.
  const uint16_t wanted = p.positional[1] == "on" ? (word | bit) : (word & ~bit);
  if (const keyledger::StoreResult set = store.SetOptionWord(wanted); set != keyledger::StoreResult::kOk) {
    return Result(set);
  }
  // Save is used rather than SaveIfDirty, so the store is written even when the word did not
  // change.
  return Result(store.Save().ok() ? PW_ERROR_OK : PW_ERROR_SAVE);
}

}  // namespace kexctl

// Shutdown runs after every command, usage errors included, and the command's exit code is
// returned unchanged.
int RunKexctl(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  const int rc = kexctl::Command(in, out, err).Run(args);
  keyledger::Library::Get().Shutdown();
  return rc;
}

}  // namespace kex::tools
