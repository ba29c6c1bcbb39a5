#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing/child_process.h"
#include "platform/testing/temp_root.h"

namespace kex::platform {
namespace {

using testing::ChildProcess;

TEST(SharedMemoryTest, LivesWhileSomeoneHoldsIt) {
  testing::TempRoot temp;
  {
    Result<SharedMemory> a = SharedMemory::CreateOrOpen(temp.root(), "Block", 4096);
    ASSERT_TRUE(a.ok()) << a.status().ToString();
    EXPECT_FALSE(a->existed());
    std::memcpy(a->data(), "hello", 6);

    Result<SharedMemory> b = SharedMemory::OpenExisting(temp.root(), "Block", 4096);
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE(b->existed());
    EXPECT_STREQ(static_cast<const char*>(b->data()), "hello");
    EXPECT_EQ(SharedMemory::CreateOrOpen(temp.root(), "Block", 8192).status().code(),
              Status::Code::kInvalidArgument);
  }
  // The last handle closed: the block is gone.
  EXPECT_TRUE(SharedMemory::OpenExisting(temp.root(), "Block", 4096).status().IsNotFound());
  Result<SharedMemory> again = SharedMemory::CreateOrOpen(temp.root(), "Block", 4096);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->existed());
  EXPECT_EQ(static_cast<const char*>(again->data())[0], '\0');
}

TEST(SharedMemoryTest, SharedBetweenProcessesAndGoneWhenTheHolderDies) {
  testing::TempRoot temp;
  ChildProcess child = ChildProcess::Start([&](ChildProcess& self) {
    Result<SharedMemory> m = SharedMemory::CreateOrOpen(temp.root(), "Kex_PW_RC_Remote_ShareMemory", 65536);
    if (!m.ok() || m->existed()) return 1;
    std::memcpy(m->data(), "from child", 11);
    self.Signal();
    for (;;) ::pause();
  });
  ASSERT_TRUE(child.WaitSignal());
  {
    Result<SharedMemory> m = SharedMemory::CreateOrOpen(temp.root(), "Kex_PW_RC_Remote_ShareMemory", 65536);
    ASSERT_TRUE(m.ok());
    EXPECT_TRUE(m->existed());
    EXPECT_STREQ(static_cast<const char*>(m->data()), "from child");
  }
  child.Kill();
  EXPECT_EQ(child.Wait(), 128 + 9);
  // Its only holder was killed: the next opener starts afresh.
  Result<SharedMemory> m = SharedMemory::CreateOrOpen(temp.root(), "Kex_PW_RC_Remote_ShareMemory", 65536);
  ASSERT_TRUE(m.ok());
  EXPECT_FALSE(m->existed());
  EXPECT_EQ(static_cast<const char*>(m->data())[0], '\0');
}

TEST(SharedMemoryTest, TwoRootsNeverShareABlock) {
  testing::TempRoot one;
  testing::TempRoot two;
  Result<SharedMemory> a = SharedMemory::CreateOrOpen(one.root(), "Same name", 128);
  Result<SharedMemory> b = SharedMemory::CreateOrOpen(two.root(), "Same name", 128);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_FALSE(a->existed());
  EXPECT_FALSE(b->existed());
  static_cast<char*>(a->data())[0] = 'A';
  EXPECT_EQ(static_cast<char*>(b->data())[0], '\0');
}

TEST(SharedMemoryTest, NamesWithAnyCharactersStayApart) {
  testing::TempRoot temp;
  const std::string long_a(300, 'a');
  const std::string long_b = std::string(299, 'a') + "b";
  const char* names[] = {"a/b", "a\\b", "a%2Fb", "Global\\x", long_a.c_str(), long_b.c_str()};
  std::vector<SharedMemory> held;
  for (const char* name : names) {
    Result<SharedMemory> m = SharedMemory::CreateOrOpen(temp.root(), name, 64);
    ASSERT_TRUE(m.ok()) << name << ": " << m.status().ToString();
    EXPECT_FALSE(m->existed()) << name;
    held.push_back(std::move(m).value());
  }
}

}  // namespace
}  // namespace kex::platform
