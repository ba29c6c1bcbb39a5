// The console's directory rules: areas, clients, their mirror in the account
// library and their events, and what survives a save and a rebuild.
#include "gatekeep/console/client_directory.h"

#include <gtest/gtest.h>

#include <memory>

#include "gatekeep/console/testing/event_rows.h"
#include "gatekeep/console/testing/scripted_ui.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace kex::gatekeep::console {
namespace {

using testing::EventRow;
using testing::FakeAccounts;
using testing::ReadEvents;

// Each test starts from an empty data file under a temporary root, with a fixed fake clock and a
// fake account library that records its calls.
class ClientDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The event log is created once and kept through every Reopen, so events from before and after
    // a restart end up in the same log.
    log_ = std::make_unique<EventLog>(temp_.root(), clock_, EventLogSettings{});
    Reopen();
  }

  // A new directory over the same data file (a restart), tree built.
  void Reopen() {
    // The old directory is destroyed before the new one is created over the same file.
    dir_.reset();
    auto file = DirectoryFile::Create(temp_.path(), CipherKeys());
    ASSERT_TRUE(file.ok());
    dir_ = std::make_unique<ClientDirectory>(std::move(*file), accounts_, *log_, clock_, TextLookup{});
    // The ASSERTs return from Reopen only, not from the test; Load must give a non-negative
    // length.
    ASSERT_GE(dir_->Load(), 0);
    dir_->RebuildTree();
  }

  TreeItem AddClient(TreeItem parent, std::string_view name) {
    // Only the name field is filled; the client's type comes from the parent.
    return dir_->AddClient(parent, [name](PASS_CLIENT_INFO& rec) { platform::text::CopyToField(rec.name, name); });
  }
  std::string LabelOf(TreeItem item) const { return std::string(*dir_->tree().Label(item)); }
  std::vector<EventRow> Events() const { return ReadEvents(log_->open_file()); }

  kex::testing::TempRoot temp_;
  platform::FakeClock clock_{platform::TimePoint{std::chrono::seconds{1772442000}}};
  FakeAccounts accounts_;
  std::unique_ptr<EventLog> log_;
  std::unique_ptr<ClientDirectory> dir_;
};

// Default names number on across the whole directory: a nested area gets Area 2 after Area and
// Area 1. An area directly under a root stores parentItem 0, a nested one stores its parent's
// item, and the type comes from the root. The last area added is selected. TakeChanged reports the
// flag once and clears it.
TEST_F(ClientDirectoryTest, NewAreasTakeDefaultNamesAndTheTypeOfTheirRoot) {
  const TreeRoots roots = dir_->roots();
  const TreeItem a = dir_->AddArea(roots.dvr);
  const TreeItem b = dir_->AddArea(roots.dvr);
  const TreeItem c = dir_->AddArea(a);  // nested
  const TreeItem e = dir_->AddArea(roots.emap);
  EXPECT_EQ(LabelOf(a), "Area");
  EXPECT_EQ(LabelOf(b), "Area 1");
  EXPECT_EQ(LabelOf(c), "Area 2");
  EXPECT_EQ(*dir_->tree().Parent(c), a);
  EXPECT_EQ(dir_->areas().Find("Area 2")->parentItem, a);
  EXPECT_EQ(dir_->areas().Find("Area")->parentItem, 0u);
  EXPECT_EQ(dir_->areas().Find(LabelOf(e))->areaType, kClientEmapServer);
  EXPECT_EQ(dir_->tree().selected(), e);
  EXPECT_TRUE(dir_->TakeChanged());
  EXPECT_FALSE(dir_->TakeChanged());
}

TEST_F(ClientDirectoryTest, RenameRules) {
  const TreeItem a = dir_->AddArea(dir_->roots().dvr);
  const TreeItem b = dir_->AddArea(dir_->roots().dvr);
  struct Case {
    TreeItem item;
    const char* text;
    RenameOutcome outcome;
    const char* label_after;
  };
  // Names are compared without regard to case, against other areas and root labels alike, so dvr
  // list and AREA 1 collide while AREA is the area's own name. A long name is cut to its first 32
  // bytes, ending in the space after than, and a root is refused.
  const Case cases[] = {
      {a, "dvr list", RenameOutcome::kNameExists, "Area"},
      {a, "AREA 1", RenameOutcome::kNameExists, "Area"},
      {a, "", RenameOutcome::kUnchanged, "Area"},
      {a, "AREA", RenameOutcome::kRenamed, "AREA"},  // its own name in other letters
      {a, "North Dock", RenameOutcome::kRenamed, "North Dock"},
      {b, "A name that is much longer than thirty-two bytes", RenameOutcome::kRenamed,
       "A name that is much longer than "},
      {dir_->roots().dvr, "Cameras", RenameOutcome::kRefused, "DVR List"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dir_->RenameArea(c.item, c.text), c.outcome);
    EXPECT_EQ(LabelOf(c.item), c.label_after);
  }
  EXPECT_TRUE(dir_->areas().Find("north dock").has_value());
  EXPECT_FALSE(dir_->areas().Find("area").has_value());

  // After a rename to this text the test expects CanRename to refuse the area.
  ASSERT_EQ(dir_->RenameArea(a, " Unclassified "), RenameOutcome::kRenamed);
  EXPECT_FALSE(dir_->CanRename(a));
}

