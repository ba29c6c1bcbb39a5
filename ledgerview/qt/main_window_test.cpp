// The frame's commands offscreen, over day databases in a private data root;
// every dialog is driven through the run_dialog hook.
#include "ledgerview/qt/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTableView>
#include <fstream>
#include <sstream>

#include "gatekeep/eventlog/log_files.h"
#include "ledgerview/core/testing/day_files.h"
#include "ledgerview/qt/event_table_model.h"
#include "ledgerview/qt/filter_dialog.h"
#include "ledgerview/qt/period_dialog.h"
#include "ledgerview/qt/print_preview_dialog.h"
#include "platform/registry.h"
#include "platform/testing/temp_root.h"

namespace kex::ledgerview {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// A fixed today keeps OpenDays(1), the default filter range and the period dialog's dates
// repeatable.
constexpr year_month_day kToday = 2026y / March / 20;

class MainWindowTest : public ::testing::Test {
 protected:
  // Settings live in a registry under the temp root, and the log and backup folders are created
  // before the window reads them.
  MainWindowTest() {
    auto hklm = platform::Registry::Open(temp_.root(), platform::Hive::kLocalMachine);
    EXPECT_TRUE(hklm.ok());
    hklm_ = std::move(*hklm);
    fs::create_directories(LogFolder());
    fs::create_directories(temp_.path() / "backup");
    MainWindowEnv env;
    env.hklm = hklm_.get();
    env.messages = &messages_;
    env.today = [] { return kToday; };
    env.default_log_folder = LogFolder().string();
    env.current_folder = (temp_.path() / "backup").string();
    // Reports 2^40 bytes (1 TiB) free, so backups never run short of space.
    env.free_space = [](const fs::path&) { return std::optional<uint64_t>(uint64_t{1} << 40); };
    // Returns whatever the test put in chosen_file_; nullopt acts as a cancel.
    env.choose_file = [this](QWidget*, const QString&, const QString&) { return chosen_file_; };
    // Forwards through this, so a test can reassign run_ after the window is built.
    env.run_dialog = [this](QDialog& dialog) { return run_(dialog); };
    window_ = std::make_unique<MainWindow>(std::move(env));
  }

  fs::path LogFolder() const { return temp_.path() / "Log"; }
  // Writes a generated database of `count` events for `day`, under the gatekeeper's day file name.
  void Day(year_month_day day, uint64_t count) {
    ASSERT_TRUE(testing::WriteGeneratedDay(LogFolder() / gatekeep::DayFileName(day), day, count).ok());
  }
  // Returns an empty string when no message was recorded.
  std::string LastMessage() const {
    return messages_.messages().empty() ? std::string() : messages_.messages().back().text;
  }
  // Reads the display text through the table model, as the view would.
  std::string Cell(int row, Column column) {
    return window_->model().data(window_->model().index(row, static_cast<int>(column))).toString().toStdString();
  }

