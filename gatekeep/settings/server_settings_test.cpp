#include "gatekeep/settings/server_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "gatekeep/settings/settings_test_util.h"

namespace kex::gatekeep {
namespace {

using ServerSettingsTest = SettingsTest;

TEST_F(ServerSettingsTest, NothingStoredGivesTheDefaults) {
  ServerSettings s = DefaultServerSettings(temp_.root());
  ASSERT_TRUE(LoadMainKey(*hklm_, &s).ok());
  platform::ProfileFile ini = SwitchFile(temp_.root());
  LoadSwitchFile(ini, &s);

  EXPECT_EQ(s.bind_port, 3663u);
  EXPECT_FALSE(s.auto_startup);
  EXPECT_FALSE(s.show_notify);
  EXPECT_EQ(s.log_keep_days, 31u);
  EXPECT_TRUE(s.log_keep_day_enable);
  EXPECT_TRUE(s.log_recycle);
  EXPECT_EQ(s.log_path, (temp_.path() / "Log").string() + "/");
  EXPECT_EQ(s.width, 600u);
  EXPECT_EQ(s.height, 480u);
  EXPECT_EQ(s.list_width, 386u);
  EXPECT_EQ(s.protect, ProtectedSettings{});
  EXPECT_TRUE(ServerSettings::kListedClientRule);
  EXPECT_EQ(s.ping_interval, 15);
  EXPECT_EQ(s.ping_times, 6);
  EXPECT_EQ(s.winxp_use_ipv6, 0);
  EXPECT_EQ(s.auto_restart, 1);
  EXPECT_EQ(s.KeepAliveAllowance(), 6);
}

TEST_F(ServerSettingsTest, SwitchFileValuesAreClamped) {
  struct Case {
    int interval, times;
    int want_interval, want_times;
  };
  const Case cases[] = {
      {5, 3, 10, 6},          {9, 5, 10, 6},        {10, 6, 10, 6},
      {3599, 23, 3599, 23},   {3600, 24, 3600, 24}, {5000, 30, 3600, 24},
      {-7, -1, 10, 6},        {60, 12, 60, 12},
  };
  platform::ProfileFile ini = SwitchFile(temp_.root());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.interval) + " x " + std::to_string(c.times));
    ASSERT_TRUE(ini.WriteInt("Network", "Ping_Interval", c.interval).ok());
    ASSERT_TRUE(ini.WriteInt("Network", "Ping_Times", c.times).ok());
    ServerSettings s;
    LoadSwitchFile(ini, &s);
    EXPECT_EQ(s.ping_interval, c.want_interval);
    EXPECT_EQ(s.ping_times, c.want_times);
    EXPECT_EQ(s.KeepAliveAllowance(), c.want_interval * c.want_times / 15);
  }
}

TEST_F(ServerSettingsTest, SwitchFileRoundTrip) {
  platform::ProfileFile ini = SwitchFile(temp_.root());
  ServerSettings s;
  s.ping_interval = 30;
  s.ping_times = 10;
  s.winxp_use_ipv6 = 1;
  s.auto_restart = 0;
  ASSERT_TRUE(SaveSwitchFile(ini, s).ok());
  EXPECT_EQ(ini.GetInt("WatchDog", "AutoRestart", 1), 0);
  ServerSettings back;
  LoadSwitchFile(ini, &back);
  EXPECT_EQ(back.ping_interval, 30);
  EXPECT_EQ(back.ping_times, 10);
  EXPECT_EQ(back.winxp_use_ipv6, 1);
  EXPECT_EQ(back.auto_restart, 0);
}

TEST_F(ServerSettingsTest, WindowSizesAreReadBackWithTheirMinimums) {
  struct Case {
    const char* name;
    uint32_t stored;
    uint32_t want;
    uint32_t ServerSettings::*field;
  };
  const Case cases[] = {
      {"AS_Width", 100, 600, &ServerSettings::width},
      {"AS_Width", 599, 600, &ServerSettings::width},
      {"AS_Width", 1024, 1024, &ServerSettings::width},
      {"AS_Height", 0, 480, &ServerSettings::height},
      {"AS_Height", 700, 700, &ServerSettings::height},
      {"AS_List_Width", 187, 188, &ServerSettings::list_width},
      {"AS_List_Width", 188, 188, &ServerSettings::list_width},
      {"AS_List_Width", 250, 250, &ServerSettings::list_width},
  };
  ASSERT_TRUE(hklm_->CreateKey(kMainKey).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + std::to_string(c.stored));
    ASSERT_TRUE(hklm_->SetDword(kMainKey, c.name, c.stored).ok());
    ServerSettings s;
    ASSERT_TRUE(LoadMainKey(*hklm_, &s).ok());
    EXPECT_EQ(s.*c.field, c.want);
  }
}

