#include "gatekeep/startup/autorun.h"

#include <gtest/gtest.h>

#include "platform/file_util.h"
#include "platform/testing/temp_root.h"

namespace kex::gatekeep {
namespace {

TEST(AutorunTest, InstallWritesTheRunValueAndTheAutostartFileAndRemoveDeletesBoth) {
  kex::testing::TempRoot temp;
  auto hkcu = std::move(platform::Registry::Open(temp.root(), platform::Hive::kCurrentUser)).value();
  const std::filesystem::path folder = temp.path() / "autostart";
  const std::filesystem::path file = folder / "kex-gatekeep.desktop";
  const std::string program = "/opt/kex server/Gatekeep";
  AutorunEntry entry(*hkcu, program, folder);

  EXPECT_TRUE(entry.Remove().ok());  // nothing installed yet
  ASSERT_TRUE(entry.Install().ok());
  Result<platform::RegistryValue> value =
      hkcu->QueryValue("Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Authentication Server");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value->type, platform::ValueType::kString);
  EXPECT_EQ(*hkcu->QueryString(kRunKey, kRunValue), "/opt/kex server/Gatekeep /Auto");
  const std::string desktop = *platform::ReadFile(file);
  EXPECT_NE(desktop.find("\nExec=\"/opt/kex server/Gatekeep\" /Auto\n"), std::string::npos) << desktop;

  ASSERT_TRUE(entry.Remove().ok());
  EXPECT_TRUE(hkcu->QueryValue(kRunKey, kRunValue).status().IsNotFound());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(entry.Remove().ok());
}

}  // namespace
}  // namespace kex::gatekeep
