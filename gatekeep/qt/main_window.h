// MainWindow: the server console's main window. It shows the client
// directory as a tree (DirectoryTreeModel), the clients online
// (OnlineListModel), the details of the selected client, the status line and
// the ten image buttons, and opens the administrator, log, account and tree
// menus. Every button, menu item, key and mouse action calls the console
// controller; what is enabled, checked, shown or said comes from the
// controller and MainWindowModel. The window only lays the controls out
// (window_layout.h), follows the tree's and the list's notifications, and
// refreshes its state after every command and every slice of posted work.
// During a burst of posted work (a login storm) the tree and the online list
// repaint at most every kBurstPaintMs; the rest of the window follows each
// slice.
//
// The window owns the console loop (QtConsoleLoop: posted work and timers on
// this thread), the notification window and the tray icon, and attaches
// itself to the ui so that the console's account menu, raise and
// notification requests reach it. It takes its language (texts, font,
// direction) from the ui's DialogContext.
//
// Keys and mouse: Escape opens the administrator menu (an in-place rename
// takes it to end the edit instead); a right click on a tree item opens its
// menu and selects the item when a command is chosen; dragging between the
// tree and the lists moves the splitter; a double click on an online row
// opens View/Edit, on a details row shows it in a message.
//
// Closing: the close box and Exit go through ConsoleController::CloseWindow
// (ignored while locked; the sizes are stored; the close may be cancelled).
// When the console ends (closed, or the program must end), `ended` is
// emitted with the exit code; RunConsoleWindow ends the event loop with it.
//
// Minimising hides the window in the tray while the desktop has one; without
// a tray it minimises as usual, so it is never out of reach.
//
// Object names: "console_window", "directory_tree", "online_list",
// "details_list", "status_line", "splitter", the buttons "add_area_button",
// "add_client_button", "delete_button", "edit_button", "find_button",
// "service_button", "setup_button", "account_button", "log_button",
// "admin_button".
//
// Ownership: the controller and the ui are not owned and must outlive the
// window. Thread-safety: GUI thread only (the console thread).
#pragma once

#include <QWidget>
#include <filesystem>
#include <map>
#include <optional>

#include "gatekeep/console/console_controller.h"
#include "gatekeep/console/main_window_model.h"
#include "gatekeep/console/window_layout.h"
#include "gatekeep/qt/console_menus.h"
#include "gatekeep/qt/qt_console_ui.h"

class QLabel;
class QTimer;
class QToolButton;
class QTreeView;
class QTreeWidget;

namespace kex::gatekeep::qt {

class ConsoleTray;
class DirectoryTreeModel;
class NotificationWindow;
class OnlineListModel;
class QtConsoleLoop;

struct MainWindowOptions {
  // Where the log browser is looked for; empty: the program's own folder.
  std::filesystem::path program_folder;
  // Starts the log browser; empty: a detached process that inherits this
  // program's environment (and so its data root).
  console::ProgramStarter start_program;
  // Whether the desktop has a tray; nullopt asks the desktop.
  std::optional<bool> tray_available;
  // Opens popup menus; empty: QMenu::exec.
  MenuRunner run_menu;
  // Where RunConsoleWindow writes the window's state for tests driving the
  // program from outside (ConsoleStateProbe); empty: nowhere.
  std::filesystem::path state_file;
};

class MainWindow : public QWidget, private ConsoleWindowHooks {
  Q_OBJECT

