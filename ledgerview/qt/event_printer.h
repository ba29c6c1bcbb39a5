// EventPrinter: prints the listed events as pages that look like the list:
// a bold title, the column header, the rows of the page on a white ground
// and a bold footer "Page   p/P" under a line. The page arithmetic is
// ledgerview/print/print_layout.h; this class only draws it.
//
// Thread-safety: GUI thread only (it reads the rows through the model).
#pragma once

#include <QFont>
#include <cstdint>
#include <string>

#include "ledgerview/core/ledgerview_texts.h"
#include "ledgerview/print/print_layout.h"
#include "ledgerview/qt/event_table_model.h"

class QPainter;
class QPrinter;
class QTableView;

namespace kex::ledgerview {

// The metrics of a list view as it is on screen: its font's average
// character width, its row and header heights, its column widths and the
// screen's resolution.
ListMetrics ListMetricsOf(const QTableView& view);

// The metrics of a list in `font` that is 960 pixels wide (the columns'
// standard shares), when there is no list view to measure.
ListMetrics DefaultListMetrics(const QFont& font);

class EventPrinter {
 public:
  // `model` must outlive the printer. `list_font` and `list` describe the
  // list on screen; printing reproduces them.
  EventPrinter(const EventTableModel& model, QFont list_font, ListMetrics list, TextLookup lookup);

  // The title printed on every page (PrintTitle of the document).
  void set_title(std::string title) { title_ = std::move(title); }
  void set_list(QFont list_font, ListMetrics list);

  // Computes the print metrics for `printer`'s printable area and returns
  // the page count (0 for an empty list).
  uint64_t Begin(const QPrinter& printer);
  // The same for a printable area given directly (another paint device).
  uint64_t Begin(const PrinterPage& page);
  const PrintMetrics& metrics() const { return metrics_; }
  uint64_t page_count() const { return pages_; }

  // Draws page `page` (1-based) with `painter`, active on the printer (or
  // device) given to Begin. Leaves the painter's state as it found it.
  // REQUIRES: Begin was called for this printer.
  void PrintPage(QPainter& painter, uint64_t page);

  // Begin, then every page of the printer's page range (all pages when it
  // has none), a new sheet before each page but the first. False when there
  // is nothing to print or the printer cannot be painted on.
  bool Print(QPrinter& printer);

 private:
  void DrawHeader(QPainter& painter, const PageLayout& layout) const;
  void DrawRow(QPainter& painter, const PageLayout& layout, uint64_t row, int index_on_page) const;

  const EventTableModel& model_;
  QFont font_;  // the list's font, sized in pixels (page units)
  ListMetrics list_;
  TextLookup lookup_;
  std::string title_;
  PrinterPage page_;
  PrintMetrics metrics_;
  uint64_t pages_ = 0;
};

}  // namespace kex::ledgerview
