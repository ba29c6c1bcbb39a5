#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_util.h"
#include "platform/testing/temp_root.h"

namespace kex::platform {
namespace {

class ProfileFileTest : public ::testing::Test {
 protected:
  ProfileFile Make(std::string_view content) {
    const auto path = root_.root().Path("test.ini");
    EXPECT_TRUE(WriteFileAtomic(path, content).ok());
    return ProfileFile(path);
  }
  std::string Content() { return ReadFile(root_.root().Path("test.ini")).value(); }

  testing::TempRoot root_;
};

TEST_F(ProfileFileTest, ReadsValuesLikeTheSystemCall) {
  ProfileFile f = Make(
      "; comment\n"
      "[General]\n"
      "Lang = TC \n"
      "Quoted=\"a b\"\n"
      "Single='x'\n"
      "Empty=\n"
      "# Hidden=1\n"
      "[Other]\r\n"
      "Lang=FRA\r\n");
  EXPECT_EQ(f.GetString("general", "LANG", "NONE"), "TC");
  EXPECT_EQ(f.GetString("General", "Quoted", ""), "a b");
  EXPECT_EQ(f.GetString("General", "Single", ""), "x");
  EXPECT_EQ(f.GetString("General", "Empty", "def"), "");
  EXPECT_EQ(f.GetString("General", "Hidden", "def"), "def");
  EXPECT_EQ(f.GetString("General", "Missing", "def"), "def");
  EXPECT_EQ(f.GetString("Nowhere", "Lang", "NONE"), "NONE");
  EXPECT_EQ(f.GetString("Other", "Lang", ""), "FRA");
  EXPECT_EQ(ProfileFile(root_.root().Path("absent.ini")).GetString("General", "Lang", "NONE"), "NONE");
}

TEST_F(ProfileFileTest, GetInt) {
  struct Case {
    const char* value;
    int expected;
  } cases[] = {{"1", 1}, {" 42 ", 42}, {"-7", -7}, {"+3", 3}, {"12abc", 12}, {"abc", 99}, {"", 99},
               {"4294967295", -1}};
  for (const Case& c : cases) {
    ProfileFile f = Make(std::string("[S]\nK=") + c.value + "\n");
    EXPECT_EQ(f.GetInt("S", "K", 99), c.expected) << '"' << c.value << '"';
  }
  EXPECT_EQ(Make("[S]\n").GetInt("S", "K", 5), 5);
}

TEST_F(ProfileFileTest, WritesKeepEverythingElse) {
  ProfileFile f = Make("; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
  ASSERT_TRUE(f.WriteString("a", "X", "10").ok());  // existing key, other case
  ASSERT_TRUE(f.WriteString("A", "z", "3").ok());   // new key in a section
  ASSERT_TRUE(f.WriteInt("C", "w", -4).ok());       // new section
  EXPECT_EQ(Content(), "; keep me\n[A]\nX=10\nz=3\n\n[B]\ny=2\n[C]\nw=-4\n");
  ASSERT_TRUE(f.DeleteKey("B", "y").ok());
  ASSERT_TRUE(f.DeleteKey("B", "missing").ok());
  ASSERT_TRUE(f.DeleteSection("A").ok());
  EXPECT_EQ(Content(), "; keep me\n[B]\n[C]\nw=-4\n");
  EXPECT_EQ(f.SectionNames(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(f.KeyNames("c"), (std::vector<std::string>{"w"}));
}

TEST_F(ProfileFileTest, WriteCreatesAPrivateFileAndKeepsLineEndings) {
  ProfileFile fresh(root_.root().Path("new.ini"));
  ASSERT_TRUE(fresh.WriteString("General", "Lang", "SC").ok());
  struct stat st {};
  ASSERT_EQ(::stat(fresh.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fresh.GetString("General", "Lang", ""), "SC");

  ProfileFile crlf = Make("[A]\r\nx=1\r\n");
  ASSERT_TRUE(crlf.WriteString("A", "y", "2").ok());
  EXPECT_EQ(Content(), "[A]\r\nx=1\r\ny=2\r\n");
}

TEST_F(ProfileFileTest, RefusesNamesAndValuesThatWouldChangeTheFileStructure) {
  ProfileFile f = Make("[A]\nx=1\n");
  EXPECT_FALSE(f.WriteString("A]\n[B", "x", "1").ok());
  EXPECT_FALSE(f.WriteString("A", "x=y", "1").ok());
  EXPECT_FALSE(f.WriteString("A", "", "1").ok());
  EXPECT_FALSE(f.WriteString("A", "x", "1\n[Evil]").ok());
  EXPECT_EQ(Content(), "[A]\nx=1\n");
}

}  // namespace
}  // namespace kex::platform
