/*
 * Tests the print preview dialog on a high-resolution PDF printer set to A4, over a German-locale
 * table model of fake rows. Each test opens a dialog over a chosen number of pages. They check the
 * button texts and their layout, the One/Two Page toggle, paging with the status line, zoom, a
 * custom print handler and Close.
 */
#include "ledgerview/qt/print_preview_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <map>

#include "common/qtui/language_ui.h"
#include "ledgerview/qt/event_printer.h"
#include "ledgerview/qt/testing/fake_event_rows.h"

namespace kex::ledgerview {
namespace {

using testing::FakeEventRows;

class PrintPreviewDialogTest : public ::testing::Test {
 protected:
  // PDF output lets the dialog render pages without a physical printer.
  PrintPreviewDialogTest()
      : model_(rows_, {}, QLocale(QLocale::German, QLocale::Germany)),
        printer_(QPrinter::HighResolution),
        event_printer_(model_, QFont(), DefaultListMetrics(QFont()), {}) {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setPageSize(QPageSize(QPageSize::A4));
  }

  // Lists `pages` pages of rows.
  void ListPages(int pages) {
    // Begin runs over a single row, and the rows_per_page read after it sizes the real list:
    // (pages - 1) full pages plus one row. At 40 rows a page, 3 pages need 81 rows, the last page
    // holding one. The product is taken in uint64_t.
    rows_.events() = FakeEventRows::Generate(1);
    event_printer_.Begin(printer_);
    rows_.events() = FakeEventRows::Generate(
        static_cast<uint64_t>(pages - 1) * static_cast<uint64_t>(event_printer_.metrics().rows_per_page) + 1);
    model_.Reset();
  }

  std::unique_ptr<PrintPreviewDialog> Open(int pages) {
    ListPages(pages);
    // Keys not in table_ return an empty string, yet the checks below still expect English texts
    // such as "&Print..." for them.
    auto lookup = [this](std::string_view key) {
      auto it = table_.find(key);
      return it == table_.end() ? std::string() : it->second;
    };
    auto dialog = std::make_unique<PrintPreviewDialog>(printer_, event_printer_, lookup);
    // Runs the paint request now, so the page count and button states reflect the listed pages
    // before any check.
    dialog->preview()->updatePreview();
    return dialog;
  }

