/*
 * Turns the visible state of a dialog into compact JSON and hands it to a qtui::StateFile on a
 * repeating 200 ms timer that starts in the constructor. Snapshot first picks the window to
 * describe: the dialog, or a modal window whose parent chain reaches the dialog. It then gathers
 * that window's named widgets, the tree rows in sight, its visible tabs and the active popup menu,
 * all in global screen coordinates. WriteIfChanged passes each snapshot to file_.Write.
 */
#include "keyledger/qt/dialog_state_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTabBar>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>
#include <cstdlib>

namespace kex::keyledger::qt {
namespace {

// 200 ms gives five snapshots a second.
constexpr int kIntervalMs = 200;

// The dialog's topmost window: the modal window open over it, if it is one
// of its own; the dialog otherwise.
QWidget& TopWindow(QWidget& window) {
  // A modal window counts only when the dialog is in its parent chain. A message box parented to
  // the dialog is described; a modal window of some other window is not, and the dialog is
  // described instead.
  QWidget* modal = QApplication::activeModalWidget();
  for (QWidget* w = modal; w != nullptr; w = w->parentWidget()) {
    if (w == &window) return *modal;
  }
  return window;
}

QString TextOf(const QWidget& w) {
  // displayText gives the masked bullets for a password box, never the typed password.
  if (const auto* e = qobject_cast<const QLineEdit*>(&w)) return e->displayText();
  if (const auto* b = qobject_cast<const QAbstractButton*>(&w)) return b->text();
  if (const auto* l = qobject_cast<const QLabel*>(&w)) return l->text();
  if (const auto* c = qobject_cast<const QComboBox*>(&w)) return c->currentText();
  if (const auto* g = qobject_cast<const QGroupBox*>(&w)) return g->title();
  return {};
}

QJsonObject Describe(const QWidget& w) {
  // The top-left corner in screen pixels, which is what an outside tool clicks at; non-checkable
  // buttons report checked as false.
  const QPoint at = w.mapToGlobal(QPoint(0, 0));
  const auto* button = qobject_cast<const QAbstractButton*>(&w);
  return QJsonObject{{"x", at.x()},
                     {"y", at.y()},
                     {"w", w.width()},
                     {"h", w.height()},
                     {"visible", w.isVisible()},
                     {"enabled", w.isEnabled()},
                     {"checked", button != nullptr && button->isCheckable() && button->isChecked()},
                     {"text", TextOf(w)}};
}

QJsonObject Widgets(QWidget& top) {
  QJsonObject widgets;
  for (QWidget* w : top.findChildren<QWidget*>()) {
    // Widgets of a child dialog are skipped here; they are described only when that dialog is
    // itself the top window.
    if (w->window() != &top) continue;  // a window of its own
    QString name = w->objectName();
    if (name.isEmpty()) {
      const auto* button = qobject_cast<const QAbstractButton*>(w);
      if (button == nullptr || button->text().isEmpty()) continue;
      // Mnemonic markers are dropped, so "&OK" becomes "button:OK". Two unnamed buttons with the
      // same text share a key, and the later one wins.
      name = QStringLiteral("button:") + QString(button->text()).remove(QLatin1Char('&'));
    }
    widgets[name] = Describe(*w);
  }
  return widgets;
}

// The rows in sight, top to bottom.
QJsonArray TreeRows(const QTreeView& tree) {
  QJsonArray rows;
  const QWidget& viewport = *tree.viewport();
  // Starts at the row under viewport point (1,1), the first row in sight, and walks down with
  // indexBelow, which enters expanded children. It stops at the first row whose top lies below the
  // viewport.
  for (QModelIndex i = tree.indexAt(QPoint(1, 1)); i.isValid(); i = tree.indexBelow(i)) {
    const QRect rect = tree.visualRect(i);
    if (rect.top() >= viewport.height()) break;
    int depth = 0;
    // Depth counts ancestors, so top-level rows are 0.
    for (QModelIndex p = i.parent(); p.isValid(); p = p.parent()) ++depth;
    const QPoint c = viewport.mapToGlobal(rect.center());
    rows.append(QJsonObject{{"text", i.data(Qt::DisplayRole).toString()},
                            {"x", c.x()},
                            {"y", c.y()},
                            {"depth", depth},
                            {"selected", tree.currentIndex() == i}});
  }
  return rows;
}

// The tabs of every tab bar in sight, in order.
QJsonArray Tabs(QWidget& top) {
  QJsonArray tabs;
  for (const QTabBar* bar : top.findChildren<QTabBar*>()) {
    // Hidden tab bars, and tab bars in other windows, add nothing.
    if (bar->window() != &top || !bar->isVisible()) continue;
    for (int i = 0; i < bar->count(); ++i) {
      const QPoint c = bar->mapToGlobal(bar->tabRect(i).center());
      tabs.append(QJsonObject{{"text", QString(bar->tabText(i)).remove(QLatin1Char('&'))},
                              {"x", c.x()},
                              {"y", c.y()},
                              {"current", bar->currentIndex() == i}});
    }
  }
  return tabs;
}

QJsonArray MenuItems(const QMenu& menu) {
  QJsonArray items;
  for (QAction* a : menu.actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    const QPoint c = menu.mapToGlobal(menu.actionGeometry(a).center());
    items.append(QJsonObject{{"text", QString(a->text()).remove(QLatin1Char('&'))},
                             {"x", c.x()},
                             {"y", c.y()},
                             {"enabled", a->isEnabled()}});
  }
  return items;
}

}  // namespace

DialogStateProbe::DialogStateProbe(QWidget& window, const QTreeView* tree, std::filesystem::path file)
    : window_(window), tree_(tree), file_(std::move(file)) {
  timer_.setInterval(kIntervalMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { WriteIfChanged(); });
  timer_.start();
}

std::unique_ptr<DialogStateProbe> DialogStateProbe::FromEnvironment(QWidget& window, const QTreeView* tree) {
  const char* file = std::getenv("KEX_DIALOG_STATE_FILE");
  // An empty value is treated as unset, so no probe and no timer exist.
  if (file == nullptr || *file == '\0') return nullptr;
  return std::make_unique<DialogStateProbe>(window, tree, file);
}

QByteArray DialogStateProbe::Snapshot() const {
  QWidget& top = TopWindow(window_);
  QJsonObject state{{"window", top.windowTitle()}, {"name", top.objectName()}, {"widgets", Widgets(top)}};
  // The rows come from the dialog's tree even while a modal child is on top, provided that tree is
  // visible.
  state["tree"] = tree_ != nullptr && tree_->isVisible() ? TreeRows(*tree_) : QJsonArray();
  state["tabs"] = Tabs(top);
  // activePopupWidget may be null or not a menu; both give an empty list.
  const auto* menu = qobject_cast<const QMenu*>(QApplication::activePopupWidget());
  state["menu"] = menu != nullptr ? MenuItems(*menu) : QJsonArray();
  return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

void DialogStateProbe::WriteIfChanged() {
  file_.Write(Snapshot());
}

}  // namespace kex::keyledger::qt
