#include "gatekeep/directory/tree_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace kex::gatekeep {
namespace {

// Tables as a data file leaves them: handles of an earlier tree.
class TreeBuilderTest : public ::testing::Test {
 protected:
  void AddArea(const std::string& name, uint32_t stored_item, uint32_t stored_parent, uint8_t type = 0) {
    PASS_GRUOP_INFO a{};
    platform::text::CopyToField(a.name, name);
    a.treeItem = stored_item;
    a.parentItem = stored_parent;
    a.areaType = type;
    ASSERT_EQ(areas_.Add(a), TableResult::kOk);
  }
  void AddClient(const std::string& name, uint32_t stored_parent, int16_t type = 0) {
    PASS_CLIENT_INFO c = MakeClientRecord({2026, 1, 1, 1, 0, 0, 0, 0});
    platform::text::CopyToField(c.name, name);
    c.treeItem = 0xdead;
    c.parentItem = stored_parent;
    c.clientType = type;
    ASSERT_EQ(clients_.Add(c), TableResult::kOk);
  }
  void Build() { roots_ = BuildTree(tree_, areas_, clients_); }

  // The tree parent of the area or client `name`, checked against its record.
  TreeItem AreaParent(const std::string& name) {
    const PASS_GRUOP_INFO a = areas_.Find(name).value();
    EXPECT_EQ(tree_.Label(a.treeItem), name);
    EXPECT_EQ(tree_.Image(a.treeItem), kImageArea);
    EXPECT_EQ(a.pending, 0);
    const TreeItem parent = tree_.Parent(a.treeItem).value();
    EXPECT_EQ(a.parentItem, tree_.Image(parent) == kImageRoot ? kNoItem : parent);
    return parent;
  }
  TreeItem ClientParent(const std::string& name) {
    const PASS_CLIENT_INFO c = clients_.Find(name).value();
    EXPECT_EQ(tree_.Label(c.treeItem), name);
    EXPECT_EQ(tree_.Image(c.treeItem), kImageClientOffline);
    EXPECT_EQ(tree_.Param(c.treeItem), 0u);
    EXPECT_EQ(tree_.Parent(c.treeItem), c.parentItem);
    return c.parentItem;
  }
  TreeItem ItemOfArea(const std::string& name) { return areas_.Find(name).value().treeItem; }

  AreaTable areas_;
  ClientTable clients_;
  DirectoryTree tree_;
  TreeRoots roots_;
};

TEST_F(TreeBuilderTest, RootsComeFirstInFixedOrder) {
  Build();
  EXPECT_EQ(tree_.Children(kNoItem), (std::vector<TreeItem>{roots_.dvr, roots_.emap, roots_.control_center}));
  for (TreeItem root : tree_.Children(kNoItem)) {
    EXPECT_EQ(tree_.Image(root), kImageRoot);
    EXPECT_EQ(tree_.Param(root), 0u);
    EXPECT_TRUE(tree_.IsBold(root));
    EXPECT_TRUE(tree_.IsExpanded(root));
  }
  EXPECT_EQ(tree_.Label(roots_.emap), "EMap Server List");
  EXPECT_EQ(tree_.selected(), roots_.dvr);
}

TEST_F(TreeBuilderTest, TopAreasAndOrphanClientsGoUnderTheRootOfTheirType) {
  const struct {
    int type;
    TreeItem TreeRoots::*root;
  } cases[] = {
      {0, &TreeRoots::dvr}, {1, &TreeRoots::dvr}, {2, &TreeRoots::emap}, {3, &TreeRoots::control_center},
      {9, &TreeRoots::dvr},  {-1, &TreeRoots::dvr},
  };
  for (const auto& c : cases) {
    const std::string n = std::to_string(c.type);
    AddArea("area " + n, 100 + c.type * 7, 0, static_cast<uint8_t>(c.type));
    AddClient("top " + n, 0, static_cast<int16_t>(c.type));
    AddClient("lost " + n, 0x7777, static_cast<int16_t>(c.type));  // its area is gone
  }
  Build();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string n = std::to_string(c.type);
    EXPECT_EQ(AreaParent("area " + n), roots_.*c.root);  // -1 is stored as type 255
    EXPECT_EQ(ClientParent("top " + n), roots_.*c.root);
    EXPECT_EQ(ClientParent("lost " + n), roots_.*c.root);
  }
}

