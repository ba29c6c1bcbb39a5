#include "keyledger/store/value_names.h"

#include <gtest/gtest.h>

namespace kex::keyledger {
namespace {

using V = StorageVersion;

TEST(ValueNamesTest, ChunkNamesOfEveryVersionAndKeySet) {
  struct Case {
    V version;
    int key_set;
    int chunk;
    const char* name;
  };
  const Case cases[] = {
      {V::k83, 0, 0, "default-8.3.0.0-0"},       {V::k83, 3, 0, "default-8.3.1.0-003-0"},
      {V::k83, 5, 12, "default-8.3.1.0-005-12"}, {V::k83, 6, 1, "default-8.3.1.0-Fra-1"},
      {V::k80, 1, 2, "default-8.0.1.0-001-2"},   {V::k71, 0, 4, "default-7.1.0.0-4"},
      {V::k61, 6, 0, "default-6.1.1.0-Fra-0"},   {V::k52, 2, 3, "default-5.2.1.0-002-3"},
  };
  for (const Case& c : cases) {
    Result<std::string> name = ChunkValueName(c.version, c.key_set, c.chunk);
    ASSERT_TRUE(name.ok()) << c.name;
    EXPECT_EQ(*name, c.name);
    EXPECT_EQ(ParseChunkNumber(c.name, c.version, c.key_set), c.chunk) << c.name;
  }
  EXPECT_FALSE(ChunkValueName(V::k83, 7, 0).ok());
  EXPECT_FALSE(ChunkValueName(V::k83, -1, 0).ok());
  EXPECT_FALSE(ChunkValueName(V::k83, 0, -1).ok());
}

TEST(ValueNamesTest, ParseChunkNumberMatchesOnlyItsVersionAndKeySet) {
  struct Case {
    const char* name;
    V version;
    int key_set;
    std::optional<int> chunk;
  };
  const Case cases[] = {
      {"DEFAULT-8.3.1.0-fra-7", V::k83, 6, 7},   // names compare without regard to case
      {"default-8.3.1.0-003-7", V::k83, 4, {}},  // another key set
      {"default-8.0.1.0-003-7", V::k83, 3, {}},  // another version
      {"default-8.3.0.0-7", V::k83, 3, {}},      // the key-set-0 scheme
      {"default-8.3.0.0-x", V::k83, 0, {}},
      {"default-8.3.0.0-", V::k83, 0, {}},
      {"default-8.3.0.0-1-2", V::k83, 0, {}},
      {"default-8.3.0.0-123456", V::k83, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseChunkNumber(c.name, c.version, c.key_set), c.chunk) << c.name;
  }
}

TEST(ValueNamesTest, DetectionOrder) {
  struct Case {
    std::vector<std::string> names;
    V version;
  };
  const Case cases[] = {
      {{}, V::k83},
      {{"default-8.0.0.0-0", "default-8.3.1.0-001-0", "default-7.1.0.0-0"}, V::k83},
      {{"default-7.1.0.0-0", "default-8.0.1.0-Fra-0"}, V::k80},
      {{"default-6.1.0.0-0", "default-7.1.1.0-002-0", "default-5.2.0.0-0"}, V::k71},
      {{"default-5.2.0.0-0", "default-6.1.1.0-001-0"}, V::k61},
      {{"default-5.2.1.0-001-0"}, V::k52},
      {{"Something else"}, V::k52},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectStoredVersion(c.names), c.version) << (c.names.empty() ? "(none)" : c.names.front());
  }
  EXPECT_TRUE(HasVersion({"x", "DEFAULT-5.2.0.0-3"}, V::k52));
  EXPECT_FALSE(HasVersion({"default-5.2"}, V::k52));
}

}  // namespace
}  // namespace kex::keyledger
