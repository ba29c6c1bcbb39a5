// The main window: its controls, their layout and how they follow the
// console's state. Commands, menus, keys and closing are in
// main_window_commands.cpp.
#include "gatekeep/qt/main_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QLineEdit>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include "common/qtui/language_ui.h"
#include "gatekeep/directory/records.h"
#include "gatekeep/qt/console_icons.h"
#include "gatekeep/qt/console_state_probe.h"
#include "gatekeep/qt/console_tray.h"
#include "gatekeep/qt/directory_tree_model.h"
#include "gatekeep/qt/notification_window.h"
#include "gatekeep/qt/online_list_model.h"
#include "gatekeep/qt/qt_console_loop.h"

namespace kex::gatekeep::qt {

namespace {

using console::ConsoleButton;

QString Q(std::string_view text) { return qtui::ToQString(text); }

// The strip between the tree and the lists: the west-east cursor, and a
// drag that moves the splitter.
class SplitterHandle final : public QWidget {
 public:
  // Reports the cursor's x while the left button is held; the window turns that x into a list
  // width.
  SplitterHandle(QWidget* parent, std::function<void(int)> dragged) : QWidget(parent), dragged_(std::move(dragged)) {
    setCursor(Qt::SizeHorCursor);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    // mapToParent turns the handle-local position into window coordinates, which DragSplitterTo
    // expects.
    if ((event->buttons() & Qt::LeftButton) != 0) dragged_(mapToParent(event->position().toPoint()).x());
  }
  // Accepting the press makes the handle receive the following move events itself instead of
  // passing the press on to the window beneath.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

 private:
  std::function<void(int)> dragged_;
};

// The in-place editor of an area's name: at most 32 characters.
class RenameDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      // The limit is applied only when the default editor is a QLineEdit.
      line->setMaxLength(static_cast<int>(kMaxNameLength));
      line->setObjectName(QStringLiteral("rename_editor"));
    }
    return editor;
  }
};

// Line breaks of an address shown on one line.
QString OneLine(const std::string& text) {
  QString line = Q(text);
  // The CRLF pair is replaced first; otherwise replacing the lone newline would leave a stray
  // carriage return. A bare carriage return is left as is.
  line.replace(QLatin1String("\r\n"), QLatin1String(" "));
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return line;
}

}  // namespace

MainWindow::MainWindow(console::ConsoleController& console, QtConsoleUi& ui, MainWindowOptions options,
                       QWidget* parent)
    : QWidget(parent), console_(console), ui_(ui), model_(console), options_(std::move(options)) {
  setObjectName(QStringLiteral("console_window"));
  setWindowIcon(TrayIcon(console::kProgramIcon));
  setMinimumSize(console::kMinWindowWidth, console::kMinWindowHeight);
  // The controls must exist before ApplyLayout positions them and before the language is applied
  // to them.
  BuildControls();
  notifications_ = new NotificationWindow(console_.notice_list(), ui_.context(), this);
  notifications_->hide();
  tray_ = new ConsoleTray(options_.tray_available, this);
  connect(tray_, &ConsoleTray::restoreRequested, this, [this] { RaiseWindow(); });
  if (ui_.context().language != nullptr) qtui::ApplyLanguage(*this, *ui_.context().language);

  const console::WindowSizes stored = console_.StoredWindowSizes();
  // The stored list width is only a request: ApplyLayout writes back the width LayOutWindow
  // actually gives.
  list_width_ = static_cast<int>(stored.list_width);
  resize(static_cast<int>(stored.width), static_cast<int>(stored.height));
  ApplyLayout();

  // Attached here and detached first thing in the destructor, so the UI holds this window only
  // while it exists.
  ui_.Attach(this, this);
  loop_ = new QtConsoleLoop(console_, ui_, this);
  // During a burst of reports the two lists repaint at most every
  // kBurstPaintMs: painting them after every slice would take the GUI
  // thread's time from the work itself.
  burst_paint_ = new QTimer(this);
  burst_paint_->setSingleShot(true);
  burst_paint_->setInterval(kBurstPaintMs);
  // Re-enabling updates repaints the two viewports, so the rows changed during the pause appear
  // together.
  connect(burst_paint_, &QTimer::timeout, this, [this] {
    tree_view_->viewport()->setUpdatesEnabled(true);
    online_view_->viewport()->setUpdatesEnabled(true);
  });
  loop_->set_after_work([this] {
    // A pause starts only while work is still left and no pause is running. During a burst the
    // lists therefore paint at most once per kBurstPaintMs.
    if (loop_->work_left() && !burst_paint_->isActive()) {
      tree_view_->viewport()->setUpdatesEnabled(false);
      online_view_->viewport()->setUpdatesEnabled(false);
      burst_paint_->start();
    }
    // The title, status line and buttons are refreshed after every slice; only the two list
    // viewports wait.
    Refresh();
  });
  connect(loop_, &QtConsoleLoop::consoleEnded, this, [this](int code) { End(code); });
  // The first Refresh runs before the loop starts, so the window shows the console's state before
  // any work is done.
  Refresh();
  loop_->Start();
}

