// The directory tree as a Qt model over a real console: a login changes one
// row, every directory command one row, a rebuild resets the model; Qt's
// own model tester watches every signal.
#include "gatekeep/qt/directory_tree_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QSignalSpy>

#include "gatekeep/console/client_dialogs.h"
#include "gatekeep/qt/console_icons.h"
#include "gatekeep/qt/testing/console_window_fixture.h"

namespace kex::gatekeep::qt {
namespace {

using console::testing::Fill;

// Fails the test on any complaint of QAbstractItemModelTester.
class ModelWarnings {
 public:
  // The handler is installed for the object's lifetime, and the destructor puts the previous one
  // back.
  ModelWarnings() { previous_ = qInstallMessageHandler(&ModelWarnings::Handle); }
  ~ModelWarnings() { qInstallMessageHandler(previous_); }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // The tester in Warning mode reports its failures as warnings whose text holds "FAIL"; other
    // messages pass.
    if (type != QtDebugMsg && text.contains(QLatin1String("FAIL"))) ADD_FAILURE() << text.toStdString();
  }
  QtMessageHandler previous_ = nullptr;
};

class DirectoryTreeModelTest : public testing::ConsoleWindowFixture {
 protected:
  void SetUp() override {
    // Runs the console's queued work, so each test starts from a settled tree.
    StartConsole();
    console_->RunPending();
  }

  TreeItem AddClient(const std::string& name) {
    // The filled dialog is queued in ui_ for AddClient to use in place of a person's input, with
    // only the name set.
    ui_.dialogs.push_back(Fill<console::ClientInfoDialog>([name](console::ClientInfoDialog& d) { d.name = name; }));
    EXPECT_EQ(console_->AddClient(), console::CommandResult::kDone);
    // AddClient leaves the new client selected, so selected() is its item.
    return console_->selected();
  }