  // std::less<> lets find take the string_view key without building a std::string.
  std::map<std::string, std::string, std::less<>> table_;
  FakeEventRows rows_;
  EventTableModel model_;
  QPrinter printer_;
  EventPrinter event_printer_;
};

// Every button as wide as the widest and at least its text plus 20, left to
// right 10 pixels apart on one line.
void ExpectLaidOut(const PrintPreviewDialog& dialog) {
  const QPushButton* first = dialog.button(PreviewButton::kPrint);
  // x advances by each width plus the gap, so the loop checks one row with even spacing and equal
  // widths.
  int x = first->x();
  for (int i = 0; i < kPreviewButtonCount; ++i) {
    SCOPED_TRACE(i);
    const QPushButton* b = dialog.button(static_cast<PreviewButton>(i));
    EXPECT_EQ(b->x(), x);
    EXPECT_EQ(b->y(), first->y());
    EXPECT_EQ(b->width(), first->width());
    QString shown = b->text();
    shown.remove('&');
    EXPECT_GE(b->width(), QFontMetrics(b->font()).horizontalAdvance(shown) + kPreviewButtonTextMargin);
    x += b->width() + kPreviewButtonGap;
  }
}

TEST_F(PrintPreviewDialogTest, ButtonsTakeLanguageTextsAndLayout) {
  // One long translated text; ExpectLaidOut then requires every button to be as wide as it needs.
  table_["IDS_PRIVIEW_ZOOM_IN"] = "Vergr\xC3\xB6\xC3\x9F" "ern der Seitenansicht";
  auto dialog = Open(3);
  EXPECT_EQ(dialog->button(PreviewButton::kPrint)->text(), "&Print...");
  EXPECT_EQ(dialog->button(PreviewButton::kZoomIn)->text(),
            QString::fromUtf8("Vergr\xC3\xB6\xC3\x9F" "ern der Seitenansicht"));
  EXPECT_EQ(dialog->button(PreviewButton::kOnePage)->text(), "&Two Page");
  EXPECT_EQ(dialog->button(PreviewButton::kClose)->text(), "&Close");
  ExpectLaidOut(*dialog);

  // A bigger font (a language's) lays the buttons out again.
  const int before = dialog->button(PreviewButton::kPrint)->width();
  // A bigger font applied through ApplyLanguage must reach changeEvent and widen the buttons.
  language::LanguageFont big = language::FontWithFace("DejaVu Sans");
  big.height = -24;
  qtui::ApplyLanguage(*dialog, big, false);
  EXPECT_GT(dialog->button(PreviewButton::kPrint)->width(), before);
  ExpectLaidOut(*dialog);
}

TEST_F(PrintPreviewDialogTest, OneTwoPageToggles) {
  auto dialog = Open(3);
  // The rest of the test depends on ListPages(3) giving exactly three pages.
  ASSERT_EQ(dialog->preview()->pageCount(), 3);
  QPushButton* toggle = dialog->button(PreviewButton::kOnePage);
  EXPECT_TRUE(toggle->isEnabled());

  toggle->click();
  EXPECT_TRUE(dialog->showing_two_pages());
  EXPECT_EQ(dialog->preview()->viewMode(), QPrintPreviewWidget::FacingPagesView);
  // The toggle names the mode it switches to: "&One Page" while two pages show.
  EXPECT_EQ(toggle->text(), "&One Page");
  ExpectLaidOut(*dialog);

  toggle->click();
  EXPECT_FALSE(dialog->showing_two_pages());
  EXPECT_EQ(dialog->preview()->viewMode(), QPrintPreviewWidget::SinglePageView);
  EXPECT_EQ(toggle->text(), "&Two Page");
}

TEST_F(PrintPreviewDialogTest, OnePageDisablesTheToggle) {
  // With a single page, the toggle and both paging buttons are disabled.
  auto dialog = Open(1);
  ASSERT_EQ(dialog->preview()->pageCount(), 1);
  EXPECT_FALSE(dialog->button(PreviewButton::kOnePage)->isEnabled());
  EXPECT_FALSE(dialog->button(PreviewButton::kNextPage)->isEnabled());
  EXPECT_FALSE(dialog->button(PreviewButton::kPrevPage)->isEnabled());
}

TEST_F(PrintPreviewDialogTest, PagingButtonsAndStatus) {
  // The %u in the text is filled with the current page.
  table_["IDS_PRIVIEW_PAGE"] = "Seite %u";
  auto dialog = Open(2);
  EXPECT_EQ(dialog->status_text(), "Seite 1");
  EXPECT_FALSE(dialog->button(PreviewButton::kPrevPage)->isEnabled());

  dialog->button(PreviewButton::kNextPage)->click();
  EXPECT_EQ(dialog->preview()->currentPage(), 2);
  EXPECT_EQ(dialog->status_text(), "Seite 2");
  EXPECT_FALSE(dialog->button(PreviewButton::kNextPage)->isEnabled());
  EXPECT_TRUE(dialog->button(PreviewButton::kPrevPage)->isEnabled());

  dialog->button(PreviewButton::kPrevPage)->click();
  EXPECT_EQ(dialog->preview()->currentPage(), 1);
}

TEST_F(PrintPreviewDialogTest, ZoomPrintAndClose) {
  auto dialog = Open(2);
  // Starts from a known factor of 1.0: one zoom-in must rise above it, and two zoom-outs must then
  // fall below it.
  dialog->preview()->setZoomFactor(1.0);
  dialog->button(PreviewButton::kZoomIn)->click();
  EXPECT_GT(dialog->preview()->zoomFactor(), 1.0);
  dialog->button(PreviewButton::kZoomOut)->click();
  dialog->button(PreviewButton::kZoomOut)->click();
  EXPECT_LT(dialog->preview()->zoomFactor(), 1.0);

  int printed = 0;
  // With a handler set, Print calls only the handler, so no print dialog opens in the test.
  dialog->set_print_handler([&] { ++printed; });
  dialog->button(PreviewButton::kPrint)->click();
  EXPECT_EQ(printed, 1);

  // Close is connected to reject, so the dialog hides with result Rejected.
  dialog->show();
  dialog->button(PreviewButton::kClose)->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

}  // namespace
}  // namespace kex::ledgerview
