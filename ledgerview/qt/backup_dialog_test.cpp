/*
 * Drives BackupDialog against a registry file inside a temporary root that holds a preset backup
 * path. The free-space function is fake, the folder chooser records its calls, and a message sink
 * records every message, so the tests can check texts, messages and the values written back.
 */
#include "ledgerview/qt/backup_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "ledgerview/core/log_settings.h"
#include "platform/testing/temp_root.h"

namespace kex::ledgerview {
namespace {

class BackupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry lives under the test's temporary root, so each test starts from its own file.
    auto reg = platform::Registry::OpenFile(tmp_.path() / "HKLM.db", &tmp_.root());
    ASSERT_TRUE(reg.ok());
    hklm_ = std::move(*reg);
    ASSERT_TRUE(hklm_->CreateKey(kSettingsKey).ok());
    ASSERT_TRUE(hklm_->SetString(kSettingsKey, kLogBackupPathValue, "/srv/backup/").ok());
    model_ = std::make_unique<BackupDialogModel>(
        *hklm_, "/cwd",
        [this](const std::filesystem::path& p) -> std::optional<uint64_t> {
          // 3 × 1048576 bytes shows as "Space: 3.00 MB", and 1048576 / 2 = 524288 bytes shows as
          // "Space: 0.50 MB".
          return p == "/mnt/usb/" ? 3 * 1048576 : 1048576 / 2;
        },
        TextLookup{});
  }

  std::unique_ptr<BackupDialog> Open() {
    // Each call records "title|start" and returns answer_. answer_ starts as nullopt, which acts
    // as a cancelled browser.
    auto chooser = [this](QWidget*, const std::string& title, const std::string& start) {
      asked_.push_back(title + "|" + start);
      return answer_;
    };
    auto dialog = std::make_unique<BackupDialog>(*model_, TextLookup{}, messages_, chooser);
    dialog->show();
    return dialog;
  }

  template <typename T>
  static T* Find(const BackupDialog& dialog, const char* name) {
    // A non-fatal EXPECT is used because ASSERT can only return from void functions; a missing
    // widget is reported under its name.
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  kex::testing::TempRoot tmp_;
  std::unique_ptr<platform::Registry> hklm_;
  std::unique_ptr<BackupDialogModel> model_;
  qtui::RecordingMessageSink messages_;
  std::optional<std::string> answer_;
  std::vector<std::string> asked_;
};

TEST_F(BackupDialogTest, ShowsTheSettingsAndTheirSpace) {
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), "Backup");
  EXPECT_EQ(Find<QLineEdit>(*dialog, "path_edit")->text(), "/srv/backup/");
  EXPECT_TRUE(Find<QLineEdit>(*dialog, "path_edit")->isReadOnly());
  EXPECT_EQ(Find<QLabel>(*dialog, "space_label")->text(), "Space: 0.50 MB");
  // SetUp stores no check value, so the ticked box reflects the model's default.
  EXPECT_TRUE(Find<QCheckBox>(*dialog, "check_space")->isChecked());
  EXPECT_EQ(Find<QLabel>(*dialog, "check_space_text")->text(), "Check the available space before backing up");
}

TEST_F(BackupDialogTest, BrowseChangesTheFolderAndOkWritesIt) {
  auto dialog = Open();
  auto* browse = Find<QPushButton>(*dialog, "browse");
  browse->click();  // the browser cancelled
  EXPECT_EQ(asked_, (std::vector<std::string>{"Select the backup folder|/srv/backup"}));
  EXPECT_EQ(Find<QLineEdit>(*dialog, "path_edit")->text(), "/srv/backup/");

  // 1 + 255 = 256 characters is over the limit, so the model refuses the path, one message appears
  // and the field keeps the old folder.
  answer_ = "/" + std::string(255, 'x');
  browse->click();
  ASSERT_EQ(messages_.messages().size(), 1u);
  EXPECT_EQ(messages_.messages()[0].text, "The backup path is too long (at most 255 characters).");
  EXPECT_EQ(Find<QLineEdit>(*dialog, "path_edit")->text(), "/srv/backup/");

  answer_ = "/mnt/usb";
  browse->click();
  // The chosen "/mnt/usb" comes back with a trailing slash, and the space line follows the new
  // folder.
  EXPECT_EQ(Find<QLineEdit>(*dialog, "path_edit")->text(), "/mnt/usb/");
  EXPECT_EQ(Find<QLabel>(*dialog, "space_label")->text(), "Space: 3.00 MB");
  // The click clears the box, so OK stores 0 for the check value.
  Find<QCheckBox>(*dialog, "check_space")->click();
  Find<QPushButton>(*dialog, "ok")->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(*hklm_->QueryString(kSettingsKey, kLogBackupPathValue), "/mnt/usb/");
  EXPECT_EQ(*hklm_->QueryDword(kSettingsKey, kLogBackupCheckValue), 0u);
}

TEST_F(BackupDialogTest, CancelForgetsTheChanges) {
  {
    auto dialog = Open();
    answer_ = "/mnt/usb";
    Find<QPushButton>(*dialog, "browse")->click();
    Find<QCheckBox>(*dialog, "check_space")->click();
    Find<QPushButton>(*dialog, "cancel")->click();
  }
  // Cancel wrote nothing: the check value is still absent, and a reopened dialog shows the
  // original folder.
  EXPECT_FALSE(hklm_->QueryDword(kSettingsKey, kLogBackupCheckValue).ok());
  auto dialog = Open();
  EXPECT_EQ(Find<QLineEdit>(*dialog, "path_edit")->text(), "/srv/backup/");
  EXPECT_TRUE(Find<QCheckBox>(*dialog, "check_space")->isChecked());
}

}  // namespace
}  // namespace kex::ledgerview
