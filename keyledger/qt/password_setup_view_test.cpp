/*
 * Drives the Password Setup window and its tree model against a PasswordSetupSession built over a
 * fake backend, sheet and services. SessionFixture makes the session alone; WindowFixture adds a
 * window without a sheet and helpers that find widgets by object name, click tree rows and retype
 * boxes with real key events. Each test acts as a user would (clicks, keys, selection changes) and
 * then checks what the widgets show together with what the session, the message log and the fake
 * backend's commits hold. The expected texts are bracketed keys such as "[IDS_PWSET_G_USER]",
 * since the services are made with echo_keys set.
 */
#include "keyledger/qt/password_setup_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "keyledger/qt/dialog_state_probe.h"
#include "keyledger/qt/setup_questions_view.h"
#include "keyledger/qt/setup_tree_model.h"
#include "keyledger/qt/testing/fake_services.h"
#include "keyledger/qt/testing/view_fixture.h"
#include "keyledger/qt/testing/fake_setup.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::NodeKind;
using dialogs::PasswordSetupSession;
using dialogs::SetupNode;
using dialogs::SetupSnapshot;
using testing::FakeBackend;
using testing::FakeServices;
using testing::FakeSheet;
using testing::MessageLog;

// Services with echo_keys set; every expected window title, level row, message and menu item below
// is written in this bracketed form.
FakeServices EchoServices() {
  FakeServices s;
  s.echo_keys = true;
  return s;
}

// Members are built in declaration order, so services, sheet and backend exist before `session`,
// declared last, is given them in the initializer.
struct SessionFixture {
  explicit SessionFixture(SetupSnapshot s = testing::SmallStore())
      : session(std::move(s), backend, sheet, LookupOf(services)) {}

  // A linear search over the session's accounts by ID, giving -1 when no account has it; after a
  // rename the new ID finds the same index.
  int Index(std::string_view id) const {
    for (int i = 0; i < session.account_count(); ++i) {
      if (session.IdOf(i) == id) return i;
    }
    return -1;
  }

  FakeServices services = EchoServices();
  MessageLog messages;
  FakeSheet sheet;
  FakeBackend backend;
  PasswordSetupSession session;
};

// `view` is a member of the derived struct, so it is built after the session it takes and
// destroyed before it; the null sheet leaves the lower half an empty frame.
struct WindowFixture : SessionFixture {
  explicit WindowFixture(SetupSnapshot s = testing::SmallStore())
      : SessionFixture(std::move(s)), view(session, services, /*sheet=*/nullptr) {}

  void Show() { testing::ShowActive(view); }
  template <typename W>
  W* Find(const char* name) {
    return testing::FindNamed<W>(view, name);
  }
  QTreeView& tree() { return *Find<QTreeView>("tree"); }
  // The display text of the tree's current row: an account ID, or a bracketed key when a level row
  // is current.
  QString Current() { return tree().currentIndex().data().toString(); }
  // A left click on the row of account `id`.
  void ClickRow(std::string_view id) {
    const QModelIndex at = view.tree_model().IndexOf(session.NodeOf(Index(id)));
    ASSERT_TRUE(at.isValid());
    // Scrolling first keeps the row's visualRect inside the viewport, so the click lands on that
    // row and not on empty space.
    tree().scrollTo(at);
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(at).center());
  }
  // Replaces the text through focus, select-all, Delete and typed keys rather than setText, so the
  // window sees the edit as a user's.
  void Retype(const char* name, const char* text) {
    auto* edit = Find<QLineEdit>(name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }

  PasswordSetupView view;
};

// The column-0 texts of the children of `parent`; the default invalid parent gives the top-level
// rows.
QStringList Rows(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
  QStringList rows;
  for (int r = 0; r < model.rowCount(parent); ++r) rows << model.index(r, 0, parent).data().toString();
  return rows;
}

