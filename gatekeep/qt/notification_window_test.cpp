// The notification window: it lists the notice list newest first with its
// three columns, follows the list on Refresh, and hides (keeping its rows)
// on the close box and Esc.
#include "gatekeep/qt/notification_window.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCloseEvent>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include "gatekeep/qt/testing/view_test_support.h"
#include "platform/clock.h"

namespace kex::gatekeep::qt {
namespace {

using testing::Child;

// Bundles a notice list, a fake clock and a dialog context that start from one text lookup; the
// list formats each time as "12:00:" followed by its second field.
struct NotificationFixture {
  explicit NotificationFixture(language::TextLookup lookup = {})
      : list(lookup, [](const platform::SystemTime& t) { return "12:00:" + std::to_string(t.second); }) {
    // Member initialisers run before this body, so the list copies the lookup before it is moved
    // into the context.
    context.lookup = std::move(lookup);
  }
  // A notice of `name` made one second after the previous one.
  void Add(const std::string& name, notify::NoticeKind kind) {
    // Advancing first gives every notice a distinct, later time, so newest-first order is well
    // defined.
    clock.Advance(std::chrono::seconds(1));
    list.Add(notify::MakeNotice(clock, kind, name, "10.0.0.7"));
  }
  // Reads a cell through the table's own model for the given role, just as the view would.
  std::string Cell(const QWidget& window, int row, int column, int role = Qt::DisplayRole) const {
    const QAbstractItemModel* model = Child<QTableView>(window, "notice_list")->model();
    return model->index(row, column).data(role).toString().toStdString();
  }
  int Rows(const QWidget& window) const { return Child<QTableView>(window, "notice_list")->model()->rowCount(); }

  // A fixed starting time keeps the formatted times deterministic.
  platform::FakeClock clock{platform::TimePoint(std::chrono::hours(24 * 19000))};
  notify::NoticeList list;
  DialogContext context;
};

TEST(NotificationWindowTest, ListsTheNoticesNewestFirstAndFollowsTheList) {
  NotificationFixture f;
  f.Add("Gate 1", notify::kNoticeLogout);
  NotificationWindow window(f.list, f.context);
  window.ShowWindow(/*center=*/false);
  EXPECT_EQ(window.windowTitle(), "Disconnection Notification");
  EXPECT_TRUE(window.windowFlags() & Qt::Tool);
  EXPECT_EQ(Child<QLabel>(window, "max_label")->text(), "Max: 1000 messages");
  auto* table = Child<QTableView>(window, "notice_list");
  const QAbstractItemModel* model = table->model();
  const char* const headers[] = {"Time", "Client Name", "Message"};
  // Only the first two widths are checked, because the last column stretches to fill the table.
  const int widths[] = {166, 120};
  for (int c = 0; c < 3; ++c) EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
  for (int c = 0; c < 2; ++c) EXPECT_EQ(table->columnWidth(c), widths[c]);
  ASSERT_EQ(f.Rows(window), 1);

  f.Add("Gate 2", notify::kNoticeAbnormal);
  f.Add("Gate 3", notify::kNoticeLogout);
  window.Refresh();
  ASSERT_EQ(f.Rows(window), 3);
  // Row 0 holds the most recent notice.
  EXPECT_EQ(f.Cell(window, 0, 1), "Gate 3");
  EXPECT_EQ(f.Cell(window, 1, 1), "Gate 2");
  EXPECT_EQ(f.Cell(window, 2, 1), "Gate 1");
  // The time cell is the list's own formatted string, passed through unchanged.
  EXPECT_EQ(f.Cell(window, 0, 0), f.list.row(0).time);
  // The message on one line; its tip shows it as the list holds it.
  EXPECT_EQ(f.Cell(window, 1, 2), "Gate 2(10.0.0.7) disconnected from server abnormally.");
  EXPECT_EQ(f.Cell(window, 1, 2, Qt::ToolTipRole), "Gate 2(10.0.0.7)\n\ndisconnected from server abnormally.");

  // A thousand more notices on top of three: the model shows 1000 rows and the newest stays on
  // top.
  for (int i = 0; i < 1000; ++i) f.Add("Bulk " + std::to_string(i), notify::kNoticeLogout);
  window.Refresh();
  EXPECT_EQ(f.Rows(window), 1000);
  EXPECT_EQ(f.Cell(window, 0, 1), "Bulk 999");
}

TEST(NotificationWindowTest, CloseBoxAndEscHideTheWindowAndKeepItsRows) {
  NotificationFixture f;
  f.Add("Gate 1", notify::kNoticeLogout);
  NotificationWindow window(f.list, f.context);
  for (const char* how : {"close box", "Esc"}) {
    SCOPED_TRACE(how);
    window.ShowWindow(/*center=*/false);
    ASSERT_TRUE(window.isVisible());
    // Enter is pressed before each hide, to show it never closes the window.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible()) << "Enter does nothing";
    if (std::string(how) == "Esc") {
      QTest::keyClick(&window, Qt::Key_Escape);
    } else {
      // close() goes through closeEvent, which hides the window instead of closing it.
      window.close();
    }
    EXPECT_FALSE(window.isVisible());
  }
  window.ShowWindow(/*center=*/false);
  // The rows survive the hide because the model was never torn down.
  EXPECT_EQ(f.Rows(window), 1);
  EXPECT_EQ(f.Cell(window, 0, 1), "Gate 1");
}

TEST(NotificationWindowTest, PopUpCentersOverTheConsoleAndTheCommandKeepsThePlace) {
  NotificationFixture f;
  QWidget console;
  console.setGeometry(100, 100, 800, 600);
  console.show();
  NotificationWindow window(f.list, f.context, &console);
  // Starting far from the console shows that the centring really moved the window.
  window.move(5, 5);
  window.ShowWindow(/*center=*/true);
  const QPoint centre = console.frameGeometry().center();
  // geometry() excludes the window frame while the console's centre comes from frameGeometry(),
  // hence the tolerances.
  EXPECT_LE(std::abs(window.geometry().center().x() - centre.x()), 2);
  EXPECT_LE(std::abs(window.geometry().center().y() - centre.y()), 40);  // allows for the frame
  window.hide();
  window.move(20, 30);
  window.ShowWindow(/*center=*/false);
  // A show without centring leaves the last position untouched.
  EXPECT_EQ(window.pos(), QPoint(20, 30));
}

TEST(NotificationWindowTest, TakesTheLanguagesTextsAndDirection) {
  // The lookup translates only two keys: the window caption and the client column title.
  NotificationFixture f([](std::string_view key) -> std::string {
    if (key == "IDD_NOTIFY") return "Avis";
    if (key == "IDS_NF_LIST_02") return "Client";
    return "";
  });
  // This language only needs to report right to left for the direction check below.
  language::CLanguage hebrew(language::MakeLangId(13, 1), language::LanguageBuild::kProgram, {});
  f.context.language = &hebrew;
  NotificationWindow window(f.list, f.context);
  EXPECT_EQ(window.windowTitle(), "Avis");
  EXPECT_EQ(Child<QTableView>(window, "notice_list")->model()->headerData(1, Qt::Horizontal).toString(), "Client");
  // The max label keeps its text even though this lookup does not supply it.
  EXPECT_EQ(Child<QLabel>(window, "max_label")->text(), "Max: 1000 messages");
  EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
}

}  // namespace
}  // namespace kex::gatekeep::qt
