#include "gatekeep/directory/directory_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kex::gatekeep {
namespace {

std::vector<std::string> Labels(const DirectoryTree& tree, TreeItem parent) {
  std::vector<std::string> out;
  for (TreeItem child : tree.Children(parent)) out.emplace_back(*tree.Label(child));
  return out;
}

TEST(DirectoryTreeTest, ChildrenSortIgnoringCaseTopLevelKeepsOrder) {
  struct Case {
    std::vector<std::string> inserted;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"b", "A", "c"}, {"A", "b", "c"}},
      {{"beta", "Alpha", "alpha2", "ALPHA"}, {"Alpha", "ALPHA", "alpha2", "beta"}},  // equal labels: insertion order
      {{"Area 10", "Area 9", "area 1"}, {"area 1", "Area 10", "Area 9"}},
      {{"z"}, {"z"}},
  };
  for (const Case& c : cases) {
    DirectoryTree tree;
    const TreeItem root = tree.Insert(kNoItem, "Root", kImageRoot);
    for (const std::string& label : c.inserted) ASSERT_NE(tree.Insert(root, label, kImageArea), kNoItem);
    EXPECT_EQ(Labels(tree, root), c.expected);
  }
  DirectoryTree tree;
  tree.Insert(kNoItem, "DVR List", kImageRoot);
  tree.Insert(kNoItem, "EMap Server List", kImageRoot);
  tree.Insert(kNoItem, "Control Center List", kImageRoot);
  EXPECT_EQ(Labels(tree, kNoItem), (std::vector<std::string>{"DVR List", "EMap Server List", "Control Center List"}));
}

TEST(DirectoryTreeTest, HandlesAreNonZeroAndNotReused) {
  DirectoryTree tree;
  const TreeItem root = tree.Insert(kNoItem, "Root", kImageRoot);
  const TreeItem a = tree.Insert(root, "a", kImageArea);
  EXPECT_NE(root, kNoItem);
  EXPECT_NE(a, root);
  ASSERT_TRUE(tree.Delete(a));
  const TreeItem b = tree.Insert(root, "b", kImageArea);
  EXPECT_NE(b, a);
  EXPECT_NE(b, kNoItem);
  EXPECT_EQ(tree.Insert(a, "under a deleted item", kImageArea), kNoItem);
  EXPECT_EQ(tree.Insert(9999, "under an unknown item", kImageArea), kNoItem);
  EXPECT_EQ(tree.size(), 2u);
}

TEST(DirectoryTreeTest, DeleteRemovesSubtreeAndSelectionInside) {
  DirectoryTree tree;
  const TreeItem root = tree.Insert(kNoItem, "Root", kImageRoot);
  const TreeItem area = tree.Insert(root, "North", kImageArea);
  const TreeItem sub = tree.Insert(area, "Harbour", kImageArea);
  const TreeItem client = tree.Insert(sub, "dvr-1", kImageClientOnline, 0x1234);
  const TreeItem other = tree.Insert(root, "South", kImageArea);
  ASSERT_TRUE(tree.Select(client));

  ASSERT_TRUE(tree.Delete(area));
  EXPECT_FALSE(tree.Contains(area));
  EXPECT_FALSE(tree.Contains(sub));
  EXPECT_FALSE(tree.Contains(client));
  EXPECT_EQ(tree.selected(), kNoItem);
  EXPECT_EQ(tree.Children(root), std::vector<TreeItem>{other});
  EXPECT_FALSE(tree.Delete(area));
  EXPECT_FALSE(tree.Delete(kNoItem));

  ASSERT_TRUE(tree.Select(other));
  ASSERT_TRUE(tree.Delete(root));
  EXPECT_EQ(tree.size(), 0u);
  EXPECT_TRUE(tree.Children(kNoItem).empty());
  EXPECT_EQ(tree.selected(), kNoItem);
}

TEST(DirectoryTreeTest, MoveKeepsHandleAndSortsUnderNewParent) {
  DirectoryTree tree;
  const TreeItem root = tree.Insert(kNoItem, "Root", kImageRoot);
  const TreeItem north = tree.Insert(root, "North", kImageArea);
  const TreeItem south = tree.Insert(root, "South", kImageArea);
  const TreeItem sub = tree.Insert(north, "Harbour", kImageArea);
  tree.Insert(south, "a", kImageClientOffline);
  tree.Insert(south, "z", kImageClientOffline);
  const TreeItem client = tree.Insert(north, "M", kImageClientOnline, 77);

  ASSERT_TRUE(tree.Move(client, south));
  EXPECT_EQ(tree.Parent(client), south);
  EXPECT_EQ(Labels(tree, south), (std::vector<std::string>{"a", "M", "z"}));
  EXPECT_EQ(Labels(tree, north), std::vector<std::string>{"Harbour"});
  EXPECT_EQ(tree.Param(client), 77u);
  EXPECT_EQ(tree.Image(client), kImageClientOnline);

  // Never under itself or its own subtree, never under an unknown item.
  EXPECT_FALSE(tree.Move(north, north));
  EXPECT_FALSE(tree.Move(north, sub));
  EXPECT_FALSE(tree.Move(north, 9999));
  EXPECT_FALSE(tree.Move(9999, north));
  EXPECT_EQ(tree.Parent(north), root);

  // A subtree moves whole.
  ASSERT_TRUE(tree.Move(north, south));
  EXPECT_EQ(tree.Parent(sub), north);
  EXPECT_EQ(Labels(tree, south), (std::vector<std::string>{"a", "M", "North", "z"}));
}

TEST(DirectoryTreeTest, RenameResortsAmongSiblings) {
  DirectoryTree tree;
  const TreeItem root = tree.Insert(kNoItem, "Root", kImageRoot);
  tree.Insert(root, "b", kImageArea);
  const TreeItem c = tree.Insert(root, "c", kImageArea);
  tree.Insert(root, "d", kImageArea);
  ASSERT_TRUE(tree.SetLabel(c, "A"));
  EXPECT_EQ(Labels(tree, root), (std::vector<std::string>{"A", "b", "d"}));
  ASSERT_TRUE(tree.SetLabel(c, "e"));
  EXPECT_EQ(Labels(tree, root), (std::vector<std::string>{"b", "d", "e"}));
  EXPECT_FALSE(tree.SetLabel(9999, "x"));
}

TEST(DirectoryTreeTest, FindChildIgnoresCaseAndLooksOnlyAtDirectChildren) {
  DirectoryTree tree;
  const TreeItem root = tree.Insert(kNoItem, "DVR List", kImageRoot);
  const TreeItem north = tree.Insert(root, "North", kImageArea);
  const TreeItem deep = tree.Insert(north, "Harbour", kImageArea);
  EXPECT_EQ(tree.FindChild(kNoItem, "dvr list"), root);
  EXPECT_EQ(tree.FindChild(root, "NORTH"), north);
  EXPECT_EQ(tree.FindChild(north, "harbour"), deep);
  EXPECT_EQ(tree.FindChild(root, "Harbour"), kNoItem);
  EXPECT_EQ(tree.FindChild(9999, "North"), kNoItem);
}

}  // namespace
}  // namespace kex::gatekeep