// Detaches before the children are torn down. The notification window and tray are hidden
// explicitly.
MainWindow::~MainWindow() {
  ui_.Attach(nullptr, nullptr);
  if (notifications_ != nullptr) notifications_->hide();
  if (tray_ != nullptr) tray_->Hide();
}

void MainWindow::BuildControls() {
  BuildTree();
  BuildLists();
  BuildButtons();
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status_line"));
  splitter_ = new SplitterHandle(this, [this](int x) { DragSplitterTo(x); });
  splitter_->setObjectName(QStringLiteral("splitter"));
  // Raised above the views it overlaps; ApplyLayout raises it again after each placement.
  splitter_->raise();
  // Replays the directory's stored expansions and selection into the freshly built tree view.
  ApplyTreeState();
}

void MainWindow::BuildTree() {
  tree_model_ = new DirectoryTreeModel(console_.directory().tree(), this);
  tree_view_ = new QTreeView(this);
  tree_view_->setObjectName(QStringLiteral("directory_tree"));
  tree_view_->setHeaderHidden(true);
  tree_view_->setUniformRowHeights(true);
  // Item views never open an editor by themselves; renames arrive through the model's
  // renameRequested signal.
  tree_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_view_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  tree_view_->setItemDelegate(new RenameDelegate(tree_view_));
  tree_view_->setModel(tree_model_);
  connect(tree_view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { TreeCurrentChanged(current); });
  connect(tree_view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ShowTreeMenu(pos); });
  // The tree remembers what the person expands, so the console's own
  // expansions (a new client, Find) are never lost.
  connect(tree_view_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    // Expansions made by this window (syncing_) are not written back; only the person's clicks
    // change the tree's stored state.
    if (!syncing_) console_.directory().tree().SetExpanded(DirectoryTreeModel::ItemOf(index), true);
  });
  connect(tree_view_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (!syncing_) console_.directory().tree().SetExpanded(DirectoryTreeModel::ItemOf(index), false);
  });
  connect(tree_model_, &DirectoryTreeModel::expandRequested, this, [this](const QModelIndex& index, bool expanded) {
    syncing_ = true;
    tree_view_->setExpanded(index, expanded);
    syncing_ = false;
  });
  connect(tree_model_, &DirectoryTreeModel::selectionRequested, this,
          [this](const QModelIndex& index) { SelectInTree(index); });
  // A model reset collapses the view and drops its selection, so both are replayed from the
  // directory tree.
  connect(tree_model_, &QAbstractItemModel::modelReset, this, [this] { ApplyTreeState(); });
  connect(
      tree_model_, &DirectoryTreeModel::renameRequested, this,
      [this](quint32 item, const QString& text) { FinishRename(item, text); }, Qt::QueuedConnection);
}

