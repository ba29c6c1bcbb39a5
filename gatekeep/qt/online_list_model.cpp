/*
 * Mirrors the console's OnlineList as a two-column table, keeping its own deque of Row copies. The
 * constructor registers the model as the list's observer and copies the entries that Observe
 * returns. After that, EntryAdded, EntryUpdated, EntryRemoved and Cleared each apply one list
 * change to the copy, with the matching begin/end notifications, so views update row by row. The
 * destructor unregisters the model, so the list stops calling it. Each row also carries its tree
 * item, exposed through kItemRole, RowOfItem and ItemAt.
 */
#include "gatekeep/qt/online_list_model.h"

#include "common/qtui/language_ui.h"
#include "gatekeep/console/console_texts.h"

namespace kex::gatekeep::qt {

OnlineListModel::OnlineListModel(console::OnlineList& list, const language::TextLookup& lookup, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  headers_[0] = qtui::ToQString(language::Text(lookup, console::texts::kColumnClientName));
  headers_[1] = qtui::ToQString(language::Text(lookup, console::texts::kColumnClientIp));
  // Registration and the first copy of the rows come from the same Observe call, and the rows are
  // kept in list order.
  for (const console::OnlineEntry& entry : list_.Observe(this)) rows_.push_back(RowOf(entry));
}

OnlineListModel::~OnlineListModel() { list_.Observe(nullptr); }

OnlineListModel::Row OnlineListModel::RowOf(const console::OnlineEntry& entry) {
  return Row{qtui::ToQString(entry.name), qtui::ToQString(entry.address), entry.item};
}

// Linear search: returns the first row holding that item, or -1 when no row does.
int OnlineListModel::RowOfItem(TreeItem item) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].item == item) return static_cast<int>(i);
  }
  return -1;
}

// Out-of-range rows, -1 included, map to kNoItem.
TreeItem OnlineListModel::ItemAt(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? rows_[static_cast<std::size_t>(row)].item
                                                                    : kNoItem;
}

int OnlineListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int OnlineListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant OnlineListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return index.column() == 0 ? row.name : row.address;
    case kItemRole:
      // The item goes out as an unsigned 32-bit value, which a reader converts back to TreeItem.
      return static_cast<quint32>(row.item);
    default:
      return {};
  }
}

QVariant OnlineListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1) return {};
  return headers_[section];
}

void OnlineListModel::EntryAdded(std::size_t row, const console::OnlineEntry& entry) {
  const int r = static_cast<int>(row);
  // Qt needs beginInsertRows before the storage changes and endInsertRows after it, both with the
  // same one-row range taken from the list's row index.
  beginInsertRows({}, r, r);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(row), RowOf(entry));
  endInsertRows();
}

void OnlineListModel::EntryUpdated(std::size_t row, const console::OnlineEntry& entry) {
  // An out-of-range row is ignored and nothing is signalled.
  if (row >= rows_.size()) return;
  rows_[row] = RowOf(entry);
  // Both columns of the one row are reported as changed.
  emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), 1));
}

void OnlineListModel::EntryRemoved(std::size_t row) {
  if (row >= rows_.size()) return;
  const int r = static_cast<int>(row);
  beginRemoveRows({}, r, r);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  endRemoveRows();
}

void OnlineListModel::Cleared() {
  // A reset rather than row-by-row removals, since every row goes at once.
  beginResetModel();
  rows_.clear();
  endResetModel();
}

}  // namespace kex::gatekeep::qt
