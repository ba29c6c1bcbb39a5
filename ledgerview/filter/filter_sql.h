// The filter texts of the filter dialog, turned into SQL that cannot carry
// anything the dialog did not put there.
//
// The dialog writes two forms of one condition: the filter form, with dates
// as #YYYY-MM-DD# or #YYYY-MM-DD HH:MM:SS# literals, and the SQL form, with
// dates as OLE numbers. TranslateFilter accepts exactly what the dialog
// writes (after "@D@" has been replaced by a day) and nothing else:
//
//   expr   := term ( "OR" term )*
//   term   := factor ( "AND" factor )*
//   factor := "(" expr ")" | column op value
//   column := "ID" | "Type" | "Message" | "MessageTime"
//   op     := "=" | "<" | "<=" | ">" | ">=" | "LIKE"
//   value  := integer | decimal | 'text' ('' is one quote)
//           | #date# | #date time#
//
// Names and keywords are matched as the dialog spells them; LIKE takes a
// quoted text. The WHERE text is rebuilt from the whitelisted names and
// operators with a "?" per value; values are bound, never pasted. LIKE keeps
// the meaning of the recordset filter: '%' and '*' match any run of
// characters and every other character matches itself (the engine's '_' and
// the escape character are escaped, ESCAPE '\'); letters compare without
// regard to ASCII case, as the engine's LIKE does.
//
// Thread-safety: pure functions, apart from BindFilter, which uses the
// caller's database (the caller serialises it).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gatekeep/eventlog/ado_file.h"
#include "platform/status.h"

namespace kex::ledgerview {

// Markers of the dialog's texts: "@D@" stands for the day, filled in per
// database; "$$$" ends a time text in the SQL form.
inline constexpr std::string_view kDayMarker = "@D@";
inline constexpr std::string_view kTimeEndMarker = "$$$";

// The position of the first `marker` at or after `from` that lies outside a
// quoted text ('...' with '' for a quote); npos when there is none. Markers
// typed into an ID or Message text are therefore never taken for the
// dialog's own.
std::size_t FindMarker(std::string_view text, std::string_view marker, std::size_t from = 0);

// A bound value: an integer, a number (dates become OLE days) or a text.
using SqlValue = std::variant<int64_t, double, std::string>;

struct SqlFilter {
  std::string where;               // e.g. "(Type = ? AND ID LIKE ? ESCAPE '\')"
  std::vector<SqlValue> params;    // one per "?", in order
};

// The condition of `text`. InvalidArgument (naming what is wrong) for an
// empty text, a text outside the grammar, an unbalanced parenthesis, trailing
// text, an invalid date or nesting deeper than 64 parentheses.
Result<SqlFilter> TranslateFilter(std::string_view text);

// Binds `f.params` to the parameters `first_index`, `first_index` + 1, ... of
// the cursor `db` has prepared. REQUIRES: db.has_cursor().
Status BindFilter(gatekeep::CADOFile& db, const SqlFilter& f, int first_index);

// `filter_text` with every "@D@" replaced by `day` as "YYYY-MM-DD". A marker
// inside a quoted text (typed by the user) is left alone.
std::string SubstituteDay(std::string_view filter_text, std::chrono::year_month_day day);

}  // namespace kex::ledgerview
