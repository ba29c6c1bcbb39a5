/*
 * Maps each list column to its title, its share of the list width and its alignment, and turns an
 * event's type number into display text through the language lookup.
 */
#include "ledgerview/core/event_fields.h"

namespace kex::ledgerview {

const UiText& ColumnTitle(Column column) {
  switch (column) {
    case Column::kId: return texts::kColumnId;
    case Column::kType: return texts::kColumnType;
    case Column::kMessage: return texts::kColumnMessage;
    // The time column, and any value outside the enum, falls through to the title after the
    // switch.
    case Column::kMessageTime: break;
  }
  return texts::kColumnMessageTime;
}

int ColumnWidth(Column column, int total) {
  switch (column) {
    case Column::kId: return total * 8 / 40;
    case Column::kType: return total * 5 / 40;
    case Column::kMessage: return total * 20 / 40;
    case Column::kMessageTime: break;
  }
  // The time column takes the remainder, so truncation lands here: total 100 gives 20, 12 and 50,
  // then 100-20-12-50-2 = 16.
  return total - total * 8 / 40 - total * 5 / 40 - total * 20 / 40 - 2;
}

bool ColumnCentred(Column column) { return column != Column::kMessage; }

std::string TypeText(const TextLookup& lookup, int type) {
  switch (type) {
    case 0: return language::Text(lookup, texts::kTypeSystem);
    case 1: return language::Text(lookup, texts::kTypeLogInOut);
    case 2: return language::Text(lookup, texts::kTypeConnection);
    case 3: return language::Text(lookup, texts::kTypeAccount);
    default: return {};
  }
}

}  // namespace kex::ledgerview
