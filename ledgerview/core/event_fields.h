// One event as the list reads it from a day database, and the texts of its
// four columns.
//
// Thread-safety: plain values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ledgerview/core/ledgerview_texts.h"

namespace kex::ledgerview {

struct EventFields {
  std::string id;                     // "" when the value is not text
  int type = 0;                       // a value that is not a 16-bit integer reads as 0
  std::string message;                // "" when NULL
  std::optional<double> message_time;  // OLE date (days since 30 Dec 1899); nullopt when not a date
};

enum class Column { kId = 0, kType = 1, kMessage = 2, kMessageTime = 3 };
inline constexpr int kColumnCount = 4;

// Column titles in column order.
const UiText& ColumnTitle(Column column);
// Width of a column within a list `total` pixels wide: 8/40, 5/40, 20/40 of
// the total, the time column the rest minus 2.
int ColumnWidth(Column column, int total);
// Alignment: the message column is left-aligned, the others centred.
bool ColumnCentred(Column column);

// The Type column's text: 0 "IDS_SYSTEM", 1 "IDS_LOG_IN_OUT", 2
// "IDS_CONNECTION", 3 "IDS_ACCOUNT"; empty for any other value.
std::string TypeText(const TextLookup& lookup, int type);

}  // namespace kex::ledgerview
