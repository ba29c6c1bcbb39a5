/*
 * Drives ValidGroupListView, DvrGroupView and RestrictionCombo over a fixed store of three DVRs
 * and two groups. Each fixture builds FakeServices, a MessageLog that records and answers message
 * boxes, a model and a shown view. Nested modal dialogs are answered by WhenModal callbacks
 * registered before the action that opens them. The checks cover tree order, command states,
 * deletes, the group dialog, right-to-left layout, refused names and combo completion.
 */
#include "keyledger/qt/valid_group_list_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "common/qtui/testing/when_modal.h"
#include "keyledger/qt/dvr_group_view.h"
#include "keyledger/qt/restriction_combo.h"
#include "keyledger/qt/testing/fake_services.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::DvrGroupDialogModel;
using dialogs::ValidGroupListModel;
using testing::FakeServices;
using testing::MessageLog;

DvrEntry Dvr(int32_t number, const char* name, bool in_use = true) {
  DvrEntry d;
  d.in_use = in_use;
  d.name = name;
  d.number = number;
  return d;
}

DvrGroup Group(int32_t number, const char* name, std::vector<int32_t> members) {
  DvrGroup g;
  g.in_use = true;
  g.name = name;
  g.number = number;
  g.members = std::move(members);
  return g;
}

// Lobby (0), Gate (1), Annex (2); "West" = {Lobby, Annex}, "east" = {Gate}.
const std::vector<DvrEntry> kDvrs{Dvr(0, "Lobby"), Dvr(1, "Gate"), Dvr(2, "Annex")};
const std::vector<DvrGroup> kGroups{Group(0, "West", {0, 2}), Group(1, "east", {1})};

using qtui::testing::WhenModal;

// Only the look's direction differs from a default FakeServices.
FakeServices ServicesWritten(bool right_to_left) {
  FakeServices s;
  s.look.right_to_left = right_to_left;
  return s;
}

