/*
 * Implements the filter dialog model. BuildCommand turns the switched-on fields into one command
 * in two forms: a filter text with #date# literals and day markers, and an SQL text with OLE
 * numbers. AddCommand appends that command to three parallel lists (filter, SQL, row). Accept
 * joins the saved commands and the edited one with " OR " into filter_text_ and sql_condition_.
 * Both run Check first and change nothing when it fails. time_marker_ is set by NoteBuilt for each
 * Time-mode command and cleared only by Accept, when the final text has no unquoted marker.
 */
#include "ledgerview/filter/filter_model.h"

#include <algorithm>
#include <cstdio>

#include "ledgerview/filter/filter_sql.h"

namespace kex::ledgerview {
namespace {

using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Accept removes kOrPrefix from a front entry only by an exact prefix match, so these spellings
// must agree with what AddCommand writes.
constexpr std::string_view kOrPrefix = " OR ";
constexpr std::string_view kAndPrefix = " AND ";

// Indexed by type_item: entry n must be item data n, because "Type = n" writes the index itself
// and EditedRow shows kTypeTexts[n].
constexpr const UiText* kTypeTexts[FilterDialogModel::kTypeCount] = {
    &texts::kTypeSystem, &texts::kTypeLogInOut, &texts::kTypeConnection, &texts::kTypeAccount};

// `text` with each single quote doubled, so it cannot end its quoted string.
std::string DoubleQuotes(std::string_view text) {
  // For example, o'neil becomes o''neil, which the parser's Quoted reads back as one quote.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string Number(double value) {
  char buf[64];
  // Fixed notation with twelve decimals, e.g. 46082 gives "46082.000000000000"; an exponent form
  // would put a letter after the digits, which the parser refuses as a bad number.
  std::snprintf(buf, sizeof buf, "%.12f", value);
  return buf;
}

// Moves the date into kFirstDate..kLastDate and the time into 0..86399, e.g. 1800-01-01 becomes
// 1900-01-01 (OLE 2.0), so ToOle has a value for every bound built from it.
DateTime InRange(DateTime v) {
  if (sys_days(v.date) < sys_days(FilterDialogModel::kFirstDate)) v.date = FilterDialogModel::kFirstDate;
  if (sys_days(v.date) > sys_days(FilterDialogModel::kLastDate)) v.date = FilterDialogModel::kLastDate;
  v.time = std::clamp(v.time, seconds(0), seconds(86399));
  return v;
}

// The OLE value of a date in the pickers' range (which always has one).
double Ole(const DateTime& v) {
  auto ole = ToOle(v);
  return ole.ok() ? *ole : 0.0;
}

// Appends "column op value" to both forms, with " AND " unless first.
void AppendPart(FilterCommand& cmd, std::string_view filter_part, std::string_view sql_part) {
  // Each list is checked on its own; callers append to both together, so they gain " AND " at the
  // same points.
  if (!cmd.filter.empty()) cmd.filter += kAndPrefix;
  if (!cmd.sql.empty()) cmd.sql += kAndPrefix;
  cmd.filter += filter_part;
  cmd.sql += sql_part;
}

// substr stops at the end of s, so a shorter s compares unequal instead of reading past it.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// No separator: each saved entry after the first already carries its own " OR ".
std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += p;
  return out;
}

}  // namespace

FilterDialogModel::FilterDialogModel(TextLookup lookup, DateTime from_value, DateTime to_value)
    : from(from_value), to(to_value), lookup_(std::move(lookup)) {}

std::vector<std::string> FilterDialogModel::TypeEntries() const {
  std::vector<std::string> entries;
  for (const UiText* t : kTypeTexts) entries.push_back(language::Text(lookup_, *t));
  return entries;
}

