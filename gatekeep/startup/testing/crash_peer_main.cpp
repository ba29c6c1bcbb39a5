// A server start-up that crashes on purpose, for the crash handler's tests.
//
//   kex_gatekeep_crash_peer <marker file> [more...]
//
// Runs in the data root that KEX_ROOT names. When the marker file is missing,
// it takes the single instance, installs the server's crash handler with its
// arguments, writes "running" to the marker and writes to a field of a record
// at a null pointer. When the marker exists it is the restarted server: it
// takes the single instance again, appends "restarted: taken", "restarted:
// refused" or "restarted: <error>" and exits with 0.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gatekeep/startup/server_crash_handler.h"
#include "gatekeep/startup/single_instance.h"
#include "platform/data_root.h"
#include "platform/registry.h"

int main(int argc, char** argv) {
  using kex::gatekeep::SingleInstance;
  if (argc < 2) return 2;
  const auto start = std::chrono::system_clock::now();
  const std::filesystem::path marker = argv[1];
  kex::Result<kex::platform::DataRoot> root = kex::platform::DataRoot::OpenDefault();
  if (!root.ok()) return 3;
  auto hkcu = kex::platform::Registry::Open(*root, kex::platform::Hive::kCurrentUser);
  if (!hkcu.ok()) return 4;
  kex::Result<SingleInstance> instance = SingleInstance::Acquire(*root, **hkcu);

  if (std::filesystem::exists(marker)) {
    std::ofstream out(marker, std::ios::app);
    if (instance.ok()) {
      out << "restarted: taken\n";
    } else if (instance.status().code() == kex::Status::Code::kAlreadyExists) {
      out << "restarted: refused\n";
    } else {
      out << "restarted: " << instance.status().ToString() << "\n";
    }
    return 0;
  }

  if (!instance.ok()) return 5;
  instance->SetRunning();
  const kex::Status s =
      kex::gatekeep::InstallServerCrashHandler(*root, std::vector<std::string>(argv + 1, argv + argc), start);
  if (!s.ok()) return 6;
  std::ofstream(marker) << "running\n";
  // A field of a record at a null pointer: the first page is never mapped.
  volatile uintptr_t nowhere = 16;
  *reinterpret_cast<int*>(nowhere) = 1;
  return 7;
}
