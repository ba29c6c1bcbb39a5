/*
 * Checks OLE date conversion and the event table model against FakeEventRows, plus a row source
 * sized at the 2^31 limit. Cell texts and alignment are checked in a German locale, and header
 * titles come from a small lookup map. The remaining cases cover empty cells for unreadable rows,
 * one read per shown row, Reset discarding cached texts, and rowCount clamped to INT_MAX. Keys
 * missing from a TableLookup map return an empty string, and the expectations then show the
 * built-in English texts.
 */
#include "ledgerview/qt/event_table_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <climits>
#include <cmath>
#include <map>

#include "ledgerview/qt/testing/fake_event_rows.h"

namespace kex::ledgerview {
namespace {

using testing::FakeEventRows;

// A fixed German locale pins the short format to forms like "01.03.09 00:00", whatever the
// machine's locale is.
const QLocale kGerman(QLocale::German, QLocale::Germany);

TextLookup TableLookup(std::map<std::string, std::string, std::less<>> table) {
  // std::less<> lets find take the string_view directly, without building a std::string.
  return [table = std::move(table)](std::string_view key) {
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
  };
}

QString Cell(const EventTableModel& model, int row, Column column, int role = Qt::DisplayRole) {
  return model.data(model.index(row, static_cast<int>(column)), role).toString();
}

TEST(OleDateTest, Conversion) {
  // The boundary cases sit one step outside the accepted range. 2958466.0 is the exclusive upper
  // bound, and -657435.0 is one day before the first accepted day.
  const struct {
    double ole;
    QDateTime when;  // invalid: not a date
  } cases[] = {
      {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
      {39873.0, QDateTime(QDate(2009, 3, 1), QTime(0, 0))},
      {39873.75, QDateTime(QDate(2009, 3, 1), QTime(18, 0))},
      {39873.0 + 3661.0 / 86400.0, QDateTime(QDate(2009, 3, 1), QTime(1, 1, 1))},
      // Before the epoch the fraction still counts forward from midnight.
      {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
      // A fraction that rounds up to midnight stays on its day.
      {39873.99999999999, QDateTime(QDate(2009, 3, 1), QTime(23, 59, 59, 999))},
      {2958465.5, QDateTime(QDate(9999, 12, 31), QTime(12, 0))},
      {2958466.0, QDateTime()},
      {-657435.0, QDateTime()},
      {std::nan(""), QDateTime()},
      {INFINITY, QDateTime()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ole);
    const QDateTime got = DateTimeFromOle(c.ole);
    // Validity is compared first, so invalid cases never compare their contents.
    EXPECT_EQ(got.isValid(), c.when.isValid());
    if (c.when.isValid()) {
      EXPECT_EQ(got, c.when) << got.toString(Qt::ISODateWithMs).toStdString();
    }
  }
}

// In Fatal mode the tester aborts on any inconsistency it sees in the model's indexes and signals,
// including during the reset that follows the shrink from 30 rows to 5.
TEST(EventTableModelTest, PassesTheModelTester) {
  FakeEventRows rows(FakeEventRows::Generate(30));
  EventTableModel model(rows, {}, kGerman);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  rows.events().resize(5);
  model.Reset();
  EXPECT_EQ(model.rowCount(), 5);
}

TEST(EventTableModelTest, CellTextsAndAlignment) {
  std::vector<EventFields> events(6);
  for (int i = 0; i < 6; ++i) {
    events[i].id = "dvr-" + std::to_string(i);
    events[i].type = i;
    events[i].message = "message " + std::to_string(i);
    // i / 24.0 adds i hours, so row 3 is 39873.125, which shows as 03:00.
    events[i].message_time = 39873.0 + i / 24.0;
  }
  // Row 5 has type -1 and no time, so both its cells are empty. Row 4, with type 4, also expects
  // an empty type name.
  events[5].type = -1;
  events[5].message_time.reset();
  FakeEventRows rows(events);
  // Only the connection name is overridden, so row 2 shows "Verbindung" and the other type names
  // stay English.
  EventTableModel model(rows, TableLookup({{"IDS_CONNECTION", "Verbindung"}}), kGerman);

  const struct {
    QString type;
    QString time;
  } expected[] = {
      {"System", "01.03.09 00:00"},  {"Log In/Out", "01.03.09 01:00"}, {"Verbindung", "01.03.09 02:00"},
      {"Account", "01.03.09 03:00"}, {"", "01.03.09 04:00"},            {"", ""},
  };
  ASSERT_EQ(model.rowCount(), 6);
  ASSERT_EQ(model.columnCount(), kColumnCount);
  for (int r = 0; r < 6; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Cell(model, r, Column::kId), QString("dvr-%1").arg(r));
    EXPECT_EQ(Cell(model, r, Column::kType), expected[r].type);
    EXPECT_EQ(Cell(model, r, Column::kMessage), QString("message %1").arg(r));
    EXPECT_EQ(Cell(model, r, Column::kMessageTime), expected[r].time);
  }

  const struct {
    Column column;
    Qt::Alignment align;
  } alignments[] = {
      {Column::kId, Qt::AlignCenter},
      {Column::kType, Qt::AlignCenter},
      {Column::kMessage, Qt::AlignLeft | Qt::AlignVCenter},
      {Column::kMessageTime, Qt::AlignCenter},
  };
  for (const auto& a : alignments) {
    SCOPED_TRACE(static_cast<int>(a.column));
    const QVariant v = model.data(model.index(0, static_cast<int>(a.column)), Qt::TextAlignmentRole);
    // Alignment travels as an int in the QVariant and is compared as Qt::Alignment.
    EXPECT_EQ(Qt::Alignment(v.toInt()), a.align);
  }
}

TEST(EventTableModelTest, HeaderTitlesFromTheLanguageTable) {
  FakeEventRows rows;
  EventTableModel model(rows, TableLookup({{"IDS_MESSAGE", "Meldung"}}), kGerman);
  // Only the Message title is overridden; the other three keep their English defaults.
  const QString titles[] = {"ID", "Type", "Meldung", "Message Time"};
  for (int c = 0; c < kColumnCount; ++c) {
    EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), titles[c]);
  }
}

TEST(EventTableModelTest, UnreadableRowsShowEmpty) {
  FakeEventRows rows(FakeEventRows::Generate(3));
  rows.set_failing_row(1);
  EventTableModel model(rows, {}, kGerman);
  for (int c = 0; c < kColumnCount; ++c) {
    EXPECT_TRUE(Cell(model, 1, static_cast<Column>(c)).isEmpty());
  }
  EXPECT_EQ(Cell(model, 2, Column::kId), "id2");
  // Texts passes any row to Read without checking it against rowCount, so these empty texts depend
  // on the rows refusing the read.
  EXPECT_TRUE(model.Texts(3)[0].isEmpty());  // past the end
}

TEST(EventTableModelTest, ReadsEachShownRowOnce) {
  FakeEventRows rows(FakeEventRows::Generate(1000));
  EventTableModel model(rows, {}, kGerman);
  const int screenful = 40;
  // Two passes over 40 rows, with two roles per cell, make 320 data calls. Only 40 reads happen
  // because the 40 rows fill distinct slots out of 128.
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 500; r < 500 + screenful; ++r) {
      for (int c = 0; c < kColumnCount; ++c) {
        model.data(model.index(r, c), Qt::DisplayRole);
        model.data(model.index(r, c), Qt::ToolTipRole);
      }
    }
  }
  // reads() records each ReadRow call in order, so its size counts the reads.
  ASSERT_EQ(rows.reads().size(), static_cast<size_t>(screenful));
  EXPECT_EQ(rows.reads().front(), 500u);
  EXPECT_EQ(rows.reads().back(), 539u);

  // Rows sharing a cache slot each show their own texts.
  EXPECT_EQ(Cell(model, 500 + EventTableModel::kCachedRows, Column::kId),
            QString("id%1").arg(500 + EventTableModel::kCachedRows));
  // Reading row 628 evicted row 500 from slot 116, so this call reads row 500 again and still
  // returns its own ID.
  EXPECT_EQ(Cell(model, 500, Column::kId), "id500");
}