// The parts are added in a fixed order (Type, ID, Message, time), whatever order the user switched
// them on.
FilterCommand FilterDialogModel::BuildCommand() const {
  FilterCommand cmd;
  // A type_item that is missing or outside 0..3 adds no condition rather than failing.
  if (type_on && type_item && *type_item >= 0 && *type_item < kTypeCount) {
    const std::string part = "Type = " + std::to_string(*type_item);
    AppendPart(cmd, part, part);
  }
  // An empty text is skipped here; Check refuses it before AddCommand or Accept build anything.
  if (id_on && !id.empty()) {
    // '%' on both sides makes this a substring match.
    const std::string part = "ID LIKE '%" + DoubleQuotes(id) + "%'";
    AppendPart(cmd, part, part);
  }
  if (message_on && !message.empty()) {
    const std::string part = "Message LIKE '%" + DoubleQuotes(message) + "%'";
    AppendPart(cmd, part, part);
  }
  if (time_on) {
    const DateTime f = InRange(from);
    const DateTime t = InRange(to);
    switch (time_mode) {
      // Date mode is half-open from the first day's midnight to the midnight after 'to', and the
      // times are ignored: 1..3 March gives >= 46082 and < 46085.
      case TimeMode::kDate: {
        const DateTime f_day{f.date, seconds(0)};
        // Even at kLastDate, the day after is 9999-01-01, still inside OleDay's years.
        const DateTime after_t{year_month_day(sys_days(t.date) + std::chrono::days(1)), seconds(0)};
        AppendPart(cmd, "MessageTime >= #" + FormatDate(f_day.date) + "#",
                   "MessageTime >= " + Number(Ole(f_day)));
        AppendPart(cmd, "MessageTime < #" + FormatDate(after_t.date) + "#",
                   "MessageTime < " + Number(Ole(after_t)));
        break;
      }
      case TimeMode::kTime: {
        // The upper bound one second on: 23:59:59 becomes "24:00:00", the
        // end of the day, never the start of it.
        const seconds after_t = std::min(t.time + seconds(1), seconds(86400));
        // Inside #...# the filter form puts a space between the marker and the time, so after
        // SubstituteDay it reads as a "date time" literal for DateLiteral.
        const std::string day(kDayMarker);
        const std::string end(kTimeEndMarker);
        AppendPart(cmd, "MessageTime >= #" + day + " " + FormatTime(f.time) + "#",
                   "MessageTime >= " + day + FormatTime(f.time) + end);
        // The filter form keeps the inclusive "<=" with the chosen time, while the SQL form uses
        // "<" one second later: 17:00:00 gives 17:00:01.
        AppendPart(cmd, "MessageTime <= #" + day + " " + FormatTime(t.time) + "#",
                   "MessageTime < " + day + FormatTime(after_t) + end);
        break;
      }
      case TimeMode::kBoth:
        // Both mode uses the full date and time; the SQL upper bound is 'to' plus one second, e.g.
        // 2026-03-02 17:00:00 gives OLE 46083.708344907405.
        AppendPart(cmd, "MessageTime >= #" + FormatDateTime(f) + "#", "MessageTime >= " + Number(Ole(f)));
        AppendPart(cmd, "MessageTime <= #" + FormatDateTime(t) + "#",
                   "MessageTime < " + Number(Ole(AddSeconds(t, seconds(1)))));
        break;
    }
  }
  // Only a non-empty command is wrapped, so "" still means no condition to callers.
  if (!cmd.filter.empty()) {
    cmd.filter = "( " + cmd.filter + " )";
    cmd.sql = "( " + cmd.sql + " )";
  }
  return cmd;
}

// Shows the raw from and to values, not the clamped ones BuildCommand uses. A switched-on ID or
// Message appears even when empty.
CommandRow FilterDialogModel::EditedRow() const {
  CommandRow row;
  if (id_on) row[0] = id;
  if (type_on && type_item && *type_item >= 0 && *type_item < kTypeCount) {
    row[1] = language::Text(lookup_, *kTypeTexts[*type_item]);
  }
  if (message_on) row[2] = message;
  if (time_on) {
    switch (time_mode) {
      case TimeMode::kDate:
        row[3] = FormatDate(from.date) + "~" + FormatDate(to.date);
        break;
      case TimeMode::kTime:
        row[3] = FormatTime(from.time) + "~" + FormatTime(to.time);
        break;
      case TimeMode::kBoth:
        row[3] = FormatDateTime(from) + "~" + FormatDateTime(to);
        break;
    }
  }
  return row;
}

