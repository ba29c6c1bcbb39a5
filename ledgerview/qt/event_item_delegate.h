// Draws the event list's cells as the list has always drawn them: one line,
// an ellipsis at the end, and the column's alignment only when the text
// fits; a text that does not fit starts at the left.
//
// Thread-safety: UI thread only.
#pragma once

#include <QStyledItemDelegate>

#include "ledgerview/core/event_fields.h"

class QFontMetrics;

namespace kex::ledgerview {

// The alignment of `text` in a cell `cell_width` pixels wide of `column`
// (2 pixels inside the cell on each side).
Qt::Alignment CellAlignment(Column column, const QString& text, const QFontMetrics& metrics, int cell_width);

class EventItemDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace kex::ledgerview
