/*
 * Pins the print layout arithmetic to worked numbers. A 960-pixel screen list and a 600 dpi letter
 * page are the common inputs. Rows per page and printer row height are traced through ordinary,
 * low-resolution, too-short and zero-height cases. Pagination is checked at its boundaries, up to
 * 2^31 rows, and the title, footer, header and cell rectangles are checked against hand-computed
 * values. The remaining tests cover the vertical scale and its fallback, centring only when text
 * fits, titles for each way a document is opened, footer numbering with texts holding '%', and the
 * preview button texts and widths.
 */
#include "ledgerview/print/print_layout.h"

#include <gtest/gtest.h>

#include <map>

namespace kex::ledgerview {
namespace {

using std::chrono::year_month_day;
using namespace std::chrono_literals;

// The list of a 960-pixel window with a 7-pixel average character width.
ListMetrics ScreenList() {
  ListMetrics list;
  list.char_width = 7;
  list.row_height = 17;
  list.header_height = 20;
  // The column widths come from ColumnWidth for a 960-pixel window. Their sum, 958, is the row
  // width that the expected values below rely on.
  for (int c = 0; c < kColumnCount; ++c) list.column_widths[c] = ColumnWidth(static_cast<Column>(c), 960);
  return list;
}

// The printable area and dpi in the order width, height, dpi x, dpi y: 4800 by 6600 dots at 600
// dpi.
PrinterPage Letter600() { return {4800, 6600, 600, 600}; }

TEST(PrintLayoutTest, MetricsFollowScreenAndPrinter) {
  const struct {
    const char* name;
    int row_height;
    PrinterPage page;
    int h;
    int rows_per_page;
  } cases[] = {
      // 17 * 600 / 96 = 106.25 → 106; (6600 - 106) / 106 - 7 = 54.
      {"letter 600 dpi", 17, Letter600(), 106, 54},
      // 16 * 300 / 96 = 50; (3300 - 50) / 50 - 7 = 58.
      {"letter 300 dpi", 16, {2400, 3300, 300, 300}, 50, 58},
      // A page too short for eight rows still prints one row a page.
      {"strip", 17, {4800, 500, 600, 600}, 106, 1},
      // A zero row height never divides by zero.
      {"no rows", 0, Letter600(), 1, 6592},
  };
  // Only the row height differs between cases. The character width and the printed row width, 958
  // + 8 * 7 = 1014, must not depend on it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListMetrics list = ScreenList();
    list.row_height = c.row_height;
    const PrintMetrics m = ComputePrintMetrics(list, c.page);
    EXPECT_EQ(m.printer_row_height, c.h);
    EXPECT_EQ(m.rows_per_page, c.rows_per_page);
    EXPECT_EQ(m.char_width, 7);
    EXPECT_EQ(m.printed_row_width, 958 + 8 * 7);
  }
}

TEST(PrintLayoutTest, PagesAndTheirRows) {
  constexpr int R = 54;
  const struct {
    uint64_t rows;
    uint64_t pages;
    RowRange last_page;
  } cases[] = {
      {0, 0, {0, 0}},
      {1, 1, {0, 1}},
      {R, 1, {0, R}},
      {R + 1, 2, {R, R + 1}},  // the second page holds one row
      {2 * R, 2, {R, 2 * R}},
      {2 * R + 1, 3, {2 * R, 2 * R + 1}},
      {uint64_t{1} << 31, (uint64_t{1} << 31) / R + 1, {((uint64_t{1} << 31) / R) * R, uint64_t{1} << 31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_EQ(PageCount(c.rows, R), c.pages);
    // With no pages there is no last page to look up, so the range checks are skipped.
    if (c.pages == 0) continue;
    const RowRange last = PageRows(c.pages, R, c.rows);
    EXPECT_EQ(last.first, c.last_page.first);
    EXPECT_EQ(last.end, c.last_page.end);
    // The first page always starts at row 0 and holds the smaller of the row count and R.
    EXPECT_EQ(PageRows(1, R, c.rows).first, 0u);
    EXPECT_EQ(PageRows(1, R, c.rows).size(), std::min<uint64_t>(c.rows, R));
    // One page past the last is empty rather than an error.
    EXPECT_EQ(PageRows(c.pages + 1, R, c.rows).size(), 0u);
  }
  // Page numbers start at 1, so page 0 is empty even when rows exist.
  EXPECT_EQ(PageRows(0, R, 100).size(), 0u);
  // With one row per page, the page count equals the row count.
  EXPECT_EQ(PageCount(5, 1), 5u);
}

TEST(PrintLayoutTest, PageParts) {
  const ListMetrics list = ScreenList();
  const PrintMetrics m = ComputePrintMetrics(list, Letter600());
  ASSERT_EQ(m.rows_per_page, 54);
  const PageLayout layout = ComputePageLayout(m, list);
  // x0 = 2W = 14, x1 = RW - 6W = 1014 - 42 = 972.
  EXPECT_EQ(layout.title, (PageRect{14, 17, 972, 51}));
  // R + 7 = 61 rows of 17 units place the footer rule at 1037.
  EXPECT_EQ(layout.footer_line_y, 61 * 17);
  EXPECT_EQ(layout.footer_line_left, 14);
  EXPECT_EQ(layout.footer_line_right, 972);
  // rh / 2 = 8, so the footer text runs from 1045 to 1062.
  EXPECT_EQ(layout.footer, (PageRect{14, 61 * 17 + 8, 972, 62 * 17 + 8}));
  // The header starts at 3 rh = 51 and is 20 high, so it ends at 71; its width is the 958-unit
  // row.
  EXPECT_EQ(layout.header, (PageRect{14, 51, 14 + 958, 71}));
  // Two units below the header's bottom edge at 71.
  EXPECT_EQ(layout.first_row_top, 73);

  // Cells at the list's own positions, moved by the header origin.
  EXPECT_EQ(CellRect(layout, list, Column::kId, 0), (PageRect{14, 73, 14 + 192, 90}));
  // kMessage's left edge lies 312 units into the row, and row 2 lies two row heights, 34 units,
  // below the first row.
  EXPECT_EQ(CellRect(layout, list, Column::kMessage, 2), (PageRect{14 + 312, 73 + 34, 14 + 792, 73 + 51}));
  // The last of 54 rows ends at 73 + 54 * 17 = 991, below the footer rule at 1037.
  EXPECT_EQ(CellRect(layout, list, Column::kMessageTime, 53), (PageRect{14 + 792, 73 + 53 * 17, 14 + 958, 73 + 54 * 17}));
  EXPECT_EQ(CellTextRect(PageRect{100, 5, 150, 22}), (PageRect{102, 5, 148, 22}));
  // A 3-unit cell would give a negative width after the 2-unit insets; the right edge is held at
  // left + 2 instead.
  EXPECT_EQ(CellTextRect(PageRect{100, 5, 103, 22}).width(), 0);
  // The last row ends above the footer line.
  EXPECT_LT(CellRect(layout, list, Column::kId, m.rows_per_page - 1).bottom, layout.footer_line_y);
}

TEST(PrintLayoutTest, PageScale) {
  const ListMetrics list = ScreenList();
  const PrintMetrics m = ComputePrintMetrics(list, Letter600());
  const PageScale s = ComputePageScale(m, list, Letter600());
  EXPECT_EQ(s.x_num, 4800);
  EXPECT_EQ(s.x_den, 1014);
  // Printer dpi x of 600 less 3 * 17 = 549 over screen dpi x of 96.
  EXPECT_EQ(s.y_num, 600 - 3 * 17);
  EXPECT_EQ(s.y_den, 96);
  // The footer's bottom stays on the page.
  const PageLayout layout = ComputePageLayout(m, list);
  // 1062 * 549 / 96 = 6073 dots, inside the 6600-dot page height.
  EXPECT_LE(static_cast<int64_t>(layout.footer.bottom) * s.y_num / s.y_den, 6600);

  // A printer too coarse for the rule falls back to its vertical resolution.
  const PrinterPage coarse{400, 550, 40, 50};
  const PageScale c = ComputePageScale(ComputePrintMetrics(list, coarse), list, coarse);
  // 40 - 51 is negative, so the scale falls back to printer dpi y of 50 over the screen's 96.
  EXPECT_EQ(c.y_num, 50);
  EXPECT_EQ(c.y_den, 96);
}

TEST(PrintLayoutTest, CellAlignmentOnlyWhenTheTextFits) {
  const struct {
    Column column;
    int text_width;
    CellAlign align;
  } cases[] = {
      {Column::kId, 50, CellAlign::kCentre},
      {Column::kId, 100, CellAlign::kCentre},  // exactly the available width
      {Column::kId, 101, CellAlign::kLeft},
      {Column::kMessageTime, 300, CellAlign::kLeft},
      {Column::kMessage, 10, CellAlign::kLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text_width);
    // The available width is 100 in every case. kId centres only up to 100, while kMessage and
    // kMessageTime start at the left in these cases even when the text fits.
    EXPECT_EQ(CellTextAlign(c.column, c.text_width, 100), c.align);
  }
}

TEST(PrintLayoutTest, TitleByHowTheDocumentWasOpened) {
  const DayFormatter format = [](year_month_day d) {
    return std::to_string(static_cast<unsigned>(d.day())) + "." + std::to_string(static_cast<unsigned>(d.month())) +
           "." + std::to_string(static_cast<int>(d.year()));
  };
  PrintTitleSource period;
  period.opened_by_period = true;
  period.start = 2009y / 3 / 1;
  period.end = 2009y / 3 / 2;
  period.files = {"/ignored/Ledgerview20090301.mdb"};
  PrintTitleSource one;
  one.files = {"/data/Log/Ledgerview20090301.mdb"};
  PrintTitleSource several;
  several.files = {"/data/Log/Ledgerview20090301.mdb", "/other/Ledgerview20090302.mdb"};
  PrintTitleSource bare;
  // Paths without any '/' give no folder, so the expected title for several such files is empty.
  bare.files = {"Ledgerview20090301.mdb", "x.mdb"};
  const PrintTitleSource nothing;

  std::map<std::string, std::string, std::less<>> table;
  // Looks keys up in the local table and returns an empty string for a missing key; the table
  // starts empty.
  const TextLookup lookup = [&](std::string_view key) {
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
  };
  const struct {
    const char* name;
    const PrintTitleSource* source;
    std::string title;
  } cases[] = {
      {"period", &period, "Events from 1.3.2009 to 2.3.2009"},
      {"one file", &one, "/data/Log/Ledgerview20090301.mdb"},
      {"several files", &several, "/data/Log/"},
      {"no folder", &bare, ""},
      {"nothing", &nothing, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintTitle(lookup, *c.source, format), c.title);
  }

  // Once the title key is in the table, its two "%s" slots take the formatted start and end days.
  table["IDS_EVENT_TITLE"] = "%s ~ %s";
  EXPECT_EQ(PrintTitle(lookup, period, format), "1.3.2009 ~ 2.3.2009");
}

TEST(PrintLayoutTest, FooterNumbersThePage) {
  std::map<std::string, std::string, std::less<>> table;
  const TextLookup lookup = [&](std::string_view key) {
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
  };
  EXPECT_EQ(PageFooter(lookup, 2, 12), "Page   2/12");
  EXPECT_EQ(PageFooter(lookup, 12, 12), "Page  12/12");
  EXPECT_EQ(PageFooter(lookup, 123, 200), "Page 123/200");
  // A number wider than three characters is printed in full, so the footer simply grows.
  EXPECT_EQ(PageFooter(lookup, 1000, 1000), "Page 1000/1000");
  table["IDS_PAGE"] = "Seite";
  EXPECT_EQ(PageFooter(lookup, 2, 12), "Seite   2/12");
  // A language text is never a format: its '%' signs print as they stand.
  table["IDS_PAGE"] = "%s%d%%";
  // Each '%' in the language text comes out unchanged, which shows the text is not used as a
  // format.
  EXPECT_EQ(PageFooter(lookup, 2, 12), "%s%d%%   2/12");
}

TEST(PrintLayoutTest, PreviewButtonTexts) {
  // While one page is shown the button offers two pages, and the other way round.
  EXPECT_EQ(PreviewButtonText(PreviewButton::kOnePage, false).key, "IDS_PRIVIEW_TWO_PAGE");
  EXPECT_EQ(PreviewButtonText(PreviewButton::kOnePage, true).key, "IDS_PRIVIEW_ONE_PAGE");
  EXPECT_EQ(PreviewButtonText(PreviewButton::kPrint, false).key, "IDS_PRIVIEW_PRINT");
  EXPECT_EQ(PreviewButtonText(PreviewButton::kClose, true).key, "IDS_PRIVIEW_CLOSE");
  // With zero or one page there is nothing to show side by side, so the button is disabled.
  EXPECT_FALSE(OnePageButtonEnabled(0));
  EXPECT_FALSE(OnePageButtonEnabled(1));
  EXPECT_TRUE(OnePageButtonEnabled(2));
}

TEST(PrintLayoutTest, PreviewButtonLayout) {
  using Boxes = std::array<ButtonBox, kPreviewButtonCount>;
  using Widths = std::array<int, kPreviewButtonCount>;
  // The usual layout: buttons 75 wide and 23 high at y = 3, with uneven gaps that the layout
  // replaces with 10.
  const Boxes standard = {{{4, 3, 75, 23},
                           {90, 3, 75, 23},
                           {170, 3, 75, 23},
                           {250, 3, 75, 23},
                           {330, 3, 75, 23},
                           {410, 3, 75, 23},
                           {490, 3, 75, 23}}};
  Boxes uneven = standard;
  // Changes one button's width to 60 and another's to 90, and one y and one height, to show that
  // the widest box wins and that y and height are kept.
  uneven[0].width = 60;
  uneven[3].width = 90;
  uneven[5].y = 7;
  uneven[6].height = 30;
  const struct {
    const char* name;
    Boxes buttons;
    Widths texts;
    // "texts fit": max(75, 55 + 20) = 75. A text of 120 gives 140. For uneven, texts of 10 + 20 =
    // 30 lose to the 90-wide button.
    int width;  // every button's width afterwards
  } cases[] = {
      {"texts fit", standard, {40, 50, 50, 55, 45, 50, 30}, 75},
      {"one long text widens all", standard, {40, 50, 50, 120, 45, 50, 30}, 140},
      {"text plus margin equal to the width", standard, {55, 50, 50, 55, 45, 50, 30}, 75},
      {"widest button wins", uneven, {10, 10, 10, 10, 10, 10, 10}, 90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Boxes out = LayoutPreviewButtons(c.buttons, c.texts);
    // Expected positions start at the first button's x and advance by width plus the 10-unit gap.
    int x = c.buttons[0].x;
    for (int i = 0; i < kPreviewButtonCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(out[i].x, x);
      EXPECT_EQ(out[i].width, c.width);
      EXPECT_EQ(out[i].y, c.buttons[i].y);
      EXPECT_EQ(out[i].height, c.buttons[i].height);
      x += c.width + kPreviewButtonGap;
    }
  }
}

}  // namespace
}  // namespace kex::ledgerview