 public:
  MainWindow(console::ConsoleController& console, QtConsoleUi& ui, MainWindowOptions options = {},
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // Shows the console's state: title, status line, buttons, greying, details,
  // tray. Called after every command and every slice of posted work.
  void Refresh();
  // Runs a menu command (also what the directory buttons run).
  void RunCommand(console::ConsoleCommand command);
  // A click on an image button.
  void PressButton(console::ConsoleButton button);
  // The menus, opened at the mouse position.
  void ShowAdminMenu();
  void ShowLogMenu();
  void ShowAccountMenu() override;
  // The right-click menu of the tree item at `pos` (tree viewport position).
  void ShowTreeMenu(const QPoint& pos);
  // Starts the in-place rename of `item`.
  void StartRename(TreeItem item);
  // The splitter dragged to `x` (window coordinates).
  void DragSplitterTo(int x);

  // The window's sizes as the close box stores them.
  console::WindowSizes CurrentSizes() const;
  int list_width() const { return list_width_; }
  bool always_on_top() const { return on_top_; }

  QTreeView* tree_view() const { return tree_view_; }
  QTreeView* online_view() const { return online_view_; }
  QTreeWidget* details_view() const { return details_view_; }
  QLabel* status_line() const { return status_; }
  QToolButton* button(console::ConsoleButton id) const;
  DirectoryTreeModel& tree_model() const { return *tree_model_; }
  OnlineListModel& online_model() const { return *online_model_; }
  NotificationWindow& notifications() const { return *notifications_; }
  ConsoleTray& tray() const { return *tray_; }
  QtConsoleLoop& loop() const { return *loop_; }

 signals:
  // The console ended; the program ends with `code`.
  void ended(int code);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // ConsoleWindowHooks (ShowAccountMenu above)
  void RaiseWindow() override;
  void ShowNotifications(bool center) override;
  bool NotificationsVisible() const override;

  void BuildControls();
  void BuildTree();
  void BuildLists();
  void BuildButtons();
  void ApplyLayout();
  QRect Place(const console::Rect& r) const;
  void RefreshDetails();
  void RefreshNotifications();
  // Expands what the tree holds expanded and selects its selection (after
  // the model was built or reset).
  void ApplyTreeState();
  void SelectInTree(const QModelIndex& index);
  void TreeCurrentChanged(const QModelIndex& current);
  void OnlineCurrentChanged(const QModelIndex& current);
  void FinishRename(TreeItem item, const QString& text);
  // Opens `items` at the mouse and runs the chosen command; `before` runs
  // first when one is chosen.
  void RunMenu(const console::Menu& items, const std::function<void()>& before = {});
  void ToggleAlwaysOnTop();
  void StartLogBrowser();
  void End(int code);

  console::ConsoleController& console_;
  QtConsoleUi& ui_;
  console::MainWindowModel model_;
  MainWindowOptions options_;

  DirectoryTreeModel* tree_model_ = nullptr;
  OnlineListModel* online_model_ = nullptr;
  QTreeView* tree_view_ = nullptr;
  QTreeView* online_view_ = nullptr;
  QTreeWidget* details_view_ = nullptr;
  QLabel* status_ = nullptr;
  QWidget* splitter_ = nullptr;
  std::map<console::ConsoleButton, QToolButton*> buttons_;
  NotificationWindow* notifications_ = nullptr;
  ConsoleTray* tray_ = nullptr;
  QtConsoleLoop* loop_ = nullptr;
  static constexpr int kBurstPaintMs = 250;
  QTimer* burst_paint_ = nullptr;  // running: the lists' repaints are held back

  int list_width_ = console::kDefaultListWidth;
  bool on_top_ = false;
  bool syncing_ = false;  // the views are being set from the console's state
  bool ended_ = false;
  std::optional<bool> shown_running_;
  std::size_t shown_notices_ = 0;
  std::string shown_first_notice_;
};

// Opens the console's main window for `console` (started already) and runs
// the Qt event loop until the console ends; returns the program's exit code
// (or the code QCoreApplication::exit was given). REQUIRES: a QApplication
// exists; `ui` is the ui the console was created with (or the ui a routing
// ui hands the console's questions to).
int RunConsoleWindow(console::ConsoleController& console, QtConsoleUi& ui, MainWindowOptions options = {});

}  // namespace kex::gatekeep::qt
