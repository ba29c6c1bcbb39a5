// The C exports on the data root named by KEX_ROOT.
#include <gtest/gtest.h>
#include <scrubber/scrubber.h>
#include <stdlib.h>

#include <string>

#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/testing/temp_root.h"

namespace {

class ScrubberExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::setenv("KEX_ROOT", root_.path().c_str(), 1), 0); }
  void TearDown() override { ::unsetenv("KEX_ROOT"); }

  kex::testing::TempRoot root_;
};

TEST_F(ScrubberExportsTest, EnableCheckAndUnInstallOnTheEnvironmentsRoot) {
  {
    auto hklm = kex::platform::Registry::Open(root_.root(), kex::platform::Hive::kLocalMachine);
    ASSERT_TRUE(hklm.ok());
    ASSERT_TRUE((*hklm)->CreateKey("Software\\Microsoft\\RemoteData").ok());
    ASSERT_TRUE(
        (*hklm)->SetBinary("Software\\Microsoft\\RemoteData", "default-8.3.0.0-0", "x").ok());
  }
  EXPECT_EQ(CheckEntry(), SCRUBBER_NO_MARKER);
  EXPECT_EQ(UnInstall(), SCRUBBER_NO_MARKER);
  ASSERT_EQ(EnableUnInstall(1), SCRUBBER_OK);
  EXPECT_EQ(CheckEntry(), SCRUBBER_OK);
  EXPECT_EQ(UnInstall(), SCRUBBER_OK);
  EXPECT_EQ(CheckEntry(), SCRUBBER_NO_MARKER);

  auto hklm = kex::platform::Registry::Open(root_.root(), kex::platform::Hive::kLocalMachine);
  ASSERT_TRUE(hklm.ok());
  EXPECT_FALSE((*hklm)->KeyExists("Software\\Microsoft\\RemoteData").value());
}

TEST_F(ScrubberExportsTest, SettingsOfTheWrongLengthFailWithOne) {
  kex::platform::ProfileFile ini(root_.root().Path("scrubber.ini"));
  ASSERT_TRUE(ini.WriteString("Scrubber", "MarkerText", "too short").ok());
  EXPECT_EQ(EnableUnInstall(1), SCRUBBER_CIPHER_FAILED);
  EXPECT_EQ(CheckEntry(), SCRUBBER_CIPHER_FAILED);
  EXPECT_EQ(EnableUnInstall(0), SCRUBBER_REGISTRY_FAILED);  // nothing to remove
}

}  // namespace
