#include "common/keyset/key_files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/keyset/capi.h"
#include "platform/debug_output.h"
#include "platform/file_util.h"
#include "platform/testing/temp_root.h"

namespace kex {
namespace {

struct stat Stat(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

mode_t Mode(const std::filesystem::path& p) { return Stat(p).st_mode & 07777; }

// The name of this process's group: a group that exists and that this
// process may give its files to.
std::string OwnGroupName() {
  const struct group* gr = ::getgrgid(::getegid());
  return gr != nullptr ? gr->gr_name : "";
}

// Collects what goes to the debugger output while it lives.
class DebugCapture {
 public:
  DebugCapture()
      : previous_(
            platform::SetDebugOutputSink([this](std::string_view t) { lines_.emplace_back(t); })) {}
  ~DebugCapture() { platform::SetDebugOutputSink(previous_); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  platform::DebugSink previous_;
};

TEST(KeyFilesTest, ContainersAreSharedWithTheGroupOnlyWhenItExists) {
  const std::string own_group = OwnGroupName();
  ASSERT_FALSE(own_group.empty());
  struct Case {
    std::string group;
    mode_t dir_mode;
    mode_t file_mode;
  };
  const Case cases[] = {
      {own_group, 02770, 0660},
      {"kex-no-such-group-here", 0700, 0600},
  };
  for (const Case& c : cases) {
    testing::TempRoot root;
    CapiOptions options;
    options.key_group = c.group;
    CMyCAPI capi(root.root(), options);
    ASSERT_TRUE(capi.AcquireProvider()) << c.group;
    EXPECT_EQ(Mode(KeyFolderPath(root.root())), c.dir_mode) << c.group;
    const std::filesystem::path file = ContainerPath(root.root(), "Kex.Cryptographic.Context");
    EXPECT_EQ(Mode(file), c.file_mode) << c.group;
    // Generating the key rewrites the file in place: the mode stays.
    std::array<std::uint8_t, kKeyBlobSize> blob{};
    ASSERT_TRUE(capi.NewSessionKey(blob.data(), false));
    EXPECT_EQ(Mode(file), c.file_mode) << c.group;
    if (c.file_mode == 0660) {
      EXPECT_EQ(Stat(file).st_gid, ::getegid());
    }
  }
}

class OpenMachineKeyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = KeyFolderPath(root_.root());
    ASSERT_EQ(EnsureKeyFolder(root_.root(), KeyFileAccess{}), 0);
    for (const char* name : {"a.pem", "b.pem"}) {
      ASSERT_TRUE(platform::WriteFileAtomic(folder_ / name, "", 0600).ok());
    }
    outside_ = root_.path() / "outside";
    ASSERT_TRUE(platform::WriteFileAtomic(outside_, "x", 0600).ok());
    std::filesystem::create_symlink(outside_, folder_ / "link.pem");
  }

  testing::TempRoot root_;
  std::filesystem::path folder_;
  std::filesystem::path outside_;
};

TEST_F(OpenMachineKeyFilesTest, GivesFolderAndFilesToTheGroupAndFollowsNoLink) {
  KeyFileAccess access;
  access.group = ::getegid();
  DebugCapture debug;
  OpenMachineKeyFiles(root_.root(), access);
  EXPECT_EQ(Mode(folder_), 02770u);
  EXPECT_EQ(Mode(folder_ / "a.pem"), 0660u);
  EXPECT_EQ(Mode(folder_ / "b.pem"), 0660u);
  EXPECT_EQ(Mode(outside_), 0600u);
  EXPECT_TRUE(debug.lines().empty());
}

TEST_F(OpenMachineKeyFilesTest, WithoutTheGroupNothingChanges) {
  OpenMachineKeyFiles(root_.root(), KeyFileAccess{});
  EXPECT_EQ(Mode(folder_), 0700u);
  EXPECT_EQ(Mode(folder_ / "a.pem"), 0600u);
}

TEST_F(OpenMachineKeyFilesTest, RefusalsArePrintedAndTheRestGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may give files to any group";
  // A group this process does not belong to.
  gid_t foreign = 0;
  while (foreign == ::getegid()) ++foreign;
  KeyFileAccess access;
  access.group = foreign;
  DebugCapture debug;
  OpenMachineKeyFiles(root_.root(), access);
  // The folder and both files are refused; each refusal is reported.
  const std::vector<std::string> one = {"First SetNamedSecurityInfo call failed: 1\n",
                                        "You must be logged on as Administrator.\n"};
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), one.begin(), one.end());
  EXPECT_EQ(debug.lines(), expected);
  EXPECT_EQ(Mode(folder_ / "a.pem"), 0600u);
}

}  // namespace
}  // namespace kex