// The four levels are the top rows, accounts sit under their level, and each node survives a round
// trip through IndexOf and NodeAt.
TEST(SetupTreeModelTest, GroupsHoldTheirAccountsAndLoadedProfilesJoinWithoutAReset) {
  SessionFixture f;
  SetupTreeModel model(f.session);
  EXPECT_EQ(Rows(model), (QStringList{"[IDS_PWSET_G_GUEST]", "[IDS_PWSET_G_USER]", "[IDS_PWSET_G_PWUSER]",
                                      "[IDS_PWSET_G_SUPERVISOR]"}));
  EXPECT_EQ(Rows(model, model.index(0, 0)), QStringList{"Guest"});
  EXPECT_EQ(Rows(model, model.index(3, 0)), (QStringList{"admin", "boss"}));
  for (int i = 0; i < f.session.account_count(); ++i) {
    const SetupNode node = f.session.NodeOf(i);
    EXPECT_EQ(model.NodeAt(model.IndexOf(node)), node) << i;
  }
  const QModelIndex op = model.IndexOf(f.session.NodeOf(f.Index("op")));
  EXPECT_FALSE(model.hasChildren(op));

  // The loader delivers op's profiles: rows under op, nothing else moves.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  // Delivered as "10" then "2" but expected below as "2" then "10", so the model does not keep the
  // delivered order.
  f.backend.profiles["OP"] = {{"10", ProfileTable{}}, {"2", ProfileTable{}}};
  // A single rowsInserted and no modelReset: the tree's other rows and their indexes stay valid.
  model.Refresh();
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(Rows(model, op), (QStringList{"2", "10"}));
  const SetupNode profile{NodeKind::kProfile, 1, f.Index("op"), "10"};
  EXPECT_EQ(model.NodeAt(model.IndexOf(profile)), profile);
  EXPECT_EQ(model.parent(model.IndexOf(profile)), op);

  // An account removed: the rows are made anew.
  SetupQuestionsView questions(nullptr, f.session, f.services);
  // Remove acts on the session's selection, so pu is selected first.
  ASSERT_TRUE(f.session.Select(f.session.NodeOf(f.Index("pu"))).done);
  ASSERT_TRUE(f.session.Remove(questions).done);
  model.Refresh();
  EXPECT_EQ(resets.count(), 1);
  // The level at index 2 held only pu, so it is left with no rows.
  EXPECT_EQ(Rows(model, model.index(2, 0)), QStringList{});
  EXPECT_EQ(model.NodeAt(model.IndexOf(f.session.NodeOf(f.Index("op")))), f.session.NodeOf(f.Index("op")));
}

// The first account, op, is current; the password box shows "****" and not the password;
// validGroup lists the all-regions entry first, then the store's groups.
TEST(PasswordSetupViewTest, OpensOnTheFirstAccountWithItsFields) {
  WindowFixture f;
  f.Show();
  EXPECT_EQ(f.view.windowTitle(), "[IDD_X61X_PWSET_DLG]");
  EXPECT_EQ(f.Current(), "op");
  EXPECT_EQ(f.Find<QLineEdit>("id")->text(), "op");
  EXPECT_EQ(f.Find<QLineEdit>("password")->text(), "****");
  EXPECT_EQ(f.Find<QLineEdit>("level")->text(), "[IDS_PWSET_G_USER]");
  EXPECT_FALSE(f.Find<QCheckBox>("autoLogin")->isVisible());
  auto* groups = f.Find<QComboBox>("validGroup");
  ASSERT_EQ(groups->count(), 3);
  EXPECT_EQ(groups->itemText(0), "[IDS_X61X_ALL_REGION]");
  EXPECT_EQ(groups->itemText(1), "East");
  EXPECT_EQ(groups->itemText(2), "North");
  EXPECT_EQ(groups->currentIndex(), 0);
  EXPECT_TRUE(f.Find<QWidget>("sheetFrame")->isVisible());
}

TEST(PasswordSetupViewTest, ProfilesLoadedWhileTheWindowIsOpenJoinTheTree) {
  WindowFixture f;
  // With loading not complete the window keeps polling; once complete is set, the next poll must
  // insert op's profile within 3 seconds.
  f.backend.complete = false;
  f.Show();
  const QModelIndex op = f.view.tree_model().IndexOf(f.session.NodeOf(f.Index("op")));
  EXPECT_EQ(f.view.tree_model().rowCount(op), 0);
  f.backend.profiles["OP"] = {{"4", ProfileTable{}}};
  f.backend.complete = true;
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.view.tree_model().rowCount(op) == 1; }, 3000));
  // Rows joining under op do not move the selection.
  EXPECT_EQ(f.Current(), "op");
}

