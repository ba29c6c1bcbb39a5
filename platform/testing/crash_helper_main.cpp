// A program that crashes on purpose, for the crash handler's tests.
//
//   kex_crash_helper <log folder> <switch file> <marker file> <segv|abort> [more...]
//
// When the marker file is missing, it writes "crashed\n" to it, installs the
// crash handler (restart switch: [WatchDog] AutoRestart of the switch file,
// default 1; the new instance gets the same arguments) and crashes as told.
// When the marker file exists, it is the restarted instance: it appends
// "restarted" and its arguments after the program, each after a '|', then
// "|env=" and $KEX_CRASH_TEST_ENV and a line feed, and exits with 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/crash_handler.h"

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::filesystem::path marker = argv[3];
  if (std::filesystem::exists(marker)) {
    std::ofstream out(marker, std::ios::app);
    out << "restarted";
    for (int i = 1; i < argc; ++i) out << '|' << argv[i];
    const char* env = std::getenv("KEX_CRASH_TEST_ENV");
    out << "|env=" << (env != nullptr ? env : "") << '\n';
    return 0;
  }
  std::ofstream(marker) << "crashed\n";

  kex::platform::CrashHandlerConfig config;
  config.log_folder = argv[1];
  config.switch_file = argv[2];
  config.switch_section = "WatchDog";
  config.switch_key = "AutoRestart";
  config.switch_default = 1;
  config.arguments.assign(argv + 1, argv + argc);
  const kex::Status s = kex::platform::InstallCrashHandler(config);
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.ToString().c_str());
    return 3;
  }
  if (std::strcmp(argv[4], "abort") == 0) std::abort();
  // A field of a record at a null pointer: the first page is never mapped.
  volatile uintptr_t nowhere = 16;
  *reinterpret_cast<int*>(nowhere) = 1;
  return 4;
}
