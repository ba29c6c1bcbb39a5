/*
 * Converts OLE dates to local date-times and serves the event list to Qt views as a four-column
 * table, reading rows on demand from EventRows. data() sends display and tooltip requests through
 * Texts. Texts keeps one cache slot per row modulo kCachedRows and calls Read only when that slot
 * holds a different row. Read formats the row's fields with the lookup and the locale. Reset
 * clears every slot between beginResetModel and endResetModel, so views never get texts cached
 * before the rows changed.
 */
#include "ledgerview/qt/event_table_model.h"

#include <climits>
#include <cmath>

#include "common/qtui/language_ui.h"

namespace kex::ledgerview {
namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kFirstOleDay = -657434.0;  // 1 January 100
constexpr double kLastOleDay = 2958466.0;   // 1 January 10000

// An absent time gives empty text, and so does a time outside the convertible range, because
// DateTimeFromOle then returns an invalid QDateTime.
QString TimeText(const std::optional<double>& ole, const QLocale& locale) {
  if (!ole) return {};
  const QDateTime when = DateTimeFromOle(*ole);
  return when.isValid() ? locale.toString(when, QLocale::ShortFormat) : QString();
}

}  // namespace

QDateTime DateTimeFromOle(double ole) {
  // NaN and infinities are rejected before trunc and llround see them. The upper bound is
  // exclusive, so the last accepted value lies on day 2958465, which is 31 December 9999.
  if (!std::isfinite(ole) || ole < kFirstOleDay || ole >= kLastOleDay) return {};
  // The whole part counts days from the epoch (backwards for negative
  // values); the fraction is always the time forward from midnight.
  const double days = std::trunc(ole);
  // fabs makes the fraction count forward even for negative values. For example, -1.25 gives days
  // = -1 and a fraction of 0.25, which is 21600000 ms, so the result is 06:00 on 29 December 1899.
  auto ms = static_cast<int64_t>(std::llround(std::fabs(ole - days) * kMsPerDay));
  // 39873.99999999999 rounds to 86400000 ms. addMSecs would wrap that to 00:00 of the same day, so
  // the value is clamped to 23:59:59.999 instead.
  ms = std::min<int64_t>(ms, static_cast<int64_t>(kMsPerDay) - 1);
  // Negative day counts move back from the 30 December 1899 epoch.
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
  return QDateTime(date, QTime(0, 0).addMSecs(static_cast<int>(ms)));
}

EventTableModel::EventTableModel(EventRows& rows, TextLookup lookup, QLocale locale, QObject* parent)
    : QAbstractTableModel(parent),
      rows_(rows),
      lookup_(std::move(lookup)),
      locale_(std::move(locale)),
      cache_(kCachedRows) {}

int EventTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Counts above INT_MAX are clamped; RowCount still reports the full count.
  return static_cast<int>(std::min<uint64_t>(rows_.RowCount(), INT_MAX));
}

int EventTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant EventTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() < 0 || index.column() >= kColumnCount) return {};
  const auto column = static_cast<Column>(index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // Display and tooltip share one text, and both come from the cache, so all cells and roles
      // of a row cost a single read.
      return Texts(static_cast<uint64_t>(index.row()))[static_cast<std::size_t>(index.column())];
    case Qt::TextAlignmentRole:
      return static_cast<int>(ColumnAlignment(column));
    default:
      return {};
  }
}

QVariant EventTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and sections out of range fall back to the base class.
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  if (role == Qt::DisplayRole) return ColumnTitleText(static_cast<Column>(section));
  if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignCenter);
  return {};
}

const RowTexts& EventTableModel::Texts(uint64_t row) const {
  // Rows 500 and 628 share slot 116, so reading one replaces the other's texts. The returned
  // reference stays valid only until that slot is overwritten or Reset runs.
  CachedRow& slot = cache_[row % kCachedRows];
  if (slot.row != row) {
    slot.texts = Read(row);
    slot.row = row;
  }
  return slot.texts;
}

QString EventTableModel::ColumnTitleText(Column column) const {
  return qtui::ToQString(language::Text(lookup_, ColumnTitle(column)));
}

Qt::Alignment EventTableModel::ColumnAlignment(Column column) {
  return ColumnCentred(column) ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignLeft | Qt::AlignVCenter);
}

void EventTableModel::Reset() {
  beginResetModel();
  // The slots are cleared inside the reset bracket, so views that query again after endResetModel
  // read the rows afresh.
  for (CachedRow& slot : cache_) slot = CachedRow{};
  endResetModel();
}

RowTexts EventTableModel::Read(uint64_t row) const {
  EventFields fields;
  // A failed read yields four empty strings. These are cached like any other texts, so the row is
  // not read again until its slot is reused or Reset runs.
  if (!rows_.ReadRow(row, &fields)) return {};
  return {qtui::ToQString(fields.id), qtui::ToQString(TypeText(lookup_, fields.type)),
          qtui::ToQString(fields.message), TimeText(fields.message_time, locale_)};
}

}  // namespace kex::ledgerview