void MainWindow::BuildLists() {
  online_model_ = new OnlineListModel(console_.online(), console_.lookup(), this);
  online_view_ = new QTreeView(this);
  online_view_->setObjectName(QStringLiteral("online_list"));
  // A report list: a flat tree view with rows of one height and no row
  // header, so a login or logout costs one row, not a pass over every row
  // (a table's row header walks all of its sections on each removal).
  online_view_->setRootIsDecorated(false);
  online_view_->setItemsExpandable(false);
  online_view_->setUniformRowHeights(true);
  online_view_->setAllColumnsShowFocus(true);
  online_view_->header()->setStretchLastSection(true);
  online_view_->header()->setSectionsClickable(false);
  online_view_->header()->setSectionsMovable(false);
  online_view_->setWordWrap(false);
  online_view_->setTextElideMode(Qt::ElideRight);
  online_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  online_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  online_view_->setSelectionMode(QAbstractItemView::SingleSelection);
  online_view_->setModel(online_model_);
  connect(online_view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { OnlineCurrentChanged(current); });
  // A double-click on an online row runs the same Edit command as the edit button.
  connect(online_view_, &QAbstractItemView::doubleClicked, this, [this] { RunCommand(console::ConsoleCommand::kEdit); });

  details_view_ = new QTreeWidget(this);
  details_view_->setObjectName(QStringLiteral("details_list"));
  details_view_->setColumnCount(2);
  details_view_->setHeaderHidden(true);
  details_view_->setRootIsDecorated(false);
  details_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  details_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The details rows are created once here; RefreshDetails only rewrites their texts.
  for (std::size_t i = 0; i < console::kDetailRows; ++i) details_view_->addTopLevelItem(new QTreeWidgetItem());
  connect(details_view_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    const int row = details_view_->indexOfTopLevelItem(item);
    // An item not found gives -1 and is ignored. Refresh runs either way.
    if (row >= 0) console_.ShowDetailRow(static_cast<std::size_t>(row));
    Refresh();
  });
}

void MainWindow::BuildButtons() {
  struct Made {
    ConsoleButton id;
    const char* name;
  };
  const Made made[] = {
      {ConsoleButton::kAddArea, "add_area_button"},   {ConsoleButton::kAddClient, "add_client_button"},
      {ConsoleButton::kDelete, "delete_button"},      {ConsoleButton::kEdit, "edit_button"},
      {ConsoleButton::kFind, "find_button"},          {ConsoleButton::kStartStop, "service_button"},
      {ConsoleButton::kServerSetup, "setup_button"},  {ConsoleButton::kAccountMenu, "account_button"},
      {ConsoleButton::kLogMenu, "log_button"},        {ConsoleButton::kAdminMenu, "admin_button"},
  };
  for (const Made& m : made) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(m.name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(console::kButtonSize, console::kButtonSize);
    // Every button starts with its not-running icon; Refresh swaps the start-stop icon when the
    // running state differs from shown_running_.
    b->setIcon(ButtonIcon(m.id, false));
    connect(b, &QToolButton::clicked, this, [this, id = m.id] { PressButton(id); });
    // ApplyLayout and Refresh index buttons_ with operator[], so every id they use must be in this
    // table.
    buttons_[m.id] = b;
  }
}

QToolButton* MainWindow::button(ConsoleButton id) const {
  auto it = buttons_.find(id);
  // Returns null for an id not in the table instead of inserting one, as operator[] would.
  return it == buttons_.end() ? nullptr : it->second;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyLayout();
}

QRect MainWindow::Place(const console::Rect& r) const {
  // A right-to-left language mirrors the window, as its layout does.
  return QStyle::visualRect(layoutDirection(), rect(), QRect(r.x, r.y, r.width, r.height));
}

