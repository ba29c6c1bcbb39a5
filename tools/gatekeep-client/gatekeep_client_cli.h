// gatekeep-client: one request to a running authentication server from the
// command line, for administrators, scripts and tests. Every command
// connects, logs in as a client of the server's directory, sends its request
// and prints one JSON object on standard output.
//
// Exit status: 0 done; 1 the server refused (a login code other than
// PASS_LOGIN_OK, or a result that means failure); 2 bad usage; 3 the server
// could not be reached, did not answer in time or broke the connection.
//
// Passwords are never printed: not the Authorized Password, not an account's
// password the server echoes in a record, not a failover password.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kex::tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnreachable = 3;

// The usage text (--help).
std::string GatekeepClientUsage();

// Runs one command line (without the program name). `env_auth_password` is
// the value of GATEKEEP_AUTH_PASSWORD, if set; a password given as "-" is
// read as one line from `in`.
int RunGatekeepClient(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                      const std::optional<std::string>& env_auth_password);

}  // namespace kex::tools