TEST_F(ServerSettingsTest, MainKeyRoundTrip) {
  ServerSettings s;
  s.bind_port = 65535;
  s.auto_startup = true;
  s.show_notify = true;
  s.log_keep_days = 7;
  s.log_keep_day_enable = false;
  s.log_recycle = false;
  s.log_path = "/srv/gatekeep/logs/";
  s.width = 900;
  s.height = 700;
  s.list_width = 300;
  ASSERT_TRUE(SaveMainKey(*hklm_, s).ok());
  EXPECT_EQ(*hklm_->QueryDword(kMainKey, "BindPort"), 65535u);
  EXPECT_EQ(*hklm_->QueryString(kMainKey, "LogPath"), "/srv/gatekeep/logs/");

  ServerSettings back = DefaultServerSettings(temp_.root());
  ASSERT_TRUE(LoadMainKey(*hklm_, &back).ok());
  EXPECT_EQ(back.bind_port, 65535u);
  EXPECT_TRUE(back.auto_startup);
  EXPECT_TRUE(back.show_notify);
  EXPECT_EQ(back.log_keep_days, 7u);
  EXPECT_FALSE(back.log_keep_day_enable);
  EXPECT_FALSE(back.log_recycle);
  EXPECT_EQ(back.log_path, s.log_path);
  EXPECT_EQ(back.width, 900u);
  EXPECT_EQ(back.height, 700u);
  EXPECT_EQ(back.list_width, 300u);
}

TEST_F(ServerSettingsTest, ServerSetupWritesOnlyItsThreeValues) {
  ServerSettings s;
  s.bind_port = 4000;
  s.auto_startup = true;
  s.width = 1000;
  ASSERT_TRUE(SaveServerSetup(*hklm_, s).ok());
  auto names = hklm_->ValueNames(kMainKey);
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"BindPort", "AutoStartup", "ShowNotify"}));
  EXPECT_EQ(*hklm_->QueryDword(kMainKey, "AutoStartup"), 1u);
}

// A malformed stored value keeps its default, is named in the error, and does
// not stop the other values from being read.
TEST_F(ServerSettingsTest, MalformedMainKeyValuesKeepTheirDefaults) {
  struct Case {
    const char* what;
    void (*store)(platform::Registry&);
    const char* named;
  };
  const Case cases[] = {
      {"port 0", [](platform::Registry& r) { (void)r.SetDword(kMainKey, "BindPort", 0); },
       "BindPort"},
      {"port 65536",
       [](platform::Registry& r) { (void)r.SetDword(kMainKey, "BindPort", 65536); }, "BindPort"},
      {"port as text",
       [](platform::Registry& r) { (void)r.SetString(kMainKey, "BindPort", "4000"); },
       "BindPort"},
      {"log path too long",
       [](platform::Registry& r) { (void)r.SetString(kMainKey, "LogPath", std::string(260, 'x')); },
       "LogPath"},
      {"log path as number",
       [](platform::Registry& r) { (void)r.SetDword(kMainKey, "LogPath", 1); }, "LogPath"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)hklm_->DeleteKey(kMainKey);
    ASSERT_TRUE(hklm_->CreateKey(kMainKey).ok());
    c.store(*hklm_);
    ASSERT_TRUE(hklm_->SetDword(kMainKey, "ShowNotify", 1).ok());
    ServerSettings s = DefaultServerSettings(temp_.root());
    Status st = LoadMainKey(*hklm_, &s);
    EXPECT_EQ(st.code(), Status::Code::kInvalidArgument);
    EXPECT_NE(st.message().find(c.named), std::string::npos) << st.message();
    EXPECT_EQ(s.bind_port, 3663u);
    EXPECT_EQ(s.log_path, (temp_.path() / "Log").string() + "/");
    EXPECT_TRUE(s.show_notify);
  }
}

TEST_F(ServerSettingsTest, SaveRefusesAnOutOfRangePortAndWritesNothing) {
  ServerSettings s;
  s.bind_port = 0;
  EXPECT_EQ(SaveMainKey(*hklm_, s).code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(SaveServerSetup(*hklm_, s).code(), Status::Code::kInvalidArgument);
  EXPECT_FALSE(*hklm_->KeyExists(kMainKey));
}

}  // namespace
}  // namespace kex::gatekeep