void MainWindow::ApplyLayout() {
  const std::optional<console::WindowLayout> l = console::LayOutWindow(width(), height(), list_width_);
  // Without a layout for this size, every control keeps its current geometry.
  if (!l) return;
  list_width_ = l->list_width;
  tree_view_->setGeometry(Place(l->tree));
  online_view_->setGeometry(Place(l->online_list));
  details_view_->setGeometry(Place(l->details_list));
  // A fixed size: a new status text then asks the window for no layout pass
  // (the window has no layout; every login would post one).
  const QRect status = Place(l->status_line);
  status_->setFixedSize(status.size());
  status_->move(status.topLeft());
  splitter_->setGeometry(Place(l->splitter));
  splitter_->raise();
  const ConsoleButton directory[] = {ConsoleButton::kAddArea, ConsoleButton::kAddClient, ConsoleButton::kDelete,
                                     ConsoleButton::kEdit, ConsoleButton::kFind};
  // The five directory buttons take the layout's directory_buttons slots in this order.
  for (std::size_t i = 0; i < 5; ++i) buttons_[directory[i]]->setGeometry(Place(l->directory_buttons[i]));
  buttons_[ConsoleButton::kStartStop]->setGeometry(Place(l->start_stop));
  buttons_[ConsoleButton::kServerSetup]->setGeometry(Place(l->server_setup));
  buttons_[ConsoleButton::kAccountMenu]->setGeometry(Place(l->account_menu));
  buttons_[ConsoleButton::kLogMenu]->setGeometry(Place(l->log_menu));
  buttons_[ConsoleButton::kAdminMenu]->setGeometry(Place(l->admin_menu));
  online_view_->setColumnWidth(0, l->online_name_column);
  // The label column gets the list width less the value column and 4 pixels.
  details_view_->setColumnWidth(0, l->list_width - l->details_value_column - 4);
  details_view_->setColumnWidth(1, l->details_value_column);
}

void MainWindow::DragSplitterTo(int x) {
  // In right-to-left layouts the handle's x is mirrored back into logical coordinates: width 800
  // and x 300 give 500.
  const int logical_x = layoutDirection() == Qt::RightToLeft ? width() - x : x;
  const std::optional<int> lists = console::DragSplitter(width(), logical_x);
  // Returns without change when DragSplitter gives no width.
  if (!lists) return;
  list_width_ = *lists;
  ApplyLayout();
}

console::WindowSizes MainWindow::CurrentSizes() const {
  return console::WindowSizes{static_cast<uint32_t>(width()), static_cast<uint32_t>(height()),
                              static_cast<uint32_t>(list_width_)};
}

void MainWindow::Refresh() {
  const QString title = Q(console_.Title());
  // The title is set only when it changed; the button tooltips below are handled the same way.
  if (windowTitle() != title) setWindowTitle(title);
  status_->setText(Q(console_.StatusLine()));
  const bool running = console_.running();
  for (const console::ImageButton& b : model_.ImageButtons()) {
    QToolButton* button = buttons_[b.id];
    button->setEnabled(b.enabled);
    const QString tip = Q(b.tooltip);
    if (button->toolTip() != tip) button->setToolTip(tip);
  }
  // The start-stop icon is rebuilt only when the running state flips.
  if (shown_running_ != running) {
    buttons_[ConsoleButton::kStartStop]->setIcon(ButtonIcon(ConsoleButton::kStartStop, running));
    shown_running_ = running;
  }
  const bool enabled = model_.ControlsEnabled();
  tree_view_->setEnabled(enabled);
  online_view_->setEnabled(enabled);
  details_view_->setEnabled(enabled);
  RefreshDetails();
  tray_->Update(model_.Tray());
  RefreshNotifications();
}

void MainWindow::RefreshDetails() {
  const std::array<console::DetailRow, console::kDetailRows> rows = console_.Details();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    QTreeWidgetItem* item = details_view_->topLevelItem(static_cast<int>(i));
    const QString label = Q(rows[i].label);
    const QString value = OneLine(rows[i].value);
    if (item->text(0) != label) item->setText(0, label);
    if (item->text(1) != value) {
      item->setText(1, value);
      item->setToolTip(1, Q(rows[i].value));
    }
  }
}

