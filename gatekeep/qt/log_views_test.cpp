// Log Setup (days, folder choice while stopped, space text, notes) and the
// repair window (progress, finishing, aborting).
#include "gatekeep/qt/log_views.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "gatekeep/qt/dialog_views.h"
#include "gatekeep/qt/testing/view_test_support.h"

namespace kex::gatekeep::qt {
namespace {

using console::LogSetupDialog;
using testing::Child;
using testing::FocusName;
using testing::RecordingContext;
using testing::Type;
using testing::WhenModal;

// Bytes in a megabyte, used for the space figures the fake space query reports.
constexpr uint64_t kMb = 1024 * 1024;

// Builds Log Setup over a model whose space query answers 2048 MB for "/srv/events/" and 900 MB
// for any other folder. The folder dialog is replaced by a chooser that records its start folder
// and returns chosen.
struct LogSetupFixture {
  explicit LogSetupFixture(bool running)
      : model(ServerSettings{}, "/srv/log", running,
              [](const std::filesystem::path& folder) -> Result<uint64_t> {
                return folder == "/srv/events/" ? 2048 * kMb : 900 * kMb;
              },
              {}) {
    // Captures this, so the fixture must stay where it was built; each test constructs it in
    // place.
    rc.context.choose_folder = [this](QWidget*, const QString&, const std::filesystem::path& start) {
      browsed_from = start;
      return chosen;
    };
    view = std::make_unique<LogSetupView>(model, rc.context);
    view->show();
  }

  // Declared first so it is destroyed last. The view, declared last, goes first, ahead of the
  // model and context it refers to.
  RecordingContext rc;
  std::optional<std::filesystem::path> chosen;
  std::filesystem::path browsed_from;
  LogSetupDialog model;
  std::unique_ptr<LogSetupView> view;
};

TEST(LogSetupViewTest, FolderIsChosenOnlyWhileTheServiceIsStopped) {
  LogSetupFixture f(/*running=*/false);
  auto* folder = Child<QLineEdit>(*f.view, "folder");
  auto* space = Child<QLabel>(*f.view, "space");
  auto* browse = Child<QPushButton>(*f.view, "browse");
  EXPECT_EQ(folder->text(), "/srv/log/");
  EXPECT_TRUE(folder->isReadOnly());
  // 900 MB is shown in megabytes with two decimals; the 2048 MB folder below is shown as 2.00 GB.
  EXPECT_EQ(space->text(), "Available space: 900.00 MB");
  ASSERT_TRUE(browse->isEnabled());

  f.chosen = "/srv/log";  // the same folder: nothing changes
  browse->click();
  // The chooser starts from the model's current folder, in its trailing-slash form.
  EXPECT_EQ(f.browsed_from, "/srv/log/");
  EXPECT_FALSE(f.model.folder_changed());
  f.chosen = std::nullopt;  // cancelled
  browse->click();
  EXPECT_EQ(folder->text(), "/srv/log/");
  f.chosen = "/srv/events";
  browse->click();
  EXPECT_EQ(folder->text(), "/srv/events/");
  EXPECT_EQ(space->text(), "Available space: 2.00 GB");
  EXPECT_TRUE(f.model.folder_changed());

  // A second fixture with the service running, where browse is disabled from the start.
  LogSetupFixture running(/*running=*/true);
  EXPECT_FALSE(Child<QPushButton>(*running.view, "browse")->isEnabled());
}

TEST(LogSetupViewTest, DaysFollowKeepDaysAndAreCheckedEvenWhenItIsOff) {
  LogSetupFixture f(/*running=*/true);
  auto* keep = Child<QCheckBox>(*f.view, "keep_days");
  auto* days = Child<QLineEdit>(*f.view, "days");
  EXPECT_TRUE(keep->isChecked());
  EXPECT_EQ(days->text(), "31");
  EXPECT_EQ(days->maxLength(), 3);
  keep->click();
  EXPECT_FALSE(days->isEnabled());
  keep->click();
  EXPECT_TRUE(days->isEnabled());

  // Zero is outside the range, so each OK press adds this message once and leaves the dialog open.
  const std::string range = "Please enter an integer between 1 and 999.";
  Type(days, "0");
  Child<QPushButton>(*f.view, "ok")->click();
  EXPECT_EQ(f.rc.texts(), std::vector<std::string>{range});
  EXPECT_TRUE(f.view->isVisible());
  // After a refused OK, focus goes to the days edit.
  EXPECT_EQ(FocusName(*f.view), "days");
  keep->click();  // off: the days are still checked
  Child<QPushButton>(*f.view, "ok")->click();
  EXPECT_EQ(f.rc.texts(), (std::vector<std::string>{range, range}));
  EXPECT_TRUE(f.view->isVisible());

  // With keep_days back on, 90 typed and recycle clicked off from its initial checked state, OK is
  // accepted and the model holds all three values.
  keep->click();
  Type(days, "90");
  Child<QCheckBox>(*f.view, "recycle")->click();
  Child<QPushButton>(*f.view, "ok")->click();
  EXPECT_EQ(f.view->result(), QDialog::Accepted);
  EXPECT_EQ(f.model.days_value(), 90u);
  EXPECT_TRUE(f.model.keep_days);
  EXPECT_FALSE(f.model.recycle);
}

TEST(LogSetupViewTest, NoteIconsShowTheirTexts) {
  LogSetupFixture f(/*running=*/false);
  const std::vector<std::string> notes = f.model.NoteTexts();
  const char* const buttons[] = {"note_keep_days", "note_recycle", "note_log_space"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(buttons[i]);
    Child<QPushButton>(*f.view, buttons[i])->click();
    // Each note button opens a popup label showing the matching entry of NoteTexts, in a 9-point
    // font.
    auto* popup = qobject_cast<QLabel*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), "note_popup");
    EXPECT_EQ(popup->text().toStdString(), notes[i]);
    EXPECT_EQ(popup->font().pointSize(), 9);
    popup->close();
  }
}