TEST_F(TreeBuilderTest, NestedAreasArePlacedWhateverTheStoredOrder) {
  // A chain 40 deep whose stored handles run against the hash order, plus a
  // second branch and clients at several depths.
  constexpr int kDepth = 40;
  for (int i = 0; i < kDepth; ++i) AddArea("level " + std::to_string(i), 5000 - i, i == 0 ? 0 : 5000 - (i - 1));
  AddArea("side", 9, 5000 - 3);
  AddClient("deep client", 5000 - (kDepth - 1));
  AddClient("side client", 9);
  Build();

  EXPECT_EQ(AreaParent("level 0"), roots_.dvr);
  for (int i = 1; i < kDepth; ++i) {
    EXPECT_EQ(AreaParent("level " + std::to_string(i)), ItemOfArea("level " + std::to_string(i - 1))) << i;
  }
  EXPECT_EQ(AreaParent("side"), ItemOfArea("level 3"));
  EXPECT_EQ(ClientParent("deep client"), ItemOfArea("level " + std::to_string(kDepth - 1)));
  EXPECT_EQ(ClientParent("side client"), ItemOfArea("side"));
  // Sorted under level 3: its sub-area "level 4" before "side".
  EXPECT_EQ(tree_.Children(ItemOfArea("level 3")),
            (std::vector<TreeItem>{ItemOfArea("level 4"), ItemOfArea("side")}));
}

TEST_F(TreeBuilderTest, AreaWhoseParentIsGoneStaysInTheTableButIsNotShown) {
  AddArea("kept", 10, 0);
  AddArea("orphan", 11, 0x9999);  // parent gone
  AddArea("orphan child", 12, 11);
  AddArea("loop a", 13, 14);  // each the other's parent
  AddArea("loop b", 14, 13);
  AddClient("in orphan", 11, 2);
  Build();

  EXPECT_EQ(AreaParent("kept"), roots_.dvr);
  for (const char* name : {"orphan", "orphan child", "loop a", "loop b"}) {
    SCOPED_TRACE(name);
    const PASS_GRUOP_INFO a = areas_.Find(name).value();
    EXPECT_EQ(a.pending, 1);
    EXPECT_EQ(FindAreaOrRoot(tree_, roots_, areas_, name), kNoItem);
  }
  EXPECT_EQ(areas_.Find("orphan")->parentItem, 0x9999u);
  EXPECT_EQ(areas_.size(), 5u);
  // 3 roots, one area, one client.
  EXPECT_EQ(tree_.size(), 5u);
  EXPECT_EQ(ClientParent("in orphan"), roots_.emap);
}

TEST_F(TreeBuilderTest, WrittenBackHandlesRebuildTheSameTree) {
  AddArea("North", 0xA0000001, 0, 2);
  AddArea("Harbour", 0xA0000002, 0xA0000001, 2);
  AddArea("South", 0xA0000003, 0);
  AddClient("dvr-1", 0xA0000003);
  AddClient("emap-1", 0xA0000002, 2);
  AddClient("cc-1", 0, 3);
  Build();

  auto shape = [this] {
    std::vector<std::string> out;
    std::vector<std::pair<TreeItem, std::string>> todo{{kNoItem, ""}};
    while (!todo.empty()) {
      auto [item, path] = todo.back();
      todo.pop_back();
      for (TreeItem child : tree_.Children(item)) {
        const std::string p = path + "/" + std::string(*tree_.Label(child)) + "#" +
                              std::to_string(*tree_.Image(child));
        out.push_back(p);
        todo.emplace_back(child, p);
      }
    }
    return out;
  };
  const std::vector<std::string> first = shape();
  EXPECT_EQ(ClientParent("emap-1"), ItemOfArea("Harbour"));
  EXPECT_EQ(AreaParent("Harbour"), ItemOfArea("North"));

  tree_.DeleteAll();
  Build();
  EXPECT_EQ(shape(), first);
  EXPECT_EQ(ClientParent("dvr-1"), ItemOfArea("South"));
  EXPECT_EQ(ClientParent("cc-1"), roots_.control_center);
}

