/*
 * Turns the on-screen list's measurements and the printer's page into the integers that the
 * printer draws with. ComputePrintMetrics comes first. Its row height and rows per page feed
 * PageCount and PageRows, which split the list into pages, and ComputePageLayout and
 * ComputePageScale, which place the title, footer, header and cells in page units and map those
 * units to printer dots. CellRect, CellTextRect and CellTextAlign then place each cell's text. The
 * remaining functions build the title, footer and preview-button texts and positions, and none of
 * them keeps state between calls.
 */
#include "ledgerview/print/print_layout.h"

#include <algorithm>
#include <cstdio>

namespace kex::ledgerview {

int ListMetrics::RowWidth() const {
  int width = 0;
  for (int w : column_widths) width += w;
  return width;
}

PrintMetrics ComputePrintMetrics(const ListMetrics& list, const PrinterPage& page) {
  PrintMetrics m;
  m.char_width = list.char_width;
  m.row_height = list.row_height;
  // Adds 8 character widths to the row: 2 W of left margin before the header and room on the right
  // for the x1 = RW - 6 W edge of the title and footer.
  m.printed_row_width = list.RowWidth() + 8 * list.char_width;
  // A non-positive screen dpi falls back to 96 so that the division below can never be by zero.
  const int screen_dpi_y = list.dpi_y > 0 ? list.dpi_y : 96;
  // The product is taken in int64_t so that a large row height times printer dpi cannot overflow
  // int. For example, 17 * 600 / 96 = 106.25 is truncated to 106.
  const int64_t h = static_cast<int64_t>(list.row_height) * page.dpi_y / screen_dpi_y;
  // A zero row height would give h = 0; raising it to 1 keeps the division for rows_per_page
  // defined.
  m.printer_row_height = static_cast<int>(std::max<int64_t>(h, 1));
  // One h is kept back from the page height, and 7 rows of title, header and footer are taken off.
  // For 6600 dots and h = 106: 6494 / 106 = 61, minus 7 gives 54. A page too short for this goes
  // negative and is raised to 1 row.
  m.rows_per_page = std::max((page.height_dots - m.printer_row_height) / m.printer_row_height - 7, 1);
  return m;
}

uint64_t PageCount(uint64_t rows, int rows_per_page) {
  const auto r = static_cast<uint64_t>(rows_per_page);
  // Rounds up: 55 rows at 54 per page give (55 + 53) / 54 = 2 pages, and 0 rows give 0 pages.
  return (rows + r - 1) / r;
}

RowRange PageRows(uint64_t page, int rows_per_page, uint64_t rows) {
  const auto r = static_cast<uint64_t>(rows_per_page);
  // Page 0, or a page whose first row is at or past the end, returns the empty range {rows, rows}
  // rather than failing.
  if (page == 0 || (page - 1) * r >= rows) return {rows, rows};
  const uint64_t first = (page - 1) * r;
  // The last page is cut at rows: with R = 54 and 55 rows, page 2 covers [54, 55).
  return {first, std::min(first + r, rows)};
}

PageScale ComputePageScale(const PrintMetrics& metrics, const ListMetrics& list, const PrinterPage& page) {
  PageScale scale;
  scale.x_num = page.width_dots;
  // x dots = units * width_dots / RW, so a printed row of RW units spans the printable width. RW
  // is floored at 1 to keep the divisor non-zero.
  scale.x_den = std::max(metrics.printed_row_width, 1);
  const int screen_dpi_x = list.dpi_x > 0 ? list.dpi_x : 96;
  // The vertical rule uses the printer's horizontal dpi and the screen's horizontal dpi, less
  // three list rows. For 600 dpi and rh = 17 this gives 549 / 96.
  const int y_num = page.dpi_x - 3 * metrics.row_height;
  if (y_num > 0) {
    scale.y_num = y_num;
    scale.y_den = screen_dpi_x;
  } else {
    // When the rule is not positive (40 dpi and rh = 17 give -11), it falls back to printer dpi y
    // over screen dpi y. Each value is kept at least 1, or 96 for the screen.
    scale.y_num = std::max(page.dpi_y, 1);
    scale.y_den = list.dpi_y > 0 ? list.dpi_y : 96;
  }
  return scale;
}

PageLayout ComputePageLayout(const PrintMetrics& metrics, const ListMetrics& list) {
  const int w = metrics.char_width;
  const int rh = metrics.row_height;
  const int r = metrics.rows_per_page;
  const int x0 = 2 * w;
  // x1 ends 6 W short of RW, that is 2 W inside the row's right edge, since the row itself starts
  // at 2 W.
  const int x1 = metrics.printed_row_width - 6 * w;
  PageLayout layout;
  layout.title = {x0, rh, x1, 3 * rh};
  // The footer rule sits 7 row heights below where the rows would end if they started at the top.
  // The header and the first rows start about 3 rh down, so the last row of R ends above it. With
  // R = 54 and rh = 17 the rule is at 1037.
  layout.footer_line_y = (r + 7) * rh;
  layout.footer_line_left = x0;
  layout.footer_line_right = x1;
  // The footer text starts half a row below the rule and is one row high; rh / 2 truncates, giving
  // 8 for rh = 17.
  layout.footer = {x0, (r + 7) * rh + rh / 2, x1, (r + 8) * rh + rh / 2};
  layout.header = {2 * w, 3 * rh, 2 * w + list.RowWidth(), 3 * rh + list.header_height};
  // Rows start 2 units below the header's bottom edge, so the first row does not touch the header.
  layout.first_row_top = layout.header.bottom + 2;
  return layout;
}

PageRect CellRect(const PageLayout& layout, const ListMetrics& list, Column column, int index_on_page) {
  int left = layout.header.left;
  const int c = static_cast<int>(column);
  // A column's left edge is the header's left plus the widths of all columns before it, in enum
  // order. The column index must be below kColumnCount.
  for (int i = 0; i < c; ++i) left += list.column_widths[static_cast<std::size_t>(i)];
  // Uses the list's row height, which ComputePrintMetrics copies into metrics, so cells line up
  // with the footer computed from metrics.
  const int top = layout.first_row_top + index_on_page * list.row_height;
  return {left, top, left + list.column_widths[static_cast<std::size_t>(c)], top + list.row_height};
}

PageRect CellTextRect(const PageRect& cell) {
  // Insets 2 units on each side. The right edge is held at left + 2 or more, so a cell narrower
  // than 4 gives a text rectangle of width 0, never a negative one.
  return {cell.left + 2, cell.top, std::max(cell.left + 2, cell.right - 2), cell.bottom};
}

CellAlign CellTextAlign(Column column, int text_width, int available_width) {
  // Only columns that ColumnCentred reports are centred, and only when the text fits; a text
  // exactly as wide as the space still counts as fitting.
  if (ColumnCentred(column) && text_width <= available_width) return CellAlign::kCentre;
  return CellAlign::kLeft;
}

PrintTitleSource TitleSourceOf(const LogDocument& document) {
  PrintTitleSource source;
  source.opened_by_period = document.opened_by_period();
  source.start = document.start();
  source.end = document.end();
  source.files = document.file_list();
  return source;
}

std::string PrintTitle(const TextLookup& lookup, const PrintTitleSource& source, const DayFormatter& format_day) {
  if (source.opened_by_period) {
    // Without a day formatter both days are empty strings, and the title text is filled with
    // those.
    const std::string start = format_day ? format_day(source.start) : std::string();
    const std::string end = format_day ? format_day(source.end) : std::string();
    return language::Text(lookup, texts::kEventTitle, {start, end});
  }
  if (source.files.empty()) return {};
  const std::string first = source.files.front().string();
  if (source.files.size() == 1) return first;
  // Only '/' counts as a separator. A first file without one gives an empty title, even when
  // several files are open.
  const std::size_t slash = first.rfind('/');
  // Keeps the trailing '/': "/data/Log/x.mdb" gives "/data/Log/".
  return slash == std::string::npos ? std::string() : first.substr(0, slash + 1);
}

std::string PageFooter(const TextLookup& lookup, uint64_t page, uint64_t pages) {
  // 48 bytes hold two 20-digit unsigned 64-bit numbers, the '/', padding and the terminator.
  // "%3llu" pads with spaces to three characters but never cuts a longer number.
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "%3llu/%llu", static_cast<unsigned long long>(page),
                static_cast<unsigned long long>(pages));
  // The language text is concatenated, never passed to snprintf, so any '%' it contains is printed
  // as it stands.
  return language::Text(lookup, texts::kPage) + " " + numbers;
}

