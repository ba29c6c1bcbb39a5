/*
 * Runs the thread behind MaintenanceWorker. The constructor starts Run, which sleeps on cv_ until
 * a Signal call sets a pending flag or the destructor sets stop_. It then takes and clears both
 * flags under mu_ and runs the retention, the save and the space check, in that order. WaitIdle
 * and the destructor wait on the same mutex and condition variable.
 */
#include "gatekeep/console/maintenance_worker.h"

namespace kex::gatekeep::console {

MaintenanceWorker::MaintenanceWorker(Work work) : work_(std::move(work)) {
  thread_ = std::thread([this] { Run(); });
}

MaintenanceWorker::~MaintenanceWorker() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void MaintenanceWorker::SignalSave() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    save_pending_ = true;
  }
  cv_.notify_all();
}

void MaintenanceWorker::SignalRetention() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    retain_pending_ = true;
  }
  cv_.notify_all();
}

void MaintenanceWorker::WaitIdle() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return stop_ || (!save_pending_ && !retain_pending_ && !busy_); });
}

void MaintenanceWorker::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || save_pending_ || retain_pending_; });
    if (stop_) break;
    const bool retain = retain_pending_;
    const bool save = save_pending_;
    retain_pending_ = save_pending_ = false;
    busy_ = true;
    // The lock is released while the work runs, so a Signal call made meanwhile sets a flag for
    // the next pass instead of blocking.
    lock.unlock();
    if (retain && work_.retain) work_.retain();
    if (save && work_.save) work_.save();
    if (work_.check_space) work_.check_space();
    lock.lock();
    busy_ = false;
    cv_.notify_all();
  }
  busy_ = false;
  cv_.notify_all();
}

}  // namespace kex::gatekeep::console
