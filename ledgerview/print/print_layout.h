// The page layout of printed event lists, as plain integer arithmetic: how
// many rows a page holds, which rows go on which page, where the title,
// footer, column header and cells lie, and the texts of the title and the
// footer. The Qt printer draws what this computes.
//
// Units. "Screen pixels" are those of the list on screen. "Page units" equal
// screen pixels and are mapped to printer dots by PageScale: horizontally a
// printed row (RW units) spans the printable width; vertically one unit is
// (printer dpi x - 3 * rh) / (screen dpi x) dots.
//
// Thread-safety: plain values and pure functions.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ledgerview/core/event_fields.h"
#include "ledgerview/core/ledgerview_texts.h"
#include "ledgerview/core/log_document.h"

namespace kex::ledgerview {

// The list as it is on screen, in screen pixels.
struct ListMetrics {
  int char_width = 0;     // W: average character width of the list's font
  int row_height = 0;     // rh: height of one list row
  int header_height = 0;  // height of the column header
  std::array<int, kColumnCount> column_widths{};
  int dpi_x = 96;  // the screen's logical dots per inch
  int dpi_y = 96;

  // The width of a list row: the sum of the column widths.
  int RowWidth() const;
};

// The printable area of the printer's page.
struct PrinterPage {
  int width_dots = 0;
  int height_dots = 0;
  int dpi_x = 0;
  int dpi_y = 0;
};

struct PrintMetrics {
  int char_width = 0;          // W
  int row_height = 0;          // rh, page units
  int printed_row_width = 0;   // RW = row width + 8 W, page units
  int printer_row_height = 0;  // h = rh scaled to the printer, in dots
  int rows_per_page = 1;       // R
};

// W, rh, RW, h (rh * printer dpi y / screen dpi y, truncated, at least 1)
// and R ((page height - h) / h - 7, at least 1).
PrintMetrics ComputePrintMetrics(const ListMetrics& list, const PrinterPage& page);

// P = ceil(rows / rows_per_page); 0 for an empty list. REQUIRES: rows_per_page >= 1.
uint64_t PageCount(uint64_t rows, int rows_per_page);

// Rows [first, end) of a list; empty when first == end.
struct RowRange {
  uint64_t first = 0;
  uint64_t end = 0;
  uint64_t size() const { return end - first; }
};

// The rows of page `page` (1-based): (page - 1) * R up to the smaller of
// page * R and `rows`. Empty for page 0 or a page past the last.
RowRange PageRows(uint64_t page, int rows_per_page, uint64_t rows);

// A rectangle in page units; right and bottom are exclusive.
struct PageRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const PageRect&, const PageRect&) = default;
};

// Page units to printer dots: x dots = units * x_num / x_den, likewise y.
struct PageScale {
  int x_num = 1;
  int x_den = 1;
  int y_num = 1;
  int y_den = 1;
};

// RW units across the printable width; vertically (printer dpi x - 3 rh) /
// screen dpi x, or printer dpi y / screen dpi y when that would not be
// positive.
PageScale ComputePageScale(const PrintMetrics& metrics, const ListMetrics& list, const PrinterPage& page);

// Where the parts of a page go, with x0 = 2 W and x1 = RW - 6 W.
struct PageLayout {
  PageRect title;        // (x0, rh) - (x1, 3 rh)
  int footer_line_y = 0;  // (R + 7) rh, drawn from x0 to x1
  int footer_line_left = 0;
  int footer_line_right = 0;
  PageRect footer;  // (x0, (R + 7) rh + rh / 2) - (x1, (R + 8) rh + rh / 2)
  PageRect header;  // at (2 W, 3 rh), a row wide and the header high
  int first_row_top = 0;  // 2 units below the header
};

PageLayout ComputePageLayout(const PrintMetrics& metrics, const ListMetrics& list);

// The cell of `column` in the row printed `index_on_page`-th on its page
// (0 for the first), at the list's own cell positions below the header.
PageRect CellRect(const PageLayout& layout, const ListMetrics& list, Column column, int index_on_page);

// Where a cell's text goes: 2 units inside the cell on each side.
PageRect CellTextRect(const PageRect& cell);

// A cell's text keeps its column's alignment only when it fits the text
// rectangle; a text that does not fit starts at the left (and is cut with
// an ellipsis).
enum class CellAlign { kLeft, kCentre };
CellAlign CellTextAlign(Column column, int text_width, int available_width);

// What the page title is made from.
struct PrintTitleSource {
  bool opened_by_period = false;
  std::chrono::year_month_day start{};
  std::chrono::year_month_day end{};
  std::vector<std::filesystem::path> files;
};

PrintTitleSource TitleSourceOf(const LogDocument& document);

// The page title: opened by period, "IDS_EVENT_TITLE" filled with the start
// and end days as `format_day` writes them; one file, its full path; several
// files, the folder of the first, up to and including its last '/'; nothing
// opened, empty.
std::string PrintTitle(const TextLookup& lookup, const PrintTitleSource& source, const DayFormatter& format_day);

// The page footer "<IDS_PAGE> %3u/%u": the page number right-aligned in
// three characters, e.g. "Page   2/12". The language text is an argument,
// never a format.
std::string PageFooter(const TextLookup& lookup, uint64_t page, uint64_t pages);

// The seven buttons of the print preview, in their order on screen.
enum class PreviewButton { kPrint, kNextPage, kPrevPage, kOnePage, kZoomIn, kZoomOut, kClose };
inline constexpr int kPreviewButtonCount = 7;

// The text of a preview button. The One/Two Page button offers the other
// view: "IDS_PRIVIEW_TWO_PAGE" while one page is shown, "IDS_PRIVIEW_ONE_PAGE"
// while two are.
const UiText& PreviewButtonText(PreviewButton button, bool showing_two_pages);

// The One/Two Page button is enabled only when there is more than one page.
inline bool OnePageButtonEnabled(uint64_t pages) { return pages > 1; }

struct ButtonBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ButtonBox&, const ButtonBox&) = default;
};

inline constexpr int kPreviewButtonTextMargin = 20;
inline constexpr int kPreviewButtonGap = 10;

// Lays the preview buttons out: a button narrower than its text plus 20 is
// widened to that; then all take the width of the widest; then they stand
// left to right in table order from the first one's x, 10 pixels apart,
// each keeping its y and height.
std::array<ButtonBox, kPreviewButtonCount> LayoutPreviewButtons(
    const std::array<ButtonBox, kPreviewButtonCount>& buttons,
    const std::array<int, kPreviewButtonCount>& text_widths);

}  // namespace kex::ledgerview
