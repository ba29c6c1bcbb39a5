/*
 * Tests the backup dialog model against a registry stored in a file under a temporary root. The
 * current folder is fixed to /work/here, and each test may replace the free-space query. The cases
 * check the values read at construction, the Cancel and OK flow, the folder limit in characters,
 * and the megabyte text.
 */
#include "ledgerview/backup/backup_settings.h"

#include <gtest/gtest.h>

#include <memory>

#include "ledgerview/core/log_settings.h"
#include "platform/testing/temp_root.h"

namespace kex::ledgerview {
namespace {

class BackupSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto reg = platform::Registry::OpenFile(tmp_.path() / "HKLM.db", &tmp_.root());
    ASSERT_TRUE(reg.ok()) << reg.status().ToString();
    hklm_ = std::move(*reg);
  }

  BackupDialogModel Model(FreeSpaceQuery free_space = {}) {
    // A default answer of zero keeps these tests off the real file system.
    if (!free_space) free_space = [](const std::filesystem::path&) { return std::optional<uint64_t>(0); };
    return BackupDialogModel(*hklm_, "/work/here", std::move(free_space), {});
  }

  kex::testing::TempRoot tmp_;
  std::unique_ptr<platform::Registry> hklm_;
};

TEST_F(BackupSettingsTest, ReadsOnceAndWritesOnOk) {
  BackupDialogModel fresh = Model();
  EXPECT_TRUE(fresh.check_space());
  EXPECT_EQ(fresh.folder(), "/work/here/");

  // Written after the fresh model was made, so only the next model sees them, with a '/' added to
  // the stored path.
  ASSERT_TRUE(hklm_->CreateKey(kSettingsKey).ok());
  ASSERT_TRUE(hklm_->SetDword(kSettingsKey, kLogBackupCheckValue, 0).ok());
  ASSERT_TRUE(hklm_->SetString(kSettingsKey, kLogBackupPathValue, "/srv/backup").ok());
  BackupDialogModel m = Model();
  EXPECT_FALSE(m.check_space());
  EXPECT_EQ(m.folder(), "/srv/backup/");

  // Changes in the registry after the model was made are not read again.
  ASSERT_TRUE(hklm_->SetString(kSettingsKey, kLogBackupPathValue, "/elsewhere/").ok());
  m.Open();
  EXPECT_EQ(m.folder(), "/srv/backup/");

  // Cancel forgets the dialog's changes; OK keeps and writes them.
  ASSERT_TRUE(m.ChooseFolder("/mnt/usb"));
  m.set_check_space(true);
  m.Cancel();
  EXPECT_EQ(m.folder(), "/srv/backup/");
  EXPECT_FALSE(m.check_space());
  m.Open();
  ASSERT_TRUE(m.ChooseFolder("/mnt/usb"));
  m.set_check_space(true);
  // OK writes the folder with its '/' and the check as 1.
  ASSERT_TRUE(m.Accept().ok());
  EXPECT_EQ(*hklm_->QueryString(kSettingsKey, kLogBackupPathValue), "/mnt/usb/");
  EXPECT_EQ(*hklm_->QueryDword(kSettingsKey, kLogBackupCheckValue), 1u);
  m.Open();
  EXPECT_EQ(m.settings().folder, "/mnt/usb/");
}

TEST_F(BackupSettingsTest, FolderChoiceFitsTheField) {
  BackupDialogModel m = Model();
  EXPECT_EQ(m.BrowseStart(), "/work/here");
  // "/" already ends in '/', so it is kept as is and BrowseStart strips nothing from it.
  ASSERT_TRUE(m.ChooseFolder("/"));
  EXPECT_EQ(m.folder(), "/");
  EXPECT_EQ(m.BrowseStart(), "/");

  std::string message = "stale";
  EXPECT_FALSE(m.ChooseFolder("", &message));
  EXPECT_EQ(message, "");

  // 254 characters and the '/' fill the field; one more is refused.
  const std::string fits = "/" + std::string(253, 'a');
  ASSERT_TRUE(m.ChooseFolder(fits, &message));
  EXPECT_EQ(m.folder().size(), 255u);
  EXPECT_FALSE(m.ChooseFolder(fits + "b", &message));
  EXPECT_EQ(message, "The backup path is too long (at most 255 characters).");
  EXPECT_EQ(m.folder(), fits + "/");
  // Characters count, not bytes.
  std::string wide = "/";
  // 253 two-byte characters make 507 bytes, but with both slashes only 255 characters, so the
  // folder is accepted.
  for (int i = 0; i < 253; ++i) wide += "\xC3\xA9";  // é
  EXPECT_TRUE(m.ChooseFolder(wide));
}

TEST_F(BackupSettingsTest, SpaceTextInMegabytes) {
  struct Case {
    std::optional<uint64_t> free;
    const char* text;
  };
  const Case cases[] = {
      {0, "Space: 0.00 MB"},
      {1572864, "Space: 1.50 MB"},
      {5368709120, "Space: 5120.00 MB"},
      {1048575, "Space: 1.00 MB"},
      {std::nullopt, "Space: 0.00 MB"},  // unreadable
  };
  for (const Case& c : cases) {
    std::filesystem::path asked;
    // asked checks that the query receives the shown folder with its '/'.
    BackupDialogModel m = Model([&](const std::filesystem::path& p) {
      asked = p;
      return c.free;
    });
    EXPECT_EQ(m.SpaceText(), c.text);
    EXPECT_EQ(asked, "/work/here/");
  }
}

}  // namespace
}  // namespace kex::ledgerview