TEST_F(TreeBuilderTest, FindAreaOrRootAndAreaTypeOfItem) {
  AddArea("North", 10, 0, 2);
  AddArea("Hall", 11, 0, 3);
  AddArea("orphan", 1, 0x9999, 3);  // stored handle 1 names a root of the new tree
  AddClient("Harbour", 10);
  AddClient("Hall", 11);  // a client may share an area's name
  Build();

  const struct {
    std::string name;
    TreeItem expected;
  } finds[] = {
      {"dvr list", roots_.dvr},
      {"EMAP SERVER LIST", roots_.emap},
      {"Control Center List", roots_.control_center},
      {"north", ItemOfArea("North")},
      {"Harbour", kNoItem},  // a client, not an area
      {"orphan", kNoItem},
      {"nowhere", kNoItem},
      {"", kNoItem},
  };
  for (const auto& f : finds) EXPECT_EQ(FindAreaOrRoot(tree_, roots_, areas_, f.name), f.expected) << f.name;

  const struct {
    TreeItem item;
    int expected;
  } types[] = {
      {kNoItem, 0},
      {roots_.dvr, 0},
      {roots_.emap, 2},
      {roots_.control_center, 3},
      {ItemOfArea("North"), 2},
      {ItemOfArea("Hall"), 3},
      {clients_.TreeItemOf("Harbour"), 0},  // no area of that name
      {clients_.TreeItemOf("Hall"), 3},     // the area with the item's label
      {0x7fffffff, 0},                      // not in the tree
  };
  for (const auto& t : types) EXPECT_EQ(AreaTypeOfItem(tree_, roots_, areas_, t.item), t.expected) << t.item;
}

TEST_F(TreeBuilderTest, DefaultAreaNameTakesTheFirstFreeNumber) {
  Build();
  EXPECT_EQ(DefaultAreaName(tree_, roots_, areas_), "Area");
  AddArea("AREA", 20, 0);
  EXPECT_EQ(DefaultAreaName(tree_, roots_, areas_), "Area 1");
  AddArea("area 1", 21, 0x9999);  // not shown, still taken
  EXPECT_EQ(DefaultAreaName(tree_, roots_, areas_), "Area 2");
  // A root's text is taken too.
  EXPECT_EQ(DefaultAreaName(tree_, roots_, areas_, "DVR List", "Zone %d"), "Zone 1");
}

TEST(DefaultAreaNameTest, TheNumberedTextIsNotAFormat) {
  const auto none_taken = [](std::string_view) { return false; };
  const auto base_taken = [](std::string_view n) { return n == "Area"; };
  EXPECT_EQ(DefaultAreaName("Area", "Area %d", none_taken), "Area");
  EXPECT_EQ(DefaultAreaName("Area", "Zone %d (%s%n)", base_taken), "Zone 1 (%s%n)");
  EXPECT_EQ(DefaultAreaName("Area", "Area", base_taken), "Area 1");
  // A number that does not fit is cut off: every candidate is the same name.
  const std::string long_text(kMaxNameLength, 'x');
  EXPECT_EQ(DefaultAreaName(long_text, long_text + "%d", [](std::string_view) { return true; }), "");
  EXPECT_EQ(DefaultAreaName(long_text + "y", "n%d", none_taken), long_text);
}

}  // namespace
}  // namespace kex::gatekeep
