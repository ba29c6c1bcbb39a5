// OnlineListModel: the console's online list as a two-column Qt model
// ("Client Name", "Client IP"), in login order. It keeps a copy of the rows
// that the list's change notifications keep up to date one row at a time (a
// login inserts one row, a logout removes one), so the view never takes the
// list's lock.
//
// Ownership: the list is not owned and must outlive the model; the model is
// the list's observer while it lives. Thread-safety: GUI thread only, which
// is the thread that changes the list.
#pragma once

#include <QAbstractTableModel>
#include <deque>
#include <vector>

#include "common/language/ui_text.h"
#include "gatekeep/console/online_list.h"

namespace kex::gatekeep::qt {

class OnlineListModel final : public QAbstractTableModel, private console::OnlineListObserver {
  Q_OBJECT

 public:
  static constexpr int kItemRole = Qt::UserRole + 1;  // the client's tree item

  OnlineListModel(console::OnlineList& list, const language::TextLookup& lookup, QObject* parent = nullptr);
  ~OnlineListModel() override;

  // The row of the client whose tree item is `item`; -1 when it is not online.
  int RowOfItem(TreeItem item) const;
  TreeItem ItemAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct Row {
    QString name;
    QString address;
    TreeItem item = kNoItem;
  };
  static Row RowOf(const console::OnlineEntry& entry);

  // OnlineListObserver
  void EntryAdded(std::size_t row, const console::OnlineEntry& entry) override;
  void EntryUpdated(std::size_t row, const console::OnlineEntry& entry) override;
  void EntryRemoved(std::size_t row) override;
  void Cleared() override;

  console::OnlineList& list_;
  QString headers_[2];
  std::deque<Row> rows_;  // logouts come mostly in login order: off the front
};

}  // namespace kex::gatekeep::qt
