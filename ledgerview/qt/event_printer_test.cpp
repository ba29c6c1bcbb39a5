#include "ledgerview/qt/event_printer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ledgerview/qt/testing/fake_event_rows.h"

namespace kex::ledgerview {
namespace {

using testing::FakeEventRows;

QFont ListFont() {
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  return font;
}

// The pages of a PDF file: its "/Type /Page" objects (not "/Pages").
int PdfPageCount(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray pdf = file.readAll();
  if (!pdf.startsWith("%PDF-")) return -1;
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
  return static_cast<int>(QString::fromLatin1(pdf).count(page));
}

class EventPrinterTest : public ::testing::Test {
 protected:
  EventPrinterTest()
      : model_(rows_, {}, QLocale(QLocale::German, QLocale::Germany)),
        printer_(model_, ListFont(), DefaultListMetrics(ListFont()), {}) {}

  // A PDF printer writing to `name` in the test's folder.
  std::unique_ptr<QPrinter> PdfPrinter(const QString& name) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setOutputFileName(dir_.filePath(name));
    return printer;
  }

  QTemporaryDir dir_;
  FakeEventRows rows_;
  EventTableModel model_;
  EventPrinter printer_;
};

TEST_F(EventPrinterTest, PdfHasOnePagePerRowsPerPage) {
  ASSERT_TRUE(dir_.isValid());
  auto pdf = PdfPrinter("probe.pdf");
  rows_.events() = FakeEventRows::Generate(1);
  ASSERT_EQ(printer_.Begin(*pdf), 1u);
  const uint64_t r = static_cast<uint64_t>(printer_.metrics().rows_per_page);
  ASSERT_GT(r, 10u);

  const struct {
    uint64_t rows;
    int pages;
  } cases[] = {{1, 1}, {r, 1}, {r + 1, 2}, {2 * r + 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    rows_.events() = FakeEventRows::Generate(c.rows);
    model_.Reset();
    const QString name = QString("list%1.pdf").arg(c.rows);
    auto printer = PdfPrinter(name);
    ASSERT_TRUE(printer_.Print(*printer));
    EXPECT_EQ(printer_.page_count(), static_cast<uint64_t>(c.pages));
    EXPECT_EQ(PdfPageCount(dir_.filePath(name)), c.pages);
  }
}

TEST_F(EventPrinterTest, PageRangePrintsOnlyItsRows) {
  auto probe = PdfPrinter("probe.pdf");
  rows_.events() = FakeEventRows::Generate(1);
  printer_.Begin(*probe);
  const uint64_t r = static_cast<uint64_t>(printer_.metrics().rows_per_page);

  rows_.events() = FakeEventRows::Generate(r + 1);
  model_.Reset();
  rows_.clear_reads();
  auto printer = PdfPrinter("second.pdf");
  printer->setFromTo(2, 2);
  ASSERT_TRUE(printer_.Print(*printer));
  EXPECT_EQ(rows_.reads(), std::vector<uint64_t>{r});
  EXPECT_EQ(PdfPageCount(dir_.filePath("second.pdf")), 1);

  // A range past the last page prints nothing.
  printer = PdfPrinter("none.pdf");
  printer->setFromTo(3, 4);
  EXPECT_FALSE(printer_.Print(*printer));
}

TEST_F(EventPrinterTest, EmptyListPrintsNoPage) {
  auto printer = PdfPrinter("empty.pdf");
  EXPECT_EQ(printer_.Begin(*printer), 0u);
  EXPECT_FALSE(printer_.Print(*printer));
  EXPECT_FALSE(QFile::exists(dir_.filePath("empty.pdf")));
}

// Page 1 drawn on an image the size of a page at 150 dpi, for looking at
// where the ink goes.
class EventPrinterPageTest : public EventPrinterTest {
 protected:
  static constexpr PrinterPage kPage{1200, 1650, 150, 150};

  QImage DrawPage(uint64_t page) {
    QImage image(kPage.width_dots, kPage.height_dots, QImage::Format_RGB32);
    image.fill(QColor(0xC0, 0xC0, 0xFF));  // not white: the rows paint white
    printer_.Begin(kPage);
    QPainter painter(&image);
    printer_.PrintPage(painter, page);
    painter.end();
    return image;
  }

  // A page-unit rectangle in image pixels.
  QRect Dots(const PageRect& r) const {
    const PrintMetrics& m = printer_.metrics();
    const PageScale s = ComputePageScale(m, DefaultListMetrics(ListFont()), kPage);
    return QRect(QPoint(r.left * s.x_num / s.x_den, r.top * s.y_num / s.y_den),
                 QPoint((r.right * s.x_num / s.x_den) - 1, (r.bottom * s.y_num / s.y_den) - 1));
  }

  // The bounding box of dark pixels inside `area`; null when there are none.
  static QRect Ink(const QImage& image, const QRect& area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (qGray(image.pixel(x, y)) < 100) box |= QRect(x, y, 1, 1);
      }
    }
    return box;
  }

