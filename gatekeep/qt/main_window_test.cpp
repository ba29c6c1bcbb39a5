// The console's main window offscreen over a real console: the locked
// window, the state shown after a login, Escape and the menus, the in-place
// rename, the right-click menus, the sizes and the splitter, the tray.
#include "gatekeep/qt/main_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "gatekeep/console/admin_dialogs.h"
#include "gatekeep/console/client_dialogs.h"
#include "gatekeep/qt/console_tray.h"
#include "gatekeep/qt/directory_tree_model.h"
#include "gatekeep/qt/online_list_model.h"
#include "gatekeep/qt/testing/console_window_fixture.h"
#include "platform/file_util.h"
#include "platform/registry.h"

namespace kex::gatekeep::qt {
namespace {

namespace fs = std::filesystem;
using console::CommandResult;
using console::ConsoleButton;
using console::ConsoleCommand;
using console::testing::Fill;

// Helpers over the fixture's window_, console_ and scripted ui_; each reads the widgets as the
// user would see them.
class MainWindowTest : public testing::ConsoleWindowFixture {
 protected:
  // The ten buttons' enabled states, in the order of ConsoleButton.
  std::string EnabledButtons() const {
    // One character per button, '1' when enabled; for example "0000000001" means only the
    // administrator button is usable.
    std::string out;
    for (ConsoleButton b : {ConsoleButton::kAddArea, ConsoleButton::kAddClient, ConsoleButton::kDelete,
                            ConsoleButton::kEdit, ConsoleButton::kFind, ConsoleButton::kStartStop,
                            ConsoleButton::kServerSetup, ConsoleButton::kAccountMenu, ConsoleButton::kLogMenu,
                            ConsoleButton::kAdminMenu}) {
      out += window_->button(b)->isEnabled() ? '1' : '0';
    }
    return out;
  }
  std::vector<std::string> DetailValues() const {
    std::vector<std::string> out;
    for (int i = 0; i < window_->details_view()->topLevelItemCount(); ++i) {
      // Column 1 of each top-level details row; the tests index rows by position, for example row
      // 1 is the client IP.
      out.push_back(window_->details_view()->topLevelItem(i)->text(1).toStdString());
    }
    return out;
  }
  void Click(ConsoleButton b) {
    QTest::mouseClick(window_->button(b), Qt::LeftButton);
    // Spin lets posted work and the refresh it triggers finish before the caller asserts.
    Spin();
  }
  // A client added under the DVR root with the Add A Client button.
  TreeItem AddClientByButton(const std::string& name) {
    EXPECT_EQ(console_->Select(console_->directory().roots().dvr), CommandResult::kDone);
    // The refresh brings the Add A Client button's enabled state up to date with the new selection
    // before it is clicked. The queued dialog answers the client dialog with `name`, and the new
    // client is then the selection that is returned.
    window_->Refresh();
    ui_.dialogs.push_back(Fill<console::ClientInfoDialog>([name](console::ClientInfoDialog& d) { d.name = name; }));
    Click(ConsoleButton::kAddClient);
    return console_->selected();
  }
  // The open in-place editor (a closed one lingers hidden until deleted).
  QLineEdit* RenameEditor() const {
    for (QLineEdit* e : window_->tree_view()->findChildren<QLineEdit*>("rename_editor")) {
      if (e->isVisible()) return e;
    }
    // nullptr means no edit is open; Editing is built on it.
    return nullptr;
  }
  bool Editing() const { return RenameEditor() != nullptr; }
};

TEST_F(MainWindowTest, TheLockedWindowOffersOnlyTheAdministratorLogin) {
  // The password typed later, "sESAME", differs in case from this one and still unlocks the
  // console.
  StartConsole("Sesame");
  OpenWindow();  // the posted login prompt is cancelled by the scripted ui
  ASSERT_EQ(ui_.dialogs_run, std::vector<console::DialogKind>{console::DialogKind::kAdminLogin});
  EXPECT_EQ(window_->windowTitle().toStdString(), "Authentication Server -- Offline");
  // Only the last character is '1': while locked, only the administrator button works.
  EXPECT_EQ(EnabledButtons(), "0000000001");
  EXPECT_FALSE(window_->tree_view()->isEnabled());
  EXPECT_FALSE(window_->online_view()->isEnabled());
  EXPECT_FALSE(window_->details_view()->isEnabled());
  EXPECT_EQ(window_->button(ConsoleButton::kAdminMenu)->toolTip().toStdString(), "Exit");

  // The close box does nothing and stores nothing.
  window_->resize(900, 700);
  // close() returns false because CloseWindow refuses while locked. The 900x700 resize is not
  // stored, and the stored sizes stay 600, 480, 386.
  EXPECT_FALSE(window_->close());
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(console_->StoredWindowSizes(), (console::WindowSizes{600, 480, 386}));

  // Escape: the logged-out administrator menu; its login unlocks.
  choices_ = {ConsoleCommand::kLogin};
  ui_.dialogs.push_back(Fill<console::AdminLoginDialog>([](console::AdminLoginDialog& d) { d.password = "sESAME"; }));
  // The key is sent to the tree view and reaches the window's Escape handler, which opens the
  // logged-out administrator menu; choices_ answers it with Login.
  QTest::keyClick(window_->tree_view(), Qt::Key_Escape);
  ASSERT_EQ(menus_.size(), 1u);
  EXPECT_EQ(menus_[0].commands(), (std::vector<ConsoleCommand>{ConsoleCommand::kLogin, ConsoleCommand::kAlwaysOnTop}));
  // Always On Top is listed but disabled while logged out, in line with RunCommand skipping it
  // while locked.
  EXPECT_FALSE(menus_[0].Find(ConsoleCommand::kAlwaysOnTop)->enabled);
  EXPECT_FALSE(console_->locked());
  // With a root selected, Delete and Edit stay grey (positions three and four); everything else is
  // enabled.
  EXPECT_EQ(EnabledButtons(), "1100111111");  // the DVR root is selected
  EXPECT_TRUE(window_->tree_view()->isEnabled());
  EXPECT_EQ(DirectoryTreeModel::ItemOf(window_->tree_view()->currentIndex()), console_->directory().roots().dvr);

  // Logged out again from the menu: everything but the administrator button greys.
  choices_ = {ConsoleCommand::kLogout};
  // The administrator button opens the logged-in menu, and choices_ picks Logout from it.
  Click(ConsoleButton::kAdminMenu);
  EXPECT_EQ(menus_[1].commands(),
            (std::vector<ConsoleCommand>{ConsoleCommand::kLogout, ConsoleCommand::kChangePassword,
                                         ConsoleCommand::kImportAccount, ConsoleCommand::kExportAccount,
                                         ConsoleCommand::kAlwaysOnTop, ConsoleCommand::kExit}));
  EXPECT_EQ(EnabledButtons(), "0000000001");
  EXPECT_FALSE(window_->tree_view()->isEnabled());
}

TEST_F(MainWindowTest, ALoginShowsInTheTreeTheOnlineListTheDetailsAndTheStatusLine) {
  StartConsole();
  OpenWindow();
  const TreeItem cam = AddClientByButton("Gate Cam");
  AddClientByButton("Yard Cam");
  Click(ConsoleButton::kStartStop);
  ASSERT_TRUE(console_->running());
  EXPECT_EQ(window_->windowTitle().toStdString(), "Authentication Server -- Online");
  EXPECT_EQ(window_->button(ConsoleButton::kStartStop)->toolTip().toStdString(), "Stop Service");
  // Read as online over the two clients added; no client has logged in yet.
  EXPECT_EQ(window_->status_line()->text().toStdString(), "Status: [ Client: 0 / 2 ]");

  console_->ReportLoginAccepted({{7, 1, 70, "Gate Cam", "10.0.0.7"}, 0});  // as the network side would
  Spin();
  // The tick is fired by hand, because the count on the status line follows that timer rather than
  // each login report.
  console_->OnTimer(console::kTimerClientCount);  // the 5-second count
  Spin();
  EXPECT_EQ(window_->status_line()->text().toStdString(), "Status: [ Client: 1 / 2 ]");
  ASSERT_EQ(window_->online_model().rowCount(), 1);
  EXPECT_EQ(window_->online_model().index(0, 0).data().toString(), "Gate Cam");
  EXPECT_EQ(window_->online_model().index(0, 1).data().toString(), "10.0.0.7");

  // Clicking the client in the tree shows its details and its online row.
  const QModelIndex index = window_->tree_model().IndexOf(cam);
  window_->tree_view()->scrollTo(index);
  // The row was scrolled into view first, so the centre of its visual rect lies inside the
  // viewport.
  QTest::mouseClick(window_->tree_view()->viewport(), Qt::LeftButton, {},
                    window_->tree_view()->visualRect(index).center());
  Spin();
  EXPECT_EQ(console_->selected(), cam);
  const std::vector<std::string> details = DetailValues();
  ASSERT_EQ(details.size(), 6u);
  EXPECT_EQ(details[0], "Gate Cam");
  EXPECT_EQ(details[1], "10.0.0.7");
  EXPECT_NE(details[5], " ");
  // A client selected: the two add buttons grey, while Delete, Edit and the rest are enabled.
  EXPECT_EQ(EnabledButtons(), "0011111111");
  EXPECT_EQ(window_->online_view()->currentIndex().row(), 0);

  // A double click on a details row shows it; on the online row, View/Edit.
  QTreeWidgetItem* ip_row = window_->details_view()->topLevelItem(1);
  // The signals are emitted directly, standing in for real double clicks.
  emit window_->details_view()->itemDoubleClicked(ip_row, 1);
  EXPECT_EQ(ConsoleMessages().back(), "Client IP:\n\n10.0.0.7");
  emit window_->online_view()->doubleClicked(window_->online_model().index(0, 0));
  EXPECT_EQ(ui_.dialogs_run.back(), console::DialogKind::kClientInfo);

  // The logout takes the row away and the details follow.
  console_->ReportSessionEnded({{7, 1, 70, "Gate Cam", "10.0.0.7"}, console::SessionEnd::kClosed});
  Spin();
  EXPECT_EQ(window_->online_model().rowCount(), 0);
  EXPECT_EQ(DetailValues()[1], "0.0.0.0");
}

TEST_F(MainWindowTest, EscapeOpensTheAdministratorMenuUnlessAnAreaIsBeingRenamed) {
  StartConsole();
  OpenWindow();
  QTest::keyClick(window_->tree_view(), Qt::Key_Escape);
  EXPECT_EQ(menus_.size(), 1u);

  Click(ConsoleButton::kAddArea);  // the new area's name is edited at once
  ASSERT_TRUE(Editing());
  ASSERT_NE(RenameEditor(), nullptr);
  EXPECT_EQ(RenameEditor()->text().toStdString(), "Area");
  EXPECT_EQ(RenameEditor()->maxLength(), 32);
  // The editor takes Escape and ends the edit, so the window's handler never sees the key and no
  // second menu opens.
  QTest::keyClick(RenameEditor(), Qt::Key_Escape);
  Spin();
  EXPECT_FALSE(Editing());
  EXPECT_EQ(menus_.size(), 1u);  // the edit ended, no menu
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainWindowTest, ADuplicateAreaNameRestartsTheEdit) {
  StartConsole();
  OpenWindow();
  Click(ConsoleButton::kAddArea);
  const TreeItem area = console_->selected();
  ASSERT_TRUE(Editing());
  // The name is taken already, so EndRename reports kNameExists, shows the message, and the editor
  // reopens holding "Area".
  RenameEditor()->setText("dvr list");
  QTest::keyClick(RenameEditor(), Qt::Key_Return);
  Spin();
  EXPECT_EQ(ConsoleMessages().back(), "This name \"dvr list\" already exists.");
  ASSERT_TRUE(Editing()) << "the edit starts again";
  EXPECT_EQ(RenameEditor()->text().toStdString(), "Area");

  RenameEditor()->setText("Yard");
  QTest::keyClick(RenameEditor(), Qt::Key_Return);
  Spin();
  EXPECT_FALSE(Editing());
  EXPECT_EQ(window_->tree_model().IndexOf(area).data().toString(), "Yard");
  // The area is found under the lower-case "yard" after being named "Yard".
  EXPECT_TRUE(console_->directory().areas().Find("yard").has_value());
}

TEST_F(MainWindowTest, ARightClickSelectsTheItemOnlyWhenACommandIsChosen) {
  StartConsole();
  OpenWindow();
  const TreeItem a = AddClientByButton("a cam");
  const TreeItem b = AddClientByButton("b cam");
  ASSERT_EQ(console_->Select(a), CommandResult::kDone);
  Spin();
  const QPoint at_b = window_->tree_view()->visualRect(window_->tree_model().IndexOf(b)).center();

  // A nullopt choice dismisses the menu, so `before` never runs and the selection stays on a.
  choices_ = {std::nullopt};  // dismissed
  window_->ShowTreeMenu(at_b);
  ASSERT_EQ(menus_.size(), 1u);
  EXPECT_EQ(menus_[0].commands(),
            (std::vector<ConsoleCommand>{ConsoleCommand::kEdit, ConsoleCommand::kMove, ConsoleCommand::kDelete}));
  EXPECT_EQ(console_->selected(), a);

  choices_ = {ConsoleCommand::kEdit};
  const std::size_t dialogs = ui_.dialogs_run.size();
  // Choosing Edit runs Select(b) first, so the client dialog opens for b and the tree's current
  // row follows it.
  window_->ShowTreeMenu(at_b);
  EXPECT_EQ(console_->selected(), b);
  ASSERT_EQ(ui_.dialogs_run.size(), dialogs + 1);
  EXPECT_EQ(ui_.dialogs_run.back(), console::DialogKind::kClientInfo);
  EXPECT_EQ(DirectoryTreeModel::ItemOf(window_->tree_view()->currentIndex()), b);

  // A root offers the two additions; "Add A Area" there starts its rename.
  choices_ = {ConsoleCommand::kAddArea};
  // The EMap root's menu; its Add A Area goes through RunCommand's kAddArea path, which starts the
  // rename of the new area.
  window_->ShowTreeMenu(window_->tree_view()->visualRect(window_->tree_model().IndexOf(
                                                             console_->directory().roots().emap))
                            .center());
  EXPECT_EQ(menus_.back().commands(),
            (std::vector<ConsoleCommand>{ConsoleCommand::kAddArea, ConsoleCommand::kAddClient}));
  EXPECT_EQ(console_->directory().TypeOf(console_->selected()), 2);  // an EMap area
  EXPECT_TRUE(Editing());
}

TEST_F(MainWindowTest, TheLogAndAccountMenusCallTheConsole) {
  const fs::path bin = temp_.path() / "bin";
  fs::create_directories(bin);
  ASSERT_TRUE(platform::WriteFileAtomic(bin / "ledgerview", "#!/bin/sh\n").ok());
  std::vector<fs::path> started;
  StartConsole();
  MainWindowOptions options;
  options.program_folder = bin;
  // The stub records the path instead of launching anything, so the test sees the path the console
  // builds from program_folder.
  options.start_program = [&](const fs::path& program, const std::vector<std::string>&) {
    started.push_back(program);
    return Status::Ok();
  };
  OpenWindow(std::move(options));

  choices_ = {ConsoleCommand::kViewLog};
  Click(ConsoleButton::kLogMenu);
  // The service has not been started in this test.
  EXPECT_FALSE(menus_.back().Find(ConsoleCommand::kViewNotification)->enabled);  // stopped
  EXPECT_FALSE(menus_.back().Find(ConsoleCommand::kViewLog)->checked);
  EXPECT_EQ(started, std::vector<fs::path>{bin / "ledgerview"});

  choices_ = {ConsoleCommand::kAdSetup};
  Click(ConsoleButton::kAccountMenu);
  EXPECT_EQ(ConsoleMessages().back(),
            "The directory settings are not available in this version of the account library.");
  accounts_.password_setup_result = KL_WINDOW_OK;
  choices_ = {ConsoleCommand::kPasswordSetup};
  Click(ConsoleButton::kAccountMenu);
  EXPECT_EQ(TodayEvents(*console_).back().message, "Change System Setting (Account Setup)");
  // The modal scope around password setup has closed by the time the command returns.
  EXPECT_FALSE(qt_ui_.modal_open());

  // Always On Top from the administrator menu, checked while on.
  choices_ = {ConsoleCommand::kAlwaysOnTop};
  Click(ConsoleButton::kAdminMenu);
  EXPECT_TRUE(window_->always_on_top());
  EXPECT_TRUE(window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // A dismissed menu, opened only to read the check mark on Always On Top.
  choices_ = {std::nullopt};
  Click(ConsoleButton::kAdminMenu);
  EXPECT_TRUE(menus_.back().Find(ConsoleCommand::kAlwaysOnTop)->checked);
}

TEST_F(MainWindowTest, SizesAreClampedWhenReadAndWhenStored) {
  {
    // A stored width of 500 (written by hand; the console never stores it).
    auto hklm = platform::Registry::Open(temp_.root(), platform::Hive::kLocalMachine);
    ASSERT_TRUE(hklm.ok());
    ASSERT_TRUE((*hklm)->CreateKey(kMainKey).ok());
    ASSERT_TRUE((*hklm)->SetDword(kMainKey, "AS_Width", 500).ok());
    ASSERT_TRUE((*hklm)->SetDword(kMainKey, "AS_List_Width", 100).ok());
  }
  StartConsole();
  OpenWindow();
  // The stored 500 comes back as 600 and 100 as 188; the height keeps its default of 480.
  EXPECT_EQ(window_->width(), 600);
  EXPECT_EQ(window_->height(), 480);
  EXPECT_EQ(window_->list_width(), 188);
  EXPECT_EQ(window_->minimumSize(), QSize(600, 480));

  window_->resize(1000, 700);
  Spin();
  // Tree width is the window width less 14 less the list width: 1000 - 14 - 188 = 798; height 700
  // - 74 = 626.
  EXPECT_EQ(window_->tree_view()->geometry(), QRect(6, 42, 1000 - 14 - 188, 700 - 74));
  window_->DragSplitterTo(300);
  // Dragging to x = 300 gives lists of 1000 - 298 - 14 = 688.
  EXPECT_EQ(window_->list_width(), 1000 - 298 - 14);
  EXPECT_EQ(window_->online_view()->geometry().width(), 688);
  window_->DragSplitterTo(700);  // the lists would get 286: nothing moves
  EXPECT_EQ(window_->list_width(), 688);

  window_->resize(600, 480);  // the lists give way to the tree's 188
  Spin();
  // The tree keeps its 188, and the lists take the rest: 600 - 14 - 188 = 398.
  EXPECT_EQ(window_->list_width(), 398);
  window_->DragSplitterTo(250);  // lists of 338 are too narrow
  EXPECT_EQ(window_->list_width(), 398);
  ASSERT_TRUE(window_->close());
  EXPECT_TRUE(console_->closed());
  // The close is accepted now that the console is unlocked, and it stores the clamped sizes.
  EXPECT_EQ(console_->StoredWindowSizes(), (console::WindowSizes{600, 480, 398}));
}

TEST_F(MainWindowTest, ARightToLeftLanguageMirrorsTheWindow) {
  StartConsole();
  OpenWindow();
  window_->resize(800, 600);
  window_->setLayoutDirection(Qt::RightToLeft);
  Spin();
  EXPECT_EQ(window_->button(ConsoleButton::kAdminMenu)->geometry().x(), 6);
  EXPECT_EQ(window_->button(ConsoleButton::kAddArea)->geometry().right(), 800 - 7);
  // Mirrored, the tree sits at the right edge: with the default list width of 386, it is 800 - 14
  // - 386 = 400 wide and starts at x = 394.
  EXPECT_EQ(window_->tree_view()->geometry(), QRect(800 - 6 - 400, 42, 400, 600 - 74));
  EXPECT_EQ(window_->online_view()->geometry().x(), 6);
  // The splitter is dragged in the mirrored window: 300 from the right edge.
  window_->DragSplitterTo(800 - 300);
  // The same 488 that a drag to x = 300 gives from the left in an 800-wide window.
  EXPECT_EQ(window_->list_width(), 800 - 298 - 14);
}

TEST_F(MainWindowTest, MinimisingHidesTheWindowOnlyWhereThereIsATray) {
  struct Case {
    bool tray;
    bool hidden;
  };
  // Each case starts its own console and window and tears them down at the end of the loop, so the
  // second case starts clean.
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.tray ? "with a tray" : "without a tray");
    StartConsole();
    MainWindowOptions options;
    options.tray_available = c.tray;
    OpenWindow(std::move(options));
    window_->showMinimized();
    // Extra spins let the posted hide from changeEvent run.
    Spin(20);
    EXPECT_EQ(!window_->isVisible(), c.hidden);
    EXPECT_EQ(window_->tray().visible(), c.tray);
    // A click on the tray icon (or a second start) brings it back.
    qt_ui_.RaiseWindow();
    Spin();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->tray().visible());
    TearDown();
  }
}

}  // namespace
}  // namespace kex::gatekeep::qt
