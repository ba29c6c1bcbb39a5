// The service's first pass as a tool sees it: the outcome of the pass the
// sync thread runs at start, over a directory held in memory.
#include "keyledger/directory/directory_service.h"

#include <gtest/gtest.h>

#include <chrono>

#include "keyledger/directory/testing/fake_source.h"
#include "keyledger/store/store_test_support.h"
#include "platform/registry.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger::directory {
namespace {

using namespace std::chrono_literals;
using testing::FakeSource;

constexpr char kOperators[] = "{00000001-0000-0000-0000-000000000000}";
constexpr char kOperatorsDn[] = "CN=Operators,OU=Groups,DC=kex,DC=test";

class DirectoryServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto registry = platform::Registry::Open(root_.root(), platform::Hive::kLocalMachine);
    ASSERT_TRUE(registry.ok());
    registry_ = std::move(registry.value());
    access_ = std::make_unique<SettingsAccess>(*registry_, cipher_);
    DirectorySettings s;
    s.server.directory_mode = true;
    s.server.server = "directory.kex.test";
    s.server.user = "svc";
    s.group_map = {{kOperators, kLevelCodeUser}};
    ASSERT_TRUE(access_->Save(s, std::string("svc-pass")).ok());
    butler_ = store_testing::OpenTestButler(root_.root(), nullptr, true);
    ASSERT_EQ(butler_->BuildDefaultStore(store_testing::TestFirstRun()), StoreResult::kOk);

    source_.groups.push_back({{kOperators, kOperatorsDn}, {}});
    for (int n = 1; n <= 3; ++n) {
      char guid[40];
      std::snprintf(guid, sizeof guid, "{%08X-1111-1111-1111-111111111111}", n);
      source_.users.push_back(
          {{guid, "CN=op" + std::to_string(n) + ",OU=Users,DC=kex,DC=test", "op" + std::to_string(n), false,
            {kOperatorsDn}},
           {},
           false});
    }
  }

  std::unique_ptr<DirectoryService> MakeService() {
    DirectoryService::Options options;
    options.sources = [this] { return std::make_unique<FakeSource>(source_); };
    auto service = DirectoryService::Create(*butler_, *access_, root_.root(), platform::Clock::System(), options);
    EXPECT_TRUE(service.ok()) << service.status().ToString();
    return service.ok() ? std::move(service.value()) : nullptr;
  }

  kex::testing::TempRoot root_;
  store_testing::XorTestCipher cipher_;
  std::unique_ptr<platform::Registry> registry_;
  std::unique_ptr<SettingsAccess> access_;
  std::unique_ptr<CMyButler> butler_;
  FakeSource source_;
};

// The first pass's outcome is the one that changed the store; a pass asked
// for afterwards finds nothing left to do and does not replace it.
TEST_F(DirectoryServiceTest, FirstPassOutcomeIsThePassRunAtStart) {
  std::unique_ptr<DirectoryService> service = MakeService();
  ASSERT_NE(service, nullptr);
  service->Start(/*first_now=*/true);
  const std::optional<PassOutcome> first = service->FirstPassOutcome(10s);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->result, PassResult::kCompleted) << Describe(*first);
  EXPECT_TRUE(first->full);
  EXPECT_EQ(first->stats.added, 3);

  const PassOutcome again = service->Synchronise(true);
  EXPECT_EQ(again.result, PassResult::kCompleted) << Describe(again);
  EXPECT_EQ(again.stats.added, 0);
  EXPECT_EQ(service->FirstPassOutcome(0ms)->stats.added, 3);
}

// A failed first pass is an outcome too; without a first pass there is
// nothing to wait for.
TEST_F(DirectoryServiceTest, FirstPassOutcomeOfAFailureAndOfNoFirstPass) {
  source_.fail = FakeSource::Op::kUsers;
  std::unique_ptr<DirectoryService> failing = MakeService();
  ASSERT_NE(failing, nullptr);
  failing->Start(/*first_now=*/true);
  const std::optional<PassOutcome> failed = failing->FirstPassOutcome(10s);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->result, PassResult::kFailed);
  failing->Stop();

  std::unique_ptr<DirectoryService> quiet = MakeService();
  ASSERT_NE(quiet, nullptr);
  quiet->Start(/*first_now=*/false);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(quiet->FirstPassOutcome(10s).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

}  // namespace
}  // namespace kex::keyledger::directory