  PageLayout Layout() const { return ComputePageLayout(printer_.metrics(), DefaultListMetrics(ListFont())); }
  PageRect Cell(Column column, int index) const {
    return CellRect(Layout(), DefaultListMetrics(ListFont()), column, index);
  }
};

TEST_F(EventPrinterPageTest, TitleFooterHeaderAndRowsWhereTheLayoutSays) {
  rows_.events() = FakeEventRows::Generate(3);
  model_.Reset();
  printer_.set_title("/data/Log/Ledgerview20090301.mdb");
  const QImage image = DrawPage(1);
  const PageLayout layout = Layout();

  EXPECT_FALSE(Ink(image, Dots(layout.title)).isNull());
  EXPECT_FALSE(Ink(image, Dots(layout.footer)).isNull());
  EXPECT_FALSE(Ink(image, Dots(layout.header)).isNull());
  // The footer line spans x0 to x1.
  const QRect line = Ink(image, Dots({layout.footer_line_left, layout.footer_line_y - 1, layout.footer_line_right,
                                      layout.footer_line_y + 2}));
  ASSERT_FALSE(line.isNull());
  EXPECT_LE(line.left(), Dots({layout.footer_line_left, 0, layout.footer_line_left + 1, 1}).left() + 2);
  EXPECT_GE(line.right(), Dots({0, 0, layout.footer_line_right, 1}).right() - 2);

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    for (int c = 0; c < kColumnCount; ++c) {
      EXPECT_FALSE(Ink(image, Dots(Cell(static_cast<Column>(c), i))).isNull()) << "column " << c;
    }
  }
  // Rows are painted on white; the fourth row's place stays as it was.
  const QRect row0 = Dots(Cell(Column::kId, 0));
  EXPECT_EQ(image.pixel(row0.left() + 1, row0.top() + 1), QColor(Qt::white).rgb());
  const QRect row3 = Dots(Cell(Column::kMessage, 3));
  EXPECT_TRUE(Ink(image, row3).isNull());
  EXPECT_NE(image.pixel(row3.center()), QColor(Qt::white).rgb());
}

TEST_F(EventPrinterPageTest, CellsAlignOnlyWhatFits) {
  std::vector<EventFields> events(2);
  events[0].id = "7";
  events[0].message = "short";
  events[1].id = std::string(60, 'W');  // wider than its column
  events[1].type = 9;                   // no type text
  events[1].message = std::string(300, 'M');
  rows_.events() = events;  // no times: the time cells stay empty
  model_.Reset();
  const QImage image = DrawPage(1);

  // A short ID is centred, a message starts at the left.
  const QRect id_cell = Dots(Cell(Column::kId, 0));
  const QRect id_ink = Ink(image, id_cell);
  ASSERT_FALSE(id_ink.isNull());
  EXPECT_NEAR(id_ink.center().x(), id_cell.center().x(), id_cell.width() / 10);
  const QRect message_cell = Dots(Cell(Column::kMessage, 0));
  const QRect message_ink = Ink(image, message_cell);
  ASSERT_FALSE(message_ink.isNull());
  EXPECT_LT(message_ink.left() - message_cell.left(), message_cell.width() / 20);

  // A centred column's text that does not fit starts at the left, cut short.
  const QRect long_id_cell = Dots(Cell(Column::kId, 1));
  const QRect long_id_ink = Ink(image, long_id_cell);
  ASSERT_FALSE(long_id_ink.isNull());
  EXPECT_LT(long_id_ink.left() - long_id_cell.left(), long_id_cell.width() / 20);
  // Cut texts stay in their cells: nothing spills into the empty time cell.
  EXPECT_TRUE(Ink(image, Dots(Cell(Column::kMessageTime, 1))).isNull());
  EXPECT_TRUE(Ink(image, Dots(Cell(Column::kType, 1))).isNull());
}

}  // namespace
}  // namespace kex::ledgerview
