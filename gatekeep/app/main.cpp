// gatekeep: the authentication server.
#include <cstdio>
#include <string>
#include <vector>

#include "gatekeep/app/server_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kex::gatekeep::app::UsageText().c_str(), stdout);
      return 0;
    }
  }
  kex::Result<kex::gatekeep::app::AppOptions> options = kex::gatekeep::app::ParseArguments(args);
  if (!options.ok()) {
    std::fprintf(stderr, "gatekeep: %s\n%s", options.status().message().c_str(),
                 kex::gatekeep::app::UsageText().c_str());
    return 2;
  }
  return kex::gatekeep::app::RunServer(*options);
}
