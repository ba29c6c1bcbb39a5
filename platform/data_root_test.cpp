#include "platform/data_root.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/testing/temp_root.h"

namespace kex::platform {
namespace {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataRootTest, DefaultPathFromTheEnvironment) {
  struct Case {
    const char* kex_root;
    const char* xdg;
    const char* home;
    const char* expected_user;  // for a non-root user; root gets /var/lib/kex
  } cases[] = {
      {"/srv/kex", "/x", "/home/a", "/srv/kex"},
      {nullptr, "/state", "/home/a", "/state/kex"},
      {nullptr, nullptr, "/home/a", "/home/a/.local/state/kex"},
      {"", "relative", "/home/b", "/home/b/.local/state/kex"},  // XDG paths must be absolute
  };
  for (const Case& c : cases) {
    ScopedEnv a("KEX_ROOT", c.kex_root);
    ScopedEnv b("XDG_STATE_HOME", c.xdg);
    ScopedEnv h("HOME", c.home);
    const bool explicit_root = c.kex_root != nullptr && *c.kex_root != '\0';
    const std::string expected =
        explicit_root || ::geteuid() != 0 ? c.expected_user : "/var/lib/kex";
    EXPECT_EQ(DataRoot::DefaultPath(), expected);
  }
}

TEST(DataRootTest, CreatesPrivateFoldersInsideTheRoot) {
  testing::TempRoot temp;
  const auto base = temp.path() / "nested" / "root";
  Result<DataRoot> root = DataRoot::Open(base);
  ASSERT_TRUE(root.ok()) << root.status().ToString();
  struct stat st {};
  ASSERT_EQ(::stat(base.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  Result<std::filesystem::path> log = root->EnsureDir("Log/2026");
  ASSERT_TRUE(log.ok());
  ASSERT_EQ(::stat(log->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_FALSE(root->EnsureDir("../escape").ok());
  EXPECT_FALSE(root->EnsureDir("a/../../escape").ok());
}

TEST(DataRootTest, NamespaceFollowsTheRealPath) {
  testing::TempRoot temp;
  Result<DataRoot> a = DataRoot::Open(temp.path() / "a");
  Result<DataRoot> b = DataRoot::Open(temp.path() / "b");
  std::filesystem::create_directory_symlink(temp.path() / "a", temp.path() / "link");
  Result<DataRoot> link = DataRoot::Open(temp.path() / "link");
  ASSERT_TRUE(a.ok() && b.ok() && link.ok());
  EXPECT_NE(a->object_namespace(), b->object_namespace());
  EXPECT_EQ(a->object_namespace(), link->object_namespace());
  EXPECT_EQ(a->object_namespace().size(), 16u);
}

TEST(DataRootTest, SharedGroupOpensFoldersAndFilesToTheGroup) {
  testing::TempRoot temp;
  const group* own = ::getgrgid(::getegid());
  ASSERT_NE(own, nullptr);
  ScopedEnv g("KEX_GROUP", own->gr_name);
  ::umask(022);  // would take the group's write bit away without the fix-up
  Result<DataRoot> root = DataRoot::Open(temp.path() / "shared");
  ASSERT_TRUE(root.ok()) << root.status().ToString();
  ASSERT_TRUE(root->EnsureDir("Log").ok());
  Result<int> fd = root->OpenFile(root->Path("Log/file"), O_RDWR);
  ASSERT_TRUE(fd.ok());
  ::close(*fd);
  Result<std::unique_ptr<Registry>> hive = Registry::Open(*root, Hive::kLocalMachine);
  ASSERT_TRUE(hive.ok());
  const struct {
    std::filesystem::path path;
    mode_t mode;
  } expected[] = {
      {root->path(), 02770},
      {root->Path("Log"), 02770},
      {root->Path("Log/file"), 0660},
      {root->Path("registry/HKLM.db"), 0660},
  };
  for (const auto& e : expected) {
    struct stat st {};
    ASSERT_EQ(::stat(e.path.c_str(), &st), 0) << e.path;
    EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path;
    EXPECT_EQ(st.st_gid, own->gr_gid) << e.path;
  }
}

TEST(DataRootTest, UnknownSharedGroupIsAnError) {
  testing::TempRoot temp;
  ScopedEnv g("KEX_GROUP", "no-such-group-kex-test");
  EXPECT_FALSE(DataRoot::Open(temp.path() / "x").ok());
}

TEST(SystemInfoTest, SafeModeSwitches) {
  testing::TempRoot temp;
  ScopedEnv off("KEX_SAFE_MODE", nullptr);
  EXPECT_FALSE(IsSafeMode(temp.root()));
  {
    ScopedEnv on("KEX_SAFE_MODE", "1");
    EXPECT_TRUE(IsSafeMode(temp.root()));
  }
  std::ofstream(temp.root().Path("safe-mode")).put('\n');
  EXPECT_TRUE(IsSafeMode(temp.root()));
}

TEST(SystemInfoTest, HardwareProfileGuid) {
  struct Case {
    const char* id;
    const char* guid;  // null: refused
  } cases[] = {
      {"0123456789ABCDEF0123456789abcdef\n", "{01234567-89ab-cdef-0123-456789abcdef}"},
      {"{01234567-89AB-CDEF-0123-456789ABCDEF}", "{01234567-89ab-cdef-0123-456789abcdef}"},
      {"0123456789abcdef0123456789abcde", nullptr},
      {"0123456789abcdef0123456789abcdeg", nullptr},
      {"{01234567089ab-cdef-0123-456789abcdef}", nullptr},
  };
  for (const Case& c : cases) {
    testing::TempRoot temp;
    std::ofstream(temp.root().Path("machine-id")) << c.id;
    Result<std::string> guid = HardwareProfileGuid(temp.root());
    if (c.guid == nullptr) {
      EXPECT_FALSE(guid.ok()) << c.id;
    } else {
      ASSERT_TRUE(guid.ok()) << c.id << guid.status().ToString();
      EXPECT_EQ(*guid, c.guid);
    }
  }
}

}  // namespace
}  // namespace kex::platform