struct ListFixture {
  explicit ListFixture(bool read_only = false, bool right_to_left = false)
      : services(ServicesWritten(right_to_left)),
        model(kDvrs, kGroups, read_only, [this](std::string_view key) { return services.Text(key); }),
        view(model, services) {
    // The view is shown, not exec'd, so the tests call its actions and signals directly.
    view.show();
  }
  template <typename W>
  W* Find(const char* name) {
    W* w = view.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QTreeWidget* tree() { return Find<QTreeWidget>("groups"); }
  // The tree has one top-level item, the root.
  QTreeWidgetItem* root() { return tree()->topLevelItem(0); }
  // The texts of the list beside the tree.
  QStringList Listed() {
    QStringList out;
    auto* list = Find<QListWidget>("dvrs");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  QStringList Children(QTreeWidgetItem* item) {
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
    return out;
  }
  std::vector<bool> Enabled() {
    std::vector<bool> out;
    // Same order as the `enabled` vectors of the cases: new group, add DVR, delete, edit.
    for (const char* name : {"newGroup", "addDvr", "delete", "edit"}) out.push_back(Find<QAction>(name)->isEnabled());
    return out;
  }

  // Members are built in declaration order: the services come before the model whose text lambda
  // reads them, and the MessageLog comes before the view so that every box the view shows is
  // recorded.
  FakeServices services;
  MessageLog messages;
  ValidGroupListModel model;
  ValidGroupListView view;
};

TEST(ValidGroupListViewTest, TheTreeListsGroupsByNameWithTheirMembers) {
  ListFixture f;
  ASSERT_EQ(f.tree()->topLevelItemCount(), 1);
  EXPECT_EQ(f.view.windowTitle(), "Valid Group List");
  EXPECT_EQ(f.root()->text(0), "DVR Group");
  EXPECT_TRUE(f.root()->isExpanded());
  EXPECT_EQ(f.tree()->currentItem(), f.root());
  // Groups are sorted by name ignoring case, so "east" comes before "West" even though kGroups
  // lists West first.
  EXPECT_EQ(f.Children(f.root()), (QStringList{"east", "West"}));
  EXPECT_EQ(f.Children(f.root()->child(1)), (QStringList{"Annex", "Lobby"}));
  // With the root selected, the list shows every DVR sorted by name.
  EXPECT_EQ(f.Listed(), (QStringList{"Annex", "Gate", "Lobby"}));
  f.tree()->setCurrentItem(f.root()->child(0));
  EXPECT_EQ(f.Listed(), (QStringList{"Gate"}));
}

TEST(ValidGroupListViewTest, CommandsAreGreyedAsTheModelSays) {
  struct Case {
    const char* name;
    bool read_only;
    std::function<QTreeWidgetItem*(ListFixture&)> select;
    std::vector<bool> enabled;  // new group, add DVR, delete, edit
  };
  // Each case builds its own fixture, so a selection in one case does not carry into the next.
  const Case cases[] = {
      {"root", false, [](ListFixture& f) { return f.root(); }, {true, true, false, false}},
      {"group", false, [](ListFixture& f) { return f.root()->child(1); }, {true, true, true, true}},
      {"DVR", false, [](ListFixture& f) { return f.root()->child(1)->child(0); }, {true, true, true, false}},
      {"read-only group", true, [](ListFixture& f) { return f.root()->child(1); }, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f(c.read_only);
    f.tree()->setCurrentItem(c.select(f));
    EXPECT_EQ(f.Enabled(), c.enabled);
  }
}

TEST(ValidGroupListViewTest, DeletingTheLastMemberRemovesTheGroupNode) {
  ListFixture f;
  // After sorting, child(0) is east.
  f.tree()->setCurrentItem(f.root()->child(0)->child(0));  // Gate, east's only member
  f.Find<QAction>("delete")->trigger();
  EXPECT_EQ(f.Children(f.root()), (QStringList{"West"}));
  EXPECT_EQ(f.tree()->currentItem(), f.root());
  EXPECT_EQ(f.Enabled(), (std::vector<bool>{true, true, false, false}));
  // The one change names group number 1, which is east.
  ASSERT_EQ(f.model.change_list().size(), 1u);
  EXPECT_EQ(f.model.change_list()[0].number, 1);

  // After the rebuild, the root is current and West is child 0; its children read Annex, Lobby, so
  // child 1 is Lobby.
  f.tree()->setCurrentItem(f.root()->child(0)->child(1));  // Lobby leaves West, Annex stays
  f.Find<QAction>("delete")->trigger();
  ASSERT_EQ(f.Children(f.root()), (QStringList{"West"}));
  // A group that still has members keeps the selection.
  EXPECT_EQ(f.tree()->currentItem(), f.root()->child(0));
  EXPECT_EQ(f.Listed(), (QStringList{"Annex"}));
}

TEST(ValidGroupListViewTest, NewGroupAndEditRunTheGroupDialog) {
  ListFixture f;
  // Registered before the trigger, since exec blocks until the callback closes the dialog.
  WhenModal("dvrGroupDialog", [](QDialog& d) {
    auto* name = d.findChild<QLineEdit*>("name");
    name->selectAll();
    QTest::keyClicks(name, "North");
    auto* dvrs = d.findChild<QListWidget*>("dvrs");
    // Emits the signal directly instead of a mouse click. The dialog lists Annex, Gate, Lobby, so
    // item 1 is Gate.
    dvrs->itemClicked(dvrs->item(1));  // Gate
    d.findChild<QPushButton*>("ok")->click();
  });
  f.Find<QAction>("newGroup")->trigger();
  // "North" sorts between "east" and "West".
  EXPECT_EQ(f.Children(f.root()), (QStringList{"east", "North", "West"}));
  EXPECT_EQ(f.tree()->currentItem()->text(0), "North");
  EXPECT_EQ(f.Listed(), (QStringList{"Gate"}));

  // A double click on a group edits it; Cancel changes nothing.
  WhenModal("dvrGroupDialog", [](QDialog& d) {
    EXPECT_EQ(d.findChild<QLineEdit*>("name")->text(), "West");
    d.findChild<QPushButton*>("selectAll")->click();
    d.findChild<QPushButton*>("ok")->click();
  });
  // With North added, West is the third group.
  QTreeWidgetItem* west = f.root()->child(2);
  f.tree()->setCurrentItem(west);
  // Emits the signal itself. The item is made current first, because Edit acts on the selection.
  f.tree()->itemDoubleClicked(west, 0);
  // selectAll gave West all three DVRs.
  EXPECT_EQ(f.Children(f.root()->child(2)), (QStringList{"Annex", "Gate", "Lobby"}));
  EXPECT_EQ(f.tree()->currentItem()->text(0), "West");
  EXPECT_TRUE(f.model.changed());
}

TEST(ValidGroupListViewTest, RightToLeftReachesTheDialogsItOpens) {
  ListFixture f(/*read_only=*/false, /*right_to_left=*/true);
  EXPECT_EQ(f.view.layoutDirection(), Qt::RightToLeft);
  Qt::LayoutDirection inner = Qt::LeftToRight;
  // `inner` is captured by reference and keeps LeftToRight unless the callback runs.
  WhenModal("dvrGroupDialog", [&inner](QDialog& d) {
    inner = d.layoutDirection();
    // Rejecting leaves the model unchanged, as the last check shows.
    d.reject();
  });
  f.Find<QAction>("newGroup")->trigger();
  EXPECT_EQ(inner, Qt::RightToLeft);
  EXPECT_FALSE(f.model.changed());
}

struct GroupFixture {
  explicit GroupFixture(std::optional<int32_t> editing)
      : model(kDvrs, kGroups, editing, [this](std::string_view key) { return services.Text(key); }),
        view(model, services) {
    // With echo_keys, each message carries its text key, so the checks can tell which refusal was
    // shown.
    services.echo_keys = true;
    view.show();
  }
  QLineEdit* name() { return view.findChild<QLineEdit*>("name"); }
  QListWidget* dvrs() { return view.findChild<QListWidget*>("dvrs"); }
  std::vector<bool> Marks() {
    std::vector<bool> out;
    for (int i = 0; i < dvrs()->count(); ++i) out.push_back(dvrs()->item(i)->checkState() == Qt::Checked);
    return out;
  }
  void Click(const char* button) { view.findChild<QPushButton*>(button)->click(); }

  FakeServices services;
  MessageLog messages;
  DvrGroupDialogModel model;
  DvrGroupView view;
};

TEST(DvrGroupViewTest, ARefusedNameKeepsTheDialogOpenWithWhatWasTyped) {
  GroupFixture f(0);  // West: Annex and Lobby of Annex, Gate, Lobby
  EXPECT_EQ(f.Marks(), (std::vector<bool>{true, false, true}));
  f.name()->selectAll();
  QTest::keyClicks(f.name(), "EAST");
  f.Click("ok");
  // MessageLog records the box and answers it; the refusal keeps the dialog open.
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].text, "[IDS_X61X_SAME_NAME_GROUP]");
  EXPECT_TRUE(f.view.isVisible());
  EXPECT_EQ(f.name()->text(), "EAST");
  EXPECT_EQ(f.Marks(), (std::vector<bool>{true, false, true}));

  // With no DVR marked, the second refusal follows.
  f.Click("unselectAll");
  f.name()->selectAll();
  QTest::keyClicks(f.name(), "Westside");
  f.Click("ok");
  ASSERT_EQ(f.messages.shown.size(), 2u);
  EXPECT_EQ(f.messages.shown[1].text, "[IDS_X61X_NO_SEL_GROUP]");
  EXPECT_TRUE(f.view.isVisible());

  // Gate is marked by a click signal and Lobby by Space on the current row; starting from all
  // unmarked, that gives {false, true, true}.
  f.dvrs()->itemClicked(f.dvrs()->item(1));
  f.dvrs()->setCurrentRow(2);
  QTest::keyClick(f.dvrs(), Qt::Key_Space);
  EXPECT_EQ(f.Marks(), (std::vector<bool>{false, true, true}));
  f.Click("ok");
  EXPECT_EQ(f.messages.shown.size(), 2u);
  EXPECT_EQ(f.view.result(), QDialog::Accepted);
  EXPECT_EQ(f.model.name(), "Westside");
  // Lobby is DVR 0 and Gate is DVR 1, so the members come out as {0, 1}.
  EXPECT_EQ(f.model.members(), (std::vector<int32_t>{0, 1}));
}

TEST(RestrictionComboTest, TypingCompletesToAnEntryAndSelectsIt) {
  FakeServices services;
  RestrictionCombo combo;
  combo.SetChoices(dialogs::RestrictionChoices(kDvrs, kGroups, kDvrModeGroup, 0,
                                               [&](std::string_view key) { return services.Text(key); }));
  ASSERT_EQ(combo.count(), 3);  // all DVRs, east, West
  EXPECT_TRUE(combo.Select(kDvrModeGroup, 0));
  EXPECT_EQ(combo.currentText(), "West");
  // A failed Select leaves no choice, so Choice() is empty.
  EXPECT_FALSE(combo.Select(kDvrModeGroup, 7));  // a deleted group
  EXPECT_FALSE(combo.Choice().has_value());

  combo.show();
  std::vector<std::pair<int, int>> chosen;
  // Records every choiceChanged, to check which typings emitted one.
  QObject::connect(&combo, &RestrictionCombo::choiceChanged, [&](int mode, int number) {
    chosen.emplace_back(mode, number);
  });
  struct Case {
    const char* typed;
    const char* shown;
    std::optional<std::pair<uint16_t, int32_t>> choice;
  };
  const Case cases[] = {
      {"EA", "east", std::make_pair(kDvrModeGroup, 1)},
      {"nowhere", "east", std::make_pair(kDvrModeGroup, 1)},  // nothing starts so: the choice stays
      {"w", "West", std::make_pair(kDvrModeGroup, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Clearing first keeps the previous case's text from prefixing the new one.
    combo.lineEdit()->clear();
    QTest::keyClicks(combo.lineEdit(), c.typed);
    // Return commits the completed entry.
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo.currentText(), c.shown);
    EXPECT_EQ(combo.Choice(), c.choice);
  }
  // "nowhere" kept east, so only two changes were emitted.
  EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{kDvrModeGroup, 1}, {kDvrModeGroup, 0}}));
}

}  // namespace
}  // namespace kex::keyledger::qt