TEST_F(ClientDirectoryTest, ClientChangesAreMirroredAndRecorded) {
  const TreeItem cc_area = dir_->AddArea(dir_->roots().control_center);
  const TreeItem cam = AddClient(dir_->roots().dvr, "Gate Cam");
  const TreeItem desk = AddClient(cc_area, "Desk");
  ASSERT_NE(cam, kNoItem);
  ASSERT_NE(desk, kNoItem);
  EXPECT_EQ(dir_->clients().Find("desk")->clientType, kClientControlCenter);
  EXPECT_EQ(dir_->clients().Find("desk")->parentItem, cc_area);
  // Gate Cam is taken whatever the case, so the second add returns kNoItem and makes no library
  // call or event.
  EXPECT_EQ(AddClient(dir_->roots().dvr, "GATE CAM"), kNoItem);  // taken in other letters
  // An area holding a client is refused; it goes only after DeleteClient has emptied it.
  EXPECT_FALSE(dir_->DeleteArea(cc_area));                         // not empty

  // An edit that keeps the name still sends command 3, with the old name twice, and logs an event
  // without the arrow; the rename that follows adds the new name to both.
  ASSERT_TRUE(dir_->EditClient("gate cam", [](PASS_CLIENT_INFO& r) { platform::text::CopyToField(r.tel, "1"); }));
  ASSERT_TRUE(dir_->EditClient("gate cam", [](PASS_CLIENT_INFO& r) { platform::text::CopyToField(r.name, "Yard"); }));
  EXPECT_EQ(LabelOf(cam), "Yard");
  ASSERT_TRUE(dir_->DeleteClient("DESK"));
  EXPECT_FALSE(dir_->tree().Contains(desk));
  EXPECT_TRUE(dir_->DeleteArea(cc_area));

  using Call = FakeAccounts::Call;
  auto same = [](const Call& a, const Call& b) {
    return a.command == b.command && a.kind == b.kind && a.name == b.name && a.new_name == b.new_name;
  };
  // Each tuple is command, kind, name and new name. The DVR client goes with kind 1 and the
  // control-center client with kind 4, following their roots.
  const std::vector<Call> expected = {
      {1, 1, "Gate Cam", std::nullopt}, {1, 4, "Desk", std::nullopt},  {3, 1, "Gate Cam", "Gate Cam"},
      {3, 1, "Gate Cam", "Yard"},       {2, 4, "Desk", std::nullopt},
  };
  ASSERT_EQ(accounts_.calls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(same(accounts_.calls[i], expected[i])) << i;
  // Each client event is logged with the System principal and level 3, in the order the changes
  // were made.
  EXPECT_EQ(Events(), (std::vector<EventRow>{{"System", 3, "Add A Client [Gate Cam]"},
                                             {"System", 3, "Add A Client [Desk]"},
                                             {"System", 3, "Modify A Client [Gate Cam]"},
                                             {"System", 3, "Modify A Client [Gate Cam] --> [Yard]"},
                                             {"System", 3, "Delete A Client [Desk]"}}));
}

TEST_F(ClientDirectoryTest, MoveKeepsTheItemAndChangesTheParent) {
  const TreeItem area = dir_->AddArea(dir_->roots().dvr);
  const TreeItem cam = AddClient(dir_->roots().dvr, "Cam");
  ASSERT_TRUE(dir_->MoveClient("cam", area));
  EXPECT_EQ(*dir_->tree().Parent(cam), area);
  EXPECT_EQ(dir_->clients().Find("cam")->parentItem, area);
  // FindTarget matches both root labels and area names without regard to case, and only where the
  // type matches.
  EXPECT_EQ(dir_->FindTarget("dvr list", kClientDvr), dir_->roots().dvr);
  EXPECT_EQ(dir_->FindTarget("area", kClientDvr), area);
  EXPECT_EQ(dir_->FindTarget("area", kClientEmapServer), kNoItem);  // another type
  EXPECT_EQ(dir_->FindTarget("nowhere", kClientDvr), kNoItem);
}

TEST_F(ClientDirectoryTest, AfterARestartClientsAreOfflineUnderTheirParentsOrTheirRoot) {
  const TreeItem north = dir_->AddArea(dir_->roots().dvr);
  ASSERT_EQ(dir_->RenameArea(north, "North"), RenameOutcome::kRenamed);
  const TreeItem inner = dir_->AddArea(north);
  ASSERT_EQ(dir_->RenameArea(inner, "Inner"), RenameOutcome::kRenamed);
  const TreeItem gone = dir_->AddArea(dir_->roots().dvr);
  AddClient(inner, "Deep Cam");
  AddClient(gone, "Orphan Cam");
  // Writing the table directly sets the online flag with no tree or library change.
  dir_->clients().Modify("deep cam", [](PASS_CLIENT_INFO& r) { r.online = 1; });
  // The area is removed from the table only, as a damaged file would lack it.
  dir_->areas().Remove(LabelOf(gone));
  ASSERT_TRUE(dir_->Save().ok());

  Reopen();
  const DirectoryTree& tree = dir_->tree();
  const TreeItem north2 = dir_->FindTarget("north", kClientDvr);
  const TreeItem inner2 = dir_->FindTarget("inner", kClientDvr);
  ASSERT_NE(inner2, kNoItem);
  EXPECT_EQ(*tree.Parent(inner2), north2);
  const TreeItem deep = dir_->FindClient("deep cam");
  EXPECT_EQ(*tree.Parent(deep), inner2);
  // The restart reads back online as 0 and shows the offline image. A client whose parent area is
  // missing from the file lands under the DVR root.
  EXPECT_EQ(*tree.Image(deep), kImageClientOffline);
  EXPECT_EQ(dir_->clients().Find("deep cam")->online, 0);
  EXPECT_EQ(*tree.Parent(dir_->FindClient("orphan cam")), dir_->roots().dvr);
}

// A and Map give one DVR client. A library count of 1 matches and nothing is sent. A count of 0
// differs, so both clients are announced, then one synchronise call with kind 0 and no name
// follows: three calls.
TEST_F(ClientDirectoryTest, DvrCountMismatchAnnouncesEveryClient) {
  AddClient(dir_->roots().dvr, "A");
  AddClient(dir_->roots().emap, "Map");
  accounts_.calls.clear();
  accounts_.dvr_count = 1;
  EXPECT_FALSE(dir_->ReconcileDvrCount());
  EXPECT_TRUE(accounts_.calls.empty());
  accounts_.dvr_count = 0;
  EXPECT_TRUE(dir_->ReconcileDvrCount());
  ASSERT_EQ(accounts_.calls.size(), 3u);
  EXPECT_EQ(accounts_.calls.back().command, kClientFtSynchronise);
  EXPECT_EQ(accounts_.calls.back().kind, 0);
  EXPECT_FALSE(accounts_.calls.back().name.has_value());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(accounts_.calls[i].command, kClientFtAnnounce);
}

TEST_F(ClientDirectoryTest, MarkAllOfflineResetsOnlineClients) {
  const TreeItem a = AddClient(dir_->roots().dvr, "A");
  AddClient(dir_->roots().dvr, "B");
  // Only A is made online, with a link handle, an address and the online image, so only A is
  // returned and reset. B stays as it was.
  dir_->clients().Modify("a", [](PASS_CLIENT_INFO& r) {
    r.online = 1;
    r.linkHandle = 5;
    platform::text::CopyToField(r.loginIP, "10.0.0.5");
  });
  dir_->tree().SetImage(a, kImageClientOnline);
  dir_->tree().SetParam(a, 77);
  accounts_.calls.clear();
  const auto dropped = dir_->MarkAllOffline();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0], (std::pair<std::string, std::string>{"A", "10.0.0.5"}));
  EXPECT_EQ(*dir_->tree().Image(a), kImageClientOffline);
  EXPECT_EQ(*dir_->tree().Param(a), 0u);
  EXPECT_EQ(dir_->clients().Find("a")->linkHandle, 0u);
  ASSERT_EQ(accounts_.calls.size(), 1u);
  // With one client online, exactly one call reaches the library, the offline command.
  EXPECT_EQ(accounts_.calls[0].command, kClientFtOffline);
}

}  // namespace
}  // namespace kex::gatekeep::console
