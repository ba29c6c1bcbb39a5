/*
 * Checks the filter translation in three ways. Table-driven cases pin the WHERE text and the bound
 * values that TranslateFilter builds from the dialog's texts. Each text in a list of near misses
 * and foreign SQL must fail with InvalidArgument, and SubstituteDay must leave markers inside
 * quotes alone. A fixture then writes a five-event day database and runs translated filters
 * through Prepare, BindFilter and Step, so the wildcard, letter-case and time-bound rules are
 * checked against the engine itself and not only as strings.
 */
#include "ledgerview/filter/filter_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledgerview/core/testing/day_files.h"
#include "ledgerview/filter/filter_model.h"
#include "platform/testing/temp_root.h"

namespace kex::ledgerview {
namespace {

using namespace std::chrono_literals;
using Params = std::vector<SqlValue>;

// Builds a calendar day from plain numbers so that the cases below can write dates compactly.
constexpr std::chrono::year_month_day Day(int y, unsigned m, unsigned d) {
  return {std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

// The text that follows every translated LIKE: one placeholder and the fixed backslash escape
// clause.
constexpr char kLike[] = " ? ESCAPE '\\'";

TEST(FilterSqlTest, TranslatesTheDialogsTexts) {
  struct Case {
    std::string text;
    std::string where;
    Params params;
  };
  // The WHERE text is rebuilt with single spaces and with no padding inside parentheses, whatever
  // spacing the input had. Dates become double OLE days: #2026-03-01# gives 46082.0 and
  // #2026-03-04# gives 46085.0, three days later. 08:00 adds 8 * 3600 / 86400 of a day, and
  // 24:00:00 of the first gives 46083.0, the start of the next day.
  const Case cases[] = {
      {"( Type = 1 AND ID LIKE '%cam%' )", std::string("(Type = ? AND ID LIKE") + kLike + ")",
       {int64_t{1}, std::string("%cam%")}},
      {"(( ID LIKE '%a%' ) OR ( Message LIKE '%b%' ))",
       std::string("((ID LIKE") + kLike + ") OR (Message LIKE" + kLike + "))",
       {std::string("%a%"), std::string("%b%")}},
      {"( MessageTime >= #2026-03-01# AND MessageTime < #2026-03-04# )",
       "(MessageTime >= ? AND MessageTime < ?)", {46082.0, 46085.0}},
      {"( MessageTime >= #2026-03-01 08:00:00# AND MessageTime <= #2026-03-01 24:00:00# )",
       "(MessageTime >= ? AND MessageTime <= ?)", {46082.0 + 8 * 3600 / 86400.0, 46083.0}},
      // A day's condition from the backup: numbers, two spaces after each sign.
      {"( MessageTime >=  46082.333333333336 AND MessageTime <  46082.708344907405 )",
       "(MessageTime >= ? AND MessageTime < ?)", {46082.333333333336, 46082.708344907405}},
      {"Type > -1 OR Type <= 2 AND Type < 3", "Type > ? OR Type <= ? AND Type < ?",
       {int64_t{-1}, int64_t{2}, int64_t{3}}},
      // Quoted text stays one value, whatever it holds.
      {"( ID LIKE '%o''neil%' )", std::string("(ID LIKE") + kLike + ")", {std::string("%o'neil%")}},
      {"ID = 'x'' OR 1=1; DROP TABLE AuthEventLog --'", "ID = ?",
       {std::string("x' OR 1=1; DROP TABLE AuthEventLog --")}},
      // LIKE: '*' is a wildcard, the engine's '_' and '\' are literal.
      {"Message LIKE 'a_b*c\\d%'", std::string("Message LIKE") + kLike, {std::string("a\\_b%c\\\\d%")}},
  };
  // Every case must translate; the expected values also fix the order of params to match the order
  // of the "?" marks.
  for (const Case& c : cases) {
    auto f = TranslateFilter(c.text);
    ASSERT_TRUE(f.ok()) << c.text << ": " << f.status().ToString();
    EXPECT_EQ(f->where, c.where) << c.text;
    EXPECT_EQ(f->params, c.params) << c.text;
  }
}

TEST(FilterSqlTest, RefusesEverythingElse) {
  // Parentheses nest one level deeper than the 64 allowed, so only the nesting limit refuses this
  // text.
  const std::string deep = std::string(65, '(') + "Type = 1" + std::string(65, ')');
  const std::string not_too_deep = std::string(64, '(') + "Type = 1" + std::string(64, ')');
  EXPECT_TRUE(TranslateFilter(not_too_deep).ok());
  // Each text breaks exactly one rule of the grammar: lower-case names, SQL comments, unlisted
  // operators, hexadecimal, exponent or trailing-dot numbers, an integer too large for int64_t, a
  // column or placeholder as a value, an unclosed quote or date, a day that does not exist, a time
  // without seconds, and "@D@" or "$$$" markers that were never substituted.
  const std::string refused[] = {
      "",
      "   ",
      "()",
      "Note = 'x'",
      "type = 1",
      "Type = 1; DELETE FROM AuthEventLog",
      "Type = 1 -- comment",
      "Type = 1 /* comment */",
      "( Type = 1",
      "Type = 1 )",
      "Type = 1 Type = 2",
      "Type = 1 AND",
      "OR Type = 1",
      "Type == 1",
      "Type <> 1",
      "Type != 1",
      "Type IN (1, 2)",
      "Type = 1OR Type = 2",
      "Type = 0x10",
      "Type = 1e5",
      "Type = 1.",
      "Type = 99999999999999999999",
      "Type = ?",
      "Type = Type",
      "lower(ID) = 'a'",
      "ID = 'a",
      "ID LIKE 5",
      "ID LIKE '%a%' ESCAPE '!'",
      "ID = \"a\"",
      "MessageTime > #2026-02-30#",
      "MessageTime > #@D@ 08:00:00#",
      "MessageTime > #2026-03-01 08:00#",
      "MessageTime > #2026-03-01",
      "MessageTime >= @D@08:00:00$$$",
      "Type = 1 UNION SELECT 1",
      deep,
  };
  for (const std::string& text : refused) {
    auto f = TranslateFilter(text);
    ASSERT_FALSE(f.ok()) << text;
    EXPECT_EQ(f.status().code(), Status::Code::kInvalidArgument) << text;
  }
}

TEST(FilterSqlTest, SubstitutesDayMarkersOutsideQuotedText) {
  // Both markers outside quotes become the day; the expected text shows only the marker itself is
  // replaced, keeping the surrounding '#' and the time.
  EXPECT_EQ(SubstituteDay("( MessageTime >= #@D@ 08:00:00# AND MessageTime <= #@D@ 17:00:00# )",
                          Day(2026, 3, 1)),
            "( MessageTime >= #2026-03-01 08:00:00# AND MessageTime <= #2026-03-01 17:00:00# )");
  // The markers inside the quoted LIKE text, including the one after the doubled quote, stay as
  // typed; only the marker in the date literal is replaced.
  EXPECT_EQ(SubstituteDay("( ID LIKE '%@D@''@D@%' AND MessageTime >= #@D@ 08:00:00# )", Day(2026, 3, 1)),
            "( ID LIKE '%@D@''@D@%' AND MessageTime >= #2026-03-01 08:00:00# )");
  EXPECT_EQ(SubstituteDay("Type = 1", Day(2026, 3, 1)), "Type = 1");
}

// Translated filters run against a real day database.
class FilterSqlDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto day = Day(2026, 3, 1);
    // Nums follow the order written here, 1 to 5. The times 07:59:59 and 17:00:01 lie one second
    // outside an 08:00..17:00 range, so the cases can tell inclusive bounds from exclusive ones.
    // The IDs "a_b" and "axb" separate a literal '_' from a one-character wildcard.
    std::vector<testing::TestEvent> events = {
        {"cam-1", 1, "Login (IP:10.0.0.1)", testing::OleOf(day, 7 * 3600 + 59 * 60 + 59)},
        {"CAM-2", 1, "Logout (IP:10.0.0.1)", testing::OleOf(day, 8 * 3600)},
        {"a_b", 3, "Add A Client [a_b]", testing::OleOf(day, 12 * 3600)},
        {"axb", 3, "it's 100%", testing::OleOf(day, 17 * 3600)},
        {"System", 0, "Start Service", testing::OleOf(day, 17 * 3600 + 1)},
    };
    path_ = tmp_.path() / "Ledgerview20260301.mdb";
    ASSERT_TRUE(testing::WriteDayFile(path_, events).ok());
    ASSERT_TRUE(db_.Open(path_).ok());
  }

  // The Nums of the rows matching `text` (after day substitution).
  std::vector<int64_t> Matching(const std::string& text) {
    // The text goes through SubstituteDay first, just as the caller does, so "@D@" cases
    // translate.
    auto f = TranslateFilter(SubstituteDay(text, Day(2026, 3, 1)));
    EXPECT_TRUE(f.ok()) << text << ": " << f.status().ToString();
    if (!f.ok()) return {};
    // A parameter before the filter's, as the event list's queries have.
    EXPECT_TRUE(db_.Prepare("SELECT Num FROM AuthEventLog WHERE Num >= ? AND (" + f->where +
                            ") ORDER BY Num")
                    .ok());
    // Binds parameter 1 to the leading Num condition, so the filter's parameters must start at 2;
    // this checks that BindFilter honours first_index.
    EXPECT_TRUE(db_.BindInt(1, 1).ok());
    EXPECT_TRUE(BindFilter(db_, *f, 2).ok());
    std::vector<int64_t> nums;
    // Steps until the cursor reports no further row; a failed step ends the loop as well, so a
    // failure cannot loop forever.
    for (;;) {
      auto row = db_.Step();
      EXPECT_TRUE(row.ok());
      if (!row.ok() || !*row) break;
      nums.push_back(*db_.ColumnInt(0));
    }
    return nums;
  }

  kex::testing::TempRoot tmp_;
  std::filesystem::path path_;
  gatekeep::CADOFile db_;
};

TEST_F(FilterSqlDbTest, MatchesTheIntendedRows) {
  // '%cam%' matches "cam-1" and "CAM-2" regardless of case. 'a_b' leaves out "axb". '*' acts as
  // '%'. The last '%' of "it''s 100%" is a wildcard. Brackets and '_' in '%[a_b]%' are literal.
  // The day range from the 1st up to the 2nd holds all five rows, and the day before holds none.
  const std::pair<std::string, std::vector<int64_t>> cases[] = {
      {"( Type = 1 AND ID LIKE '%cam%' )", {1, 2}},  // letters without regard to case
      {"ID LIKE 'a_b'", {3}},                        // '_' is no wildcard
      {"ID LIKE 'a*'", {3, 4}},
      {"Message LIKE '%it''s 100%'", {4}},
      {"(( ID LIKE '%System%' ) OR ( Type = 3 AND Message LIKE '%[a_b]%' ))", {3, 5}},
      {"( MessageTime >= #@D@ 08:00:00# AND MessageTime <= #@D@ 17:00:00# )", {2, 3, 4}},
      {"( MessageTime >= #2026-03-01# AND MessageTime < #2026-03-02# )", {1, 2, 3, 4, 5}},
      {"( MessageTime >= #2026-02-28# AND MessageTime < #2026-03-01# )", {}},
  };
  for (const auto& [text, nums] : cases) EXPECT_EQ(Matching(text), nums) << text;
}

TEST_F(FilterSqlDbTest, DialogTimeModesSelectTheSameRows) {
  // Both forms of a Both-mode command over 08:00:00..17:00:00 of the day.
  FilterDialogModel m({}, {Day(2026, 3, 1), 8h}, {Day(2026, 3, 1), 17h});
  m.time_on = true;
  m.time_mode = TimeMode::kBoth;
  const FilterCommand cmd = m.BuildCommand();
  EXPECT_EQ(Matching(cmd.filter), (std::vector<int64_t>{2, 3, 4}));
  EXPECT_EQ(Matching(cmd.sql), (std::vector<int64_t>{2, 3, 4}));
}

}  // namespace
}  // namespace kex::ledgerview
