/*
 * Makes the event list's cells single-line, cut with a trailing ellipsis, and aligned by
 * CellTextAlign. That function also decides cell alignment for printing, so the screen and the
 * printout choose alignment by the same rule.
 */
#include "ledgerview/qt/event_item_delegate.h"

#include <QFontMetrics>

#include "ledgerview/print/print_layout.h"

namespace kex::ledgerview {

namespace {
constexpr int kInset = 2;  // pixels between a cell's edge and its text
}

Qt::Alignment CellAlignment(Column column, const QString& text, const QFontMetrics& metrics, int cell_width) {
  // A 100-pixel cell leaves 96 pixels for text.
  const int available = cell_width - 2 * kInset;
  const CellAlign align = CellTextAlign(column, metrics.horizontalAdvance(text), available);
  return (align == CellAlign::kCentre ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
}

void EventItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // Indexes outside the known columns keep the base delegate's options.
  if (index.column() < 0 || index.column() >= kColumnCount) return;
  option->displayAlignment =
      CellAlignment(static_cast<Column>(index.column()), option->text, option->fontMetrics, option->rect.width());
  option->textElideMode = Qt::ElideRight;
  // Clearing WrapText keeps every cell to one line, so the elide mode applies.
  option->features &= ~QStyleOptionViewItem::WrapText;
}

}  // namespace kex::ledgerview
