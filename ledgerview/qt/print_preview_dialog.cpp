/*
 * Builds the print preview window: a bar of push buttons above a QPrintPreviewWidget and a status
 * label. The preview widget asks for pages through paintRequested, and EventPrinter draws them
 * onto the preview's printer. Any preview change, page move or view toggle runs UpdateState.
 * UpdateState reloads the button texts from the language table, enables the toggle and paging
 * buttons, rewrites the page status and lays the bar out again. LayoutButtons starts from fixed
 * boxes and lets LayoutPreviewButtons size them from their shown text widths; it also runs on font
 * or layout-direction changes.
 */
#include "ledgerview/qt/print_preview_dialog.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/qtui/language_ui.h"
#include "ledgerview/qt/event_printer.h"

namespace kex::ledgerview {
namespace {

constexpr int kBarMargin = 4;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// Object names, in PreviewButton order: the button at index i is the one button(PreviewButton(i))
// returns.
constexpr std::array<const char*, kPreviewButtonCount> kButtonNames = {
    "print", "next_page", "prev_page", "one_two_page", "zoom_in", "zoom_out", "close"};

// The width of a button's text as shown: '&' marks a mnemonic, "&&" is one '&'.
int ShownTextWidth(const QPushButton& button) {
  // \x01 holds the place of each escaped "&&" while single mnemonic marks are removed. For
  // example, "Save && E&xit" is measured as "Save & Exit".
  QString shown = button.text();
  shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  shown.remove(QLatin1Char('&'));
  shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return QFontMetrics(button.font()).horizontalAdvance(shown);
}

}  // namespace

PrintPreviewDialog::PrintPreviewDialog(QPrinter& printer, EventPrinter& event_printer, TextLookup lookup,
                                       QWidget* parent)
    : QDialog(parent), printer_(printer), event_printer_(event_printer), lookup_(std::move(lookup)) {
  setObjectName(QStringLiteral("print_preview"));
  bar_ = new QWidget(this);
  for (int i = 0; i < kPreviewButtonCount; ++i) {
    auto* button = new QPushButton(bar_);
    button->setObjectName(QLatin1String(kButtonNames[static_cast<std::size_t>(i)]));
    // Keeps a focused bar button from becoming the dialog's default button for Enter.
    button->setAutoDefault(false);
    buttons_[static_cast<std::size_t>(i)] = button;
  }
  preview_ = new QPrintPreviewWidget(&printer_, this);
  status_ = new QLabel(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar_);
  layout->addWidget(preview_, 1);
  layout->addWidget(status_);

  // The preview holds no pages of its own; every repaint has EventPrinter print onto the preview's
  // printer.
  connect(preview_, &QPrintPreviewWidget::paintRequested, this,
          [this](QPrinter* target) { event_printer_.Print(*target); });
  connect(preview_, &QPrintPreviewWidget::previewChanged, this, [this] { UpdateState(); });
  // A handler given to set_print_handler takes the place of the default print dialog path.
  connect(button(PreviewButton::kPrint), &QPushButton::clicked, this, [this] {
    if (print_handler_) {
      print_handler_();
    } else {
      DefaultPrint();
    }
  });
  // No range check here; UpdateState enables Next only before the last page and Prev only after
  // the first.
  connect(button(PreviewButton::kNextPage), &QPushButton::clicked, this, [this] {
    preview_->setCurrentPage(preview_->currentPage() + 1);
    UpdateState();
  });
  connect(button(PreviewButton::kPrevPage), &QPushButton::clicked, this, [this] {
    preview_->setCurrentPage(preview_->currentPage() - 1);
    UpdateState();
  });
  connect(button(PreviewButton::kOnePage), &QPushButton::clicked, this, [this] { TogglePages(); });
  // preview_ is the connection context for the zoom lambdas, so they end with the preview.
  connect(button(PreviewButton::kZoomIn), &QPushButton::clicked, preview_, [this] { preview_->zoomIn(); });
  connect(button(PreviewButton::kZoomOut), &QPushButton::clicked, preview_, [this] { preview_->zoomOut(); });
  connect(button(PreviewButton::kClose), &QPushButton::clicked, this, &QDialog::reject);

  setWindowTitle(qtui::ToQString(language::Text(lookup_, texts::kAppTitle)));
  resize(1020, 720);
  // Also gives the buttons their first texts and layout.
  UpdateState();
}

QString PrintPreviewDialog::status_text() const { return status_->text(); }

void PrintPreviewDialog::changeEvent(QEvent* event) {
  // Font and layout-direction changes both lay the bar out again before the base class handles the
  // event.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) LayoutButtons();
  QDialog::changeEvent(event);
}

void PrintPreviewDialog::LayoutButtons() {
  std::array<ButtonBox, kPreviewButtonCount> boxes;
  std::array<int, kPreviewButtonCount> text_widths{};
  // The row height is the largest of kButtonHeight and every button's size hint.
  int height = kButtonHeight;
  for (QPushButton* b : buttons_) height = std::max(height, b->sizeHint().height());
  for (int i = 0; i < kPreviewButtonCount; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    // Starting box for button i is x = 4 + i * (75 + gap), y = 4, 75 wide. With a gap of 10, the
    // third button (i = 2) starts at 4 + 2 * 85 = 174.
    boxes[slot] = {kBarMargin + i * (kButtonWidth + kPreviewButtonGap), kBarMargin, kButtonWidth, height};
    text_widths[slot] = ShownTextWidth(*buttons_[slot]);
  }
  const auto placed = LayoutPreviewButtons(boxes, text_widths);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    buttons_[i]->setGeometry(placed[i].x, placed[i].y, placed[i].width, placed[i].height);
  }
  // The bar's minimum reaches the right edge of the last placed button plus a margin, and the row
  // height plus a margin above and below.
  bar_->setMinimumSize(placed.back().x + placed.back().width + kBarMargin, height + 2 * kBarMargin);
}

