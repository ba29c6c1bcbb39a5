/*
 * Pins down the fit boundary: a centred column stays centred only when the text's advance is at
 * most the cell width minus 4, and the message column is left-aligned at any width.
 */
#include "ledgerview/qt/event_item_delegate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

namespace kex::ledgerview {
namespace {

TEST(EventItemDelegateTest, CentredColumnsKeepTheirAlignmentOnlyWhenTheTextFits) {
  const QFontMetrics metrics(QApplication::font());
  const QString text = "cam-garage";
  const int width = metrics.horizontalAdvance(text);
  struct Case {
    Column column;
    int cell_width;
    Qt::Alignment horizontal;
  };
  // At width + 4 the available space equals the text's advance, which still fits; at width + 3 it
  // is one pixel short.
  const Case cases[] = {
      {Column::kId, width + 4, Qt::AlignHCenter},      // fits exactly inside the 2-pixel insets
      {Column::kId, width + 3, Qt::AlignLeft},         // one pixel short
      {Column::kMessageTime, width + 40, Qt::AlignHCenter},
      {Column::kMessage, width + 40, Qt::AlignLeft},   // the message column is always left
  };
  for (const Case& c : cases) {
    const Qt::Alignment got = CellAlignment(c.column, text, metrics, c.cell_width);
    EXPECT_EQ(got & Qt::AlignHorizontal_Mask, c.horizontal) << static_cast<int>(c.column) << " " << c.cell_width;
    EXPECT_TRUE(got & Qt::AlignVCenter);
  }
}

}  // namespace
}  // namespace kex::ledgerview
