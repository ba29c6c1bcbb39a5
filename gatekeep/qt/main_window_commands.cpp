// The main window's commands: buttons, menus, the in-place rename, keys,
// the log browser, Always On Top, the tray and closing. Each asks the
// console controller and then shows the console's state again.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QTreeView>

#include "common/qtui/language_ui.h"
#include "gatekeep/qt/console_tray.h"
#include "gatekeep/qt/directory_tree_model.h"
#include "gatekeep/qt/main_window.h"
#include "gatekeep/qt/notification_window.h"

namespace kex::gatekeep::qt {

namespace {

using console::ConsoleButton;
using console::ConsoleCommand;

// The log browser, detached, with this program's environment.
Status StartDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  QProcess process;
  process.setProgram(QString::fromStdString(program.string()));
  QStringList args;
  for (const std::string& a : arguments) args << QString::fromStdString(a);
  process.setArguments(args);
  process.setStandardInputFile(QProcess::nullDevice());
  if (!process.startDetached()) {
    return Status::IoError("cannot start " + program.string() + ": " + process.errorString().toStdString());
  }
  return Status::Ok();
}

}  // namespace

// Each image button becomes a menu command, a direct controller call or a menu. The five directory
// buttons return through RunCommand, which refreshes on its own. The three menu buttons return
// through RunMenu, which refreshes only when a command is chosen. Only Start/Stop and Server Setup
// fall out of the switch to the Refresh at the end, so no path refreshes twice.
void MainWindow::PressButton(ConsoleButton button) {
  switch (button) {
    case ConsoleButton::kAddArea:
      return RunCommand(ConsoleCommand::kAddArea);
    case ConsoleButton::kAddClient:
      return RunCommand(ConsoleCommand::kAddClient);
    case ConsoleButton::kDelete:
      return RunCommand(ConsoleCommand::kDelete);
    case ConsoleButton::kEdit:
      return RunCommand(ConsoleCommand::kEdit);
    case ConsoleButton::kFind:
      return RunCommand(ConsoleCommand::kFind);
    case ConsoleButton::kStartStop:
      console_.ToggleService();
      break;
    case ConsoleButton::kServerSetup:
      console_.ServerSetup();
      break;
    case ConsoleButton::kAccountMenu:
      return ShowAccountMenu();
    case ConsoleButton::kLogMenu:
      return ShowLogMenu();
    case ConsoleButton::kAdminMenu:
      return ShowAdminMenu();
  }
  Refresh();
}

// Every case except Exit breaks to the closing Refresh, so the window shows the controller's state
// as each command leaves it.
void MainWindow::RunCommand(ConsoleCommand command) {
  switch (command) {
    case ConsoleCommand::kLogout:
      console_.Logout();
      break;
    case ConsoleCommand::kChangePassword:
      console_.ChangePassword();
      break;
    case ConsoleCommand::kExit:
      // A refused close already refreshes inside closeEvent, and an accepted one has ended the
      // console, so the Refresh below is skipped.
      close();  // as the close box
      return;
    case ConsoleCommand::kLogin:
      console_.Login();
      break;
    case ConsoleCommand::kExportAccount:
      console_.ExportBackup();
      break;
    case ConsoleCommand::kImportAccount:
      console_.ImportBackup();
      break;
    case ConsoleCommand::kRename:
      // Renames whatever the controller has selected; StartRename does nothing when BeginRename
      // refuses the item.
      StartRename(console_.selected());
      break;
    case ConsoleCommand::kDelete:
      console_.DeleteSelected();
      break;
    case ConsoleCommand::kFind:
      console_.FindClient();
      break;
    case ConsoleCommand::kMove:
      console_.MoveClient();
      break;
    case ConsoleCommand::kAddArea:
      // The new area is selected and its name edited at once.
      if (console_.AddArea() == console::CommandResult::kDone) StartRename(console_.selected());
      break;
    case ConsoleCommand::kAddClient:
      console_.AddClient();
      break;
    case ConsoleCommand::kViewInformation:
      console_.NotSupported();
      break;
    case ConsoleCommand::kEdit:
      console_.EditClient();
      break;
    case ConsoleCommand::kLogSetup:
      console_.LogSetup();
      break;
    case ConsoleCommand::kViewLog:
      StartLogBrowser();
      break;
    case ConsoleCommand::kViewNotification:
      console_.ViewNotification();
      break;
    case ConsoleCommand::kAdSetup: {
      // The account library's dialogs nest the event loop too.
      QtConsoleUi::ModalScope modal(ui_);
      console_.DirectorySettings();
      break;
    }
    case ConsoleCommand::kPasswordSetup: {
      QtConsoleUi::ModalScope modal(ui_);
      // The native window id is handed to the controller converted to a 64-bit integer, inside the
      // same modal scope as the directory settings; the scope closes at the brace, before Refresh.
      console_.PasswordSetup(static_cast<uint64_t>(winId()));
      break;
    }
    case ConsoleCommand::kAlwaysOnTop:
      // While locked the toggle is skipped even if chosen; the administrator menu also shows the
      // item disabled then.
      if (!console_.locked()) ToggleAlwaysOnTop();
      break;
  }
  Refresh();
}