TEST(EventTableModelTest, ResetForgetsCachedTexts) {
  FakeEventRows rows(FakeEventRows::Generate(10));
  EventTableModel model(rows, {}, kGerman);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  EXPECT_EQ(Cell(model, 2, Column::kMessage), "message 2");

  // Row 2's old message is cached here, so it is Reset that makes the replaced text visible.
  rows.events()[2].message = "replaced";
  rows.events().resize(4);
  model.Reset();
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(Cell(model, 2, Column::kMessage), "replaced");
}

// The list's row limit, 2^31, is one row more than Qt can count.
class HugeRows final : public EventRows {
 public:
  // This returns 2147483648 rows, which is INT_MAX + 1.
  uint64_t RowCount() const override { return uint64_t{1} << 31; }
  bool ReadRow(uint64_t row, EventFields* out) override {
    *out = EventFields{};
    out->id = std::to_string(row);
    return true;
  }
};

TEST(EventTableModelTest, RowLimitFitsQt) {
  HugeRows rows;
  EventTableModel model(rows, {}, kGerman);
  // rowCount clamps 2147483648 to 2147483647, so the last row index, 2147483647, can only be
  // reached through Texts.
  EXPECT_EQ(model.rowCount(), INT_MAX);
  EXPECT_EQ(model.RowCount(), uint64_t{1} << 31);
  // The last row, beyond rowCount, is still readable for printing.
  EXPECT_EQ(model.Texts((uint64_t{1} << 31) - 1)[0], "2147483647");
  // INT_MAX - 1, which is 2147483646, is the highest row index a view can use.
  EXPECT_EQ(Cell(model, INT_MAX - 1, Column::kId), "2147483646");
}

}  // namespace
}  // namespace kex::ledgerview
