/*
 * Implements the gatekeep-client command line: it splits the words into options, flags and
 * positional arguments, and looks the first positional up in a fixed command table. A Runner then
 * checks that command's arguments and options, connects, logs in and sends the one request the
 * command names. After the usage checks, every outcome is reported as a single JSON object, built
 * in Runner::json_ from the login reply onward. Usage errors go to the error stream with the usage
 * text, while connection and request failures add an "error" field and still print the object.
 * Passwords come from options, the environment or standard input, one line for each "-".
 */
#include "tools/gatekeep-client/gatekeep_client_cli.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "gatekeep/client/client.h"
#include "platform/hex.h"
#include "platform/text.h"
#include "tools/gatekeep-client/json_writer.h"

namespace kex::tools {
namespace {

using gatekeep::client::Client;
using gatekeep::client::ClientKind;
using gatekeep::client::LoginReply;
namespace protocol = gatekeep::protocol;
namespace client = gatekeep::client;

// Options taking a value, and flags. Every command accepts the connection
// options; the others only where a command names them.
const std::vector<std::string> kConnectionOptions = {"host", "port",    "auth-id", "auth-password", "name",
                                                     "type", "version", "timeout", "stride"};
// Command options are valid only for commands that list them in CommandInfo::options; Prepare
// rejects the rest, while connection options pass for every command.
const std::vector<std::string> kCommandOptions = {"app", "layout", "hint", "text", "wait", "seconds"};
// Flags never take a value: "--secure=x" is not a flag, and since it is no option either, Parse
// reports it as unknown.
const std::vector<std::string> kFlags = {"secure", "raw", "full"};

// One row of the command table. The positional names fix how many positionals Prepare demands, and
// the names PW, OLD and NEW mark which of them are read as passwords.
struct CommandInfo {
  std::string name;
  std::vector<std::string> arguments;  // names of the positional arguments
  std::vector<std::string> options;    // command options it takes
  std::vector<std::string> required;   // of those, the ones it needs
  std::vector<std::string> flags;      // command flags besides --secure
  std::string help;
};

// Built once, on the first call, as a function-local static, so the returned reference and the
// pointers from FindCommand stay valid for the whole run; the table order is also the order of the
// usage text.
const std::vector<CommandInfo>& Commands() {
  static const std::vector<CommandInfo> commands = {
      {"login", {}, {}, {}, {}, "log in and print the login reply"},
      {"privilege", {"ID", "PW"}, {"app"}, {"app"}, {}, "privileges of an account on page N, 64 cameras (1046)"},
      {"privilege16", {"ID", "PW"}, {"app"}, {"app"}, {}, "the same, 16 cameras (1026)"},
      {"valid", {"ID"}, {}, {}, {}, "whether the ID may use this client (1030)"},
      {"hint", {"ID"}, {}, {}, {}, "the password hint of an ID (1028)"},
      {"cur-user", {}, {"app", "layout"}, {"app"}, {}, "the server's current user (1044; --layout 16: 1025)"},
      {"guest", {}, {"app", "layout"}, {"app"}, {}, "the guest privileges (1045; --layout 16: 1027)"},
      {"version", {}, {}, {}, {}, "the account store's version (1029)"},
      {"group", {"ID"}, {}, {}, {}, "the level of an account (1031)"},
      {"privilege-ex", {"ID", "PW"}, {"layout"}, {}, {}, "level and every page's privileges (1047; --layout 16: 1032)"},
      {"cams", {}, {"app", "layout"}, {"app"}, {}, "camera combinations of page N (1048; --layout 16: 1033)"},
      {"hosts", {"ID", "PW"}, {"app"}, {}, {}, "host information of the DVRs the account may use (1042)"},
      {"send-hosts", {"FILE"}, {"app"}, {}, {"raw"}, "upload this client's hosts entry (1043)"},
      {"change-password", {"ID", "OLD", "NEW"}, {"app", "hint"}, {}, {}, "change an account's password (1040)"},
      {"echo", {}, {"text"}, {}, {}, "send an echo and check that it comes back (1036)"},
      {"keepalive", {}, {}, {}, {}, "send a keep-alive and print the server's time (1038)"},
      {"avi-password", {}, {}, {}, {"full"}, "the recording-password package of this DVR (1039)"},
      {"server-info", {}, {"wait"}, {}, {}, "the failover list the server sends after login (1041)"},
      {"hold", {}, {"seconds"}, {"seconds"}, {}, "stay logged in that long, as a DVR does, with keep-alives (1038)"},
  };
  return commands;
}

// Linear search by exact name; returns nullptr when the word is not a command.
const CommandInfo* FindCommand(const std::string& name) {
  for (const CommandInfo& c : Commands()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Result of Parse. A repeated option keeps its last value; a repeated flag is stored twice, which
// Has treats the same as once.
struct Args {
  std::map<std::string, std::string> options;
  std::vector<std::string> flags;
  std::vector<std::string> positional;
  bool help = false;

  bool Has(const std::string& flag) const { return Contains(flags, flag); }
  std::optional<std::string> Option(const std::string& name) const {
    const auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

// Splits the words in one pass. Options are "--name=value" or "--name value", flags are a bare
// "--name", and anything else counts as positional, including a lone "--" and any single-dash word
// other than -h. On failure it writes the message to *error and returns nullopt.
std::optional<Args> Parse(const std::vector<std::string>& words, std::string* error) {
  Args args;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--help" || w == "-h") {
      args.help = true;
    } else if (w.size() > 2 && w.rfind("--", 0) == 0) {
      std::string name = w.substr(2);
      std::optional<std::string> value;
      if (const auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
      if (Contains(kFlags, name) && !value) {
        args.flags.push_back(name);
      } else if (Contains(kConnectionOptions, name) || Contains(kCommandOptions, name)) {
        if (!value) {
          // An option at the end of the words with nothing after it is a usage error, not an empty
          // value.
          if (i + 1 >= words.size()) {
            *error = "--" + name + " needs a value";
            return std::nullopt;
          }
          // The next word is taken as the value even when it starts with "--", so "--name
          // --secure" sets name to "--secure".
          value = words[++i];
        }
        args.options[name] = *value;
      } else {
        *error = "unknown option --" + name;
        return std::nullopt;
      }
    } else {
      args.positional.push_back(w);
    }
  }
  return args;
}

// Accepts only a complete decimal integer within [min, max]. from_chars skips no whitespace and
// takes no leading '+', and the ptr != end test rejects trailing text, so " 7", "+7" and "7s" all
// fail.
std::optional<int64_t> ParseInt(const std::string& text, int64_t min, int64_t max) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

// Maps the --type words to client kinds; any other word gives nullopt, and Prepare reports it as a
// usage error.
std::optional<ClientKind> ParseKind(const std::string& text) {
  if (text == "dvr") return ClientKind::kDvr;
  if (text == "video") return ClientKind::kVideoServer;
  if (text == "emap") return ClientKind::kEmap;
  if (text == "cc") return ClientKind::kControlCenter;
  return std::nullopt;
}

// Formats a server time with fixed-width fields separated by '-', 'T', ':' and '.'; for example, 7
// milliseconds prints as ".007".
std::string TimeText(const platform::SystemTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.milliseconds);
  return buf;
}

// Turns a fixed-size char field into a string through platform::text::FieldView; the template
// overload passes the array's full declared length N.
std::string Field(const char* field, std::size_t size) { return std::string(platform::text::FieldView(field, size)); }
template <std::size_t N>
std::string Field(const char (&field)[N]) {
  return Field(field, N);
}

// A hosts entry written as "key=value" lines: name, address, auto-address,
// command-port, data-port, log-port, mobile-port. '#' starts a comment.
std::optional<client::HostsEntry> ParseHostsFile(const std::string& text, std::string* error) {
  // When a key appears on several lines, the last one wins. Keys missing from the file leave name
  // and address empty and every number at 0.
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  static const std::vector<std::string> kKeys = {"name",      "address",  "auto-address", "command-port",
                                                 "data-port", "log-port", "mobile-port"};
  while (std::getline(lines, line)) {
    // Strips a trailing CR, so files with CRLF line endings parse the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    // Skips blank lines and lines whose first non-blank character is '#'; a '#' later in a line
    // stays part of the value.
    if (first == std::string::npos || line[first] == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      *error = "not a key=value line: " + line;
      return std::nullopt;
    }
    // Blanks around the key are removed, but the value is kept exactly as written after '=', so
    // "command-port= 8000" fails ParseInt while "command-port =8000" passes.
    std::string key = line.substr(first, eq - first);
    key.erase(key.find_last_not_of(" \t") + 1);
    if (!Contains(kKeys, key)) {
      *error = "unknown key " + key;
      return std::nullopt;
    }
    values[key] = line.substr(eq + 1);
  }
  // Reads one numeric key: an absent key means 0, and a present one must pass ParseInt within [0,
  // max]. On failure it writes *error and returns nullopt; the keys are read in the order below,
  // so the last bad key's message is the one kept.
  auto number = [&](const std::string& key, int64_t max) -> std::optional<int64_t> {
    const auto it = values.find(key);
    if (it == values.end()) return 0;
    auto v = ParseInt(it->second, 0, max);
    if (!v) *error = key + " must be a number from 0 to " + std::to_string(max);
    return v;
  };
  const auto auto_address = number("auto-address", 1);
  const auto command_port = number("command-port", 65535);
  const auto data_port = number("data-port", 65535);
  const auto log_port = number("log-port", 65535);
  // mobile-port is a 32-bit field, so its bound is 0xFFFFFFFF, which still fits in the int64_t
  // that ParseInt works with.
  const auto mobile_port = number("mobile-port", 0xFFFFFFFF);
  // The narrowing casts below run only after every range check has passed, so none of them can
  // truncate.
  if (!auto_address || !command_port || !data_port || !log_port || !mobile_port) return std::nullopt;
  return client::MakeHostsEntry(values["name"], values["address"], *auto_address != 0,
                                static_cast<uint16_t>(*command_port), static_cast<uint16_t>(*data_port),
                                static_cast<uint16_t>(*log_port), static_cast<uint32_t>(*mobile_port));
}

// Mirrors the hosts-file keys in JSON, with auto_address as a boolean and the ports widened to
// int64_t for the writer.
JsonObject HostsEntryJson(const client::HostsEntry& e) {
  JsonObject o;
  o.Add("name", Field(e.name))
      .Add("address", Field(e.address))
      .Add("auto_address", e.auto_address != 0)
      .Add("command_port", static_cast<int64_t>(e.command_port))
      .Add("data_port", static_cast<int64_t>(e.data_port))
      .Add("log_port", static_cast<int64_t>(e.log_port))
      .Add("mobile_port", static_cast<int64_t>(e.mobile_port));
  return o;
}

// Adds the numeric result together with its name from ResultCodeName. The uint16_t cast keeps the
// bit pattern of negative codes for the lookup, so -1 is looked up as 65535.
void AddResult(JsonObject& o, int16_t result) {
  o.Add("result", static_cast<int64_t>(result));
  o.Add("result_name", client::ResultCodeName(static_cast<uint16_t>(result)));
}

// The four words of a 16-camera privilege set.
template <class Set>
void AddSet16(JsonObject& o, const Set& s) {
  o.Add("camera_mask", HexNumber(s.camera_mask, 4))
      .Add("fn", HexNumber(s.fn, 4))
      .Add("audio_mask", HexNumber(s.audio_mask, 4))
      .Add("fn2", HexNumber(s.fn2, 4));
}

// 64-camera set: the camera and audio masks print as 16 hex digits, the two fn words as 4.
void AddSet64(JsonObject& o, const MB_STC_PS_83& s) {
  o.Add("camera_mask", HexNumber(s.camera_mask, 16))
      .Add("fn", HexNumber(s.fn, 4))
      .Add("audio_mask", HexNumber(s.audio_mask, 16))
      .Add("fn2", HexNumber(s.fn2, 4));
}

// Carries one command from validated options to printed JSON. Run is called once, and the
// references the Runner holds must outlive it; RunGatekeepClient ensures this by constructing and
// running it in a single expression.
class Runner {
 public:
  Runner(const Args& args, const CommandInfo& info, std::istream& in, std::ostream& out, std::ostream& err,
         const std::optional<std::string>& env_password)
      : args_(args), info_(info), in_(in), out_(out), err_(err), env_password_(env_password) {}

  // The order matters. Prepare validates everything and reads any passwords from standard input
  // before any network traffic. The login reply goes into the JSON before the command runs, so
  // every printed object carries it, and a refused login stops before the request is sent.
  int Run() {
    if (const int usage = Prepare(); usage != kExitOk) return usage;
    json_.Add("command", info_.name);

    auto connected = Client::Connect(connect_);
    if (!connected.ok()) return Unreachable(connected.status());
    client_.emplace(std::move(connected.value()));
    auto login = client_->Login(login_);
    if (!login.ok()) return Unreachable(login.status());
    AddLogin(*login);
    if (!login->ok()) return Print(kExitRefused);
    // The login command sends no request of its own; a granted login is its whole result.
    if (info_.name == "login") return Print(kExitOk);

    auto outcome = Dispatch();
    if (!outcome.ok()) return Unreachable(outcome.status());
    // Dispatch yields false when the server answered but did not grant the request; that maps to
    // the refused exit code, not to unreachable.
    return Print(*outcome ? kExitOk : kExitRefused);
  }

 private:
  int Usage(const std::string& message) {
    err_ << "gatekeep-client: " << message << "\n" << GatekeepClientUsage();
    return kExitUsage;
  }

  // Reads a password given as "-" from standard input.
  std::optional<std::string> Password(const std::string& given) {
    // Any password other than exactly "-" is used as given. Each "-" consumes one line, so the
    // order of the calls decides which line goes where.
    if (given != "-") return given;
    std::string line;
    if (!std::getline(in_, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  // Checks run in this order: positional count, command options, flags, required options,
  // connection options and their ranges, passwords, then the upload file. positional[0] is the
  // command word, and RunGatekeepClient has already made sure it exists, so size() - 1 cannot
  // wrap.
  int Prepare() {
    if (args_.positional.size() - 1 != info_.arguments.size()) {
      std::string want;
      for (const auto& a : info_.arguments) want += " " + a;
      return Usage(info_.name + " takes" + (want.empty() ? " no arguments" : want));
    }
    // Connection options are valid everywhere, so only command options are checked against this
    // command's list.
    for (const auto& [name, value] : args_.options) {
      if (Contains(kCommandOptions, name) && !Contains(info_.options, name)) {
        return Usage(info_.name + " does not take --" + name);
      }
    }
    for (const auto& flag : args_.flags) {
      if (flag != "secure" && !Contains(info_.flags, flag)) return Usage(info_.name + " does not take --" + flag);
    }
    for (const auto& name : info_.required) {
      if (!args_.Option(name)) return Usage(info_.name + " needs --" + name);
    }
    const auto host = args_.Option("host");
    const auto auth_id = args_.Option("auth-id");
    const auto name = args_.Option("name");
    if (!host || !auth_id || !name) return Usage("--host, --auth-id and --name are needed");
    connect_.host = *host;
    if (const auto port = args_.Option("port")) {
      const auto p = ParseInt(*port, 1, 65535);
      if (!p) return Usage("--port must be a number from 1 to 65535");
      connect_.port = static_cast<uint16_t>(*p);
    }
    if (const auto timeout = args_.Option("timeout")) {
      const auto t = ParseInt(*timeout, 1, 3600);
      if (!t) return Usage("--timeout must be a number of seconds from 1 to 3600");
      // A single --timeout sets both the connect timeout and the per-reply timeout.
      connect_.connect_timeout = connect_.reply_timeout = std::chrono::seconds(*t);
    }
    login_.auth_id = *auth_id;
    login_.name = *name;
    login_.secure = args_.Has("secure");
    if (const auto type = args_.Option("type")) {
      const auto kind = ParseKind(*type);
      if (!kind) return Usage("--type must be dvr, video, emap or cc");
      login_.kind = *kind;
    }
    if (const auto version = args_.Option("version")) {
      const auto v = ParseInt(*version, 0, 65535);
      if (!v) return Usage("--version must be a number from 0 to 65535");
      login_.version = static_cast<uint16_t>(*v);
    }
    if (const auto stride = args_.Option("stride")) {
      const auto s = ParseInt(*stride, 33, 375);
      if (!s) return Usage("--stride must be a number from 33 to 375");
      login_.stride = static_cast<int32_t>(*s);
    }
    if (const auto app = args_.Option("app")) {
      // --app accepts any 32-bit signed value, negative ones included.
      const auto a = ParseInt(*app, INT32_MIN, INT32_MAX);
      if (!a) return Usage("--app must be a number");
      app_ = static_cast<int32_t>(*a);
    }
    if (const auto layout = args_.Option("layout")) {
      if (*layout != "16" && *layout != "64") return Usage("--layout must be 16 or 64");
      // Without --layout, long_layout_ stays true, so those commands default to their 64-camera
      // request.
      long_layout_ = *layout == "64";
    }
    if (const auto seconds = args_.Option("seconds")) {
      const auto h = ParseInt(*seconds, 1, 86400);
      if (!h) return Usage("--seconds must be a number of seconds from 1 to 86400");
      hold_ = std::chrono::seconds(*h);
    }
    if (const auto wait = args_.Option("wait")) {
      const auto w = ParseInt(*wait, 0, 3600);
      if (!w) return Usage("--wait must be a number of seconds from 0 to 3600");
      wait_ = std::chrono::seconds(*w);
    }

    // Passwords: the Authorized Password first, then the positional ones, in
    // order; each "-" takes the next line of standard input.
    std::optional<std::string> auth_password = args_.Option("auth-password");
    // A value given on the command line wins over the environment variable, and either one may
    // itself be "-".
    if (!auth_password) auth_password = env_password_;
    if (!auth_password) return Usage("--auth-password is needed (or GATEKEEP_AUTH_PASSWORD)");
    const auto read = Password(*auth_password);
    if (!read) return Usage("no Authorized Password on standard input");
    login_.auth_password = *read;
    // arguments_ leaves out the command word, so its indices line up with info_.arguments.
    arguments_.assign(args_.positional.begin() + 1, args_.positional.end());
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
      const std::string& what = info_.arguments[i];
      // Only positionals named PW, OLD or NEW go through Password; an ID given as "-" stays
      // literal.
      if (what == "PW" || what == "OLD" || what == "NEW") {
        const auto pw = Password(arguments_[i]);
        if (!pw) return Usage("no " + what + " on standard input");
        arguments_[i] = *pw;
      }
    }
    if (info_.name == "send-hosts") {
      // The upload file is read and parsed here, so a bad file becomes a usage error before any
      // connection is made.
      if (const auto error = ReadUpload()) return Usage(*error);
    }
    // Rejects echo text longer than protocol::kPayloadSize before connecting.
    if (args_.Option("text") && args_.Option("text")->size() > protocol::kPayloadSize) {
      return Usage("--text holds at most 375 bytes");
    }
    return kExitOk;
  }

  // Writes the whole accumulated object as one line; every path after Prepare ends here exactly
  // once.
  int Print(int code) {
    out_ << json_.str() << "\n";
    return code;
  }

  // Used for connect, login and request failures alike: the status goes into the JSON as "error"
  // and also to the error stream.
  int Unreachable(const Status& status) {
    json_.Add("error", status.ToString());
    err_ << "gatekeep-client: " << status.ToString() << "\n";
    return Print(kExitUnreachable);
  }

  void AddLogin(const LoginReply& login) {
    json_.Add("login_code", login.code)
        .Add("login_code_name", client::LoginCodeName(login.code))
        .Add("login_result", static_cast<int64_t>(login.result))
        .Add("keyed", login.keyed)
        .Add("dvr_id", login.dvr_id)
        .Add("server_version", static_cast<int64_t>(login.server_version))
        .Add("keep_alive_ticks", static_cast<int64_t>(login.keep_alive_ticks))
        .Add("link_handle", login.link_handle)
        .Add("conn_handle", login.conn_handle);
  }

  // The command's request; true when the server granted it.
  Result<bool> Dispatch() {
    const std::string& c = info_.name;
    Client& cl = *client_;
    // Plain privilege and the 64-layout cur-user share one reply shape. For privilege, a result of
    // 0 counts as granted; for cur-user, a nonzero result counts as success. privilege16 and the
    // 16-layout cur-user below follow the same split.
    if (c == "privilege" || (c == "cur-user" && long_layout_)) {
      auto r = c == "privilege" ? cl.GetPrivilege64(app_, arguments_[0], arguments_[1]) : cl.GetCurUser64(app_);
      if (!r.ok()) return r.status();
      AddResult(json_, r->result);
      json_.Add("id", Field(r->record.id));
      AddSet64(json_, r->record.privilege);
      json_.Add("word134", HexNumber(r->record.word134, 4));
      return c == "privilege" ? r->result == 0 : r->result != 0;
    }
    // cur-user reaches this branch only when long_layout_ is false, because the 64-layout case has
    // already returned above.
    if (c == "privilege16" || c == "cur-user") {
      auto r = c == "privilege16" ? cl.GetPrivilege(app_, arguments_[0], arguments_[1]) : cl.GetCurUser(app_);
      if (!r.ok()) return r.status();
      AddResult(json_, r->result);
      json_.Add("id", Field(r->record.id));
      AddSet16(json_, r->record);
      json_.Add("word134", HexNumber(r->record.word134, 4));
      return c == "privilege16" ? r->result == 0 : r->result != 0;
    }
    if (c == "guest") {
      if (long_layout_) {
        auto r = cl.GuestLimits64(app_);
        if (!r.ok()) return r.status();
        AddResult(json_, r->result);
        AddSet64(json_, r->record.privilege);
        json_.Add("word134", HexNumber(r->record.word134, 4));
        return r->result == 0;
      }
      auto r = cl.GuestLimits(app_);
      if (!r.ok()) return r.status();
      AddResult(json_, r->result);
      AddSet16(json_, r->record);
      json_.Add("word134", HexNumber(r->record.word134, 4));
      return r->result == 0;
    }
    // IsIdValid yields only a result code, and 0 counts as valid.
    if (c == "valid") {
      auto r = cl.IsIdValid(arguments_[0]);
      if (!r.ok()) return r.status();
      AddResult(json_, *r);
      return *r == 0;
    }
    if (c == "hint") {
      auto r = cl.GetHint(arguments_[0]);
      if (!r.ok()) return r.status();
      AddResult(json_, r->result);
      json_.Add("id", Field(r->record.id)).Add("hint", Field(r->record.hint));
      return r->result == 0;
    }
    if (c == "version") {
      auto r = cl.GetPwVersion();
      if (!r.ok()) return r.status();
      json_.Add("result", static_cast<int64_t>(r->result))
          .Add("version1", r->version1)
          .Add("version2", r->version2)
          .Add("version_text", std::to_string(r->version1 >> 16) + "." + std::to_string(r->version1 & 0xFFFF) + "." +
                                   std::to_string(r->version2 >> 16) + "." + std::to_string(r->version2 & 0xFFFF));
      return r->result != 0;
    }
    if (c == "group") {
      // MyGroupIs returns the level itself, which is written both as result and as level; level 0
      // counts as refused.
      auto r = cl.MyGroupIs(arguments_[0]);
      if (!r.ok()) return r.status();
      json_.Add("result", static_cast<int64_t>(*r)).Add("level", static_cast<int64_t>(*r));
      return *r != 0;
    }
    if (c == "privilege-ex") return PrivilegeEx();
    if (c == "cams") {
      JsonArray masks;
      int16_t result = 0;
      bool refused = false;
      // The two layouts differ only in mask width, 16 versus 4 hex digits. Success needs both no
      // refusal flag and a result of 0.
      if (long_layout_) {
        auto r = cl.GetCamCombination64(app_);
        if (!r.ok()) return r.status();
        for (const uint64_t m : r->masks) masks.Push(JsonQuote(HexNumber(m, 16)));
        result = r->result;
        refused = r->refused;
        json_.Add("count", static_cast<int64_t>(r->masks.size()));
      } else {
        auto r = cl.GetCamCombination(app_);
        if (!r.ok()) return r.status();
        for (const uint16_t m : r->masks) masks.Push(JsonQuote(HexNumber(m, 4)));
        result = r->result;
        refused = r->refused;
        json_.Add("count", static_cast<int64_t>(r->masks.size()));
      }
      AddResult(json_, result);
      // masks is already JSON text, so it goes in through AddRaw and is not quoted a second time.
      json_.AddRaw("masks", masks.str());
      return !refused && result == 0;
    }
    if (c == "hosts") return Hosts();
    if (c == "send-hosts") return SendHosts();
    if (c == "change-password") {
      // The optional --hint is passed through as given; without it, the change carries no hint.
      client::PasswordChange change{arguments_[0], arguments_[1], arguments_[2], args_.Option("hint")};
      auto r = cl.ChangePassword(app_, change);
      if (!r.ok()) return r.status();
      AddResult(json_, *r);
      return *r == 0;
    }
    if (c == "echo") {
      const std::string text = args_.Option("text").value_or("gatekeep-client echo");
      // The text's bytes are sent without a terminator. Success requires the echoed length and
      // bytes to match exactly.
      const std::span<const uint8_t> payload(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      auto r = cl.Echo(payload);
      if (!r.ok()) return r.status();
      const bool same =
          r->length == static_cast<int32_t>(text.size()) && std::equal(payload.begin(), payload.end(), r->payload);
      json_.Add("echoed", same).Add("length", r->length).Add("server_time", TimeText(r->time));
      return same;
    }
    if (c == "keepalive") {
      auto r = cl.KeepAlive();
      if (!r.ok()) return r.status();
      json_.Add("server_time", TimeText(r->time));
      return true;
    }
    if (c == "avi-password") {
      client::AviPasswordRequest request;
      // --full asks for full bitmaps. The head fields are printed only when the reply carries a
      // head.
      request.full_bitmaps = args_.Has("full") ? 1 : 0;
      auto r = cl.UncoverAviPassword(request);
      if (!r.ok()) return r.status();
      json_.Add("result", static_cast<int64_t>(r->result))
          .Add("size", r->size)
          .Add("received", static_cast<int64_t>(r->package.size()));
      if (r->head) {
        json_.Add("full_bitmaps", r->head->full_bitmaps != 0)
            .Add("dvr", r->head->dvr)
            .Add("built", TimeText(r->head->built))
            .Add("list_length", r->head->list_length)
            .Add("compressed_length", r->head->compressed_length);
      }
      return !r->refused && r->result == 0;
    }
    if (c == "server-info") return ServerInfo();
    if (c == "hold") return Hold();
    return Status::InvalidArgument("no such command: " + c);
  }

  // The two layouts return different reply types. Each optional keeps its reply alive, so record
  // can point into it until the JSON is written below.
  Result<bool> PrivilegeEx() {
    JsonArray sets;
    const client::PrivilegeExQuery* record = nullptr;
    int16_t result = 0;
    std::optional<client::PrivilegeExLong> long_reply;
    std::optional<client::RecordReply<client::PrivilegeExShort>> short_reply;
    if (long_layout_) {
      auto r = client_->GetPrivilegeEx64(arguments_[0], arguments_[1]);
      if (!r.ok()) return r.status();
      long_reply = std::move(r.value());
      for (const MB_STC_PS_83& s : long_reply->sets) {
        JsonObject o;
        AddSet64(o, s);
        sets.Push(o);
      }
      record = &long_reply->record;
      result = long_reply->result;
    } else {
      auto r = client_->GetPrivilegeEx(arguments_[0], arguments_[1]);
      if (!r.ok()) return r.status();
      short_reply = std::move(r.value());
      for (const KL_SHORT_SET& s : short_reply->record.sets) {
        JsonObject o;
        AddSet16(o, s);
        sets.Push(o);
      }
      record = &short_reply->record.record;
      result = short_reply->result;
    }
    AddResult(json_, result);
    json_.Add("id", Field(record->id))
        .Add("level", static_cast<int64_t>(record->level))
        .Add("disabled", record->disabled != 0)
        .Add("word134", HexNumber(record->word134, 4))
        .Add("count", record->count)
        .AddRaw("sets", sets.str());
    return result == 0;
  }

  Result<bool> Hosts() {
    client::HostsRequest request;
    request.id = arguments_[0];
    request.password = arguments_[1];
    auto r = client_->GetHostsInfo(app_, request);
    if (!r.ok()) return r.status();
    // If the server reports the buffer as too small and names a larger size, the request is
    // repeated once with that capacity; a second too-small answer is reported as it stands.
    if (static_cast<uint16_t>(r->result) == client::kHostsBufferSmall && r->size > request.capacity) {
      request.capacity = r->size;  // ask again with the room the server says it needs
      r = client_->GetHostsInfo(app_, request);
      if (!r.ok()) return r.status();
    }
    JsonArray entries;
    for (const auto& e : r->package.entries) entries.Push(HostsEntryJson(e));
    AddResult(json_, r->result);
    json_.Add("size", r->size)
        .Add("digest", platform::HexEncode(r->package.digest))
        .Add("count", static_cast<int64_t>(r->package.entries.size()))
        .AddRaw("entries", entries.str());
    return !r->refused && r->result == 0;
  }

  // send-hosts: the bytes to upload, from FILE. An error text when it
  // cannot be read or parsed.
  std::optional<std::string> ReadUpload() {
    // The file is opened in binary mode, so --raw uploads receive its bytes unchanged.
    std::ifstream file(arguments_[0], std::ios::binary);
    if (!file) return "cannot read " + arguments_[0];
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    upload_.assign(content.begin(), content.end());
    if (args_.Has("raw")) {
      // With --raw, the file's bytes are sent as they are, up to protocol::kUploadDataSize.
      if (upload_.size() > protocol::kUploadDataSize) return arguments_[0] + " holds more than 1950 bytes";
      return std::nullopt;
    }
    std::string error;
    const auto entry = ParseHostsFile(content, &error);
    if (!entry) return arguments_[0] + ": " + error;
    upload_entry_ = *entry;
    // Without --raw, the upload is the in-memory bytes of the parsed entry, sizeof(HostsEntry) of
    // them, copied before the local entry goes away.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&*entry);
    upload_.assign(bytes, bytes + sizeof *entry);
    return std::nullopt;
  }

  Result<bool> SendHosts() {
    // The parsed entry goes into the JSON before sending, so it is printed even when the request
    // fails or is refused.
    if (upload_entry_) json_.AddRaw("entry", HostsEntryJson(*upload_entry_).str());
    auto r = client_->SendHostsInfo(app_, upload_);
    if (!r.ok()) return r.status();
    AddResult(json_, *r);
    json_.Add("length", static_cast<int64_t>(upload_.size()));
    return *r == 0;
  }

  // Keeps the session for hold_, sending a keep-alive every few seconds so
  // that the server does not drop it.
  Result<bool> Hold() {
    constexpr std::chrono::seconds kKeepAliveEvery{5};
    const auto end = std::chrono::steady_clock::now() + hold_;
    int64_t keep_alives = 0;
    // Each pass sleeps at most 5 seconds, or less so as to land on the end, and then sends one
    // keep-alive. For example, --seconds 12 sleeps 5, 5 and 2 and sends three keep-alives. A
    // failed keep-alive ends the hold with that status.
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kKeepAliveEvery));
      auto r = client_->KeepAlive();
      if (!r.ok()) return r.status();
      ++keep_alives;
    }
    json_.Add("held_seconds", static_cast<int64_t>(hold_.count())).Add("keep_alives", keep_alives);
    return true;
  }

  Result<bool> ServerInfo() {
    // Waits up to wait_ for the failover list: 5 seconds by default, or 0 to 3600 seconds with
    // --wait.
    auto r = client_->WaitServerInfo(wait_);
    if (!r.ok()) return r.status();
    JsonArray servers;
    // Writes one object for each slot in the reply's arrays, whether it is filled or not. For the
    // password, only whether one is set is printed, judged by its first byte.
    for (std::size_t i = 0; i < std::size(r->port); ++i) {
      JsonObject o;
      o.Add("port", r->port[i])
          .Add("address", Field(r->address[i]))
          .Add("authorized_id", Field(r->authorized_id[i]))
          .Add("password_set", r->authorized_password[i][0] != '\0');
      servers.Push(o);
    }
    json_.AddRaw("failover", servers.str());
    return true;
  }

  // args_, info_ and env_password_ belong to the caller and must outlive this Runner.
  const Args& args_;
  const CommandInfo& info_;
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  const std::optional<std::string>& env_password_;

  gatekeep::client::ConnectOptions connect_;
  gatekeep::client::LoginOptions login_;
  std::vector<std::string> arguments_;
  std::vector<uint8_t> upload_;
  std::optional<client::HostsEntry> upload_entry_;
  int32_t app_ = 0;
  bool long_layout_ = true;
  std::chrono::milliseconds wait_{5000};
  std::chrono::seconds hold_{0};
  // Empty until Connect succeeds. Dispatch and its helpers assume it is set, which holds because
  // Run calls them only after login.
  std::optional<Client> client_;
  JsonObject json_;
};

}  // namespace

// Builds the usage text from the command table, so a new command appears here without further
// changes. Each command's synopsis is padded to 44 columns; when the synopsis is 44 columns or
// longer, its help moves to the next line.
std::string GatekeepClientUsage() {
  std::string text =
      "usage: gatekeep-client --host H [--port P] --auth-id ID --auth-password PW --name NAME\n"
      "                       [--type dvr|video|emap|cc] [--version V] [--secure] [--stride N]\n"
      "                       [--timeout SECONDS] <command> ...\n"
      "\n"
      "Logs in to the authentication server as the client NAME of its directory,\n"
      "sends one request and prints one JSON object.\n"
      "\n"
      "commands:\n";
  for (const CommandInfo& c : Commands()) {
    std::string line = "  " + c.name;
    for (const auto& a : c.arguments) line += " " + a;
    for (const auto& o : c.options) {
      const bool required = Contains(c.required, o);
      // The value placeholder is chosen by option name; any option not named here, such as text or
      // hint, shows TEXT.
      const std::string value = o == "layout" ? "16|64" : o == "app" ? "N" : o == "wait" || o == "seconds" ? "SECONDS" : "TEXT";
      line += required ? " --" + o + " " + value : " [--" + o + " " + value + "]";
    }
    for (const auto& f : c.flags) line += " [--" + f + "]";
    if (line.size() < 44) {
      line.resize(44, ' ');
    } else {
      line += "\n" + std::string(44, ' ');  // too long: the help on a line of its own
    }
    text += line + " " + c.help + "\n";
  }
  text +=
      "\n"
      "A password given as \"-\" is read as one line from standard input (each \"-\"\n"
      "takes the next line); without --auth-password, GATEKEEP_AUTH_PASSWORD gives it.\n"
      "send-hosts reads key=value lines (name, address, auto-address, command-port,\n"
      "data-port, log-port, mobile-port); with --raw it sends the file's bytes as they are.\n"
      "\n"
      "exit status: 0 done, 1 refused by the server, 2 bad usage, 3 server unreachable\n"
      "or no answer.\n";
  return text;
}

// Parse errors and a missing or unknown command return the usage exit code, with the usage text on
// err. --help is honored only after the whole line parses, so an unknown option still fails even
// alongside --help.
int RunGatekeepClient(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                      const std::optional<std::string>& env_auth_password) {
  std::string error;
  const auto parsed = Parse(args, &error);
  if (!parsed) {
    err << "gatekeep-client: " << error << "\n" << GatekeepClientUsage();
    return kExitUsage;
  }
  if (parsed->help) {
    out << GatekeepClientUsage();
    return kExitOk;
  }
  if (parsed->positional.empty()) {
    err << "gatekeep-client: no command\n" << GatekeepClientUsage();
    return kExitUsage;
  }
  const CommandInfo* info = FindCommand(parsed->positional[0]);
  if (info == nullptr) {
    err << "gatekeep-client: unknown command " << parsed->positional[0] << "\n" << GatekeepClientUsage();
    return kExitUsage;
  }
  return Runner(*parsed, *info, in, out, err, env_auth_password).Run();
}

}  // namespace kex::tools
