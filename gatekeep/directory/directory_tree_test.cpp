/*
 * Tests DirectoryTree through its public calls: child sorting, handles, subtree deletion, moves,
 * renames and lookups, then the observer protocol. MirrorObserver keeps its own child lists per
 * parent, built only from the insert, remove, move and reset notifications. After each step,
 * ExpectSameAsTree compares that copy with the tree, and a random test drives 600 mixed changes
 * through it. The other observer tests record Changed, SelectionChanged and reset calls. They
 * check that sets which change nothing stay silent and that nested Updates are heard as a single
 * WillReset and Reset.
 */
#include "gatekeep/directory/directory_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kex::gatekeep {
namespace {

std::vector<std::string> Labels(const DirectoryTree& tree, TreeItem parent) {
  std::vector<std::string> out;
  // Dereferencing Label without a check holds because Children only returns items that are in the
  // tree.
  for (TreeItem child : tree.Children(parent)) out.emplace_back(*tree.Label(child));
  return out;
}

TEST(DirectoryTreeTest, ChildrenSortIgnoringCaseTopLevelKeepsOrder) {
  struct Case {
    std::vector<std::string> inserted;
    std::vector<std::string> expected;
  };
  // Labels compare by characters, not numbers. So "area 1" comes before "Area 10" (a prefix), and
  // that comes before "Area 9" ('1' < '9'). "Alpha" and "ALPHA" compare equal, so the later one
  // follows; "alpha2" is longer and comes after both.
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
  // The roots are deliberately out of alphabetical order, so a top level that sorted would fail.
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
  // a was deleted, so its handle no longer names a parent and the insert must fail rather than
  // revive it.
  EXPECT_EQ(tree.Insert(a, "under a deleted item", kImageArea), kNoItem);
  EXPECT_EQ(tree.Insert(9999, "under an unknown item", kImageArea), kNoItem);
  // Only root and b remain; the failed inserts added nothing.
  EXPECT_EQ(tree.size(), 2u);
}

TEST(DirectoryTreeTest, DeleteRemovesSubtreeAndSelectionInside) {
  DirectoryTree tree;
  const TreeItem root = tree.Insert(kNoItem, "Root", kImageRoot);
  const TreeItem area = tree.Insert(root, "North", kImageArea);
  const TreeItem sub = tree.Insert(area, "Harbour", kImageArea);
  const TreeItem client = tree.Insert(sub, "dvr-1", kImageClientOnline, 0x1234);
  const TreeItem other = tree.Insert(root, "South", kImageArea);
  // The selection sits three levels below area, so the deletion has to search the whole subtree to
  // clear it.
  ASSERT_TRUE(tree.Select(client));

  ASSERT_TRUE(tree.Delete(area));
  EXPECT_FALSE(tree.Contains(area));
  EXPECT_FALSE(tree.Contains(sub));
  EXPECT_FALSE(tree.Contains(client));
  EXPECT_EQ(tree.selected(), kNoItem);
  EXPECT_EQ(tree.Children(root), std::vector<TreeItem>{other});
  EXPECT_FALSE(tree.Delete(area));
  // kNoItem is never an item, so deleting it fails rather than clearing the top level.
  EXPECT_FALSE(tree.Delete(kNoItem));

  // The selection now lies outside the deleted area but inside root, so deleting root clears it.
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

  // "M" sorts between "a" and "z" without regard to case; the param and image stay with the item.
  ASSERT_TRUE(tree.Move(client, south));
  EXPECT_EQ(tree.Parent(client), south);
  EXPECT_EQ(Labels(tree, south), (std::vector<std::string>{"a", "M", "z"}));
  EXPECT_EQ(Labels(tree, north), std::vector<std::string>{"Harbour"});
  EXPECT_EQ(tree.Param(client), 77u);
  EXPECT_EQ(tree.Image(client), kImageClientOnline);

  // Never under itself or its own subtree, never under an unknown item.
  EXPECT_FALSE(tree.Move(north, north));
  // sub lies below north, so this move would make north its own ancestor.
  EXPECT_FALSE(tree.Move(north, sub));
  EXPECT_FALSE(tree.Move(north, 9999));
  EXPECT_FALSE(tree.Move(9999, north));
  EXPECT_EQ(tree.Parent(north), root);

  // A subtree moves whole.
  ASSERT_TRUE(tree.Move(north, south));
  // The subtree keeps its internal links; only north's parent changes.
  EXPECT_EQ(tree.Parent(sub), north);
  // "North" follows "M" ("m" < "n") and precedes "z".
  EXPECT_EQ(Labels(tree, south), (std::vector<std::string>{"a", "M", "North", "z"}));
}

TEST(DirectoryTreeTest, RenameResortsAmongSiblings) {
  DirectoryTree tree;
  const TreeItem root = tree.Insert(kNoItem, "Root", kImageRoot);
  tree.Insert(root, "b", kImageArea);
  const TreeItem c = tree.Insert(root, "c", kImageArea);
  tree.Insert(root, "d", kImageArea);
  // Renaming moves c from row 1 to row 0; renaming it to "e" then moves it to the last row.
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
  // Harbour is a grandchild of root, and FindChild looks one level down only.
  EXPECT_EQ(tree.FindChild(root, "Harbour"), kNoItem);
  EXPECT_EQ(tree.FindChild(9999, "North"), kNoItem);
}

// A view's copy of the tree, kept only from the notifications, the way an
// item model keeps a view in step: every "will" is checked against the tree
// as it still is, every "done" applied to the copy.
class MirrorObserver : public DirectoryTreeObserver {
 public:
  // Rebuild snapshots the tree as it is now, so the mirror can be built after items exist; it must
  // be added with AddObserver before any change.
  explicit MirrorObserver(const DirectoryTree& tree) : tree_(tree) { Rebuild(); }

