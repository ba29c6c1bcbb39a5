#include "keyledger/api/trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "keyledger/api/api_test_support.h"
#include "platform/file_util.h"
#include "platform/profile_file.h"

namespace kex::keyledger::testing {
namespace {

class TraceTest : public ::testing::Test {
 protected:
  TraceTest() : data_(std::make_unique<LibraryData>()), trace_(temp_.root(), data_.get()) {}
  platform::ProfileFile Ini() { return platform::ProfileFile(temp_.root().Path(kTraceIniName)); }
  std::string File(int n) {
    Result<std::string> f = platform::ReadFile(
        temp_.root().Path("temp/KexPassDebug/KexPassDebug" + std::to_string(n) + ".txt"));
    return f.ok() ? *f : "<missing>";
  }

  kex::testing::TempRoot temp_;
  std::unique_ptr<LibraryData> data_;
  Trace trace_;
};

TEST_F(TraceTest, OffUnlessTheSwitchIsOn) {
  trace_.ReloadSwitch();
  trace_.AddAndFlush("Start Login");
  EXPECT_EQ(File(0), "<missing>");
  ASSERT_TRUE(Ini().WriteInt("Keyledger", "Enable Export", 1).ok());
  trace_.ReloadSwitch();
  trace_.Add("Start Login");
  trace_.AddAndFlush("Login success");
  EXPECT_EQ(File(0), "Start Login\r\nLogin success\r\n");
  EXPECT_EQ(Ini().GetInt("Keyledger", "Export Times", -1), 1);
}

TEST_F(TraceTest, AFullBufferIsFlushedFirstAndLongTextsAreCut) {
  ASSERT_TRUE(Ini().WriteInt("Keyledger", "Enable Export", 1).ok());
  trace_.ReloadSwitch();
  const std::string line(600, 'a');
  trace_.Add(line);
  trace_.Add(std::string(600, 'b'));  // does not fit behind the first
  EXPECT_EQ(File(0), line + "\r\n");
  trace_.Add(std::string(5000, 'c'));
  trace_.Flush();
  EXPECT_EQ(File(1), std::string(600, 'b') + "\r\n");
  EXPECT_EQ(File(2), std::string(kTraceBufferSize - 2, 'c') + "\r\n");
}

TEST_F(TraceTest, AfterAllTimesTracingSwitchesItselfOff) {
  ASSERT_TRUE(Ini().WriteInt("Keyledger", "Enable Export", 1).ok());
  ASSERT_TRUE(Ini().WriteInt("Keyledger", "AllTimes", 2).ok());
  trace_.ReloadSwitch();
  for (int i = 0; i < 3; ++i) trace_.AddAndFlush("text");
  EXPECT_NE(File(1), "<missing>");
  EXPECT_EQ(File(2), "<missing>");
  EXPECT_EQ(Ini().GetInt("Keyledger", "Export Times", -1), 0);
  EXPECT_EQ(Ini().GetInt("Keyledger", "Enable Export", -1), 0);
  trace_.ReloadSwitch();
  EXPECT_FALSE(trace_.enabled());
}

using TracedLoginTest = LibraryTest;

TEST_F(TracedLoginTest, TheLoginFlowIsTracedWithoutPasswords) {
  ASSERT_TRUE(platform::ProfileFile(temp_.root().Path(kTraceIniName)).WriteInt("Keyledger", "Enable Export", 1).ok());
  InitWithSupervisor();
  ASSERT_TRUE(Logout(1, 0, 0));
  host_.logins = {LoginInput{"admin", "wrong-password"}, LoginInput{"admin", "secret"}};
  KL_PRIVILEGE_RECORD_64 r{};
  ASSERT_EQ(Code(LoginDialog_64(1, 0, 1, &r, 0, 1, 0, 0, 0)), PW_ERROR_OK);
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator(temp_.root().Path("temp/KexPassDebug"))) {
    all += *platform::ReadFile(e.path());
  }
  EXPECT_NE(all.find("Start Login"), std::string::npos);
  EXPECT_NE(all.find("Registry Reas/Write:\r\nRead/Write OK"), std::string::npos);
  EXPECT_NE(all.find("Login success"), std::string::npos);
  EXPECT_EQ(all.find("secret"), std::string::npos);
  EXPECT_EQ(all.find("wrong-password"), std::string::npos);
}

}  // namespace
}  // namespace kex::keyledger::testing
