/*
 * Tests the DVR list editor's models through their public calls: ValidGroupListModel for the tree,
 * command states, deletions and accepted dialogs; DvrDialogModel and DvrGroupDialogModel for name
 * and member checks; RestrictionChoices for an account's restriction list. Dialogs come from the
 * list model (AddDvr, NewGroup, EditGroup) or are built straight from its lists, then run through
 * set_name, Toggle and Ok and handed back with Accept. KeyTexts turns each text key into the key
 * in brackets, so expected texts read as keys. Replay applies the model's operations to the
 * starting lists to show they rebuild what the model holds.
 */
#include "keyledger/dialogs/dvr_lists_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "keyledger/dialogs/test_texts.h"

namespace kex::keyledger::dialogs {
namespace {

using testing::KeyTexts;
using Kind = DvrNode::Kind;

// Builds a DVR entry. The number is set apart from the entry's position, so callers keep it equal
// to its index in the list, as every list here does.
DvrEntry Dvr(int32_t number, std::string name, bool in_use = true) {
  DvrEntry d;
  d.in_use = in_use;
  d.name = std::move(name);
  d.number = number;
  return d;
}

// Builds a group whose members are DVR numbers; it is in use unless told otherwise.
DvrGroup Group(int32_t number, std::string name, std::vector<int32_t> members, bool in_use = true) {
  DvrGroup g;
  g.in_use = in_use;
  g.name = std::move(name);
  g.number = number;
  g.members = std::move(members);
  return g;
}

// Makes count in-use DVRs numbered 0 to count-1 and named "dvr0", "dvr1", and so on; the command
// test uses it to reach kMaxDvrs.
std::vector<DvrEntry> Dvrs(std::size_t count) {
  std::vector<DvrEntry> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(Dvr(static_cast<int32_t>(i), "dvr" + std::to_string(i)));
  return out;
}

// Makes count in-use groups numbered and named by index, each with DVR 0 as its only member.
std::vector<DvrGroup> Groups(std::size_t count) {
  std::vector<DvrGroup> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(Group(static_cast<int32_t>(i), "g" + std::to_string(i), {0}));
  return out;
}

// Lobby (0), Gate (1), a free slot (2), Annex (3); "West" = {Lobby, Annex},
// "east" = {Gate}, and a deleted group in slot 1.
struct Site {
  // Slot 2 is free but keeps an old name, which the dialog tests use to show that a free slot's
  // name is not taken.
  std::vector<DvrEntry> dvrs{Dvr(0, "Lobby"), Dvr(1, "Gate"), Dvr(2, "gone", false), Dvr(3, "Annex")};
  // Group slot 1 is free, so the first free group slot is 1.
  std::vector<DvrGroup> groups{Group(0, "West", {0, 3}), Group(1, "old", {}, false), Group(2, "east", {1})};
  ValidGroupListModel Model(bool read_only = false) const { return ValidGroupListModel(dvrs, groups, read_only, KeyTexts()); }
};

// Display texts of the nodes, in order, as the model's TextOf gives them.
std::vector<std::string> Texts(const ValidGroupListModel& m, const std::vector<DvrNode>& nodes) {
  std::vector<std::string> out;
  for (const DvrNode& n : nodes) out.push_back(m.TextOf(n));
  return out;
}

std::vector<std::string> Names(const std::vector<DvrRow>& rows) {
  std::vector<std::string> out;
  for (const DvrRow& r : rows) out.push_back(r.name);
  return out;
}

TEST(ValidGroupListModelTest, TheTreeShowsGroupsInUseByNameAndTheirMembersInUse) {
  Site site;
  site.groups[0].members = {0, 2, 3};  // 2 is no longer in use
  const ValidGroupListModel m = site.Model();
  const DvrNode root;
  // A default-constructed node is the root and shows the group caption key.
  EXPECT_EQ(m.TextOf(root), "[IDS_X61X_DVR_GROUP]");
  const std::vector<DvrNode> groups = m.Children(root);
  // Groups in use sort by name ignoring case, so "east" comes before "West"; the deleted "old" is
  // absent.
  EXPECT_EQ(Texts(m, groups), (std::vector<std::string>{"east", "West"}));
  // A group node holds the group's number and -1 in the DVR place.
  const DvrNode west{Kind::kGroup, 0, -1};
  EXPECT_EQ(groups[1], west);
  // Members also sort by name, and free slot 2 is dropped even though it is still in West's member
  // list.
  EXPECT_EQ(Texts(m, m.Children(west)), (std::vector<std::string>{"Annex", "Lobby"}));
  // A DVR node under a group holds the group's number, then the DVR's number.
  EXPECT_EQ(m.Children(west)[0], (DvrNode{Kind::kDvr, 0, 3}));

  // The root lists every DVR in use by name, without free slot 2; a group lists its members; a DVR
  // node lists only itself.
  EXPECT_EQ(Names(m.ListFor(root)), (std::vector<std::string>{"Annex", "Gate", "Lobby"}));
  EXPECT_EQ(Names(m.ListFor(west)), (std::vector<std::string>{"Annex", "Lobby"}));
  EXPECT_EQ(Names(m.ListFor({Kind::kDvr, 0, 3})), (std::vector<std::string>{"Annex"}));
  EXPECT_TRUE(m.Children({Kind::kGroup, 1, -1}).empty());  // not in use
}

TEST(ValidGroupListModelTest, CommandStates) {
  using Commands = ValidGroupListModel::Commands;
  const DvrNode root;
  const DvrNode group{Kind::kGroup, 0, -1};
  const DvrNode dvr{Kind::kDvr, 0, 0};
  struct Case {
    const char* name;
    std::size_t dvrs;
    std::size_t groups;
    bool read_only;
    DvrNode selected;
    Commands expected;  // new group, add DVR, delete, edit
  };
  // The cases show the rules: read-only turns every command off; the root can't be deleted or
  // edited; only a group can be edited; with no DVR no group can be made; at kMaxDvrs DVRs adding
  // is off; at kMaxDvrGroups groups a new group is off.
  const Case cases[] = {
      {"read-only", 3, 1, true, group, {false, false, false, false}},
      {"root", 3, 1, false, root, {true, true, false, false}},
      {"group", 3, 1, false, group, {true, true, true, true}},
      {"DVR under a group", 3, 1, false, dvr, {true, true, true, false}},
      {"no DVR", 0, 0, false, root, {false, true, false, false}},
      {"12000 DVRs", kMaxDvrs, 1, false, root, {true, false, false, false}},
      {"5000 groups", 3, kMaxDvrGroups, false, group, {false, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each model is built from generated lists in which every group holds DVR 0.
    const ValidGroupListModel m(Dvrs(c.dvrs), Groups(c.groups), c.read_only, KeyTexts());
    EXPECT_EQ(m.CommandsFor(c.selected), c.expected);
  }
}

TEST(DvrDialogModelTest, OkChecksTheName) {
  const Site site;
  struct Case {
    const char* name;
    std::optional<int32_t> editing;
    std::string typed;
    const char* refusal;  // nullptr: accepted
    int32_t number;
    bool name_changed;
  };
  // A name clashes only with an in-use DVR, ignoring case; a free slot's old name is allowed. A
  // new DVR takes the first free slot, 2 here. An edit keeps its number, and a change of letter
  // case alone is not a name change.
  const Case cases[] = {
      {"empty", std::nullopt, "", "[IDS_X61X_NO_NAME]", -1, false},
      {"another DVR's name in other case", std::nullopt, "gATE", "[IDS_X61X_SAME_NAME]", -1, false},
      {"a name only a free slot had", std::nullopt, "gone", nullptr, 2, false},
      {"new name takes the free slot", std::nullopt, "Dock", nullptr, 2, false},
      {"edited, renamed onto another", 0, "annex", "[IDS_X61X_SAME_NAME]", -1, false},
      {"edited, case only", 0, "LOBBY", nullptr, 0, false},
      {"edited, renamed", 0, "Hall", nullptr, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DvrDialogModel d(site.dvrs, c.editing, KeyTexts());
    d.set_name(c.typed);
    const DvrOkStep step = d.Ok();
    EXPECT_EQ(d.name(), c.typed);  // kept, refused or not
    // A refusal comes exactly when one is expected, and close and accepted are its opposite.
    ASSERT_EQ(step.refusal.has_value(), c.refusal != nullptr);
    EXPECT_EQ(step.close, c.refusal == nullptr);
    EXPECT_EQ(d.accepted(), c.refusal == nullptr);
    if (c.refusal != nullptr) {
      EXPECT_EQ(step.refusal->text, c.refusal);
      continue;
    }
    // The number and flags are checked only for accepted names; refused cases stop above.
    EXPECT_EQ(d.number(), c.number);
    EXPECT_EQ(d.name_changed(), c.name_changed);
    EXPECT_EQ(d.added(), !c.editing.has_value());
  }
}

TEST(DvrDialogModelTest, NamesAreClippedAndTextsFallBackToTheStringTable) {
  const std::vector<DvrEntry> none;
  const TextLookup no_language = [](std::string_view key) {
    return key == "#34" ? std::string("table text") : std::string();
  };
  DvrDialogModel d(none, std::nullopt, no_language);
  // Forty characters are clipped to 34.
  d.set_name(std::string(40, 'x'));
  EXPECT_EQ(d.name().size(), 34u);
  d.set_name("");
  // When the lookup gives an empty text for the refusal's key, the text comes from the "#34" table
  // entry.
  EXPECT_EQ(d.Ok().refusal->text, "table text");

  const TextLookup nothing = [](std::string_view) { return std::string(); };
  const std::vector<DvrGroup> no_groups;
  // With a lookup that returns nothing, the group dialog falls back to its built-in English text.
  DvrGroupDialogModel g(none, no_groups, std::nullopt, nothing);
  g.set_name("");
  EXPECT_EQ(g.Ok().refusal->text, "Group Name is Empty!");
  g.set_name(std::string(40, 'x'));
  EXPECT_EQ(g.name().size(), kGroupNameLimit);
}

// Slot 2 is made in use, slot 3 freed and Yard appended as 4, so the first add takes slot 3; the
// next finds no free slot and gets 5, the list's size.
TEST(ValidGroupListModelTest, AnAddedDvrReusesTheFirstFreeSlotElseIsAppended) {
  Site site;
  site.dvrs.push_back(Dvr(4, "Yard"));
  site.dvrs[2].in_use = true;
  site.dvrs[3].in_use = false;  // slot 3 free
  ValidGroupListModel m = site.Model();
  // Each name paired with the slot it must land in.
  for (const auto& [name, number] : std::vector<std::pair<std::string, int32_t>>{{"Dock", 3}, {"Pier", 5}}) {
    SCOPED_TRACE(name);
    DvrDialogModel d = m.AddDvr();
    d.set_name(name);
    ASSERT_TRUE(d.Ok().close);
    EXPECT_EQ(d.number(), number);
    EXPECT_TRUE(m.Accept(d));
    // Guards the index used just below.
    ASSERT_GT(m.dvrs().size(), static_cast<std::size_t>(number));
    const DvrEntry& placed = m.dvrs()[number];
    EXPECT_TRUE(placed.in_use);
    EXPECT_EQ(placed.name, name);
    EXPECT_EQ(placed.number, number);
  }
  // The four site slots plus Yard and Pier make six.
  EXPECT_EQ(m.dvrs().size(), 6u);
  // Adding DVRs marks the model changed but leaves change_list empty; in these tests only group
  // deletions enter it.
  EXPECT_TRUE(m.changed());
  EXPECT_TRUE(m.change_list().empty());
}

TEST(ValidGroupListModelTest, AcceptRefusesWhatNoLongerFits) {
  const Site site;
  ValidGroupListModel m = site.Model();
  // Both dialogs are made while slot 2 is free, so both pick number 2.
  DvrDialogModel first = m.AddDvr();
  DvrDialogModel second = m.AddDvr();
  first.set_name("Dock");
  second.set_name("Pier");
  ASSERT_TRUE(first.Ok().close);
  ASSERT_TRUE(second.Ok().close);
  EXPECT_TRUE(m.Accept(first));
  EXPECT_FALSE(m.Accept(second));  // made before slot 2 was taken

  DvrDialogModel not_ok = m.AddDvr();
  not_ok.set_name("Pier");
  EXPECT_FALSE(m.Accept(not_ok));  // Ok() never ran

  // A dialog editing DVR 0, built straight from the lists because only Accept's refusal is under
  // test here.
  DvrDialogModel rename(m.dvrs(), 0, KeyTexts());
  rename.set_name("Hall");
  ASSERT_TRUE(rename.Ok().close);
  EXPECT_FALSE(m.Accept(rename));  // the list does not rename DVRs

  ValidGroupListModel read_only = site.Model(/*read_only=*/true);
  DvrGroupDialogModel g = read_only.NewGroup();
  g.SelectAll();
  ASSERT_TRUE(g.Ok().close);
  EXPECT_FALSE(read_only.Accept(g));
  // Delete returns the node to select next; a read-only model returns the given node and changes
  // nothing.
  EXPECT_EQ(read_only.Delete({Kind::kGroup, 0, -1}), (DvrNode{Kind::kGroup, 0, -1}));
  EXPECT_FALSE(read_only.changed());
  EXPECT_TRUE(read_only.operations().empty());
}

TEST(DvrGroupDialogModelTest, OkChecksNameAndMembersAndKeepsWhatWasTyped) {
  const Site site;
  struct Case {
    const char* name;
    std::optional<int32_t> editing;
    std::string typed;
    std::vector<std::size_t> toggled;  // rows: Annex, Gate, Lobby
    const char* refusal;
    std::vector<int32_t> members;
    int32_t number;
    bool changed;
  };
  // Rows are Annex, Gate, Lobby. "old" is accepted and takes free group slot 1. For "new", rows 2
  // and 0 (Lobby, Annex) give members sorted by number, {0, 3}. An edit starts with the current
  // members checked, so toggling Annex and Gate gives {0, 1}, and toggling Annex and Lobby leaves
  // none. A case-only rename counts as a change for a group.
  const Case cases[] = {
      {"empty name", std::nullopt, "", {0}, "[IDS_X61X_NO_NAME_GROUP]", {}, -1, false},
      {"another group's name in other case", std::nullopt, "EAST", {0}, "[IDS_X61X_SAME_NAME_GROUP]", {}, -1, false},
      {"a deleted group's name", std::nullopt, "old", {1}, nullptr, {1}, 1, true},
      {"no DVR checked", std::nullopt, "North", {}, "[IDS_X61X_NO_SEL_GROUP]", {}, -1, false},
      {"new", std::nullopt, "North", {2, 0}, nullptr, {0, 3}, 1, true},
      {"edited onto another's name", 0, "east", {}, "[IDS_X61X_SAME_NAME_GROUP]", {}, -1, false},
      {"edited, nothing changed", 0, "West", {}, nullptr, {0, 3}, 0, false},
      {"edited, case only", 0, "WEST", {}, nullptr, {0, 3}, 0, true},
      {"edited, members", 0, "West", {0, 1}, nullptr, {0, 1}, 0, true},
      {"edited, every member unchecked", 0, "West", {0, 2}, "[IDS_X61X_NO_SEL_GROUP]", {}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DvrGroupDialogModel d(site.dvrs, site.groups, c.editing, KeyTexts());
    d.set_name(c.typed);
    for (std::size_t row : c.toggled) d.Toggle(row);
    // Snapshot of the checkboxes, so the comparison after Ok shows Ok changes none of them.
    std::vector<bool> checks;
    for (const auto& r : d.rows()) checks.push_back(r.checked);
    const DvrOkStep step = d.Ok();
    EXPECT_EQ(d.name(), c.typed);
    std::vector<bool> checks_after;
    for (const auto& r : d.rows()) checks_after.push_back(r.checked);
    EXPECT_EQ(checks_after, checks);
    ASSERT_EQ(step.refusal.has_value(), c.refusal != nullptr);
    if (c.refusal != nullptr) {
      EXPECT_EQ(step.refusal->text, c.refusal);
      // Every refusal uses the error title.
      EXPECT_EQ(step.refusal->title, "[IDS_PW_ERROR_TITLE]");
      EXPECT_FALSE(d.accepted());
      continue;
    }
    EXPECT_TRUE(step.close);
    EXPECT_EQ(d.members(), c.members);
    EXPECT_EQ(d.number(), c.number);
    EXPECT_EQ(d.changed(), c.changed);
    EXPECT_EQ(d.added(), !c.editing.has_value());
  }
}

TEST(DvrGroupDialogModelTest, RowsAreByNameAndMembersByNumber) {
  const std::vector<DvrEntry> dvrs{Dvr(0, "zulu"), Dvr(1, "Alpha"), Dvr(2, "mike"), Dvr(3, "off", false)};
  const std::vector<DvrGroup> groups;
  DvrGroupDialogModel d(dvrs, groups, std::nullopt, KeyTexts());
  std::vector<std::string> names;
  for (const auto& r : d.rows()) names.push_back(r.name);
  // Rows sort by name ignoring case, and "off", not in use, gets no row.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "mike", "zulu"}));
  d.SelectAll();
  ASSERT_TRUE(d.Ok().close);
  // Members come out by number even though rows are by name.
  EXPECT_EQ(d.members(), (std::vector<int32_t>{0, 1, 2}));
  d.UnselectAll();
  d.Toggle(7);  // outside the list
  EXPECT_EQ(d.Ok().refusal->text, "[IDS_X61X_NO_SEL_GROUP]");
}

TEST(DvrGroupDialogModelTest, ANewGroupIsOfferedTheFirstUnusedDefaultName) {
  const std::vector<DvrEntry> dvrs{Dvr(0, "a")};
  // "group 1" in use takes "Group 1" ignoring case; "Group 2" belongs only to a deleted group, so
  // it is free.
  const std::vector<DvrGroup> groups{Group(0, "group 1", {0}), Group(1, "Group 2", {}, false),
                                     Group(2, "Group 3", {0})};
  const TextLookup table = [](std::string_view) { return std::string(); };
  // A new group is offered "Group 2"; an edited group shows its own name.
  EXPECT_EQ(DvrGroupDialogModel(dvrs, groups, std::nullopt, table).name(), "Group 2");
  EXPECT_EQ(DvrGroupDialogModel(dvrs, groups, 2, table).name(), "Group 3");
}

TEST(ValidGroupListModelTest, DeletingTheLastMemberDeletesTheGroup) {
  const Site site;
  ValidGroupListModel m = site.Model();
  const DvrNode west{Kind::kGroup, 0, -1};
  // Removing Annex leaves West holding Lobby and returns West as the next selection.
  EXPECT_EQ(m.Delete({Kind::kDvr, 0, 3}), west);
  EXPECT_EQ(m.groups()[0].members, (std::vector<int32_t>{0}));
  EXPECT_TRUE(m.groups()[0].in_use);
  EXPECT_TRUE(m.change_list().empty());

  // Removing the last member frees the group, logs kChangeGroupDeleted with its number and returns
  // the root.
  EXPECT_EQ(m.Delete({Kind::kDvr, 0, 0}), DvrNode{});
  EXPECT_FALSE(m.groups()[0].in_use);
  EXPECT_TRUE(m.groups()[0].members.empty());
  ASSERT_EQ(m.change_list().size(), 1u);
  EXPECT_EQ(m.change_list()[0].kind, kChangeGroupDeleted);
  EXPECT_EQ(m.change_list()[0].number, 0);
  EXPECT_EQ(Texts(m, m.Children({})), (std::vector<std::string>{"east"}));
  EXPECT_EQ(m.dvrs().size(), 4u);  // the DVRs stay in the list
  EXPECT_TRUE(m.dvrs()[0].in_use);

  // A group deleted at once; Delete on the root or a stale node does nothing.
  EXPECT_EQ(m.Delete({Kind::kGroup, 2, -1}), DvrNode{});
  // Deleting a group directly logs it the same way, here with number 2.
  ASSERT_EQ(m.change_list().size(), 2u);
  EXPECT_EQ(m.change_list()[1].number, 2);
  // The root can't be deleted.
  EXPECT_EQ(m.Delete({}), DvrNode{});
  // Group 2 is already free, so the node comes back unchanged and nothing more is logged.
  EXPECT_EQ(m.Delete({Kind::kGroup, 2, -1}), (DvrNode{Kind::kGroup, 2, -1}));
  EXPECT_EQ(m.change_list().size(), 2u);
  EXPECT_TRUE(m.changed());
}

// The store's side of the operations, as small as the test needs: each
// operation applied by number to the lists the editor started from.
void Replay(const std::vector<DvrListOp>& ops, std::vector<DvrEntry>& dvrs, std::vector<DvrGroup>& groups) {
  // Grows the list until number is a valid index, stamps the slot's number and returns the slot.
  const auto slot = [](auto& list, int32_t number) -> auto& {
    if (static_cast<std::size_t>(number) >= list.size()) list.resize(static_cast<std::size_t>(number) + 1);
    list[static_cast<std::size_t>(number)].number = number;
    return list[static_cast<std::size_t>(number)];
  };
  for (const DvrListOp& op : ops) {
    switch (op.kind) {
      case DvrListOp::Kind::kAddDvr: {
        DvrEntry& d = slot(dvrs, op.number);
        // An added DVR must land on a free slot.
        ASSERT_FALSE(d.in_use) << op.number;
        d.in_use = true;
        d.name = op.name;
        break;
      }
      case DvrListOp::Kind::kAddGroup:
      case DvrListOp::Kind::kEditGroup: {
        DvrGroup& g = slot(groups, op.number);
        // An add needs a free slot and an edit an in-use one, and members must arrive sorted.
        ASSERT_EQ(g.in_use, op.kind == DvrListOp::Kind::kEditGroup) << op.number;
        ASSERT_TRUE(std::is_sorted(op.members.begin(), op.members.end()));
        g.in_use = true;
        g.name = op.name;
        g.members = op.members;
        break;
      }
      case DvrListOp::Kind::kDeleteGroup: {
        // A delete needs an in-use slot and clears name and members, which the comparison below
        // then sees as empty.
        DvrGroup& g = slot(groups, op.number);
        ASSERT_TRUE(g.in_use) << op.number;
        g.in_use = false;
        g.name.clear();
        g.members.clear();
        break;
      }
    }
  }
}

TEST(ValidGroupListModelTest, TheOperationsReplayedGiveTheEditedLists) {
  const Site site;
  ValidGroupListModel m = site.Model();
  const auto add_dvr = [&](const char* name) {
    DvrDialogModel d = m.AddDvr();
    d.set_name(name);
    ASSERT_TRUE(d.Ok().close);
    ASSERT_TRUE(m.Accept(d));
  };
  const auto group = [&](std::optional<int32_t> editing, const char* name, std::vector<std::size_t> toggled) {
    DvrGroupDialogModel d = editing ? m.EditGroup(*editing) : m.NewGroup();
    d.set_name(name);
    for (std::size_t row : toggled) d.Toggle(row);
    ASSERT_TRUE(d.Ok().close);
    ASSERT_TRUE(m.Accept(d));
  };
  add_dvr("Dock");                           // slot 2
  add_dvr("Pier");                           // appended as 4
  group(std::nullopt, "North", {1, 2});      // rows Annex, Dock, Gate, Lobby, Pier: {Dock, Gate} in slot 1
  m.Delete({Kind::kGroup, 2, -1});           // "east" goes
  group(std::nullopt, "South", {4});         // takes slot 2 again
  group(0, "West side", {0, 4});             // West: {Lobby, Annex} -> {Lobby, Pier}
  m.Delete({Kind::kDvr, 1, 1});              // Gate leaves North
  // Only the deletion of "east" is logged: North keeps Dock after Gate leaves, and South reusing
  // slot 2 does not remove the entry.
  EXPECT_EQ(m.change_list().size(), 1u);

  // Replay starts from the site's lists, not from the model's.
  std::vector<DvrEntry> dvrs = site.dvrs;
  std::vector<DvrGroup> groups = site.groups;
  Replay(m.operations(), dvrs, groups);
  ASSERT_EQ(dvrs.size(), m.dvrs().size());
  for (std::size_t i = 0; i < dvrs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dvrs[i].in_use, m.dvrs()[i].in_use);
    EXPECT_EQ(dvrs[i].number, m.dvrs()[i].number);
    // A free slot's name is not compared.
    if (dvrs[i].in_use) {
      EXPECT_EQ(dvrs[i].name, m.dvrs()[i].name);
    }
  }
  ASSERT_EQ(groups.size(), m.groups().size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(groups[i].name);
    EXPECT_EQ(groups[i].in_use, m.groups()[i].in_use);
    EXPECT_EQ(groups[i].number, m.groups()[i].number);
    EXPECT_EQ(groups[i].name, m.groups()[i].name);
    EXPECT_EQ(groups[i].members, m.groups()[i].members);
  }
  // West now holds Lobby and Pier, and North only Dock.
  EXPECT_EQ(m.groups()[0].members, (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(m.groups()[1].members, (std::vector<int32_t>{2}));
  EXPECT_EQ(m.groups()[2].name, "South");
}

TEST(RestrictionChoicesTest, AllDvrsThenGroupsByNameAndTheAccountsOwnDvr) {
  const Site site;
  struct Case {
    const char* name;
    uint16_t mode;
    int32_t number;
    std::vector<std::string> texts;
    int index;
  };
  // Entries are the all-DVR entry, then groups in use by name; in one-DVR mode the account's DVR
  // is appended last, as "[#45]: Annex". IndexOf gives -1 for a deleted group, and for a DVR not
  // in use, which then gets no entry.
  const Case cases[] = {
      {"all", kDvrModeAll, 0, {"[IDS_X61X_ALL_REGION]", "east", "West"}, 0},
      {"group", kDvrModeGroup, 0, {"[IDS_X61X_ALL_REGION]", "east", "West"}, 2},
      {"deleted group", kDvrModeGroup, 1, {"[IDS_X61X_ALL_REGION]", "east", "West"}, -1},
      {"one DVR", kDvrModeOne, 3, {"[IDS_X61X_ALL_REGION]", "east", "West", "[#45]: Annex"}, 3},
      {"one DVR no longer in use", kDvrModeOne, 2, {"[IDS_X61X_ALL_REGION]", "east", "West"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RestrictionChoices choices(site.dvrs, site.groups, c.mode, c.number, KeyTexts());
    std::vector<std::string> texts;
    for (const RestrictionChoice& e : choices.entries()) texts.push_back(e.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(choices.IndexOf(c.mode, c.number), c.index);
    // Index 0 is the all-DVR entry, so its number is not checked.
    if (c.index > 0) {
      EXPECT_EQ(choices.entries()[c.index].number, c.number);
    }
    // The last entry is kept_as_loaded only when it is the account's own DVR and that DVR was
    // found.
    EXPECT_EQ(choices.entries().back().kept_as_loaded, c.mode == kDvrModeOne && c.index >= 0);
  }
  // The entry of one account's DVR is not offered to another's.
  const RestrictionChoices other(site.dvrs, site.groups, kDvrModeAll, 0, KeyTexts());
  EXPECT_EQ(other.IndexOf(kDvrModeOne, 3), -1);
}

TEST(RestrictionChoicesTest, CompletionTakesTheFirstEntryStartingWithTheTypedText) {
  const std::vector<DvrGroup> groups{Group(0, "Westgate", {0}), Group(1, "west", {0}), Group(2, "East", {0})};
  // Entries sort as "[IDS_X61X_ALL_REGION]", "East", "west", "Westgate".
  const RestrictionChoices choices({Dvr(0, "a")}, groups, kDvrModeAll, 0, KeyTexts());
  struct Case {
    const char* typed;
    int index;
  };
  // Matching is by prefix, ignores case and takes the lowest index, so "W" finds "west" (2) before
  // "Westgate" (3); empty text matches nothing.
  const Case cases[] = {{"", -1}, {"W", 2}, {"WESTG", 3}, {"e", 1}, {"[ids", 0}, {"north", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(choices.Complete(c.typed), c.index);
  }
}

}  // namespace
}  // namespace kex::keyledger::dialogs
