#include "gatekeep/server/worker_thread.h"

namespace kex::gatekeep::server {

WorkerThread::WorkerThread(std::function<void()> work, std::optional<std::chrono::milliseconds> period,
                           std::function<void()> start)
    : work_(std::move(work)), period_(period), start_(std::move(start)) {
  thread_ = std::thread([this] { Run(); });
}

WorkerThread::~WorkerThread() { Stop(); }

void WorkerThread::Signal() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    signaled_ = true;
  }
  cv_.notify_one();
}

void WorkerThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void WorkerThread::Run() {
  if (start_) start_();
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    auto ready = [this] { return stop_ || signaled_; };
    if (period_) {
      cv_.wait_for(lock, *period_, ready);
    } else {
      cv_.wait(lock, ready);
    }
    if (stop_) return;
    signaled_ = false;
    lock.unlock();
    work_();
    lock.lock();
  }
}

}  // namespace kex::gatekeep::server
