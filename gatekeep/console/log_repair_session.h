// LogRepairSession: a repair of a damaged event database (LogRepair) as the
// console's progress window sees it.
//
// Thread-safety: none; the console thread drives it.
#pragma once

#include <filesystem>

#include "gatekeep/console/console_ui.h"
#include "gatekeep/eventlog/log_repair.h"

namespace kex::gatekeep::console {

class LogRepairSession : public RepairSession {
 public:
  explicit LogRepairSession(std::filesystem::path db) : db_(std::move(db)) {}

  // Starts the repair; the session is shown only when this succeeds.
  Status Start(const RepairOptions& options) { return job_.Start(db_, options); }

  const std::filesystem::path& database() const override { return db_; }
  Progress Poll() override {
    const RepairProgress p = job_.Poll();
    return Progress{p.position, p.range, p.done};
  }
  bool Finish() override { return job_.Finish().ok(); }
  void Abort() override { job_.Abort(); }

 private:
  std::filesystem::path db_;
  LogRepair job_;
};

}  // namespace kex::gatekeep::console
