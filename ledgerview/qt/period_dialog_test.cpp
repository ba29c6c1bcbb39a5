/*
 * Drives PeriodDialog through its widgets' object names. The model runs on a temporary registry
 * root with today as 2026-05-20, and the chooser records where it started and always returns
 * /srv/backups.
 */
#include "ledgerview/qt/period_dialog.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/registry.h"
#include "platform/testing/temp_root.h"

namespace kex::ledgerview {
namespace {

using namespace std::chrono;

TEST(PeriodDialogTest, WidgetsFollowTheModel) {
  kex::testing::TempRoot temp;
  auto hklm = platform::Registry::Open(temp.root(), platform::Hive::kLocalMachine);
  ASSERT_TRUE(hklm.ok());
  LogFolders folders(**hklm, "/var/log/kex");
  PeriodDialogModel model(**hklm, folders, 2026y / May / 20);
  qtui::RecordingMessageSink messages;
  std::string browsed_from;
  PeriodDialog dialog(model, {}, messages, [&](QWidget*, const std::string&, const std::string& start) {
    browsed_from = start;
    return std::optional<std::string>("/srv/backups");
  });
  auto* start = dialog.findChild<QDateEdit*>("start_date");
  auto* end = dialog.findChild<QDateEdit*>("end_date");
  auto* path = dialog.findChild<QLineEdit*>("path_edit");
  EXPECT_EQ(path->text().toStdString(), "/var/log/kex/");
  EXPECT_EQ(start->date(), QDate(2026, 5, 20));

  // The model adjusts dates it does not accept, and ShowModel writes the adjusted value back, so
  // the widget shows the model's date rather than the one set.
  end->setDate(QDate(2026, 6, 1));  // after today: back to today
  EXPECT_EQ(end->date(), QDate(2026, 5, 20));
  start->setDate(QDate(2026, 6, 1));  // after the end: the end
  EXPECT_EQ(start->date(), QDate(2026, 5, 20));

  // Switching to the backup type changes the path shown. Browse then starts from that path, and
  // the chosen folder comes back with a trailing slash.
  dialog.findChild<QRadioButton*>("backup_log")->setChecked(true);
  EXPECT_EQ(path->text().toStdString(), "/");
  dialog.findChild<QPushButton*>("browse")->click();
  EXPECT_EQ(browsed_from, "/");
  EXPECT_EQ(path->text().toStdString(), "/srv/backups/");

  // 2026-03-19 to 2026-05-20 counts 63 days with both ends (13 + 30 + 20). The refusal adds one
  // message and leaves choice() empty, while the 62-day period from March 20 is taken.
  start->setDate(QDate(2026, 3, 19));  // 63 days: refused, the dialog stays
  dialog.accept();
  EXPECT_FALSE(dialog.choice().has_value());
  ASSERT_EQ(messages.messages().size(), 1u);
  start->setDate(QDate(2026, 3, 20));  // 62 days
  dialog.accept();
  ASSERT_TRUE(dialog.choice().has_value());
  EXPECT_TRUE(dialog.choice()->backup);
  EXPECT_EQ(dialog.choice()->start, 2026y / March / 20);
}

}  // namespace
}  // namespace kex::ledgerview
