// FilterDialogModel: the whole state and every rule of the "Filter System
// Event Log" dialog, without widgets. The view keeps one object for the life
// of the window, so the dialog reopens with the previous settings.
//
// One command combines the switched-on conditions with " AND "; commands are
// joined with " OR ". Each command is written twice: the filter form, which
// the event list applies to each day database, and the SQL form, which the
// backup applies to its copies. Both are texts of the grammar that
// TranslateFilter (filter_sql.h) reads. Examples:
//   Type 1 and ID cam     ( Type = 1 AND ID LIKE '%cam%' )
//   Date 1..3 March       filter ( MessageTime >= #2026-03-01# AND MessageTime < #2026-03-04# )
//                         SQL    ( MessageTime >= 46082.000000000000 AND MessageTime < 46085.000000000000 )
//   Time 08:00..17:00     filter ( MessageTime >= #@D@ 08:00:00# AND MessageTime <= #@D@ 17:00:00# )
//                         SQL    ( MessageTime >= @D@08:00:00$$$ AND MessageTime < @D@17:00:01$$$ )
// "@D@" is replaced by each database's day; the SQL form's upper bound is one
// second past the chosen time, and "24:00:00" when that is 23:59:59.
//
// A single quote typed in the ID or Message text is doubled in both forms,
// so typed text always stays inside its quoted string.
//
// Thread-safety: thread-compatible; used on the UI thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ledgerview/core/ledgerview_texts.h"
#include "ledgerview/filter/filter_dates.h"

namespace kex::ledgerview {

enum class TimeMode : int { kDate = 1, kTime = 2, kBoth = 3 };

// The field that gets the focus when a check fails.
enum class FilterField { kNone, kId, kMessage };

struct FilterCheck {
  bool ok = true;
  std::string message;  // "IDS_EMPTY_FIELD" with the column title, when !ok
  FilterField focus = FilterField::kNone;
};

// One command in both forms; both empty when no condition is switched on.
struct FilterCommand {
  std::string filter;
  std::string sql;
};

// A row of the command list: ID, Type, Message, Message Time.
using CommandRow = std::array<std::string, 4>;

class FilterDialogModel {
 public:
  // The number of entries of the Type list (item data 0..3).
  static constexpr int kTypeCount = 4;
  // The pickers' range. Dates outside it are moved to its nearest end when a
  // command is built, so every bound has an OLE value.
  static constexpr std::chrono::year_month_day kFirstDate{std::chrono::year(1900), std::chrono::January,
                                                          std::chrono::day(1)};
  static constexpr std::chrono::year_month_day kLastDate{std::chrono::year(9998), std::chrono::December,
                                                         std::chrono::day(31)};

  // `lookup` gives the language texts (may be empty: built-in texts). `from`
  // and `to` are the pickers' first values.
  FilterDialogModel(TextLookup lookup, DateTime from, DateTime to);

  // The dialog's fields; the view writes them as the user edits.
  bool id_on = false;
  std::string id;
  bool type_on = false;
  std::optional<int> type_item;  // 0..3; nullopt: no entry selected
  bool message_on = false;
  std::string message;
  bool time_on = false;
  TimeMode time_mode = TimeMode::kDate;
  DateTime from;
  DateTime to;

  // The texts of the Type entries, in item-data order.
  std::vector<std::string> TypeEntries() const;

  // Which fields take input: a condition's fields follow its switch; the
  // date pickers serve Date and Both, the time pickers Time and Both.
  bool id_enabled() const { return id_on; }
  bool type_enabled() const { return type_on; }
  bool message_enabled() const { return message_on; }
  bool modes_enabled() const { return time_on; }
  bool dates_enabled() const { return time_on && time_mode != TimeMode::kTime; }
  bool times_enabled() const { return time_on && time_mode != TimeMode::kDate; }

  // The command of the current fields (without any " OR ").
  FilterCommand BuildCommand() const;

  // The command list: the saved commands' rows, then the edited row (the
  // current fields). A column whose condition is off is empty.
  std::vector<CommandRow> Rows() const;
  CommandRow EditedRow() const;
  std::size_t edited_row() const { return saved_rows_.size(); }

  // The saved commands, as two parallel lists; every one but the first
  // starts with " OR " (the first may too, after the one before it was
  // removed, until OK drops it).
  const std::vector<std::string>& saved_filters() const { return saved_filters_; }
  const std::vector<std::string>& saved_sql() const { return saved_sql_; }

  // The check of Add New Command and OK: an ID or Message switched on with
  // an empty text is refused.
  FilterCheck Check() const;

  // Add New Command: checks, then saves the current command (when it is not
  // empty) and starts a new edited row. The fields keep their values.
  FilterCheck AddCommand();

  // Remove Selected Command: only saved rows can be removed (not the edited
  // row). Returns false, changing nothing, for any other row.
  bool CanRemove(std::size_t row) const { return row < saved_rows_.size(); }
  bool RemoveCommand(std::size_t row);

  // OK: checks, then sets filter_text(), sql_condition() and time_marker().
  // The saved commands stay for the next use.
  FilterCheck Accept();
  const std::string& filter_text() const { return filter_text_; }
  const std::string& sql_condition() const { return sql_condition_; }
  // True when the filter text holds "@D@" (a Time-mode command).
  bool time_marker() const { return time_marker_; }

 private:
  // Notes a Time-mode command in the time-marker flag.
  void NoteBuilt();

  TextLookup lookup_;
  std::vector<std::string> saved_filters_;
  std::vector<std::string> saved_sql_;
  std::vector<CommandRow> saved_rows_;
  std::string filter_text_;
  std::string sql_condition_;
  bool time_marker_ = false;
};

}  // namespace kex::ledgerview
