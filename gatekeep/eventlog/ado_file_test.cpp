#include "gatekeep/eventlog/ado_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/temp_root.h"

namespace kex::gatekeep {
namespace {

class CADOFileTest : public ::testing::Test {
 protected:
  std::filesystem::path File(const char* name) const { return tmp_.path() / name; }
  kex::testing::TempRoot tmp_;
};

TEST_F(CADOFileTest, OpenRefusesMissingAndForeignFiles) {
  CADOFile db;
  EXPECT_TRUE(db.Open(File("missing.mdb")).IsNotFound());
  EXPECT_FALSE(db.is_open());

  std::ofstream(File("junk.mdb")) << std::string(4096, 'x');
  Status st = db.Open(File("junk.mdb"));
  EXPECT_EQ(st.code(), Status::Code::kCorruption) << st.ToString();
  EXPECT_FALSE(db.is_open());

  std::ofstream(File("empty.mdb")).close();  // the engine would make this a new database
  EXPECT_EQ(db.Open(File("empty.mdb")).code(), Status::Code::kCorruption);
  EXPECT_EQ(std::filesystem::file_size(File("empty.mdb")), 0u);
}

TEST_F(CADOFileTest, BoundQueryRoundTripsRowsAndUsesWal) {
  CADOFile db;
  ASSERT_TRUE(db.Open(File("a.mdb"), {.create = true}).ok());
  ASSERT_TRUE(db.Execute("CREATE TABLE t (n INTEGER PRIMARY KEY, s TEXT, d REAL)").ok());
  ASSERT_TRUE(db.Prepare("INSERT INTO t (s, d) VALUES (?1, ?2)").ok());
  // Text that would change the statement if it were pasted into the SQL.
  const std::string hostile = "x'); DROP TABLE t; --";
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(db.Reset(true).ok());
    ASSERT_TRUE(db.BindText(1, hostile + std::to_string(i)).ok());
    ASSERT_TRUE(db.BindDouble(2, 0.5 * i).ok());
    auto step = db.Step();
    ASSERT_TRUE(step.ok()) << step.status().ToString();
    EXPECT_FALSE(*step);
  }
  EXPECT_EQ(db.LastInsertRowId(), 3);

  ASSERT_TRUE(db.Prepare("SELECT n, s, d FROM t WHERE n >= ?1 ORDER BY n").ok());
  ASSERT_TRUE(db.BindInt(1, 2).ok());
  std::vector<std::string> texts;
  while (true) {
    auto row = db.Step();
    ASSERT_TRUE(row.ok());
    if (!*row) break;
    texts.push_back(*db.ColumnText(1));
    EXPECT_DOUBLE_EQ(*db.ColumnDouble(2), 0.5 * (*db.ColumnInt(0) - 1));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{hostile + "1", hostile + "2"}));

  ASSERT_TRUE(db.Prepare("PRAGMA journal_mode").ok());
  ASSERT_TRUE(*db.Step());
  EXPECT_EQ(*db.ColumnText(0), "wal");
}

TEST_F(CADOFileTest, OutOfRangeAccessIsAnError) {
  CADOFile db;
  EXPECT_FALSE(db.Execute("SELECT 1").ok());  // not open
  ASSERT_TRUE(db.Open(File("b.mdb"), {.create = true}).ok());
  EXPECT_FALSE(db.Step().ok());  // no cursor
  ASSERT_TRUE(db.Prepare("SELECT ?1").ok());
  EXPECT_FALSE(db.BindInt(0, 1).ok());
  EXPECT_FALSE(db.BindInt(2, 1).ok());
  EXPECT_FALSE(db.ColumnInt(0).ok());  // no row yet
  ASSERT_TRUE(db.BindText(1, "v").ok());
  ASSERT_TRUE(*db.Step());
  EXPECT_EQ(*db.ColumnText(0), "v");
  EXPECT_FALSE(db.ColumnText(1).ok());
  EXPECT_FALSE(db.ColumnText(-1).ok());
  EXPECT_FALSE(*db.Step());
  EXPECT_FALSE(db.ColumnText(0).ok());  // past the last row
  EXPECT_FALSE(db.Prepare("SELEC nonsense").ok());
  EXPECT_FALSE(db.has_cursor());
}

TEST_F(CADOFileTest, CommittedRowsAreSeenByAnotherConnection) {
  CADOFile writer, reader;
  ASSERT_TRUE(writer.Open(File("c.mdb"), {.create = true}).ok());
  ASSERT_TRUE(writer.Execute("CREATE TABLE t (s TEXT); INSERT INTO t VALUES ('a')").ok());
  ASSERT_TRUE(reader.Open(File("c.mdb"), {.read_only = true}).ok());
  ASSERT_TRUE(reader.Prepare("SELECT count(*) FROM t").ok());
  ASSERT_TRUE(*reader.Step());
  EXPECT_EQ(*reader.ColumnInt(0), 1);
  EXPECT_FALSE(reader.Execute("INSERT INTO t VALUES ('b')").ok());
}

}  // namespace
}  // namespace kex::gatekeep