void MainWindow::RefreshNotifications() {
  // The window's rows follow the notice list while it is open.
  const notify::NoticeList& list = console_.notice_list();
  // The notice count plus the first row's time, client and message serve as a cheap check for a
  // change; nothing happens unless one of them differs.
  const std::string first = list.size() == 0 ? std::string()
                                             : list.row(0).time + '\n' + list.row(0).client + '\n' + list.row(0).message;
  if (list.size() == shown_notices_ && first == shown_first_notice_) return;
  shown_notices_ = list.size();
  shown_first_notice_ = first;
  // An open notification window is refreshed only when that check found a change.
  if (notifications_->isVisible()) notifications_->Refresh();
}

void MainWindow::ApplyTreeState() {
  const DirectoryTree& tree = console_.directory().tree();
  syncing_ = true;
  // A depth-first walk with an explicit stack, starting from kNoItem as the top-level parent.
  // Leaves are skipped. Children of collapsed items are still visited, so their own expansions are
  // restored too.
  std::vector<TreeItem> open{kNoItem};
  while (!open.empty()) {
    const TreeItem parent = open.back();
    open.pop_back();
    for (std::size_t row = 0, n = tree.ChildCount(parent); row < n; ++row) {
      const TreeItem item = tree.ChildAt(parent, row);
      if (!tree.HasChildren(item)) continue;
      if (tree.IsExpanded(item)) tree_view_->setExpanded(tree_model_->IndexOf(item), true);
      open.push_back(item);
    }
  }
  syncing_ = false;
  // Runs after syncing_ is cleared; SelectInTree sets the flag again itself.
  SelectInTree(tree_model_->IndexOf(tree.selected()));
}

void MainWindow::SelectInTree(const QModelIndex& index) {
  // Returns early when the index is already current, so no currentChanged signal is raised
  // needlessly.
  if (tree_view_->currentIndex() == index) return;
  syncing_ = true;
  if (index.isValid()) {
    tree_view_->setCurrentIndex(index);
    tree_view_->scrollTo(index);
  } else {
    // An invalid index clears both the current item and the selection.
    tree_view_->selectionModel()->clearCurrentIndex();
    tree_view_->clearSelection();
  }
  syncing_ = false;
}

void MainWindow::TreeCurrentChanged(const QModelIndex& current) {
  // Only a change made by the person is passed to the console. A change the window made itself
  // only updates the online list.
  if (!syncing_) {
    console_.Select(DirectoryTreeModel::ItemOf(current));
    Refresh();
  }
  // An online client's row is selected and shown with it.
  const int row = online_model_->RowOfItem(DirectoryTreeModel::ItemOf(current));
  // RowOfItem gives a negative row for an item not in the online list, which clears that list's
  // selection.
  const QModelIndex online = row >= 0 ? online_model_->index(row, 0) : QModelIndex();
  if (online_view_->currentIndex() == online) return;
  // The flag is saved and restored, not cleared, because this can run inside SelectInTree while
  // syncing_ is already true.
  const bool was = syncing_;
  syncing_ = true;
  if (online.isValid()) {
    online_view_->setCurrentIndex(online);
    online_view_->scrollTo(online);
  } else {
    online_view_->selectionModel()->clearCurrentIndex();
    online_view_->clearSelection();
  }
  syncing_ = was;
}

void MainWindow::OnlineCurrentChanged(const QModelIndex& current) {
  // Selections made by the window itself, and cleared selections, are not passed to the console.
  if (syncing_ || !current.isValid()) return;
  console_.SelectOnlineClient(online_model_->ItemAt(current.row()));
  Refresh();
}

int RunConsoleWindow(console::ConsoleController& console, QtConsoleUi& ui, MainWindowOptions options) {
  // Copied before options is moved into the window.
  const std::filesystem::path state_file = options.state_file;
  MainWindow window(console, ui, std::move(options));
  std::optional<ConsoleStateProbe> probe;
  // A probe is made only when a state file is given. It is declared after the window, so it is
  // destroyed first.
  if (!state_file.empty()) probe.emplace(window, state_file);
  // The console's end code becomes the application's exit code, which exec returns.
  QObject::connect(&window, &MainWindow::ended, qApp, [](int code) { QCoreApplication::exit(code); });
  window.show();
  window.raise();
  window.activateWindow();
  return QApplication::exec();
}

}  // namespace kex::gatekeep::qt
