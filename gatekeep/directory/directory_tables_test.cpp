/*
 * Exercises the two tables and KeyedRecords through their public calls. Area and Client build
 * zeroed records with only a name and tree item set, so any other field a test reads starts from a
 * known value. The tests cover case-folded uniqueness, the reserved root texts, renames and
 * re-keying, both limits, and that Modify works on the stored record rather than on a caller's
 * copy.
 */
#include "gatekeep/directory/directory_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace kex::gatekeep {
namespace {

PASS_GRUOP_INFO Area(std::string_view name, uint32_t item = 0, uint32_t parent = 0) {
  // Value-initialization zeroes every field; CopyToField then fills only the name.
  PASS_GRUOP_INFO rec{};
  platform::text::CopyToField(rec.name, name);
  rec.treeItem = item;
  rec.parentItem = parent;
  return rec;
}

PASS_CLIENT_INFO Client(std::string_view name, uint32_t item = 0) {
  PASS_CLIENT_INFO rec{};
  platform::text::CopyToField(rec.name, name);
  rec.treeItem = item;
  return rec;
}

TEST(AreaTableTest, AddFollowsNameRules) {
  struct Case {
    const char* name;
    TableResult expected;
  };
  // The cases run in order against one table, so each expectation depends on the names added
  // before it. For example, 'NORTH' is a duplicate only because 'North' went first.
  const Case cases[] = {
      {"North", TableResult::kOk},
      {"NORTH", TableResult::kDuplicate},
      {"north", TableResult::kDuplicate},
      {"", TableResult::kEmptyName},
      {"DVR List", TableResult::kReservedName},
      {"dvr LIST", TableResult::kReservedName},
      {"EMAP SERVER LIST", TableResult::kReservedName},
      {"control center list", TableResult::kReservedName},
      {"DVR List 2", TableResult::kOk},
      {"S\u00fcd", TableResult::kOk},         // "Süd"
      {"S\u00dcD", TableResult::kDuplicate},  // "SÜD": non-ASCII letters fold too
  };
  AreaTable table;
  for (const Case& c : cases) {
    EXPECT_EQ(table.Add(Area(c.name)), c.expected) << c.name;
  }
  // Three records are stored: 'North', 'DVR List 2' and 'Süd'. 'DVR List 2' shows that the root
  // check matches whole names, not prefixes.
  EXPECT_EQ(table.size(), 3u);
  ASSERT_TRUE(table.Find("nOrTh").has_value());
  // The stored name keeps the case it was added with; only the key is folded.
  EXPECT_EQ(RecordName(*table.Find("nOrTh")), "North");
}

TEST(AreaTableTest, RenameRekeysAndRefusesClashes) {
  AreaTable table;
  ASSERT_EQ(table.Add(Area("North", 7)), TableResult::kOk);
  ASSERT_EQ(table.Add(Area("South", 8)), TableResult::kOk);

  // Each failed rename leaves 'North' in place. The empty and reserved checks fail before any
  // lookup, and 'west' fails only at the lookup.
  EXPECT_EQ(table.Rename("north", "SOUTH"), TableResult::kDuplicate);
  EXPECT_EQ(table.Rename("north", "Dvr List"), TableResult::kReservedName);
  EXPECT_EQ(table.Rename("north", ""), TableResult::kEmptyName);
  EXPECT_EQ(table.Rename("west", "East"), TableResult::kNotFound);

  // A change of case only is a rename of the same record.
  EXPECT_EQ(table.Rename("north", "NORTH"), TableResult::kOk);
  // The record is found by the same key, but its field now reads 'NORTH'.
  EXPECT_EQ(RecordName(*table.Find("north")), "NORTH");

  EXPECT_EQ(table.Rename("North", "Harbour"), TableResult::kOk);
  EXPECT_FALSE(table.Find("north").has_value());
  const auto moved = table.Find("harbour");
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(RecordName(*moved), "Harbour");
  // Tree item 7 is carried over, which shows the record was moved rather than recreated.
  EXPECT_EQ(moved->treeItem, 7u);
  EXPECT_EQ(table.size(), 2u);
}

TEST(AreaTableTest, RenameCutsLongNamesToTheField) {
  AreaTable table;
  ASSERT_EQ(table.Add(Area("A")), TableResult::kOk);
  // The 40 bytes are cut to 32. A Find with 32 upper-case X's succeeds because keys fold case.
  const std::string long_name(40, 'x');
  ASSERT_EQ(table.Rename("a", long_name), TableResult::kOk);
  const auto rec = table.Find(std::string(32, 'X'));
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(RecordName(*rec), std::string(32, 'x'));
}

TEST(AreaTableTest, AddStopsAtTheLimitAFileCanHold) {
  AreaTable table;
  // Exactly kMaxAreas distinct names fill the table; the next Add is refused and the size stays at
  // the limit.
  for (std::size_t i = 0; i < AreaTable::kMaxAreas; ++i) {
    ASSERT_EQ(table.Add(Area("a" + std::to_string(i))), TableResult::kOk);
  }
  EXPECT_EQ(table.Add(Area("one too many")), TableResult::kFull);
  EXPECT_EQ(table.size(), AreaTable::kMaxAreas);
}

TEST(ClientTableTest, NamesAreUniqueWithoutRegardToCase) {
  ClientTable clients;
  AreaTable areas;
  EXPECT_EQ(clients.Add(Client("Gate 1", 11)), TableResult::kOk);
  EXPECT_EQ(clients.Add(Client("GATE 1", 12)), TableResult::kDuplicate);
  EXPECT_EQ(clients.Add(Client("")), TableResult::kEmptyName);
  // An area and a client may share a name.
  EXPECT_EQ(areas.Add(Area("gate 1")), TableResult::kOk);
  // The area named 'gate 1' does not affect the client lookup, because each table keys only its
  // own records.
  EXPECT_EQ(clients.TreeItemOf("gate 1"), 11u);
  EXPECT_EQ(clients.TreeItemOf("gate 2"), 0u);
  EXPECT_TRUE(clients.Remove("GaTe 1"));
  // A second removal returns false because the key is already gone.
  EXPECT_FALSE(clients.Remove("gate 1"));
  EXPECT_EQ(clients.size(), 0u);
}

TEST(ClientTableTest, ReplaceRekeysWhenTheNameChanges) {
  ClientTable table;
  ASSERT_EQ(table.Add(Client("Cam A", 1)), TableResult::kOk);
  ASSERT_EQ(table.Add(Client("Cam B", 2)), TableResult::kOk);

  // A rename to another client's name, in any case, is refused. After the three failures, 'Cam A'
  // is unchanged.
  EXPECT_EQ(table.Replace("cam a", Client("CAM B", 1)), TableResult::kDuplicate);
  EXPECT_EQ(table.Replace("cam z", Client("Cam Z", 1)), TableResult::kNotFound);
  EXPECT_EQ(table.Replace("cam a", Client("", 1)), TableResult::kEmptyName);
  EXPECT_EQ(RecordName(*table.Find("cam a")), "Cam A");

  // A change of case only: the key stays the same, the tree item becomes 5 and the name reads 'CAM
  // A'.
  EXPECT_EQ(table.Replace("cam a", Client("CAM A", 5)), TableResult::kOk);
  EXPECT_EQ(table.TreeItemOf("cam a"), 5u);
  EXPECT_EQ(RecordName(*table.Find("cam a")), "CAM A");

  EXPECT_EQ(table.Replace("cam a", Client("Cam C", 6)), TableResult::kOk);
  EXPECT_FALSE(table.Find("cam a").has_value());
  EXPECT_EQ(table.TreeItemOf("CAM C"), 6u);
  // Re-keying keeps the count at 2: 'Cam C' takes the place of 'Cam A', and 'Cam B' is untouched.
  EXPECT_EQ(table.size(), 2u);
}

// An edit works on the stored record, so login state written by another
// thread since the console last read the record is kept.
TEST(ClientTableTest, ModifyEditsTheStoredRecordAndRekeys) {
  ClientTable table;
  ASSERT_EQ(table.Add(Client("Cam A", 1)), TableResult::kOk);
  ASSERT_EQ(table.Add(Client("Cam B", 2)), TableResult::kOk);
  // Login state is written into the stored record before the edits below.
  PASS_CLIENT_INFO online = *table.Find("cam a");
  online.online = 1;
  platform::text::CopyToField(online.loginIP, "10.1.2.3");
  ASSERT_EQ(table.Replace("cam a", online), TableResult::kOk);

  auto rename = [](std::string_view to) {
    return [to](PASS_CLIENT_INFO& rec) {
      platform::text::CopyToField(rec.name, to);
      platform::text::CopyToField(rec.tel, "555");
    };
  };
  EXPECT_EQ(table.Modify("cam z", rename("Cam Z")), TableResult::kNotFound);
  EXPECT_EQ(table.Modify("cam a", rename("CAM B")), TableResult::kDuplicate);
  EXPECT_EQ(table.Modify("cam a", rename("")), TableResult::kEmptyName);
  // Each failed Modify also set tel to '555', but only on a discarded copy, so the stored tel is
  // still empty.
  EXPECT_EQ(platform::text::FieldView(table.Find("cam a")->tel), "");

  EXPECT_EQ(table.Modify("cam a", rename("Cam C")), TableResult::kOk);
  EXPECT_FALSE(table.Find("cam a").has_value());
  const PASS_CLIENT_INFO moved = *table.Find("cam c");
  EXPECT_EQ(RecordName(moved), "Cam C");
  EXPECT_EQ(platform::text::FieldView(moved.tel), "555");
  // online and loginIP survive because the edit changed only name and tel, starting from the
  // stored record.
  EXPECT_EQ(moved.online, 1);
  EXPECT_EQ(platform::text::FieldView(moved.loginIP), "10.1.2.3");
  EXPECT_EQ(table.size(), 2u);
}

TEST(ClientTableTest, AddIsRefusedAt12000Clients) {
  ClientTable table;
  for (std::size_t i = 0; i < ClientTable::kMaxClients; ++i) {
    ASSERT_EQ(table.Add(Client("c" + std::to_string(i))), TableResult::kOk);
  }
  // 'c12000' is the 12001st distinct name, so it is refused and never stored.
  EXPECT_EQ(table.Add(Client("c12000")), TableResult::kFull);
  EXPECT_EQ(table.size(), ClientTable::kMaxClients);
  EXPECT_FALSE(table.Find("c12000").has_value());
}

TEST(KeyedRecordsTest, LaterRecordReplacesAndLimitStopsTaking) {
  KeyedRecords<PASS_CLIENT_INFO> records(2);
  EXPECT_TRUE(records.Offer(Client("Cam", 1)));
  // Both names map to the key 'cam', so the later record overwrites the earlier one and counts
  // only once toward the limit.
  EXPECT_TRUE(records.Offer(Client("CAM", 2)));  // same key: replaces
  EXPECT_TRUE(records.Offer(Client("Other", 3)));
  EXPECT_TRUE(records.full());
  // At the limit a new key is refused. Offer checks the size first, so it would refuse an existing
  // key here too.
  EXPECT_FALSE(records.Offer(Client("Third", 4)));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.map().at("cam").treeItem, 2u);
  EXPECT_EQ(RecordName(records.map().at("cam")), "CAM");
}

}  // namespace
}  // namespace kex::gatekeep