TEST(PasswordSetupViewTest, TheSheetIsShownBelowAndGivenBack) {
  SessionFixture f;
  QWidget sheet;
  sheet.setObjectName("sheet");
  {
    PasswordSetupView view(f.session, f.services, &sheet);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.findChild<QWidget*>("sheetFrame")->isAncestorOf(&sheet));
    EXPECT_TRUE(sheet.isVisible());
  }
  EXPECT_EQ(sheet.parentWidget(), nullptr);
  EXPECT_FALSE(sheet.isVisible());
}

// Renaming op to boss, an ID already used, makes the session refuse the click on pu: the tree goes
// back to op, one message is shown, and the id box shows the stored "op" again.
TEST(PasswordSetupViewTest, ARefusedIdKeepsTheTreeOnTheAccountAndShowsWhy) {
  WindowFixture f;
  f.Show();
  f.Retype("id", "boss");
  f.ClickRow("pu");
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].text, "[IDS_PASS_NEW_ID_USED]");
  EXPECT_EQ(f.Current(), "op");
  EXPECT_EQ(f.session.selected(), f.session.NodeOf(f.Index("op")));
  EXPECT_EQ(f.Find<QLineEdit>("id")->text(), "op");

  // An ID that is free renames the row and the selection moves on.
  f.Retype("id", "bob");
  f.ClickRow("pu");
  EXPECT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.Current(), "pu");
  EXPECT_EQ(f.session.IdOf(f.Index("bob")), "bob");
  const QModelIndex users = f.view.tree_model().index(1, 0);
  EXPECT_EQ(Rows(f.view.tree_model(), users), QStringList{"bob"});
}

