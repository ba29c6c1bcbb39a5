// EventTableModel: the event list as a Qt table model over the browser's
// EventRows. It holds no copy of the events: a cell asks its row from the
// rows on demand, and the texts of the last rows shown (about a screenful)
// are cached, so painting a row reads it once, not once per cell.
//
// Columns: ID and Type centred, Message left-aligned, Message Time centred;
// titles and type names from the language table; the time as date and time
// in the model's locale (the user's, by default), short format.
//
// Thread-safety: GUI thread only (Qt models are). The rows themselves may be
// shared with other threads; they guard themselves.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ledgerview/core/event_fields.h"
#include "ledgerview/core/event_rows.h"
#include "ledgerview/core/ledgerview_texts.h"

namespace kex::ledgerview {

// The local date and time of an OLE date (days since 30 December 1899, the
// fraction the time of day, also for days before that date); invalid for a
// value that is not finite or lies outside the years 100 to 9999.
QDateTime DateTimeFromOle(double ole);

using RowTexts = std::array<QString, kColumnCount>;

class EventTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kCachedRows = 128;

  // `rows` must outlive the model; it is read, never copied.
  EventTableModel(EventRows& rows, TextLookup lookup, QLocale locale = QLocale::system(),
                  QObject* parent = nullptr);

  // At most INT_MAX rows: the list's limit is 2^31 rows, one more than Qt
  // can count.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  // DisplayRole: the cell's text; TextAlignmentRole: the column's alignment.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Horizontal DisplayRole: the column title.
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The number of rows listed, beyond what rowCount can say.
  uint64_t RowCount() const { return rows_.RowCount(); }

  // The four texts of `row` as the list shows them; all empty when the row
  // cannot be read.
  const RowTexts& Texts(uint64_t row) const;
  QString ColumnTitleText(Column column) const;
  static Qt::Alignment ColumnAlignment(Column column);

  // Tells the views that the rows changed (an open, a reload, a filter) and
  // forgets the cached texts. Call it after every change of the rows.
  void Reset();

 private:
  struct CachedRow {
    uint64_t row = UINT64_MAX;
    RowTexts texts;
  };

  RowTexts Read(uint64_t row) const;

  EventRows& rows_;
  TextLookup lookup_;
  QLocale locale_;
  mutable std::vector<CachedRow> cache_;  // slot row % kCachedRows
};

}  // namespace kex::ledgerview
