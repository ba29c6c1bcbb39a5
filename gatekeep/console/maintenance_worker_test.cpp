#include "gatekeep/console/maintenance_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace kex::gatekeep::console {
namespace {

// Each request runs its work and then the space check; requests that wait
// together run as one, the retention before the save.
TEST(MaintenanceWorkerTest, RunsRequestedWorkThenTheSpaceCheck) {
  std::mutex mu;
  std::vector<std::string> done;
  auto note = [&](const char* what) {
    std::lock_guard<std::mutex> lock(mu);
    done.emplace_back(what);
  };
  std::promise<void> in_first_save;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> saves{0};
  MaintenanceWorker worker({[&] {
                              if (saves++ == 0) {
                                in_first_save.set_value();
                                released.wait();
                              }
                              note("save");
                            },
                            [&] { note("retain"); }, [&] { note("space"); }});
  worker.SignalRetention();
  worker.WaitIdle();
  worker.SignalSave();
  in_first_save.get_future().wait();  // the worker is busy with the first save ...
  worker.SignalSave();                // ... while these wait and merge
  worker.SignalSave();
  worker.SignalRetention();
  release.set_value();
  worker.WaitIdle();
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(done, (std::vector<std::string>{"retain", "space", "save", "space", "retain", "save", "space"}));
}

}  // namespace
}  // namespace kex::gatekeep::console