TEST(PasswordSetupViewTest, ButtonsAndFieldsFollowTheSelection) {
  struct Case {
    const char* name;
    SetupNode (*node)(const SessionFixture&);
    bool remove, id, reveal;
  };
  // Each case names the node, then whether remove, the ID and flag boxes, and the show-password
  // button are enabled for it.
  const Case cases[] = {
      {"own account", [](const SessionFixture& f) { return f.session.NodeOf(f.Index("admin")); }, false, true, true},
      {"other supervisor", [](const SessionFixture& f) { return f.session.NodeOf(f.Index("boss")); }, true, true, true},
      {"Guest", [](const SessionFixture& f) { return f.session.NodeOf(0); }, false, false, true},
      {"level group", [](const SessionFixture&) { return SetupNode{NodeKind::kLevel, 2, -1, {}}; }, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFixture f;
    f.Show();
    // setCurrentIndex, not a click, so the selection arrives through the tree's current-row
    // change.
    f.tree().setCurrentIndex(f.view.tree_model().IndexOf(c.node(f)));
    EXPECT_EQ(f.session.selected(), c.node(f));
    EXPECT_EQ(f.Find<QPushButton>("remove")->isEnabled(), c.remove);
    EXPECT_EQ(f.Find<QLineEdit>("id")->isEnabled(), c.id);
    EXPECT_EQ(f.Find<QCheckBox>("disabled")->isEnabled(), c.id);
    EXPECT_EQ(f.Find<QPushButton>("showPassword")->isEnabled(), c.reveal);
    EXPECT_TRUE(f.Find<QPushButton>("new")->isEnabled());
    EXPECT_TRUE(f.messages.shown.empty());
  }
  // In directory mode New and Remove are greyed with no selection change at all.
  SetupSnapshot directory = testing::SmallStore();
  directory.directory_mode = true;
  WindowFixture f(directory);
  EXPECT_FALSE(f.Find<QPushButton>("new")->isEnabled());
  EXPECT_FALSE(f.Find<QPushButton>("remove")->isEnabled());
}

TEST(PasswordSetupViewTest, OkCommitsOnceAndClosesOnlyWhenTheSessionIsDone) {
  struct Case {
    bool writable;
    const char* message;  // nullptr: none
    int commits;
  };
  // An unwritable backend makes the commit fail: nothing committed, the write error shown, the
  // window still visible and its result not Accepted.
  for (const Case& c : {Case{true, nullptr, 1}, Case{false, "[IDS_REGISTRY_WRITE_ERR]", 0}}) {
    SCOPED_TRACE(c.writable);
    WindowFixture f;
    f.backend.writable = c.writable;
    f.Show();
    // Ticking forceChange marks op's record, so the single committed account carries
    // kFlagMustChange in its flag mask.
    f.Find<QCheckBox>("forceChange")->click();
    f.Find<QPushButton>("ok")->click();
    EXPECT_EQ(static_cast<int>(f.backend.committed.size()), c.commits);
    EXPECT_EQ(f.view.result(), c.commits == 1 ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(f.view.isVisible(), c.commits == 0);
    if (c.message == nullptr) {
      EXPECT_TRUE(f.messages.shown.empty());
      ASSERT_EQ(f.backend.committed[0].accounts.size(), 1u);
      EXPECT_EQ(f.backend.committed[0].accounts[0].flag_mask, kFlagMustChange);
    } else {
      ASSERT_EQ(f.messages.shown.size(), 1u);
      EXPECT_EQ(f.messages.shown[0].text, c.message);
    }
  }
}

TEST(PasswordSetupViewTest, CancelEscapeAndClosingCommitNothing) {
  // Ways 0, 1 and 2 are Cancel, Escape and close(); an ID and a check are changed first, so there
  // is something to lose.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    WindowFixture f;
    f.Show();
    f.Retype("id", "renamed");
    f.Find<QCheckBox>("caseSensitive")->click();
    if (way == 0) f.Find<QPushButton>("cancel")->click();
    if (way == 1) QTest::keyClick(&f.view, Qt::Key_Escape);
    if (way == 2) f.view.close();
    EXPECT_FALSE(f.view.isVisible());
    EXPECT_EQ(f.view.result(), QDialog::Rejected);
    EXPECT_TRUE(f.backend.committed.empty());
  }
}

TEST(PasswordSetupViewTest, EnterInABoxPressesNoButton) {
  WindowFixture f;
  f.Show();
  f.Retype("id", "bob");
  // With no default button, Return in the box neither closes the window nor commits.
  QTest::keyClick(f.Find<QLineEdit>("id"), Qt::Key_Return);
  EXPECT_TRUE(f.view.isVisible());
  EXPECT_TRUE(f.backend.committed.empty());
}

TEST(PasswordSetupViewTest, ACheckTheSessionUndoesIsShownUnticked) {
  struct Case {
    const char* account;
    bool stays;
  };
  // The session undoes the irRemote tick for pu with a message and keeps it for op.
  for (const Case& c : {Case{"pu", false}, Case{"op", true}}) {
    SCOPED_TRACE(c.account);
    WindowFixture f;
    f.Show();
    f.ClickRow(c.account);
    auto* ir = f.Find<QCheckBox>("irRemote");
    ir->click();
    EXPECT_EQ(ir->isChecked(), c.stays);
    EXPECT_EQ(f.messages.shown.size(), c.stays ? 0u : 1u);
    if (!c.stays) {
      EXPECT_EQ(f.messages.shown[0].text, "[IDS_PWSET_ERR_NUMBER_ONLY]");
    }
  }
}

TEST(PasswordSetupViewTest, ThePasswordIsShownInClearUntilTheNextKey) {
  WindowFixture f;
  f.Show();
  auto* password = f.Find<QLineEdit>("password");
  // The clear text, "1234", stays only until the next key press (Shift here) or a focus change.
  f.Find<QPushButton>("showPassword")->click();
  EXPECT_EQ(password->text(), "1234");
  QTest::keyClick(f.Find<QPushButton>("showPassword"), Qt::Key_Shift);
  EXPECT_EQ(password->text(), "****");
  f.Find<QPushButton>("showPassword")->click();
  f.Find<QLineEdit>("id")->setFocus();
  EXPECT_EQ(password->text(), "****");
}

TEST(PasswordSetupViewTest, TheValidGroupChosenIsWhatOkWrites) {
  WindowFixture f;
  f.Show();
  auto* groups = f.Find<QComboBox>("validGroup");
  // Emitting activated, as a user's choice does, where setCurrentIndex would not emit it; OK then
  // writes the group mode and East's number into the record.
  groups->activated(1);  // East
  f.Find<QPushButton>("ok")->click();
  ASSERT_EQ(f.backend.committed.size(), 1u);
  ASSERT_EQ(f.backend.committed[0].accounts.size(), 1u);
  EXPECT_EQ(f.backend.committed[0].accounts[0].record.dvr_mode, kDvrModeGroup);
  EXPECT_EQ(f.backend.committed[0].accounts[0].record.dvr_number, 3);
}

// Skips separators and prefixes each greyed item with "-", so one list compares both text and
// enabled state.
QStringList Items(const QMenu& menu) {
  QStringList items;
  for (QAction* a : menu.actions()) {
    if (!a->isSeparator()) items << (a->isEnabled() ? "" : "-") + a->text();
  }
  return items;
}

TEST(PasswordSetupViewTest, TheContextMenuIsTheSessionsAndRunsItsCommands) {
  WindowFixture f;
  f.Show();
  // A level row offers only New and Find.
  EXPECT_EQ(Items(*f.view.NewContextMenu(SetupNode{NodeKind::kLevel, 1, -1, {}})),
            (QStringList{"[ID_PWSET_MENU_NEW]", "[ID_PWSET_MENU_FIND]"}));
  f.ClickRow("boss");
  std::unique_ptr<QMenu> menu = f.view.NewContextMenu(f.session.selected());
  ASSERT_NE(menu, nullptr);
  // For another supervisor the menu is complete, and the applyTo submenu lists the one other
  // supervisor, admin.
  EXPECT_EQ(Items(*menu), (QStringList{"[ID_PWSET_MENU_NEW]", "[ID_PWSET_MENU_FIND]", "[ID_PWSET_MENU_REMOVE]",
                                       "[ID_X8050_PWSET_MENU_CHANGEPW]", "[ID_PWSET_APPLY_GROUP]",
                                       "[ID_PWSET_APPLY_SETTING_TO]"}));
  auto* to = menu->findChild<QMenu*>("applyTo");
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(Items(*to), QStringList{"admin"});

  // Remove: boss is locked, so its password is asked first (typed right),
  // then the question (answered OK); the tree loses the row.
  menu->actions()[2]->trigger();  // runs once the event loop turns
  QTimer::singleShot(0, &f.view, [] {
    auto* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    auto* password = modal->findChild<QLineEdit*>("recheckPassword");
    ASSERT_NE(password, nullptr);
    password->setText("boss-2X");
    modal->findChild<QPushButton*>("ok")->click();
  });
  // Runs the queued remove: the re-check dialog, then the question logged below, then removal of
  // the row.
  QCoreApplication::processEvents();
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].text, "[IDS_PWSET_REMOVE_RECHECK]");
  EXPECT_EQ(Rows(f.view.tree_model(), f.view.tree_model().index(3, 0)), QStringList{"admin"});
  // With boss gone, the Supervisor level row becomes current.
  EXPECT_EQ(f.Current(), "[IDS_PWSET_G_SUPERVISOR]");

  SetupSnapshot directory = testing::SmallStore();
  directory.directory_mode = true;
  WindowFixture d(directory);
  // In directory mode empty space has no menu, so null comes back.
  EXPECT_EQ(d.view.NewContextMenu(std::nullopt), nullptr);
}