  void WillInsert(TreeItem parent, std::size_t row) override {
    // A row equal to the child count is allowed: that appends at the end.
    EXPECT_LE(row, tree_.ChildCount(parent));
    pending_insert_ = {parent, row};
  }
  void Inserted(TreeItem parent, std::size_t row, TreeItem item) override {
    ASSERT_TRUE(pending_insert_.has_value());
    EXPECT_EQ(pending_insert_->first, parent);
    EXPECT_EQ(pending_insert_->second, row);
    pending_insert_.reset();
    // operator[] creates an empty list for a parent that had no children yet.
    std::vector<TreeItem>& list = children_[parent];
    ASSERT_LE(row, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(row), item);
    ++structural;
  }
  void WillRemove(TreeItem parent, std::size_t row, TreeItem item) override {
    // The removal is announced before it is made, so the tree and the copy must both still hold
    // item at row.
    EXPECT_EQ(tree_.ChildAt(parent, row), item);
    ASSERT_LT(row, children_[parent].size());
    EXPECT_EQ(children_[parent][row], item);
  }
  void Removed(TreeItem parent, std::size_t row) override {
    std::vector<TreeItem>& list = children_[parent];
    ASSERT_LT(row, list.size());
    // The removed item's descendants are dropped from the copy too, so stale lists cannot linger.
    Forget(list[row]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(row));
    ++structural;
  }
  void WillMove(TreeItem item, TreeItem from_parent, std::size_t from_row, TreeItem to_parent,
                std::size_t to_row) override {
    EXPECT_EQ(tree_.ChildAt(from_parent, from_row), item);
    // A model refuses a move onto its own place.
    if (from_parent == to_parent) {
      // With move-rows numbering, to_row equal to from_row or from_row + 1 leaves the item where
      // it is. For example, an item at row 2 stays at row 2 either way.
      EXPECT_TRUE(to_row != from_row && to_row != from_row + 1);
    }
    pending_move_ = Move{item, from_parent, from_row, to_parent, to_row};
  }
  void Moved(TreeItem item) override {
    ASSERT_TRUE(pending_move_.has_value());
    const Move m = *pending_move_;
    pending_move_.reset();
    EXPECT_EQ(m.item, item);
    std::vector<TreeItem>& from = children_[m.from_parent];
    ASSERT_LT(m.from_row, from.size());
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(m.from_row));
    std::size_t to_row = m.to_row;
    // The erase shifts later rows down by one. For example, from_row 1 and to_row 4 under the same
    // parent give an insert at row 3.
    if (m.from_parent == m.to_parent && to_row > m.from_row) --to_row;
    std::vector<TreeItem>& to = children_[m.to_parent];
    ASSERT_LE(to_row, to.size());
    to.insert(to.begin() + static_cast<std::ptrdiff_t>(to_row), item);
    ++structural;
  }
  void Changed(TreeItem item, uint8_t what) override { changes.emplace_back(item, what); }
  void SelectionChanged(TreeItem selected) override { selections.push_back(selected); }
  void WillReset() override { ++resets; }
  // No per-row notifications came during the reset, so the copy is rebuilt from the finished tree.
  void Reset() override {
    ++resets;
    Rebuild();
  }

