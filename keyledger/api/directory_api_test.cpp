// Directory accounts through the exported interface: the settings dialog
// export, the mode fixed when the library starts, and the rules for local
// accounts and passwords in directory mode. No directory server answers
// here: the password checks against a real one are in keyledger/directory.
#include <gtest/gtest.h>

#include "keyledger/api/api_test_support.h"
#include "keyledger/dialogs/directory_settings_model.h"
#include "keyledger/directory/settings_access.h"

namespace kex::keyledger::testing {
namespace {

using directory::DirectorySettings;

constexpr char kBossGuid[] = "{0000000B-1111-1111-1111-111111111111}";

class DirectoryApiTest : public LibraryTest {
 protected:
  // Settings of a directory nobody serves (connections are refused at once).
  static DirectorySettings Unreachable(bool mode) {
    DirectorySettings s;
    s.server.directory_mode = mode;
    s.server.server = "127.0.0.1";
    s.server.port = 1;
    s.server.user = "cn=svc,dc=kex,dc=test";
    s.server.automatic = false;
    return s;
  }
  void StoreSettings(const DirectorySettings& s) {
    Result<std::unique_ptr<directory::SettingsAccess>> access = directory::SettingsAccess::Open(temp_.root());
    ASSERT_TRUE(access.ok());
    ASSERT_TRUE((*access)->Save(s, std::string("svc-pass")).ok());
  }
  static uint16_t LoginAs(const std::string& id, const std::string& password) {
    KL_PRIVILEGE_RECORD_64 r = Record(id, password);
    return Code(Login_R_64(1, 0, 1, &r, 0, 0));
  }
};

TEST_F(DirectoryApiTest, SettingsDialogStoresOnlyOnOk) {
  ASSERT_EQ(InitialPassword(), 1);
  struct Case {
    const char* name;
    bool has_host;
    bool press_ok;
    uint16_t result;
    bool stored;
  } cases[] = {
      {"no dialog host", false, false, KL_WINDOW_CANCEL, false},
      {"cancel", true, false, KL_WINDOW_CANCEL, false},
      {"ok", true, true, KL_WINDOW_OK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDialogHost(c.has_host ? &host_ : nullptr);
    bool asked = false;
    host_.directory_settings = [&](const DirectorySettingsRequest& request) {
      asked = true;
      EXPECT_FALSE(request.snapshot->mode_in_force);
      EXPECT_TRUE(request.snapshot->settings.server.password.empty()) << "the dialog never sees the password";
      if (!c.press_ok) return false;
      DirectorySettings s = Unreachable(false);
      s.server.server = "dc1.kex.test";
      EXPECT_TRUE(request.backend->Save(s, std::string("svc-pass")).ok());
      return true;
    };
    EXPECT_EQ(Code(OpenADSettingDialog()), c.result);
    EXPECT_EQ(asked, c.has_host);
    Result<DirectorySettings> stored = Library::Get().directory_settings()->Load();
    EXPECT_EQ(stored.ok(), c.stored);
    if (c.stored) {
      EXPECT_EQ(stored->server.server, "dc1.kex.test");
      EXPECT_EQ(stored->server.password, "svc-pass");
    }
  }
}

TEST_F(DirectoryApiTest, TheModeIsFixedWhenTheLibraryStarts) {
  StoreSettings(Unreachable(true));
  InitWithSupervisor();
  CMyButler& store = Library::Get().butler();
  EXPECT_TRUE(store.directory_mode());
  ASSERT_NE(Library::Get().directory(), nullptr);
  // Switching the stored mode off does not change this process.
  StoreSettings(Unreachable(false));
  EXPECT_TRUE(store.directory_mode());
  dialogs::DirectoryPassReport report;
  host_.directory_settings = [&](const DirectorySettingsRequest& request) {
    EXPECT_TRUE(request.snapshot->mode_in_force);
    EXPECT_TRUE(request.snapshot->password_set);
    report = request.backend->SynchroniseNow();
    return false;
  };
  EXPECT_EQ(Code(OpenADSettingDialog()), KL_WINDOW_CANCEL);
  EXPECT_FALSE(report.ok) << "the directory is unreachable";
  EXPECT_FALSE(report.message.empty());
}

TEST_F(DirectoryApiTest, LocalSupervisorWorksUntilTheDirectoryGivesOne) {
  StoreSettings(Unreachable(true));
  InitWithSupervisor();
  EXPECT_EQ(LoginAs("admin", "secret"), PW_ERROR_OK) << "the first-run Supervisor can log in";
  ASSERT_EQ(Logout(1, 0, 0), 1);

  CMyButler& store = Library::Get().butler();
  DirectoryReading reading;
  reading.full = true;
  reading.accounts.push_back({kBossGuid, "boss", false, 15});
  DirectoryApplyStats stats;
  ASSERT_EQ(store.ApplyDirectoryPass(reading, &stats), StoreResult::kOk);
  struct Case {
    const char* id;
    const char* password;
    uint16_t result;
  } cases[] = {
      {"admin", "secret", PW_ERROR_PASSWORD},  // a directory Supervisor exists now
      {"boss", "", PW_ERROR_PASSWORD},         // never an anonymous bind
      {"boss", "anything", PW_ERROR_PASSWORD},  // the directory cannot be asked
      {"nobody", "x", PW_ERROR_PASSWORD},      // the login answers one code for both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "/" + c.password);
    EXPECT_EQ(LoginAs(c.id, c.password), c.result);
  }

  // The directory stops giving a Supervisor: the local one works again.
  reading.accounts[0].disabled = true;
  ASSERT_EQ(store.ApplyDirectoryPass(reading, &stats), StoreResult::kOk);
  EXPECT_EQ(LoginAs("admin", "secret"), PW_ERROR_OK);
}

TEST_F(DirectoryApiTest, ADirectoryAccountsPasswordIsNotChangedHere) {
  StoreSettings(Unreachable(true));
  InitWithSupervisor();
  DirectoryReading reading;
  reading.full = true;
  reading.accounts.push_back({kBossGuid, "boss", false, 3});
  DirectoryApplyStats stats;
  ASSERT_EQ(Library::Get().butler().ApplyDirectoryPass(reading, &stats), StoreResult::kOk);
  KL_CHANGE_PASSWORD_REQUEST req{};
  std::strcpy(req.id, "boss");
  std::strcpy(req.old_password, "old");
  std::strcpy(req.new_password, "new");
  req.change_mask = KL_CHANGE_NEW_PASSWORD;
  EXPECT_EQ(Code(ChangePassWD(0, req)), PW_ERROR_CANNOT_CHANGE);
  AccountInfo info;
  ASSERT_EQ(Library::Get().butler().GetAccountInfo("boss", 0, &info), StoreResult::kOk);
  EXPECT_EQ(info.hint, kBossGuid) << "the account still points at its directory user";
  EXPECT_TRUE(info.password.empty());
}

}  // namespace
}  // namespace kex::keyledger::testing
