// kex-slapd-fixture: a test directory on a slapd of its own, for end-to-end
// scripts.
//
//   kex-slapd-fixture [--users N]
//
// The directory holds N operators (opNNNN, password Dir-passNNNN, numbered
// from 0001) in the group Operators, and "boss" (password boss-pass) in the
// group Admins. Once the server accepts connections one line of JSON goes to
// standard output: the plain and LDAPS ports, the CA file to trust, the
// service account to bind with and its password, the search bases and the
// groups' objectGUID texts. The server runs until standard input ends or
// SIGTERM / SIGINT arrives, and is stopped before the exit.
//
// Exit status: 0 after a clean stop; 1 the server could not be started;
// 2 bad usage; 77 slapd is not installed (1 when CI is set).
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "keyledger/directory/guid_text.h"
#include "keyledger/directory/testing/slapd_server.h"
#include "keyledger/directory/testing/test_directory.h"

namespace kex::keyledger::directory::testing {
namespace {

constexpr int kMaxUsers = 9999;
constexpr int kSkipped = 77;

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

std::string GuidTextOf(const GuidBytes& bytes) {
  Guid guid;
  std::copy(bytes.begin(), bytes.end(), guid.begin());
  return GuidText(guid);
}

std::string Json(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Numbered(int n) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", n);
  return digits;
}

TestDirectory FixtureDirectory(int users, const TestGroup& operators, const TestGroup& admins) {
  TestDirectory dir;
  dir.groups = {operators, admins};
  for (int i = 1; i <= users; ++i) {
    const std::string id = "op" + Numbered(i);
    dir.users.push_back({id, id, TestGuid(static_cast<uint32_t>(1000 + i)), "Dir-pass" + Numbered(i), false,
                         {operators.cn}});
  }
  dir.users.push_back({"boss", "boss", TestGuid(11), "boss-pass", false, {admins.cn}});
  return dir;
}

// Waits for the end of standard input or a stop signal.
void WaitForStop() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigset_t during_wait;
  sigprocmask(SIG_BLOCK, &stop_signals, &during_wait);
  sigdelset(&during_wait, SIGTERM);
  sigdelset(&during_wait, SIGINT);
  pollfd in{STDIN_FILENO, POLLIN, 0};
  char buffer[256];
  while (g_stop == 0) {
    const int ready = ::ppoll(&in, 1, nullptr, &during_wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((in.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0 && !(n < 0 && errno == EINTR)) return;
  }
}

int Run(int argc, char** argv) {
  int users = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << "usage: kex-slapd-fixture [--users N]   (N from 1 to " << kMaxUsers << ", default 10)\n";
      return 0;
    }
    if (a != "--users" || i + 1 >= argc) {
      std::cerr << "kex-slapd-fixture: " << (a == "--users" ? "--users needs a value" : "unknown argument " +
                                                                                          std::string(a))
                << "\nusage: kex-slapd-fixture [--users N]\n";
      return 2;
    }
    const std::string_view value = argv[++i];
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), users);
    if (ec != std::errc() || end != value.data() + value.size() || users < 1 || users > kMaxUsers) {
      std::cerr << "kex-slapd-fixture: --users takes a number from 1 to " << kMaxUsers << ", not '" << value
                << "'\n";
      return 2;
    }
  }
  if (!SlapdInstalled()) {
    std::cerr << "kex-slapd-fixture: slapd is not installed in " << SlapdDirectory().string() << "\n";
    return RunningInCi() ? 1 : kSkipped;
  }

  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const TestGroup operators{"Operators", TestGuid(1, 0x28)};
  const TestGroup admins{"Admins", TestGuid(3)};
  Result<std::unique_ptr<SlapdServer>> server =
      SlapdServer::Start(DirectoryLdif(FixtureDirectory(users, operators, admins)));
  if (!server.ok()) {
    std::cerr << "kex-slapd-fixture: " << server.status().ToString() << "\n";
    return 1;
  }
  std::cout << "{\"ldap_port\":" << (*server)->ldap_port() << ",\"ldaps_port\":" << (*server)->ldaps_port()
            << ",\"ca\":" << Json((*server)->certificates().ca.string()) << ",\"service_dn\":" << Json(kServiceDn)
            << ",\"service_password\":" << Json(kServicePassword) << ",\"users_base\":" << Json(kUsersBase)
            << ",\"groups_base\":" << Json(kGroupsBase) << ",\"users\":" << users << ",\"groups\":{\"Operators\":"
            << Json(GuidTextOf(operators.guid)) << ",\"Admins\":" << Json(GuidTextOf(admins.guid)) << "}}"
            << std::endl;
  WaitForStop();
  (*server)->Stop();
  return 0;
}

}  // namespace
}  // namespace kex::keyledger::directory::testing

int main(int argc, char** argv) { return kex::keyledger::directory::testing::Run(argc, argv); }
