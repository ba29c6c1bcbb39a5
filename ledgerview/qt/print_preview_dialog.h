// PrintPreviewDialog: the printed pages on screen, with the seven buttons
// Print, Next Page, Prev Page, One/Two Page, Zoom In, Zoom Out and Close in
// a row above them. Button texts come from the language table; the buttons
// are laid out by LayoutPreviewButtons (print_layout.h) and laid out again
// when the dialog's font or direction changes (ApplyLanguage).
//
// Thread-safety: GUI thread only.
#pragma once

#include <QDialog>
#include <QPrintPreviewWidget>
#include <array>
#include <functional>

#include "ledgerview/core/ledgerview_texts.h"
#include "ledgerview/print/print_layout.h"

class QLabel;
class QPrinter;
class QPushButton;

namespace kex::ledgerview {

class EventPrinter;

class PrintPreviewDialog final : public QDialog {
  Q_OBJECT

 public:
  // `printer` and `event_printer` must outlive the dialog.
  PrintPreviewDialog(QPrinter& printer, EventPrinter& event_printer, TextLookup lookup,
                     QWidget* parent = nullptr);

  // What Print does; by default the print dialog, then printing on the
  // printer and closing the preview when the user accepts it.
  void set_print_handler(std::function<void()> handler) { print_handler_ = std::move(handler); }

  QPrintPreviewWidget* preview() const { return preview_; }
  QPushButton* button(PreviewButton which) const { return buttons_[static_cast<std::size_t>(which)]; }
  bool showing_two_pages() const { return two_pages_; }
  // The status line: "IDS_PRIVIEW_PAGE" with the current page.
  QString status_text() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void LayoutButtons();
  void UpdateState();
  void TogglePages();
  void DefaultPrint();

  QPrinter& printer_;
  EventPrinter& event_printer_;
  TextLookup lookup_;
  std::function<void()> print_handler_;
  QWidget* bar_ = nullptr;
  std::array<QPushButton*, kPreviewButtonCount> buttons_{};
  QPrintPreviewWidget* preview_ = nullptr;
  QLabel* status_ = nullptr;
  bool two_pages_ = false;
};

}  // namespace kex::ledgerview