void PrintPreviewDialog::UpdateState() {
  // Texts are set on every update because the One/Two Page text depends on two_pages_.
  for (int i = 0; i < kPreviewButtonCount; ++i) {
    const auto which = static_cast<PreviewButton>(i);
    buttons_[static_cast<std::size_t>(i)]->setText(
        qtui::ToQString(language::Text(lookup_, PreviewButtonText(which, two_pages_))));
  }
  const int pages = preview_->pageCount();
  const int current = preview_->currentPage();
  // The page count is clamped at 0 before the unsigned conversion.
  button(PreviewButton::kOnePage)->setEnabled(OnePageButtonEnabled(static_cast<uint64_t>(std::max(pages, 0))));
  // currentPage is 1-based: with 2 pages, page 1 enables only Next and page 2 only Prev.
  button(PreviewButton::kNextPage)->setEnabled(current < pages);
  button(PreviewButton::kPrevPage)->setEnabled(current > 1);
  // Shows the current page, at least 1 when there are pages, and 0 when there are none.
  status_->setText(qtui::ToQString(
      language::Text(lookup_, texts::kPreviewPage, {std::to_string(std::max(current, pages > 0 ? 1 : 0))})));
  // Layout comes last, after the texts it measures.
  LayoutButtons();
}

void PrintPreviewDialog::TogglePages() {
  two_pages_ = !two_pages_;
  preview_->setViewMode(two_pages_ ? QPrintPreviewWidget::FacingPagesView : QPrintPreviewWidget::SinglePageView);
  UpdateState();
}

// Prints only when the user accepts the print dialog, then closes the preview as accepted.
// Cancelling keeps the preview open.
void PrintPreviewDialog::DefaultPrint() {
  QPrintDialog dialog(&printer_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  event_printer_.Print(printer_);
  accept();
}

}  // namespace kex::ledgerview
