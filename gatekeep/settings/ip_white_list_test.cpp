#include "gatekeep/settings/ip_white_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/testing/temp_root.h"

namespace kex::gatekeep {
namespace {

TEST(IpWhiteListTest, FormatAndParseRoundTrip) {
  struct Case {
    std::vector<IpRange> ranges;
    std::string text;
  };
  const Case cases[] = {
      {{}, ""},
      {{{167772161, 167772415}}, "0167772161254 "},
      {{{1, 1}}, "00000000010 "},
      {{{167772161, 0}}, "01677721614127195135 "},  // single address: count wraps
      {{{4294967295u, 0}}, "42949672951 "},
      {{{0, 4294967295u}, {3232235777u, 3232236031u}},
       "00000000004294967295 3232235777254 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatWhiteList(c.ranges), c.text);
    WhiteList back = ParseWhiteList(c.text);
    EXPECT_TRUE(back.status.ok()) << back.status.ToString();
    EXPECT_EQ(back.ranges, c.ranges);
  }
}

TEST(IpWhiteListTest, ParseFollowsTheReadingFormat) {
  struct Case {
    const char* text;
    std::vector<IpRange> ranges;
  };
  const Case cases[] = {
      // The first number takes at most ten digits, the count all that follow.
      {"00000000011234", {{1, 1235}}},
      // Blanks before each number and at the end are skipped.
      {"  0000000001 4\r\n0000000010\t0\n\n", {{1, 5}, {10, 10}}},
      // Fewer than ten digits end the first number at the blank.
      {"7 3 ", {{7, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WhiteList list = ParseWhiteList(c.text);
    EXPECT_TRUE(list.status.ok()) << list.status.ToString();
    EXPECT_EQ(list.ranges, c.ranges);
  }
}

// A malformed entry ends the list: the entries before it are kept and the
// error names it.
TEST(IpWhiteListTest, MalformedInputKeepsTheEntriesBeforeIt) {
  struct Case {
    const char* text;
    std::size_t kept;
    const char* entry;
  };
  const Case cases[] = {
      {"garbage", 0, "entry 1 "},
      {"00000000015 0000000002", 1, "entry 2 "},         // count missing
      {"00000000015 00000000026 x", 2, "entry 3 "},      // stray text
      {"-0000000001 5 ", 0, "entry 1 "},                 // sign
      {"99999999991 ", 0, "entry 1 "},                   // first above 2^32 - 1
      {"00000000015 00000000024294967296 ", 1, "entry 2 "},  // count above 2^32 - 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WhiteList list = ParseWhiteList(c.text);
    EXPECT_EQ(list.status.code(), Status::Code::kInvalidArgument);
    EXPECT_NE(list.status.message().find(c.entry), std::string::npos) << list.status.message();
    EXPECT_EQ(list.ranges.size(), c.kept);
  }
}

TEST(IpWhiteListTest, FileRoundTrip) {
  kex::testing::TempRoot temp;
  const auto path = WhiteListPath(temp.root());
  EXPECT_EQ(path.filename(), "ASIPList.dat");

  WhiteList missing = ReadWhiteList(path);
  EXPECT_TRUE(missing.status.ok());
  EXPECT_TRUE(missing.ranges.empty());

  const std::vector<IpRange> ranges{{167772161, 167772415}, {3232235777u, 0}};
  ASSERT_TRUE(WriteWhiteList(temp.root(), path, ranges).ok());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, temp.root().file_mode());
  WhiteList back = ReadWhiteList(path);
  EXPECT_TRUE(back.status.ok());
  EXPECT_EQ(back.ranges, ranges);

  std::ofstream(path, std::ios::app) << "oops";
  WhiteList bad = ReadWhiteList(path);
  EXPECT_FALSE(bad.status.ok());
  EXPECT_EQ(bad.ranges, ranges);
}

}  // namespace
}  // namespace kex::gatekeep