void MainWindow::StartLogBrowser() {
  // With no folder given, the folder that holds the running executable is used; with no starter
  // given, StartDetached launches the browser.
  const std::filesystem::path folder = options_.program_folder.empty()
                                           ? std::filesystem::path(QCoreApplication::applicationDirPath().toStdString())
                                           : options_.program_folder;
  console_.ViewLog(folder, options_.start_program ? options_.start_program : console::ProgramStarter(StartDetached));
}

void MainWindow::RunMenu(const console::Menu& items, const std::function<void()>& before) {
  // An empty menu opens nothing and runs nothing, not even `before`.
  if (items.empty()) return;
  QMenu menu(this);
  FillMenu(menu, items);
  QAction* chosen = nullptr;
  {
    // A popup nests the event loop: posted work waits for it.
    QtConsoleUi::ModalScope modal(ui_);
    const QPoint cursor = QCursor::pos();
    // A scripted run_menu replaces QMenu::exec, so tests can pick or dismiss an item without a
    // real popup.
    chosen = options_.run_menu ? options_.run_menu(menu, cursor) : menu.exec(BottomAlignedAt(menu, cursor));
  }
  // The modal scope has ended before the command runs, so the command's own dialogs open outside
  // the popup's scope. A dismissed menu gives no command, so nothing is selected and nothing is
  // refreshed.
  const std::optional<ConsoleCommand> command = CommandOf(chosen);
  if (!command) return;
  if (before) before();
  RunCommand(*command);
}

void MainWindow::ShowAdminMenu() { RunMenu(model_.AdminMenu(on_top_)); }

void MainWindow::ShowLogMenu() { RunMenu(model_.LogMenu()); }

void MainWindow::ShowAccountMenu() { RunMenu(model_.AccountMenu()); }

void MainWindow::ShowTreeMenu(const QPoint& pos) {
  // The item is captured by value, so Select applies to the item under the cursor when the menu
  // opened, even if the selection changes while the popup is open.
  const TreeItem item = DirectoryTreeModel::ItemOf(tree_view_->indexAt(pos));
  // The item is selected only when a command is chosen.
  RunMenu(model_.TreeMenu(item), [this, item] { console_.Select(item); });
}

void MainWindow::StartRename(TreeItem item) {
  // The row is scrolled into view and made current before edit() opens the editor on it.
  if (!console_.BeginRename(item)) return;
  const QModelIndex index = tree_model_->IndexOf(item);
  tree_view_->scrollTo(index);
  tree_view_->setCurrentIndex(index);
  tree_view_->edit(index);
}

void MainWindow::FinishRename(TreeItem item, const QString& text) {
  // A name that exists already: the console said so; the edit starts again.
  if (console_.EndRename(item, text.toStdString()) == console::RenameOutcome::kNameExists) StartRename(item);
  Refresh();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Escape opens the administrator menu instead of closing anything (an
  // open rename editor takes the key first and ends the edit).
  if (event->key() == Qt::Key_Escape) {
    // The key is accepted so it does not travel on to a parent.
    event->accept();
    ShowAdminMenu();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MainWindow::ToggleAlwaysOnTop() {
  on_top_ = !on_top_;
  // Visibility is read before the flag changes, because setting a window flag hides a visible
  // top-level window.
  const bool was_visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on_top_);
  if (was_visible) show();  // changing the flags hides the window
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // End's own close() arrives here with ended_ set, and is accepted without asking the controller
  // a second time.
  if (ended_) {
    event->accept();
    return;
  }
  // The controller may refuse the close, for example while locked. The window then stays open and
  // is refreshed, and the stored sizes are left as they were.
  if (console_.CloseWindow(CurrentSizes()) != console::CommandResult::kDone) {
    event->ignore();
    Refresh();
    return;
  }
  event->accept();
  End(0);
}

// Idempotent. ended_ is set before close(), so the closeEvent that close() triggers takes the
// early accept, and `ended` is emitted exactly once.
void MainWindow::End(int code) {
  if (ended_) return;
  ended_ = true;
  notifications_->hide();
  tray_->Hide();
  if (isVisible()) close();
  emit ended(code);
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A change of layout direction lays the controls out again, which mirrors them for right-to-left
  // languages.
  if (event->type() == QEvent::LayoutDirectionChange) ApplyLayout();
  if (event->type() != QEvent::WindowStateChange) return;
  if ((windowState() & Qt::WindowMinimized) != 0) {
    // Into the tray, where there is one; otherwise minimised as usual.
    if (tray_->available()) {
      tray_->Update(model_.Tray());
      tray_->Show();
      // The hide is posted to the next loop turn instead of running inside the state change. It is
      // skipped if the tray was hidden in the meantime, for example by RaiseWindow.
      QTimer::singleShot(0, this, [this] {
        if (tray_->visible()) hide();
      });
    }
  } else {
    // Any state that is not minimised takes the icon out of the tray.
    tray_->Hide();
  }
}

void MainWindow::RaiseWindow() {
  tray_->Hide();
  // Clears only the minimised bit, keeps the other state bits and adds active; show() is needed
  // because a window sent to the tray is hidden.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

void MainWindow::ShowNotifications(bool center) {
  // The list is rebuilt before the window appears, so it opens with the current notices.
  notifications_->Refresh();
  notifications_->ShowWindow(center);
}

bool MainWindow::NotificationsVisible() const { return notifications_->isVisible(); }

}  // namespace kex::gatekeep::qt