TEST(PasswordSetupViewTest, TheProbeWritesTheWidgetsAndTheRowsInSight) {
  kex::testing::TempRoot root;
  const std::filesystem::path file = root.path() / "state.json";
  WindowFixture f;
  f.Show();
  // Built by hand on the window and its tree, writing to a temporary file instead of a path from
  // the environment.
  DialogStateProbe probe(f.view, &f.tree(), file);
  probe.WriteIfChanged();
  QFile in(QString::fromStdString(file.string()));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QJsonObject state = QJsonDocument::fromJson(in.readAll()).object();
  EXPECT_EQ(state["window"].toString(), "[IDD_X61X_PWSET_DLG]");
  const QJsonObject id = state["widgets"].toObject()["id"].toObject();
  EXPECT_EQ(id["text"].toString(), "op");
  EXPECT_TRUE(id["visible"].toBool());
  // x and y are global screen coordinates of the widget's top-left corner.
  const QPoint corner = f.Find<QLineEdit>("id")->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(id["x"].toInt(), corner.x());
  EXPECT_EQ(id["y"].toInt(), corner.y());
  EXPECT_FALSE(state["widgets"].toObject()["autoLogin"].toObject()["visible"].toBool());
  QStringList rows;
  QString selected;
  for (const QJsonValue& row : state["tree"].toArray()) {
    rows << row["text"].toString();
    if (row["selected"].toBool()) selected = row["text"].toString();
  }
  // The tree rows come in display order, a level followed by its accounts, with the current row
  // marked selected.
  EXPECT_EQ(rows.mid(0, 3), (QStringList{"[IDS_PWSET_G_GUEST]", "Guest", "[IDS_PWSET_G_USER]"}));
  EXPECT_EQ(selected, "op");
}

}  // namespace
}  // namespace kex::keyledger::qt