  // Compares the copy with the tree, row by row, and RowOf with the rows.
  void ExpectSameAsTree() {
    // An iterative depth-first walk that uses parents as a stack.
    std::vector<TreeItem> parents{kNoItem};
    while (!parents.empty()) {
      const TreeItem parent = parents.back();
      parents.pop_back();
      const std::vector<TreeItem> kids = tree_.Children(parent);
      ASSERT_EQ(children_[parent], kids) << "children of " << parent;
      for (std::size_t row = 0; row < kids.size(); ++row) {
        // This also checks RowOf's binary search where siblings have equal labels.
        EXPECT_EQ(tree_.RowOf(kids[row]), row);
        parents.push_back(kids[row]);
      }
    }
  }

  // Counts applied inserts, removes and moves; resets are counted separately.
  int structural = 0;
  int resets = 0;
  std::vector<std::pair<TreeItem, uint8_t>> changes;
  std::vector<TreeItem> selections;

 private:
  struct Move {
    TreeItem item, from_parent;
    std::size_t from_row;
    TreeItem to_parent;
    std::size_t to_row;
  };
  void Rebuild() {
    children_.clear();
    std::vector<TreeItem> parents{kNoItem};
    while (!parents.empty()) {
      const TreeItem parent = parents.back();
      parents.pop_back();
      children_[parent] = tree_.Children(parent);
      parents.insert(parents.end(), children_[parent].begin(), children_[parent].end());
    }
  }
  void Forget(TreeItem item) {
    for (TreeItem child : children_[item]) Forget(child);
    children_.erase(item);
  }

  const DirectoryTree& tree_;
  // The key kNoItem holds the top level.
  std::map<TreeItem, std::vector<TreeItem>> children_;
  std::optional<std::pair<TreeItem, std::size_t>> pending_insert_;
  std::optional<Move> pending_move_;
};

TEST(DirectoryTreeObserverTest, AViewKeptFromTheNotificationsMatchesTheTreeThroughRandomChanges) {
  DirectoryTree tree;
  // The roots exist before the mirror is built, so it learns them from Rebuild, not from
  // notifications.
  const TreeItem roots[] = {tree.Insert(kNoItem, "DVR List", kImageRoot),
                            tree.Insert(kNoItem, "EMap Server List", kImageRoot)};
  MirrorObserver mirror(tree);
  tree.AddObserver(&mirror);
  // Few labels, differing only in case too, so equal siblings are common.
  const char* labels[] = {"a", "A", "b", "B", "c", "Area", "area", "z"};
  // A fixed seed makes any failing step reproducible.
  std::mt19937 random(20260302);
  std::vector<TreeItem> items(std::begin(roots), std::end(roots));
  auto pick = [&]() { return items[random() % items.size()]; };
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const TreeItem item = pick();
    const std::string label = labels[random() % std::size(labels)];
    // Roots are never deleted or moved, so items never empties and the top level stays fixed.
    const bool is_root = item == roots[0] || item == roots[1];
    switch (random() % 4) {
      case 0:
        items.push_back(tree.Insert(item, label, kImageArea));
        break;
      case 1:
        // The size guard keeps the pool from shrinking to only the roots.
        if (!is_root && items.size() > 10) {
          ASSERT_TRUE(tree.Delete(item));
          // Deleting a subtree removes its descendants too, so every handle the tree no longer
          // holds is dropped.
          std::erase_if(items, [&](TreeItem i) { return !tree.Contains(i); });
        }
        break;
      case 2:
        // The result is ignored: a move under the item itself or below it fails, and
        // ExpectSameAsTree then confirms that nothing changed.
        if (!is_root) tree.Move(item, pick());
        break;
      default:
        // A rename that keeps the row must not produce a WillMove; the mirror's same-place check
        // enforces this.
        ASSERT_TRUE(tree.SetLabel(item, label));
        break;
    }
    mirror.ExpectSameAsTree();
    // Stop at the first failure so later steps do not pile up follow-on errors.
    if (HasFailure()) return;
  }
  // More than half of the 600 steps must have moved rows, so the run exercised the notifications.
  EXPECT_GT(mirror.structural, 300);
  // The mirror is removed before it goes out of scope, as the header requires.
  tree.RemoveObserver(&mirror);
}