// The edited row comes last, at index saved_rows_.size(), which is edited_row().
std::vector<CommandRow> FilterDialogModel::Rows() const {
  std::vector<CommandRow> rows = saved_rows_;
  rows.push_back(EditedRow());
  return rows;
}

// ID is checked before Message; only the first failing field is reported and focused.
FilterCheck FilterDialogModel::Check() const {
  FilterCheck check;
  if (id_on && id.empty()) {
    check.focus = FilterField::kId;
    check.message = language::Text(lookup_, texts::kEmptyField, {language::Text(lookup_, texts::kColumnId)});
  } else if (message_on && message.empty()) {
    check.focus = FilterField::kMessage;
    check.message =
        language::Text(lookup_, texts::kEmptyField, {language::Text(lookup_, texts::kColumnMessage)});
  }
  // ok is derived from focus, so a failing branch needs to set only focus and message.
  check.ok = check.focus == FilterField::kNone;
  return check;
}

// Only sets the flag; Accept is the one place that clears it.
void FilterDialogModel::NoteBuilt() {
  if (time_on && time_mode == TimeMode::kTime) time_marker_ = true;
}

// A failed check returns before anything is built or saved.
FilterCheck FilterDialogModel::AddCommand() {
  FilterCheck check = Check();
  if (!check.ok) return check;
  FilterCommand cmd = BuildCommand();
  NoteBuilt();
  // An empty command saves nothing, so a saved row always has at least one condition.
  if (cmd.filter.empty()) return check;
  const std::string prefix(saved_filters_.empty() ? "" : kOrPrefix);
  saved_filters_.push_back(prefix + cmd.filter);
  saved_sql_.push_back(prefix + cmd.sql);
  // The row is captured now; the fields keep their values for the next edit.
  saved_rows_.push_back(EditedRow());
  return check;
}

// The same index is erased from all three lists to keep them parallel. Removing index 0 can leave
// a new front entry that starts with " OR ", which Accept strips.
bool FilterDialogModel::RemoveCommand(std::size_t row) {
  if (!CanRemove(row)) return false;
  const auto at = static_cast<std::ptrdiff_t>(row);
  saved_filters_.erase(saved_filters_.begin() + at);
  saved_sql_.erase(saved_sql_.begin() + at);
  saved_rows_.erase(saved_rows_.begin() + at);
  return true;
}

FilterCheck FilterDialogModel::Accept() {
  FilterCheck check = Check();
  if (!check.ok) return check;
  const FilterCommand edited = BuildCommand();
  NoteBuilt();
  if (!saved_filters_.empty()) {
    // The strip changes the saved lists themselves, so after OK the front no longer carries " OR
    // ".
    for (auto* list : {&saved_filters_, &saved_sql_}) {
      std::string& first = list->front();
      if (StartsWith(first, kOrPrefix)) first.erase(0, kOrPrefix.size());
    }
    // The outer parentheses enclose the whole OR chain, e.g. "(( ID LIKE '%a%' ) OR ( Message LIKE
    // '%b%' ))".
    filter_text_ = "(" + Joined(saved_filters_);
    sql_condition_ = "(" + Joined(saved_sql_);
    if (!edited.filter.empty()) {
      filter_text_ += std::string(kOrPrefix) + edited.filter;
      sql_condition_ += std::string(kOrPrefix) + edited.sql;
    }
    filter_text_ += ")";
    sql_condition_ += ")";
  } else {
    // With nothing saved, the edited command stands alone with its own parentheses, or is "" when
    // empty.
    filter_text_ = edited.filter;
    sql_condition_ = edited.sql;
  }
  // FindMarker skips quoted text, so a marker typed into an ID or Message does not keep the flag
  // set.
  if (FindMarker(filter_text_, kDayMarker) == std::string::npos) time_marker_ = false;
  return check;
}

}  // namespace kex::ledgerview
