// ProcessPipeline: outside programs started as a pipeline, each one's
// standard output feeding the next one's standard input ("a | b"), without a
// shell: every program is an argument vector.
//
// The first program reads /dev/null; the last one writes to a descriptor of
// the caller or to /dev/null; standard error of every program goes to a
// descriptor of the caller or to /dev/null. No other descriptor of the caller
// reaches the programs, and they start with the default signal handling.
//
// The programs form one process group, led by the first. Kill() ends the whole
// group, so a program that started helpers of its own (a script running
// "sleep") takes them down with it. No process of the pipeline is collected
// before all of them have ended, so the ids that Kill() signals are never
// reused by an unrelated process.
//
// Thread-safety: none; one owner at a time. Several pipelines may be started
// from different threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/wait.h"

namespace kex::platform {

// A program's command line. The first word names the program: a name without
// "/" is looked up in the folders of PATH.
using CommandLine = std::vector<std::string>;

struct PipelineOptions {
  // Standard output of the last program; -1: /dev/null.
  int stdout_fd = -1;
  // Standard error of every program; -1: /dev/null.
  int stderr_fd = -1;
  // The descriptors stay owned by the caller; they only need to stay open
  // until Start returns.
};

class ProcessPipeline {
 public:
  // Starts `programs` in order, at least one. A program that cannot be found
  // gives NotFound, one that cannot be run (not executable, not a program)
  // gives IoError; either message starts with "cannot start" and names the
  // program. An empty list or command line gives InvalidArgument. When Start
  // fails, whatever it had started is killed and collected.
  static Result<ProcessPipeline> Start(const std::vector<CommandLine>& programs,
                                       const PipelineOptions& options = {});

  ProcessPipeline(ProcessPipeline&& other) noexcept;
  ProcessPipeline& operator=(ProcessPipeline&&) = delete;
  ProcessPipeline(const ProcessPipeline&) = delete;
  ProcessPipeline& operator=(const ProcessPipeline&) = delete;
  // Kills what still runs and collects every process: none is left behind,
  // running or as a zombie.
  ~ProcessPipeline();

  // True once every program has ended; never blocks.
  bool Ended();
  // Waits up to `timeout` (kWaitForever: without limit) for every program to
  // end. True when they all ended.
  bool Wait(std::chrono::milliseconds timeout);
  // Sends SIGKILL to the process group and to every program still running.
  // Returns at once; Wait() collects them.
  void Kill();

  size_t size() const { return procs_.size(); }
  // How program `index` ended: its exit code, or 128 + the number of the
  // signal that ended it; nullopt while it runs; -1 when it was collected
  // elsewhere (a process that ignores SIGCHLD).
  std::optional<int> exit_status(size_t index) const;

 private:
  struct Proc {
    int pid = -1;
    std::optional<int> status;  // set once it ended (collected or not)
  };
  ProcessPipeline() = default;
  bool CheckEnded();  // peeks at every process; collects them all once all ended
  void CollectAll(bool block);

  std::vector<Proc> procs_;
  int group_ = -1;         // process group id: the pid of the first program
  bool collected_ = true;  // every process collected (also after a move)
};

}  // namespace kex::platform
