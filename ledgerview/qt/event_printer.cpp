/*
 * Draws EventTableModel rows as printed pages that mimic the list on screen. ListMetricsOf
 * measures a live view, and DefaultListMetrics derives metrics from a font alone. Begin stores the
 * page, computes the print metrics and counts the pages, so it must run before PrintPage, which
 * reads metrics_ and pages_. PrintPage scales the painter from list pixels to device dots and
 * draws the title, footer, header and that page's rows. Print runs Begin and then draws the
 * printer's page range.
 */
#include "ledgerview/qt/event_printer.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QTableView>
#include <QTransform>
#include <algorithm>

#include "common/qtui/language_ui.h"

namespace kex::ledgerview {
namespace {

// The width the columns' standard shares are spread over when no view exists.
constexpr int kStandardListWidth = 960;

// `font` with its size in pixels: on the printer, one pixel is one page
// unit, whatever the printer's resolution.
QFont PixelSized(const QFont& font) {
  QFont out = font;
  // A font sized in points has a pixelSize of -1, so the resolved pixel size is used instead, and
  // it is never less than 1.
  if (out.pixelSize() <= 0) out.setPixelSize(std::max(QFontInfo(font).pixelSize(), 1));
  return out;
}

QRect ToQRect(const PageRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

}  // namespace

ListMetrics ListMetricsOf(const QTableView& view) {
  ListMetrics list;
  list.char_width = QFontMetrics(view.font()).averageCharWidth();
  list.row_height = view.verticalHeader()->defaultSectionSize();
  const QHeaderView* header = view.horizontalHeader();
  // A hidden header is measured by its size hint instead of its current height.
  list.header_height = header->isVisible() ? header->height() : header->sizeHint().height();
  for (int c = 0; c < kColumnCount; ++c) list.column_widths[static_cast<std::size_t>(c)] = view.columnWidth(c);
  list.dpi_x = view.logicalDpiX();
  list.dpi_y = view.logicalDpiY();
  return list;
}

ListMetrics DefaultListMetrics(const QFont& font) {
  const QFontMetrics fm(font);
  ListMetrics list;
  list.char_width = fm.averageCharWidth();
  // The row height is the font height plus 4, and the header height is the font height plus 8.
  list.row_height = fm.height() + 4;
  list.header_height = fm.height() + 8;
  for (int c = 0; c < kColumnCount; ++c) {
    list.column_widths[static_cast<std::size_t>(c)] = ColumnWidth(static_cast<Column>(c), kStandardListWidth);
  }
  return list;
}

EventPrinter::EventPrinter(const EventTableModel& model, QFont list_font, ListMetrics list, TextLookup lookup)
    : model_(model), font_(PixelSized(list_font)), list_(list), lookup_(std::move(lookup)) {}

void EventPrinter::set_list(QFont list_font, ListMetrics list) {
  font_ = PixelSized(list_font);
  list_ = list;
}

uint64_t EventPrinter::Begin(const QPrinter& printer) {
  return Begin(PrinterPage{printer.width(), printer.height(), printer.logicalDpiX(), printer.logicalDpiY()});
}

uint64_t EventPrinter::Begin(const PrinterPage& page) {
  page_ = page;
  metrics_ = ComputePrintMetrics(list_, page_);
  // An empty model gives 0 pages.
  pages_ = PageCount(model_.RowCount(), metrics_.rows_per_page);
  return pages_;
}

void EventPrinter::PrintPage(QPainter& painter, uint64_t page) {
  const PageScale scale = ComputePageScale(metrics_, list_, page_);
  const PageLayout layout = ComputePageLayout(metrics_, list_);

  painter.save();
  // The painter works in list pixels; this scale maps them to device dots, and save/restore hands
  // the caller back its own transform.
  painter.setTransform(QTransform::fromScale(static_cast<double>(scale.x_num) / scale.x_den,
                                             static_cast<double>(scale.y_num) / scale.y_den));
  painter.setPen(Qt::black);

  QFont bold = font_;
  bold.setBold(true);
  painter.setFont(bold);
  painter.drawText(ToQRect(layout.title), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   qtui::ToQString(title_));
  painter.drawLine(layout.footer_line_left, layout.footer_line_y, layout.footer_line_right, layout.footer_line_y);
  // TextDontClip lets the footer text run past its rectangle.
  painter.drawText(ToQRect(layout.footer),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                   qtui::ToQString(PageFooter(lookup_, page, pages_)));

  painter.setFont(font_);
  DrawHeader(painter, layout);
  // The rows of a 1-based page, as a half-open range.
  const RowRange rows = PageRows(page, metrics_.rows_per_page, model_.RowCount());
  for (uint64_t row = rows.first; row < rows.end; ++row) {
    DrawRow(painter, layout, row, static_cast<int>(row - rows.first));
  }
  painter.restore();
}

void EventPrinter::DrawHeader(QPainter& painter, const PageLayout& layout) const {
  int left = layout.header.left;
  for (int c = 0; c < kColumnCount; ++c) {
    const int width = list_.column_widths[static_cast<std::size_t>(c)];
    const QRect section(left, layout.header.top, width, layout.header.height());
    // Each header section gets a grey fill with a grey line on its right and bottom edges, and the
    // text is drawn in black.
    painter.fillRect(section, QColor(0xF0, 0xF0, 0xF0));
    painter.setPen(QColor(0xA0, 0xA0, 0xA0));
    painter.drawLine(section.topRight(), section.bottomRight());
    painter.drawLine(section.bottomLeft(), section.bottomRight());
    painter.setPen(Qt::black);
    const QRect text = ToQRect(CellTextRect({section.left(), section.top(), left + width, layout.header.bottom}));
    const QString title = model_.ColumnTitleText(static_cast<Column>(c));
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
    left += width;
  }
}

void EventPrinter::DrawRow(QPainter& painter, const PageLayout& layout, uint64_t row, int index_on_page) const {
  const RowTexts& texts = model_.Texts(row);
  const PageRect first = CellRect(layout, list_, Column::kId, index_on_page);
  // The whole row is painted white before any text, so empty cells still show white.
  painter.fillRect(QRect(first.left, first.top, list_.RowWidth(), list_.row_height), Qt::white);
  const QFontMetrics fm = painter.fontMetrics();
  for (int c = 0; c < kColumnCount; ++c) {
    const QString& text = texts[static_cast<std::size_t>(c)];
    // An empty text draws nothing over the white ground.
    if (text.isEmpty()) continue;
    const auto column = static_cast<Column>(c);
    const PageRect area = CellTextRect(CellRect(layout, list_, column, index_on_page));
    const int text_width = fm.horizontalAdvance(text);
    // This is the same rule the screen delegate uses, applied to the cell's inset width.
    const CellAlign align = CellTextAlign(column, text_width, area.width());
    const Qt::Alignment h = align == CellAlign::kCentre ? Qt::AlignHCenter : Qt::AlignLeft;
    painter.drawText(ToQRect(area), static_cast<int>(h | Qt::AlignVCenter) | Qt::TextSingleLine,
                     text_width > area.width() ? fm.elidedText(text, Qt::ElideRight, area.width()) : text);
  }
}

bool EventPrinter::Print(QPrinter& printer) {
  // Returning here opens no painter on the printer; the tests show no PDF file is created.
  if (Begin(printer) == 0) return false;
  uint64_t first = 1;
  uint64_t last = pages_;
  // A fromPage of 0 means no range was set. A toPage below fromPage counts as fromPage, and the
  // last page is capped at pages_. For example, a range of 3 to 4 on 2 pages gives first 3 and
  // last 2, which returns false.
  if (printer.fromPage() > 0) {
    first = static_cast<uint64_t>(printer.fromPage());
    last = std::min<uint64_t>(pages_, static_cast<uint64_t>(std::max(printer.toPage(), printer.fromPage())));
    if (first > last) return false;
  }
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  for (uint64_t page = first; page <= last; ++page) {
    // A new sheet is started before every page except the first.
    if (page != first) printer.newPage();
    PrintPage(painter, page);
  }
  return painter.end();
}

}  // namespace kex::ledgerview