TEST(DirectoryTreeObserverTest, ValueChangesAreAnnouncedOnceAndOnlyWhenTheyChangeSomething) {
  DirectoryTree tree;
  const TreeItem root = tree.Insert(kNoItem, "DVR List", kImageRoot);
  const TreeItem client = tree.Insert(root, "dvr-1", kImageClientOffline);
  MirrorObserver mirror(tree);
  tree.AddObserver(&mirror);

  // A login: one image change, one parameter change, no row moves.
  ASSERT_TRUE(tree.SetImage(client, kImageClientOnline));
  ASSERT_TRUE(tree.SetParam(client, 0xABCD));
  ASSERT_TRUE(tree.SetImage(client, kImageClientOnline));  // again: nothing
  ASSERT_TRUE(tree.SetParam(client, 0xABCD));
  // The label is unchanged, so there is no Changed call and no move.
  ASSERT_TRUE(tree.SetLabel(client, "dvr-1"));
  ASSERT_TRUE(tree.SetBold(root, true));
  ASSERT_TRUE(tree.Select(client));
  // Selecting the selected item again is silent.
  ASSERT_TRUE(tree.Select(client));
  EXPECT_EQ(mirror.changes, (std::vector<std::pair<TreeItem, uint8_t>>{
                                {client, kChangeImage}, {client, kChangeParam}, {root, kChangeBold}}));
  EXPECT_EQ(mirror.structural, 0);
  EXPECT_EQ(mirror.selections, std::vector<TreeItem>{client});

  // Deleting the selected item clears the selection, and says so.
  ASSERT_TRUE(tree.Delete(client));
  // Clearing the selection during Delete is announced as SelectionChanged(kNoItem).
  EXPECT_EQ(mirror.selections, (std::vector<TreeItem>{client, kNoItem}));
  tree.RemoveObserver(&mirror);
}

TEST(DirectoryTreeObserverTest, AnUpdateIsHeardAsOneReplacement) {
  DirectoryTree tree;
  tree.Insert(kNoItem, "old", kImageRoot);
  MirrorObserver mirror(tree);
  tree.AddObserver(&mirror);
  {
    DirectoryTree::Update outer(tree);
    tree.DeleteAll();
    const TreeItem root = tree.Insert(kNoItem, "DVR List", kImageRoot);
    // The inner Update nests, so only the outer one's start and end reach observers.
    DirectoryTree::Update inner(tree);
    for (int i = 0; i < 50; ++i) tree.Insert(root, "client " + std::to_string(i), kImageClientOffline);
    // Inside an Update the selection change is not announced on its own either.
    tree.Select(root);
  }
  EXPECT_EQ(mirror.resets, 2);  // WillReset, Reset
  EXPECT_EQ(mirror.structural, 0);
  EXPECT_TRUE(mirror.selections.empty());
  // Reset's Rebuild picked up the tree that the Update produced.
  mirror.ExpectSameAsTree();
  tree.RemoveObserver(&mirror);
}

}  // namespace
}  // namespace kex::gatekeep
