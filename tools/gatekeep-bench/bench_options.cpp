/*
 * Turns the benchmark tool's command line into BenchOptions: the first argument picks the mode,
 * every other option but --secure takes the next argument as its value, and the collected values
 * are then checked for presence and range one by one. A password given as "-" is read as one line
 * from `in`, the account password after the Authorized Password. Both --name and --name-pattern
 * end up as one name pattern, from which SessionName builds each session's name by its index, with
 * "%%" standing for a literal '%'.
 */
#include "tools/gatekeep-bench/bench_options.h"

#include <charconv>
#include <map>
#include <set>

namespace kex::tools::bench {
namespace {

// Where the conversion sits in the pattern and its minimum digit count; width 0 means no padding.
struct Conversion {
  std::size_t start = 0;  // of the '%'
  std::size_t end = 0;    // one past the 'd'
  int width = 0;
};

// The one %d or %0Nd of `pattern`; nullopt when there is none, more than one
// or another conversion ("%%" stands for '%').
std::optional<Conversion> FindConversion(const std::string& pattern) {
  std::optional<Conversion> found;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    // A "%%" pair is skipped whole, so its second '%' never starts a conversion.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    // Example "bench-%05d": the '%' is at 6, the '0' at 7 is skipped, the '5' gives width 5 and
    // the 'd' at 9 ends it, so the result is {6, 10, 5}.
    std::size_t j = i + 1;
    int width = 0;
    if (j < pattern.size() && pattern[j] == '0') ++j;
    // The width stops growing at 100: in "%1000d" the last '0' is left unread, is not a 'd', and
    // the pattern is refused.
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width < 100) {
      width = width * 10 + (pattern[j] - '0');
      ++j;
    }
    // A lone trailing '%', any other conversion letter or a second conversion each reject the
    // whole pattern.
    if (j >= pattern.size() || pattern[j] != 'd' || found) return std::nullopt;
    found = Conversion{i, j + 1, width};
    i = j;
  }
  return found;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Only the second '%' of a pair is skipped; a lone '%' is copied unchanged.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

template <class T>
std::optional<T> Number(const std::string& text, T min, T max) {
  T value{};
  const char* end = text.data() + text.size();
  // from_chars takes no leading space or '+', and `ptr != end` refuses trailing text, so "12x" and
  // " 12" both fail.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace

std::string SessionName(const std::string& pattern, int index) {
  const auto c = FindConversion(pattern);
  // A --name pattern built by ParseBenchOptions has no conversion, so every session gets the same
  // name back unescaped.
  if (!c) return Unescape(pattern);
  std::string number = std::to_string(index);
  // Pads with zeros up to the width and never cuts: "bench-%05d" gives "bench-00042" for 42 and
  // "bench-123456" for 123456.
  if (static_cast<int>(number.size()) < c->width)
    number.insert(0, static_cast<std::size_t>(c->width) - number.size(), '0');
  // Each side is unescaped on its own, so a "%%" before or after the conversion becomes one '%'.
  return Unescape(pattern.substr(0, c->start)) + number + Unescape(pattern.substr(c->end));
}

std::string BenchUsage() {
  return "usage: gatekeep-bench privilege --host H --port P --auth-id ID --auth-password PW\n"
         "                      (--name NAME | --name-pattern PATTERN) --account ID --password PW\n"
         "                      [--app N] [--sessions 256] [--duration 8] [--depth 1] [--secure]\n"
         "                      [--server-pid PID] [common options]\n"
         "       gatekeep-bench login-storm --host H --port P --auth-id ID --auth-password PW\n"
         "                      (--name NAME | --name-pattern PATTERN) [--sessions 12000] [--hold 3]\n"
         "                      [--secure] [--server-pid PID] [common options]\n"
         "common options: [--type dvr|video|emap|cc] [--version V] [--concurrency 512] [--timeout 30]\n"
         "\n"
         "privilege: every session logs in, then keeps --depth PASS_CMD_GET_PRIVILEGE_64 requests\n"
         "  in flight for --duration seconds; reports requests/s, latency p50/p99/max and errors.\n"
         "login-storm: connects and logs in --sessions sessions as fast as --concurrency allows,\n"
         "  holds them --hold seconds; reports logins/s, latency p99 and how many succeeded.\n"
         "\n"
         "Session i logs in as PATTERN with its %d (or %05d, ...) replaced by i, from 0; the\n"
         "server's client directory must hold every one of those names (bench-00000, ...).\n"
         "A plain --name serves one session only: the server closes a session when the same\n"
         "name logs in again. --server-pid adds the server's resident memory (VmRSS).\n"
         "A password given as \"-\" is read from standard input; GATEKEEP_AUTH_PASSWORD may\n"
         "give the Authorized Password. Output: a summary, then one JSON line.\n"
         "Exit status: 0 done, 1 some sessions failed, 2 bad usage, 3 the server is unreachable.\n";
}

Result<BenchOptions> ParseBenchOptions(const std::vector<std::string>& args, std::istream& in,
                                       const std::optional<std::string>& env_auth_password) {
  if (args.empty()) return Status::InvalidArgument("no mode: privilege or login-storm");
  BenchOptions o;
  if (args[0] == "privilege") {
    o.mode = BenchMode::kPrivilege;
  } else if (args[0] == "login-storm") {
    o.mode = BenchMode::kLoginStorm;
    // Set before the options are read, so an explicit --sessions still overrides this default.
    o.sessions = 12000;
  } else {
    return Status::InvalidArgument("unknown mode " + args[0]);
  }
  static const std::set<std::string> kValues = {"host",         "port",       "auth-id", "auth-password", "name",
                                                "name-pattern", "type",       "version", "sessions",      "concurrency",
                                                "timeout",      "server-pid", "account", "password",      "app",
                                                "duration",     "depth",      "hold"};
  static const std::set<std::string> kPrivilegeOnly = {"account", "password", "app", "duration", "depth"};
  std::map<std::string, std::string> values;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--secure") {
      o.secure = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) return Status::InvalidArgument("unexpected argument " + a);
    const std::string name = a.substr(2);
    // Only names in kValues are known; --secure, the one flag without a value, is handled above.
    if (!kValues.contains(name)) return Status::InvalidArgument("unknown option " + a);
    if (i + 1 >= args.size()) return Status::InvalidArgument(a + " needs a value");
    // Options of the other mode are refused outright rather than ignored.
    if (o.mode == BenchMode::kLoginStorm && kPrivilegeOnly.contains(name)) {
      return Status::InvalidArgument("login-storm does not take " + a);
    }
    if (o.mode == BenchMode::kPrivilege && name == "hold")
      return Status::InvalidArgument("privilege does not take --hold");
    // A repeated option keeps its last value.
    values[name] = args[++i];
  }
  auto take = [&](const std::string& name) -> std::optional<std::string> {
    const auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  auto password = [&](std::optional<std::string> given) -> std::optional<std::string> {
    if (!given || *given != "-") return given;
    std::string line;
    // End of input yields nullopt, which the caller reports as a missing password.
    if (!std::getline(in, line)) return std::nullopt;
    // Drops the carriage return of a line typed or piped with CRLF endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };

  const auto host = take("host");
  const auto auth_id = take("auth-id");
  if (!host || !auth_id) return Status::InvalidArgument("--host and --auth-id are needed");
  o.host = *host;
  o.auth_id = *auth_id;
  // The command line wins over the environment; the environment value goes through the same
  // lambda, so a value of "-" there also reads the line from `in`.
  const auto auth_password = password(take("auth-password") ? take("auth-password") : env_auth_password);
  if (!auth_password) return Status::InvalidArgument("--auth-password is needed (or GATEKEEP_AUTH_PASSWORD)");
  o.auth_password = *auth_password;

  if (const auto v = take("port")) {
    // The range check keeps the cast to uint16_t below lossless.
    const auto p = Number<int>(*v, 1, 65535);
    if (!p) return Status::InvalidArgument("--port must be a number from 1 to 65535");
    o.port = static_cast<uint16_t>(*p);
  }
  if (const auto v = take("sessions")) {
    const auto n = Number<int>(*v, 1, 1000000);
    if (!n) return Status::InvalidArgument("--sessions must be a number from 1");
    o.sessions = *n;
  }
  if (const auto v = take("concurrency")) {
    const auto n = Number<int>(*v, 1, 1000000);
    if (!n) return Status::InvalidArgument("--concurrency must be a number from 1");
    o.concurrency = *n;
  }
  // One table parses the three second-valued options alike, each into its own field, in the range
  // 0 to 86400.
  const std::pair<const char*, double*> seconds[] = {
      {"timeout", &o.timeout_s}, {"duration", &o.duration_s}, {"hold", &o.hold_s}};
  for (const auto& [name, field] : seconds) {
    if (const auto v = take(name)) {
      const auto s = Number<double>(*v, 0, 86400);
      if (!s) return Status::InvalidArgument(std::string("--") + name + " must be a number of seconds");
      *field = *s;
    }
  }
  // Zero passes the range check above, so the time-out needs this extra test; duration and hold
  // may stay 0.
  if (o.timeout_s <= 0) return Status::InvalidArgument("--timeout must be above 0");
  if (const auto v = take("depth")) {
    const auto d = Number<int>(*v, 1, 1024);
    if (!d) return Status::InvalidArgument("--depth must be a number from 1 to 1024");
    o.depth = *d;
  }
  if (const auto v = take("server-pid")) {
    const auto p = Number<int>(*v, 1, 1 << 30);
    if (!p) return Status::InvalidArgument("--server-pid must be a process id");
    o.server_pid = *p;
  }
  if (const auto v = take("version")) {
    const auto n = Number<int>(*v, 0, 65535);
    if (!n) return Status::InvalidArgument("--version must be a number from 0 to 65535");
    o.version = static_cast<uint16_t>(*n);
  }
  if (const auto v = take("app")) {
    const auto n = Number<int32_t>(*v, INT32_MIN, INT32_MAX);
    if (!n) return Status::InvalidArgument("--app must be a number");
    o.app = *n;
  }
  if (const auto v = take("type")) {
    using gatekeep::client::ClientKind;
    static const std::map<std::string, ClientKind> kKinds = {{"dvr", ClientKind::kDvr},
                                                             {"video", ClientKind::kVideoServer},
                                                             {"emap", ClientKind::kEmap},
                                                             {"cc", ClientKind::kControlCenter}};
    const auto it = kKinds.find(*v);
    if (it == kKinds.end()) return Status::InvalidArgument("--type must be dvr, video, emap or cc");
    o.kind = it->second;
  }

  const auto pattern = take("name-pattern");
  const auto name = take("name");
  // When both are given the pattern is used and --name is ignored.
  if (pattern) {
    if (!FindConversion(*pattern)) {
      return Status::InvalidArgument("--name-pattern needs exactly one %d or %0Nd, such as bench-%05d");
    }
    o.name_pattern = *pattern;
  } else if (name) {
    // login-storm starts at 12000 sessions, so --name there needs --sessions 1 as well.
    if (o.sessions > 1) {
      return Status::InvalidArgument("--name serves one session; give --name-pattern for " +
                                     std::to_string(o.sessions) + " sessions");
    }
    std::string escaped;
    // Doubles each '%' so the name holds no conversion: "50%off" becomes "50%%off", which
    // SessionName turns back into "50%off".
    for (const char c : *name) escaped += c == '%' ? std::string("%%") : std::string(1, c);
    o.name_pattern = escaped;
  } else {
    return Status::InvalidArgument("--name or --name-pattern is needed");
  }

  if (o.mode == BenchMode::kPrivilege) {
    const auto account = take("account");
    // Read after the Authorized Password, so with both given as "-" this takes the second line of
    // `in`.
    const auto account_password = password(take("password"));
    if (!account || !account_password) return Status::InvalidArgument("privilege needs --account and --password");
    o.account = *account;
    o.password = *account_password;
  }
  return o;
}

}  // namespace kex::tools::bench