const UiText& PreviewButtonText(PreviewButton button, bool showing_two_pages) {
  switch (button) {
    case PreviewButton::kPrint: return texts::kPreviewPrint;
    case PreviewButton::kNextPage: return texts::kPreviewNextPage;
    case PreviewButton::kPrevPage: return texts::kPreviewPrevPage;
    case PreviewButton::kOnePage: return showing_two_pages ? texts::kPreviewOnePage : texts::kPreviewTwoPage;
    case PreviewButton::kZoomIn: return texts::kPreviewZoomIn;
    case PreviewButton::kZoomOut: return texts::kPreviewZoomOut;
    // kClose, and any value outside the enumerators, falls out of the switch to the Close text.
    case PreviewButton::kClose: break;
  }
  return texts::kPreviewClose;
}

std::array<ButtonBox, kPreviewButtonCount> LayoutPreviewButtons(
    const std::array<ButtonBox, kPreviewButtonCount>& buttons,
    const std::array<int, kPreviewButtonCount>& text_widths) {
  int widest = 0;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // widest is the largest of every button's current width and every text width plus the margin,
    // so one long text widens all seven buttons.
    widest = std::max({widest, buttons[i].width, text_widths[i] + kPreviewButtonTextMargin});
  }
  std::array<ButtonBox, kPreviewButtonCount> out = buttons;
  // Placing starts at the first button's x; the other buttons' x values are discarded, while each
  // keeps its own y and height.
  int x = buttons[0].x;
  for (ButtonBox& box : out) {
    box.x = x;
    box.width = widest;
    x += widest + kPreviewButtonGap;
  }
  return out;
}

}  // namespace kex::ledgerview
