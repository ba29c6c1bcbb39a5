/*
 * Tests FilterDialogModel through its public fields and methods. It covers both forms of a command
 * in every time mode, the edited row texts, refusal of empty switched-on texts, OR-joining in
 * Accept, parallel lists through removals, the time marker, and clamping of picker dates. Models
 * from NewModel have an empty lookup, so the compared texts are the built-in English ones.
 */
#include "ledgerview/filter/filter_model.h"

#include <gtest/gtest.h>

#include <functional>

namespace kex::ledgerview {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::year_month_day Day(int y, unsigned m, unsigned d) {
  return {std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

FilterDialogModel NewModel() {
  // Starts with every switch off, and a range from 2026-03-01 00:00:00 to 23:59:59.
  return FilterDialogModel({}, {Day(2026, 3, 1), 0s}, {Day(2026, 3, 1), 23h + 59min + 59s});
}

// One table case: a name shown on failure, a setter applied to a fresh model, and the expected
// filter and SQL forms.
struct BuildCase {
  const char* name;
  std::function<void(FilterDialogModel&)> set;
  const char* filter;
  const char* sql;
};

TEST(FilterModelTest, BuildsBothFormsOfACommand) {
  const BuildCase cases[] = {
      {"nothing switched on", [](FilterDialogModel&) {}, "", ""},
      {"values of switched-off conditions",
       [](FilterDialogModel& m) {
         // Values are set but their switches stay off, so nothing may be built from them.
         m.id = "cam";
         m.type_item = 1;
         m.message = "x";
       },
       "", ""},
      {"type switched on without an entry", [](FilterDialogModel& m) { m.type_on = true; }, "", ""},
      {"type and ID",
       [](FilterDialogModel& m) {
         // The chained assignment switches both conditions on.
         m.id_on = m.type_on = true;
         m.id = "cam";
         m.type_item = 1;
       },
       "( Type = 1 AND ID LIKE '%cam%' )", "( Type = 1 AND ID LIKE '%cam%' )"},
      {"quotes are doubled",
       [](FilterDialogModel& m) {
         m.id_on = m.message_on = true;
         m.id = "o'neil";
         // Every quote in both texts is doubled, so the parser reads each text as a single quoted
         // value and the OR stays inside it.
         m.message = "x' OR '1'='1";
       },
       "( ID LIKE '%o''neil%' AND Message LIKE '%x'' OR ''1''=''1%' )",
       "( ID LIKE '%o''neil%' AND Message LIKE '%x'' OR ''1''=''1%' )"},
      {"date mode ends the day after 'to', exclusive",
       [](FilterDialogModel& m) {
         m.time_on = true;
         m.time_mode = TimeMode::kDate;
         m.from = {Day(2026, 3, 1), 10h};  // times do not matter in this mode
         // The times are ignored; 'to' on 3 March gives the exclusive bound 4 March.
         m.to = {Day(2026, 3, 3), 9h};
       },
       "( MessageTime >= #2026-03-01# AND MessageTime < #2026-03-04# )",
       "( MessageTime >= 46082.000000000000 AND MessageTime < 46085.000000000000 )"},
      {"time mode uses day markers",
       [](FilterDialogModel& m) {
         m.time_on = true;
         m.time_mode = TimeMode::kTime;
         m.from = {Day(2020, 1, 1), 8h};  // dates do not matter in this mode
         // The dates are ignored in Time mode; each database's day replaces the marker.
         m.to = {Day(2020, 1, 5), 17h};
       },
       "( MessageTime >= #@D@ 08:00:00# AND MessageTime <= #@D@ 17:00:00# )",
       "( MessageTime >= @D@08:00:00$$$ AND MessageTime < @D@17:00:01$$$ )"},
      {"time mode up to 23:59:59 ends at 24:00:00, not 00:00:00",
       [](FilterDialogModel& m) {
         m.time_on = true;
         m.time_mode = TimeMode::kTime;
         m.from = {Day(2026, 3, 1), 0s};
         // 23:59:59 plus one second is 86400 s, written "24:00:00" rather than wrapping to
         // 00:00:00 of the same day.
         m.to = {Day(2026, 3, 1), 23h + 59min + 59s};
       },
       "( MessageTime >= #@D@ 00:00:00# AND MessageTime <= #@D@ 23:59:59# )",
       "( MessageTime >= @D@00:00:00$$$ AND MessageTime < @D@24:00:00$$$ )"},
      {"both: upper bound one second on",
       [](FilterDialogModel& m) {
         m.time_on = true;
         m.time_mode = TimeMode::kBoth;
         m.from = {Day(2026, 3, 1), 8h};
         // 08:00 is a third of a day, giving 46082.333333333336; 17:00:01 is 61201/86400 of a day,
         // giving 46083.708344907405 after 46083.
         m.to = {Day(2026, 3, 2), 17h};
       },
       "( MessageTime >= #2026-03-01 08:00:00# AND MessageTime <= #2026-03-02 17:00:00# )",
       "( MessageTime >= 46082.333333333336 AND MessageTime < 46083.708344907405 )"},
      {"every condition, in the fixed order",
       [](FilterDialogModel& m) {
         // Every switch on, yet Type still comes first in the output.
         m.id_on = m.type_on = m.message_on = m.time_on = true;
         m.id = "a";
         m.type_item = 3;
         m.message = "b";
         m.time_mode = TimeMode::kDate;
         m.from = {Day(2026, 3, 1), 0s};
         m.to = {Day(2026, 3, 1), 0s};
       },
       "( Type = 3 AND ID LIKE '%a%' AND Message LIKE '%b%' AND MessageTime >= #2026-03-01# AND "
       "MessageTime < #2026-03-02# )",
       "( Type = 3 AND ID LIKE '%a%' AND Message LIKE '%b%' AND MessageTime >= 46082.000000000000 AND "
       "MessageTime < 46083.000000000000 )"},
  };
  for (const BuildCase& c : cases) {
    // A fresh model for each case, so no setter leaks into the next.
    FilterDialogModel m = NewModel();
    c.set(m);
    const FilterCommand cmd = m.BuildCommand();
    EXPECT_EQ(cmd.filter, c.filter) << c.name;
    EXPECT_EQ(cmd.sql, c.sql) << c.name;
  }
}

TEST(FilterModelTest, RowShowsSwitchedOnConditions) {
  FilterDialogModel m = NewModel();
  // id_on stays false, so the ID column must be empty.
  m.id = "hidden";
  m.message_on = true;
  m.message = "msg";
  m.type_on = true;
  // Item 2 shows as "Connection" in the built-in texts.
  m.type_item = 2;
  m.time_on = true;
  m.from = {Day(2026, 3, 1), 8h};
  m.to = {Day(2026, 3, 2), 17h + 30s};
  const std::pair<TimeMode, const char*> modes[] = {
      {TimeMode::kDate, "2026-03-01~2026-03-02"},
      {TimeMode::kTime, "08:00:00~17:00:30"},
      {TimeMode::kBoth, "2026-03-01 08:00:00~2026-03-02 17:00:30"},
  };
  for (const auto& [mode, text] : modes) {
    // Only the mode changes; the same from and to give each mode's text.
    m.time_mode = mode;
    EXPECT_EQ(m.EditedRow(), (CommandRow{"", "Connection", "msg", text}));
  }
  // The built-in texts come in item-data order 0..3.
  EXPECT_EQ(m.TypeEntries(), (std::vector<std::string>{"System", "Log In/Out", "Connection", "Account"}));
}

TEST(FilterModelTest, EmptyTextSwitchedOnIsRefused) {
  // Which switch is turned on with an empty text, and the focus and message expected back.
  struct Case {
    bool id;
    FilterField focus;
    const char* message;
  };
  const Case cases[] = {
      {true, FilterField::kId, "The field \"ID\" can't be empty!"},
      {false, FilterField::kMessage, "The field \"Message\" can't be empty!"},
  };
  for (const Case& c : cases) {
    FilterDialogModel m = NewModel();
    m.type_on = true;
    // A valid Type condition, so the empty text is the only thing that can fail.
    m.type_item = 0;
    (c.id ? m.id_on : m.message_on) = true;
    // Both methods must refuse the same way and save nothing; filter_text stays empty.
    for (FilterCheck check : {m.AddCommand(), m.Accept()}) {
      EXPECT_FALSE(check.ok);
      EXPECT_EQ(check.focus, c.focus);
      EXPECT_EQ(check.message, c.message);
    }
    EXPECT_TRUE(m.saved_filters().empty());
    EXPECT_EQ(m.filter_text(), "");
  }
  // The language file's text is used, filled with its column title.
  FilterDialogModel m([](std::string_view key) -> std::string {
    if (key == "IDS_EMPTY_FIELD") return "Leer: %s";
    if (key == "IDS_ID") return "Kennung";
    return "";
  }, {}, {});
  m.id_on = true;
  EXPECT_EQ(m.Check().message, "Leer: Kennung");
}

TEST(FilterModelTest, SavedAndEditedCommandsAreJoinedWithOr) {
  FilterDialogModel m = NewModel();
  m.id_on = true;
  m.id = "a";
  // After AddCommand the fields keep their values, so ID is switched off explicitly before the
  // next command.
  ASSERT_TRUE(m.AddCommand().ok);
  m.id_on = false;
  m.message_on = true;
  m.message = "b";
  // One saved row, so the edited row is at index 1.
  EXPECT_EQ(m.edited_row(), 1u);
  ASSERT_TRUE(m.Accept().ok);
  EXPECT_EQ(m.filter_text(), "(( ID LIKE '%a%' ) OR ( Message LIKE '%b%' ))");
  EXPECT_EQ(m.sql_condition(), "(( ID LIKE '%a%' ) OR ( Message LIKE '%b%' ))");
  EXPECT_FALSE(m.time_marker());
  // The saved command stays for the next use, and OK does not add the
  // edited one to it.
  EXPECT_EQ(m.saved_filters(), (std::vector<std::string>{"( ID LIKE '%a%' )"}));
  EXPECT_EQ(m.saved_sql(), (std::vector<std::string>{"( ID LIKE '%a%' )"}));
  // One saved row plus the edited row.
  EXPECT_EQ(m.Rows().size(), 2u);
  EXPECT_EQ(m.Rows()[0], (CommandRow{"a", "", "", ""}));

  // With nothing edited, only the saved commands count.
  m.message_on = false;
  ASSERT_TRUE(m.Accept().ok);
  EXPECT_EQ(m.filter_text(), "(( ID LIKE '%a%' ))");
}

TEST(FilterModelTest, RemovingCommandsKeepsTheListsParallel) {
  FilterDialogModel m = NewModel();
  m.id_on = true;
  // Three saved commands; every one after the first starts with " OR ".
  for (const char* id : {"a", "b", "c"}) {
    m.id = id;
    ASSERT_TRUE(m.AddCommand().ok);
  }
  EXPECT_EQ(m.saved_filters()[1], " OR ( ID LIKE '%b%' )");
  // Index 3 is the edited row, which cannot be removed.
  EXPECT_FALSE(m.CanRemove(3));  // the edited row
  EXPECT_FALSE(m.RemoveCommand(3));
  // Removing the first leaves " OR " at the front of both lists until Accept.
  ASSERT_TRUE(m.RemoveCommand(0));
  EXPECT_EQ(m.edited_row(), 2u);
  EXPECT_EQ(m.saved_sql(), (std::vector<std::string>{" OR ( ID LIKE '%b%' )", " OR ( ID LIKE '%c%' )"}));
  EXPECT_EQ(m.Rows()[0][0], "b");

  m.id_on = false;
  ASSERT_TRUE(m.Accept().ok);
  EXPECT_EQ(m.filter_text(), "(( ID LIKE '%b%' ) OR ( ID LIKE '%c%' ))");
  EXPECT_EQ(m.sql_condition(), "(( ID LIKE '%b%' ) OR ( ID LIKE '%c%' ))");
  // Accept stripped the front " OR " from the saved list itself, not only from the joined text.
  EXPECT_EQ(m.saved_filters(), (std::vector<std::string>{"( ID LIKE '%b%' )", " OR ( ID LIKE '%c%' )"}));

  // Emptied again, the next command starts without " OR ".
  ASSERT_TRUE(m.RemoveCommand(1));
  ASSERT_TRUE(m.RemoveCommand(0));
  m.id_on = true;
  m.id = "d";
  // The list is empty again, so no " OR " prefix is added.
  ASSERT_TRUE(m.AddCommand().ok);
  EXPECT_EQ(m.saved_filters(), (std::vector<std::string>{"( ID LIKE '%d%' )"}));
}

TEST(FilterModelTest, TimeMarkerFollowsTheFilterText) {
  FilterDialogModel m = NewModel();
  m.time_on = true;
  m.time_mode = TimeMode::kTime;
  // NoteBuilt sets the flag here; Accept keeps it because the saved text still holds the marker.
  ASSERT_TRUE(m.AddCommand().ok);
  m.time_on = false;
  ASSERT_TRUE(m.Accept().ok);
  EXPECT_TRUE(m.time_marker());

  // The Time command removed: no marker left in the text.
  ASSERT_TRUE(m.RemoveCommand(0));
  m.id_on = true;
  // The typed marker sits inside quotes, so FindMarker skips it and Accept clears the flag.
  m.id = "@D@";  // typed, so not a marker
  ASSERT_TRUE(m.Accept().ok);
  EXPECT_EQ(m.filter_text(), "( ID LIKE '%@D@%' )");
  EXPECT_FALSE(m.time_marker());
}

TEST(FilterModelTest, DatesOutsideThePickersRangeAreClamped) {
  FilterDialogModel m = NewModel();
  m.time_on = true;
  m.time_mode = TimeMode::kDate;
  m.from = {Day(1800, 1, 1), 0s};
  m.to = {Day(9999, 12, 31), 0s};
  // 1800 is raised to 1900-01-01 (OLE 2.0); 9999-12-31 is lowered to 9998-12-31, whose next day
  // 9999-01-01 is OLE 2958101.
  EXPECT_EQ(m.BuildCommand().filter, "( MessageTime >= #1900-01-01# AND MessageTime < #9999-01-01# )");
  EXPECT_EQ(m.BuildCommand().sql, "( MessageTime >= 2.000000000000 AND MessageTime < 2958101.000000000000 )");
}

}  // namespace
}  // namespace kex::ledgerview