// A repair whose progress the test sets.
class FakeRepair : public console::RepairSession {
 public:
  const std::filesystem::path& database() const override { return db_; }
  // Counts each call, so the tests can prove how often the view polled, finished and aborted.
  Progress Poll() override {
    ++polls;
    return progress;
  }
  bool Finish() override {
    ++finished;
    return finish_answer;
  }
  void Abort() override { ++aborted; }

  // Nothing done, size unknown and not finished; the view's first Check shows this as a one-unit
  // bar at zero.
  Progress progress{0, 0, false};
  bool finish_answer = true;
  int polls = 0;
  int finished = 0;
  int aborted = 0;

 private:
  std::filesystem::path db_ = "/srv/log/Ledgerview20260520.mdb";
};

TEST(RepairProgressViewTest, ShowsTheBytesWrittenAndClosesWithTheRepairsOutcome) {
  struct Case {
    const char* what;
    bool finish_answer;
    QDialog::DialogCode result;
  };
  // Finish's answer alone decides between Accepted and Rejected once the repair reports finished.
  const Case cases[] = {{"replaced", true, QDialog::Accepted}, {"replacing failed", false, QDialog::Rejected}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingContext rc;
    FakeRepair repair;
    repair.finish_answer = c.finish_answer;
    RepairProgressView view(repair, rc.context);
    view.show();
    auto* timer = Child<QTimer>(view, "poll_timer");
    auto* bar = Child<QProgressBar>(view, "repair_progress");
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(Child<QLabel>(view, "repair_text")->text(), "Repair log ...");
    EXPECT_EQ(Child<QLabel>(view, "repair_database")->text(), "/srv/log/Ledgerview20260520.mdb");

    repair.progress = {250, 1000, false};
    view.Check();
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 250);
    // 250 of 1000 gives 25 in the caption.
    EXPECT_EQ(view.windowTitle(), "Repair Log ( 25% )");
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(repair.finished, 0);

    repair.progress = {900, 1000, true};  // the tool ended: the bar is filled
    view.Check();
    // The bar is full at 1000 even though only 900 was reported.
    EXPECT_EQ(bar->value(), 1000);
    EXPECT_EQ(repair.finished, 1);
    EXPECT_EQ(repair.aborted, 0);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(view.result(), c.result);
    // A Check after closing returns early, so Finish is not called a second time.
    view.Check();
    EXPECT_EQ(repair.finished, 1) << "finished once";
  }
}

TEST(RepairProgressViewTest, AbortEndsTheRepairAndReportsFailure) {
  RecordingContext rc;
  FakeRepair repair;
  repair.progress = {10, 5ull << 32, false};  // larger than the bar's int range
  bool shown = false;
  // The callback drives the repair dialog that RunRepairProgress shows: it runs one Check, then
  // clicks Abort.
  WhenModal("repair", [&](QDialog& view) {
    shown = true;
    static_cast<RepairProgressView&>(view).Check();
    auto* bar = Child<QProgressBar>(view, "repair_progress");
    // 5<<32 bytes is above INT32_MAX, so the bar counts kilobytes: 21474836480 / 1024 = 20971520.
    EXPECT_EQ(bar->maximum(), static_cast<int>((5ull << 32) / 1024));
    Child<QPushButton>(view, "abort")->click();
  });
  // An aborted repair makes RunRepairProgress return false, with Abort called once and Finish
  // never.
  EXPECT_FALSE(RunRepairProgress(repair, rc.context, nullptr));
  EXPECT_TRUE(shown);
  EXPECT_EQ(repair.aborted, 1);
  EXPECT_EQ(repair.finished, 0);
}

}  // namespace
}  // namespace kex::gatekeep::qt
