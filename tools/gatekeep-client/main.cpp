/*
 * Hands the arguments after the program name, the standard streams and GATEKEEP_AUTH_PASSWORD to
 * RunGatekeepClient, and exits with its status.
 */
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/gatekeep-client/gatekeep_client_cli.h"

int main(int argc, char** argv) {
  std::optional<std::string> env_password;
  // A variable that is set but empty still counts as set.
  if (const char* pw = std::getenv("GATEKEEP_AUTH_PASSWORD")) env_password = pw;
  return kex::tools::RunGatekeepClient(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr,
                                       env_password);
}
