#include <gtest/gtest.h>

#include "keyledger/store/registry_copy.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger {
namespace {

TEST(ProbeRegistryTest, WritableHiveLeavesNoTestKeyBehind) {
  kex::testing::TempRoot root;
  Result<std::unique_ptr<platform::Registry>> reg =
      platform::Registry::Open(root.root(), platform::Hive::kLocalMachine);
  ASSERT_TRUE(reg.ok());
  EXPECT_EQ(ProbeRegistry(**reg), 3);
  EXPECT_FALSE(*(*reg)->KeyExists("Software\\Microsoft\\DataCode\\TestWrite"));
}

}  // namespace
}  // namespace kex::keyledger
