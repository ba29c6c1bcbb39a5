// The fatal-signal handler: the stand-in for an unhandled-exception filter
// that writes a crash log and starts the program again.
//
// On SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT the handler (on an alternate
// signal stack where the thread has one):
//   1. appends a report (crash_report.h) to "<log folder>/%04d%02d.log", the
//      year and month of the crash, creating the folder when it is missing;
//   2. reads the restart switch (an integer in an ini file); when it is 1,
//      forks a child that first waits until this process has ended, so that
//      the new instance finds every named mutex of the old one abandoned and
//      no kernel object held, and then executes the program with the
//      arguments and environment saved at install;
//   3. ends the process with _exit(1).
// A second fatal signal on another thread while the first is handled waits
// for that end; one on the handling thread itself kills the process.
//
// The report's fields on Linux:
//   ModuleName        the program file (/proc/self/exe unless configured)
//   StartTime         the configured start time of the process
//   ModuleLibrary     the file mapped at ExceptionAddress (/proc/self/maps), or
//                     "Unknown File" for anonymous memory and unmapped addresses
//   MapBuilt          that file's modification time
//   Adress            the lowest and the end address of that file's mappings
//                     (both zero for "Unknown File")
//   ExceptionCode     the signal number (SIGSEGV 0xB, SIGABRT 0x6, ...)
//   ExceptionFlags    si_code as 32 bits (SEGV_MAPERR 0x1; a signal sent by
//                     a process has si_code <= 0: abort() gives SI_TKILL,
//                     0xFFFFFFFA)
//   ExceptionAddress  the instruction pointer when the signal arrived (x86-64
//                     and AArch64; si_addr on other machines)
//   NumberParameters  how many more values the signal carries (not written):
//                     2 when a process sent it (sender pid and uid), else 1
//                     for SIGSEGV and SIGBUS (the data address in si_addr),
//                     0 for the others
// Times are local, converted with the UTC offset in force at install (no
// time-zone lookup is safe inside a handler); a daylight-saving change after
// install shifts them by the change.
//
// Thread-safety: InstallCrashHandler is meant for the start of the program,
// before other threads run; it may be called again to replace the
// configuration, but not from two threads at once. UseCrashStackOnThisThread
// is safe from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace kex::platform {

struct CrashHandlerConfig {
  // The folder of the monthly logs; created with `dir_mode` (and `group`)
  // when missing; new log files get `file_mode` (and `group`).
  std::filesystem::path log_folder;
  mode_t dir_mode = 0700;
  mode_t file_mode = 0600;
  std::optional<gid_t> group;

  // The program named in the report and started again. Empty: this process's
  // program file.
  std::filesystem::path program;
  // The arguments of the new instance, without the program (argv[1]...).
  std::vector<std::string> arguments;

  // The restart switch: integer `switch_key` in section `switch_section` of
  // the ini file `switch_file`, `switch_default` when missing; 1 restarts.
  // An empty `switch_file` never restarts.
  std::filesystem::path switch_file;
  std::string switch_section;
  std::string switch_key;
  int switch_default = 1;

  // When the process started (the report's StartTime).
  std::chrono::system_clock::time_point start_time = std::chrono::system_clock::now();
};

// Installs the handler for the whole process with `config` (copied), and
// gives the calling thread an alternate signal stack. The environment is
// taken as it is now.
Status InstallCrashHandler(const CrashHandlerConfig& config);

// Gives the calling thread its own alternate signal stack (released when the
// thread ends), so that even a stack overflow on it is reported. A thread
// without one runs the handler on its own stack. No-op when it has one.
Status UseCrashStackOnThisThread();

}  // namespace kex::platform
