/*
 * Serialises what the console MainWindow shows to compact JSON, every 100 ms, from a timer started
 * in the constructor. Snapshot reads the title, visibility and status line, and each image button
 * under a fixed JSON name. It also reads the expanded tree rows, the online list, any visible
 * rename editor, and the active modal and popup. Positions are global screen centre points.
 * WriteIfChanged passes each snapshot to the StateFile.
 */
#include "gatekeep/qt/console_state_probe.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>

#include "gatekeep/qt/directory_tree_model.h"
#include "gatekeep/qt/main_window.h"

namespace kex::gatekeep::qt {
namespace {

// The timer period; 100 ms gives ten snapshots a second.
constexpr int kIntervalMs = 100;

struct ButtonName {
  console::ConsoleButton id;
  const char* name;
};
// The JSON keys of the buttons differ from the icon file stems; for example, the start/stop button
// is "service".
constexpr ButtonName kButtons[] = {
    {console::ConsoleButton::kAddArea, "add_area"},       {console::ConsoleButton::kAddClient, "add_client"},
    {console::ConsoleButton::kDelete, "delete"},          {console::ConsoleButton::kEdit, "edit"},
    {console::ConsoleButton::kFind, "find"},              {console::ConsoleButton::kStartStop, "service"},
    {console::ConsoleButton::kServerSetup, "setup"},      {console::ConsoleButton::kAccountMenu, "account"},
    {console::ConsoleButton::kLogMenu, "log"},            {console::ConsoleButton::kAdminMenu, "admin"},
};

const char* ImageName(TreeImage image) {
  switch (image) {
    case kImageRoot:
      return "root";
    case kImageArea:
      return "area";
    case kImageClientOffline:
      return "offline";
    case kImageClientOnline:
      return "online";
  }
  // Returned for a value outside the four images.
  return "?";
}

// Maps the centre of a rect given in the widget's own coordinates to a global screen point, as [x,
// y].
QJsonArray Center(const QWidget& widget, const QRect& local) {
  const QPoint c = widget.mapToGlobal(local.center());
  return QJsonArray{c.x(), c.y()};
}

// The expanded rows of the tree under `parent`, depth first, with the image
// each shows.
void AddTreeRows(const QTreeView& view, const DirectoryTree& directory, const QModelIndex& parent, int depth,
                 QJsonArray& rows) {
  // Only column 0 is read. The recursion descends only into expanded rows, so collapsed subtrees
  // are left out.
  const QAbstractItemModel& model = *view.model();
  for (int r = 0; r < model.rowCount(parent); ++r) {
    const QModelIndex index = model.index(r, 0, parent);
    QJsonObject row{{"name", index.data(Qt::DisplayRole).toString()}, {"depth", depth}};
    // A row the directory has no image for gets no "image" key.
    if (const std::optional<TreeImage> image = directory.Image(DirectoryTreeModel::ItemOf(index))) {
      row["image"] = ImageName(*image);
    }
    const QRect rect = view.visualRect(index);
    // A row without a valid visual rect gets no "center" key.
    if (rect.isValid()) row["center"] = Center(*view.viewport(), rect);
    row["selected"] = view.currentIndex() == index;
    rows.append(row);
    // Depth first: a row's children follow it directly, each one level deeper.
    if (view.isExpanded(index)) AddTreeRows(view, directory, index, depth + 1, rows);
  }
}

}  // namespace

ConsoleStateProbe::ConsoleStateProbe(MainWindow& window, std::filesystem::path file)
    : window_(window), file_(std::move(file)) {
  timer_.setInterval(kIntervalMs);
  // Each timeout builds a fresh snapshot. The timer is a member, so it stops when the probe is
  // destroyed.
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { WriteIfChanged(); });
  timer_.start();
}

QByteArray ConsoleStateProbe::Snapshot() const {
  QJsonObject state;
  state["title"] = window_.windowTitle();
  state["visible"] = window_.isVisible();
  state["status"] = window_.status_line()->text();

  QJsonObject buttons;
  for (const ButtonName& b : kButtons) {
    const QToolButton* button = window_.button(b.id);
    // button() is dereferenced unchecked, so every entry of kButtons needs a button in the window.
    buttons[b.name] = QJsonObject{{"enabled", button->isEnabled()}, {"center", Center(*button, button->rect())}};
  }
  state["buttons"] = buttons;

  const QTreeView& tree = *window_.tree_view();
  state["tree_enabled"] = tree.isEnabled();
  QJsonArray rows;
  // A default QModelIndex is the model's invisible root, so the walk starts at the top-level rows
  // at depth 0.
  AddTreeRows(tree, window_.tree_model().tree(), {}, 0, rows);
  state["tree"] = rows;

  QJsonArray online;
  const QAbstractItemModel& list = *window_.online_view()->model();
  for (int r = 0; r < list.rowCount(); ++r) {
    // Column 0 is read as the name and column 1 as the IP.
    online.append(QJsonObject{{"name", list.index(r, 0).data().toString()}, {"ip", list.index(r, 1).data().toString()}});
  }
  state["online"] = online;

  QJsonObject editor;
  // If more than one editor is visible, the last one found wins; none leaves an empty object.
  for (const QLineEdit* e : tree.findChildren<QLineEdit*>(QStringLiteral("rename_editor"))) {
    if (e->isVisible()) editor = QJsonObject{{"text", e->text()}, {"center", Center(*e, e->rect())}};
  }
  state["rename_editor"] = editor;

  const QWidget* modal = QApplication::activeModalWidget();
  // An empty title when no modal window is active.
  state["modal"] = modal != nullptr ? modal->windowTitle() : QString();
  state["popup"] = QApplication::activePopupWidget() != nullptr;
  return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

void ConsoleStateProbe::WriteIfChanged() {
  file_.Write(Snapshot());
}

}  // namespace kex::gatekeep::qt