  kex::testing::TempRoot temp_;
  std::unique_ptr<platform::Registry> hklm_;
  qtui::RecordingMessageSink messages_;
  std::optional<std::string> chosen_file_;
  // By default every dialog is rejected.
  std::function<int(QDialog&)> run_ = [](QDialog&) { return int{QDialog::Rejected}; };
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, TodayOpensWithItsEventsAndTheCommandsFollowTheCount) {
  EXPECT_FALSE(window_->action(Command::kPrint)->isEnabled());
  EXPECT_FALSE(window_->action(Command::kFilter)->isEnabled());
  // Before any load the count is 0 and printing and filtering are off.
  EXPECT_EQ(window_->status_text().toStdString(), "Total event list: 0");
  Day(kToday, 30);
  window_->OpenDays(1);
  EXPECT_EQ(window_->model().rowCount(), 30);
  EXPECT_EQ(window_->status_text().toStdString(), "Total event list: 30");
  EXPECT_TRUE(window_->action(Command::kPrint)->isEnabled());
  EXPECT_TRUE(window_->action(Command::kBackup)->isEnabled());
  // Refresh filter stays off until a filter has been applied.
  EXPECT_FALSE(window_->action(Command::kRefreshFilter)->isEnabled());
  EXPECT_EQ(Cell(0, Column::kMessage), "event 0 of 2026-3-20");
  EXPECT_EQ(Cell(1, Column::kType), "Log In/Out");
  EXPECT_TRUE(window_->windowTitle().endsWith(" - Authentication Log Browser"));
  EXPECT_TRUE(messages_.messages().empty());  // opening today reports no empty list

  window_->ShowDetails(2);
  // The details message starts with the row's ID; its first 11 characters span the ID line and the
  // start of the next.
  EXPECT_EQ(LastMessage().substr(0, 11), "ID: dvr-2\nT");
  EXPECT_NE(LastMessage().find("event 2 of 2026-3-20"), std::string::npos);
}

TEST_F(MainWindowTest, PeriodDialogTakesUpTo62DaysAndReportsAnEmptyPeriod) {
  Day(2026y / January / 20, 3);
  struct Step {
    year_month_day start;
    bool refused;
  };
  std::vector<std::string> refusals;
  // 62 days (18 January - 20 March) are taken; 63 are refused first.
  for (const Step& step : {Step{2026y / January / 17, true}, Step{2026y / January / 18, false}}) {
    messages_.clear();
    bool closed = false;
    run_ = [&](QDialog& dialog) {
      auto* period = dynamic_cast<PeriodDialog*>(&dialog);
      EXPECT_NE(period, nullptr);
      dialog.findChild<QDateEdit*>("start_date")->setDate(ToQDate(step.start));
      dialog.accept();
      closed = dialog.result() == QDialog::Accepted;
      return dialog.result();
    };
    window_->OpenPeriod();
    EXPECT_EQ(closed, !step.refused);
    if (step.refused) {
      EXPECT_EQ(LastMessage(), "Note: Select only between 1~62 days.");
    }
  }
  // Only the 20 January file, with 3 events, lies in the period.
  EXPECT_EQ(window_->document().event_count(), 3u);
  EXPECT_TRUE(window_->document().opened_by_period());

  // A period without files says so.
  run_ = [](QDialog& dialog) {
    dialog.findChild<QDateEdit*>("start_date")->setDate(QDate(2026, 3, 19));
    dialog.accept();
    return dialog.result();
  };
  messages_.clear();
  window_->OpenPeriod();
  EXPECT_EQ(LastMessage(), "There is no event in the selected database.");
}

TEST_F(MainWindowTest, SixtyTwoDayFilesListOldestFirstThroughTheModel) {
  // 62 days of 20 events each, every seventh day missing, and one day
  // outside the period on each side.
  const sys_days first{2026y / January / 18};
  int listed_days = 0;
  // d = -1 and d = 62 are 17 January and 21 March, outside the period. Skipping d % 7 == 3 inside
  // it drops 9 days (3, 10, … 59), leaving 53 listed days and 1060 rows.
  for (int d = -1; d <= 62; ++d) {
    if (d >= 0 && d < 62 && d % 7 == 3) continue;
    Day(year_month_day{first + days{d}}, 20);
    if (d >= 0 && d < 62) ++listed_days;
  }
  run_ = [](QDialog& dialog) {
    dialog.findChild<QDateEdit*>("start_date")->setDate(QDate(2026, 1, 18));
    dialog.findChild<QDateEdit*>("end_date")->setDate(QDate(2026, 3, 20));
    dialog.accept();
    return dialog.result();
  };
  window_->OpenPeriod();
  ASSERT_EQ(window_->model().rowCount(), listed_days * 20);
  EXPECT_EQ(window_->document().list().Files().size(), static_cast<std::size_t>(listed_days));
  // Row 20 * k is the first event of the k-th listed day; rows run in order.
  int row = 0;
  // Walks the same skip pattern, expecting each listed day's 20 rows in order, oldest day first.
  for (int d = 0; d < 62; ++d) {
    if (d % 7 == 3) continue;
    const year_month_day day{first + days{d}};
    // The generator writes dates without zero padding, e.g. " of 2026-1-18".
    const std::string suffix = " of " + std::to_string(static_cast<int>(day.year())) + "-" +
                               std::to_string(static_cast<unsigned>(day.month())) + "-" +
                               std::to_string(static_cast<unsigned>(day.day()));
    EXPECT_EQ(Cell(row, Column::kMessage), "event 0" + suffix) << d;
    EXPECT_EQ(Cell(row + 19, Column::kMessage), "event 19" + suffix) << d;
    row += 20;
  }
}

TEST_F(MainWindowTest, FilterBackupAndSingleFile) {
  Day(kToday, 40);
  window_->OpenDays(1);
  run_ = [](QDialog& dialog) {
    dialog.findChild<QCheckBox*>("id_check")->setChecked(true);
    dialog.findChild<QLineEdit*>("id_edit")->setText("dvr-1");  // dvr-1, dvr-10 .. dvr-19
    dialog.accept();
    return dialog.result();
  };
  window_->Filter();
  // Among 40 events, LIKE '%dvr-1%' matches dvr-1 and dvr-10 to dvr-19: 11 events.
  EXPECT_EQ(window_->document().event_count(), 11u);
  EXPECT_EQ(window_->document().backup_mode(), 1);
  EXPECT_TRUE(window_->action(Command::kRefreshFilter)->isEnabled());

  // Backup of the filtered day keeps the matching events only.
  run_ = [](QDialog& dialog) {
    // Accepts the defaults, whose folder is the env's current_folder ("backup").
    dialog.accept();
    return dialog.result();
  };
  window_->Backup();
  EXPECT_NE(LastMessage().find("Files processed: 1"), std::string::npos) << LastMessage();
  const fs::path copy = temp_.path() / "backup" / "AuthBackup20260320.mdb";
  ASSERT_TRUE(fs::exists(copy));

  // The copy opened as a single file: a backup, so Backup is disabled.
  chosen_file_ = copy.string();
  window_->OpenSingleFile();
  // The copy holds only the 11 filtered events.
  EXPECT_EQ(window_->document().event_count(), 11u);
  EXPECT_TRUE(window_->document().backup());
  EXPECT_FALSE(window_->action(Command::kBackup)->isEnabled());
  EXPECT_EQ(window_->windowTitle().toStdString(), copy.string() + " - Authentication Log Browser");

  // A filter that matches nothing says so.
  run_ = [](QDialog& dialog) {
    dialog.findChild<QCheckBox*>("id_check")->setChecked(true);
    dialog.findChild<QLineEdit*>("id_edit")->setText("nobody");
    dialog.accept();
    return dialog.result();
  };
  // Filters the opened backup file; nothing matches, so the list empties and a message says so.
  window_->Filter();
  EXPECT_EQ(LastMessage(), "No event matches the filter.");
  EXPECT_EQ(window_->model().rowCount(), 0);
}

TEST_F(MainWindowTest, PrintsToPdfAndPreviews) {
  Day(kToday, 200);
  window_->OpenDays(1);
  const fs::path pdf = temp_.path() / "events.pdf";
  bool previewed = false;
  run_ = [&](QDialog& dialog) {
    // Stands in for the print dialog: points printer_ at a PDF file and accepts, so Print writes
    // there.
    if (dynamic_cast<QPrintDialog*>(&dialog) != nullptr) {
      window_->printer().setOutputFormat(QPrinter::PdfFormat);
      window_->printer().setOutputFileName(QString::fromStdString(pdf.string()));
      return int{QDialog::Accepted};
    }
    if (auto* preview = dynamic_cast<PrintPreviewDialog*>(&dialog)) {
      preview->preview()->updatePreview();
      // Renders the preview, notes whether it has more than one page, then closes it.
      previewed = preview->preview()->pageCount() > 1;
      return int{QDialog::Rejected};
    }
    return int{QDialog::Rejected};
  };
  window_->Print();
  std::ifstream in(pdf, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  const std::string bytes = data.str();
  ASSERT_EQ(bytes.substr(0, 5), "%PDF-");
  int pages = 0;
  // Counts page objects; "/Type /Pages" doesn't match because the newline must follow "Page".
  for (std::size_t at = bytes.find("/Type /Page\n"); at != std::string::npos; at = bytes.find("/Type /Page\n", at + 1)) {
    ++pages;
  }
  EXPECT_GT(pages, 1);  // 200 rows do not fit one page
  window_->PrintPreview();
  EXPECT_TRUE(previewed);
}

}  // namespace
}  // namespace kex::ledgerview
