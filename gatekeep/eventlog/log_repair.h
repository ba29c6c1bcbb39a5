// LogRepair: repairs a damaged event database by copying what can still be
// read into a new file with the sqlite3 tool, and puts the copy in place of
// the database only when the copy is sound.
//
// One job, driven either by a dialog (a progress bar over the database's
// size, updated once a second, and an Abort button) or by RunRepair:
//
//   Start ── Poll (progress) ... Poll says done ── Finish ── replaced or not
//                 └── Abort: the tool is killed, the copy deleted
//
// The copy goes to a temporary file beside the database: the database path
// followed by "T" ("TT", ... while such a file exists). It replaces the
// database only when it opens as a database, passes "PRAGMA integrity_check"
// and holds the event table "AuthEventLog"; otherwise the database stays as
// it was. The exit code of the tool is not consulted: only the check of the
// copy decides. The tool only reads the database.
//
// Thread-safety: none; one thread drives a job (the dialog's window thread, or
// the caller of RunRepair).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/subprocess.h"

namespace kex::gatekeep {

// How the tool copies the database into the temporary file.
enum class RepairMethod {
  // "<tool> <db> .recover" piped into "<tool> <temp>": reads the database page
  // by page, so it also gets past a damaged table tree or schema. Needs a tool
  // whose library has the page table "sqlite_dbpage"; a tool without it (the
  // Debian and Ubuntu builds, for example) writes no table and the copy fails
  // the check.
  kRecover,
  // "<tool> <db> .clone <temp>": copies table by table; a table that cannot be
  // read to its end is read again from its last row backwards.
  kClone,
};

struct RepairOptions {
  // The sqlite3 tool; a name without "/" is looked up on PATH.
  std::string tool = "sqlite3";
  // Tried in this order until one leaves a sound copy.
  std::vector<RepairMethod> methods = {RepairMethod::kRecover, RepairMethod::kClone};
  // Where the tool's messages go; -1: discarded. Owned by the caller.
  int stderr_fd = -1;
};

// For a progress bar whose range is the database's size.
struct RepairProgress {
  uint64_t range = 0;     // size of the database when the job started
  uint64_t position = 0;  // size of the copy so far (at most `range`); `range` when done
  bool done = false;      // the tool has ended: call Finish()
};

class LogRepair {
 public:
  // Waits this long for the tool to end after Abort kills it.
  static constexpr std::chrono::milliseconds kAbortWait{5000};

  LogRepair() = default;
  // A job still running is aborted; a copy that was not put in place is
  // deleted.
  ~LogRepair();
  LogRepair(const LogRepair&) = delete;
  LogRepair& operator=(const LogRepair&) = delete;

  // Starts the repair of `db`. Deletes the database's lock file first (the
  // path with its trailing "mdb" replaced by "ldb"; nothing when the name does
  // not end in "mdb"). Fails with NotFound when the database is missing, with
  // IoError when its size cannot be read, and with the pipeline's error when
  // the tool cannot be started; the job has then failed and left no copy.
  // REQUIRES: the job was not started before.
  Status Start(const std::filesystem::path& db, const RepairOptions& options = {});

  // Progress now. When the tool has ended, checks its copy; a copy that fails
  // the check is deleted and, when another method is left, that method starts
  // (the bar starts again from 0).
  RepairProgress Poll();

  // Waits up to `timeout` for the running tool to end; true when it has (or
  // none runs). Poll() then reports it.
  bool WaitForTool(std::chrono::milliseconds timeout);

  // After Poll() reported done: puts the checked copy in place of the
  // database and returns Ok, or returns why the repair failed. The database's
  // "-wal" and "-shm" files are moved out of the way first, so a stale
  // write-ahead log is never applied to the new file (the copy holds what the
  // log held: the tool reads through it), and put back when the replacement
  // fails. The replacement is a rename, written through to disk; the new file
  // takes the database's permissions and group. On any failure the copy is
  // deleted and the database left as it was. Busy while the tool still runs.
  Status Finish();

  // Ends the tool (SIGKILL to its processes), waits up to kAbortWait for
  // them, deletes the copy; the job has failed. Nothing when the job is over.
  void Abort();

  const std::filesystem::path& db_path() const { return db_; }
  // The temporary file chosen by Start; empty before.
  const std::filesystem::path& temp_path() const { return temp_; }
  // Ok until the job failed; then why.
  const Status& failure() const { return failure_; }

 private:
  enum class State { kIdle, kRunning, kChecked, kFailed, kReplaced };

  Status StartMethod();
  void OnToolEnded();
  void Fail(Status why);
  void RemoveTemp() const;
  Status Replace();

  State state_ = State::kIdle;
  std::filesystem::path db_;
  std::filesystem::path temp_;
  RepairOptions options_;
  size_t method_ = 0;  // index into options_.methods of the method running
  uint64_t range_ = 0;
  std::optional<platform::ProcessPipeline> tool_;
  Status failure_;
};

// Called after every poll; returning false aborts the repair.
using RepairProgressFn = std::function<bool(const RepairProgress&)>;

// Runs a repair job to its end for a caller without a dialog: starts it,
// reports progress every `poll_interval` (and at once when the tool ends) and
// finishes it. Ok when the database was replaced by a sound copy.
Status RunRepair(const std::filesystem::path& db, const RepairOptions& options = {},
                 const RepairProgressFn& progress = {},
                 std::chrono::milliseconds poll_interval = std::chrono::seconds(1));

}  // namespace kex::gatekeep