  // Icons are compared through their 16-pixel rendering.
  QImage Picture(const QVariant& decoration) { return qvariant_cast<QIcon>(decoration).pixmap(16).toImage(); }
};

struct Spies {
  explicit Spies(QAbstractItemModel& m)
      : changed(&m, &QAbstractItemModel::dataChanged),
        inserted(&m, &QAbstractItemModel::rowsInserted),
        removed(&m, &QAbstractItemModel::rowsRemoved),
        moved(&m, &QAbstractItemModel::rowsMoved),
        reset(&m, &QAbstractItemModel::modelReset),
        layout(&m, &QAbstractItemModel::layoutChanged) {}
  // "changed inserted removed moved reset layout" as counts.
  std::string Counts() const {
    // Each count becomes a single digit, so "100000" means one dataChanged and nothing else; the
    // format assumes every count stays under ten.
    return std::to_string(changed.count()) + std::to_string(inserted.count()) + std::to_string(removed.count()) +
           std::to_string(moved.count()) + std::to_string(reset.count()) + std::to_string(layout.count());
  }
  void Clear() {
    for (QSignalSpy* s : {&changed, &inserted, &removed, &moved, &reset, &layout}) s->clear();
  }
  QSignalSpy changed, inserted, removed, moved, reset, layout;
};

TEST_F(DirectoryTreeModelTest, ALoginChangesOneRowAndItsPicture) {
  std::vector<TreeItem> clients;
  // The twenty clients are created before the model exists, so their inserts are not counted.
  for (int i = 0; i < 20; ++i) clients.push_back(AddClient("cam " + std::to_string(i)));
  ASSERT_EQ(console_->StartService(), console::CommandResult::kDone);
  ModelWarnings warnings;
  DirectoryTreeModel model(console_->directory().tree());
  // The tester checks every signal and answer of the model, and its failures reach ModelWarnings.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  Spies spies(model);

  const QModelIndex cam7 = model.IndexOf(clients[7]);
  EXPECT_EQ(cam7.data().toString(), "cam 7");
  EXPECT_EQ(Picture(cam7.data(Qt::DecorationRole)), Picture(TreeIcon(kImageClientOffline)));
  // A login for cam 7 should turn its picture from offline to online.
  console_->ReportLoginAccepted({{7, 1, 70, "cam 7", "10.0.0.7"}, 0});
  console_->RunPending();
  // Exactly one dataChanged and no structural signal.
  EXPECT_EQ(spies.Counts(), "100000");
  ASSERT_EQ(spies.changed.count(), 1);
  EXPECT_EQ(spies.changed[0][0].value<QModelIndex>(), cam7);
  EXPECT_EQ(spies.changed[0][1].value<QModelIndex>(), cam7);
  EXPECT_TRUE(spies.changed[0][2].value<QList<int>>().contains(Qt::DecorationRole));
  EXPECT_EQ(Picture(cam7.data(Qt::DecorationRole)), Picture(TreeIcon(kImageClientOnline)));

  // A storm: one row per login, never more.
  spies.Clear();
  // Logins for all twenty clients are queued first and then run together.
  for (uint32_t i = 0; i < clients.size(); ++i) {
    console_->ReportLoginAccepted({{100 + i, 1, 200 + i, "cam " + std::to_string(i), "10.0.1.1"}, 0});
  }
  console_->RunPending();
  EXPECT_EQ(spies.changed.count(), 19);  // cam 7 was online already
  EXPECT_EQ(spies.inserted.count() + spies.removed.count() + spies.moved.count() + spies.reset.count() +
                spies.layout.count(),
            0);
  console_->Shutdown();
}

TEST_F(DirectoryTreeModelTest, DirectoryCommandsChangeOneRowEachAndARebuildResets) {
  ModelWarnings warnings;
  DirectoryTreeModel model(console_->directory().tree());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  Spies spies(model);
  const QModelIndex dvr = model.IndexOf(console_->directory().roots().dvr);

  const TreeItem b = AddClient("b");
  const TreeItem d = AddClient("d");
  // Two inserts and no reset: each AddClient inserts exactly one row.
  EXPECT_EQ(spies.Counts(), "020000");
  // The second insert's parent is the DVR root.
  EXPECT_EQ(spies.inserted[1][0].value<QModelIndex>(), dvr);
  EXPECT_EQ(spies.inserted[1][1].toInt(), 1);  // "d" sorts after "b"

  ASSERT_EQ(console_->Select(console_->directory().roots().dvr), console::CommandResult::kDone);
  ASSERT_EQ(console_->AddArea(), console::CommandResult::kDone);  // "Area", first under the root
  const TreeItem area = console_->selected();
  EXPECT_EQ(model.IndexOf(area).row(), 0);
  spies.Clear();
  // Renamed to sort last: one move, one label change.
  ASSERT_EQ(console_->EndRename(area, "zone"), console::RenameOutcome::kRenamed);
  // One dataChanged for the label and one rowsMoved; the area goes from row 0 to row 2, behind "b"
  // and "d".
  EXPECT_EQ(spies.Counts(), "100100");
  EXPECT_EQ(model.IndexOf(area).row(), 2);
  EXPECT_EQ(model.IndexOf(area).data().toString(), "zone");

  spies.Clear();
  ASSERT_EQ(console_->Select(d), console::CommandResult::kDone);
  ui_.dialogs.push_back(Fill<console::MoveClientDialog>([](console::MoveClientDialog& m) {
    m.selected = 1;  // " [ Root ]", then "zone"
  }));
  // Moving a client under the area is a single rowsMoved, with no insert or remove.
  ASSERT_EQ(console_->MoveClient(), console::CommandResult::kDone);
  EXPECT_EQ(spies.Counts(), "000100");
  EXPECT_EQ(model.parent(model.IndexOf(d)), model.IndexOf(area));

  spies.Clear();
  ASSERT_EQ(console_->Select(b), console::CommandResult::kDone);
  // The queued answer true is given to the console's question during the delete.
  ui_.answers = {true};
  ASSERT_EQ(console_->DeleteSelected(), console::CommandResult::kDone);
  EXPECT_EQ(spies.Counts(), "001000");
  // The deleted item's handle no longer has an index.
  EXPECT_FALSE(model.IndexOf(b).isValid());

  spies.Clear();
  console_->directory().RebuildTree();
  // A rebuild gives one modelReset and nothing else.
  EXPECT_EQ(spies.Counts(), "000010");
  // Three top-level rows remain after the rebuild.
  EXPECT_EQ(model.rowCount(), 3);
  console_->Shutdown();
}

}  // namespace
}  // namespace kex::gatekeep::qt
