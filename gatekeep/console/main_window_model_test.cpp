// What the main window shows and does without a window: buttons and menus by
// state, the details list, the tray, the close box with the stored sizes,
// the log browser, the account library's directory settings, and the
// notifications through which a view follows the tree and the online list.
#include "gatekeep/console/main_window_model.h"

#include <gtest/gtest.h>

#include <thread>

#include "gatekeep/console/client_dialogs.h"
#include "gatekeep/console/testing/console_fixture.h"
#include "platform/file_util.h"
#include "platform/named_mutex.h"
#include "platform/testing/child_process.h"

namespace kex::gatekeep::console {
namespace {

namespace fs = std::filesystem;
using testing::Fill;

// Turns a button row into one '1' or '0' per button, in order, so a single string compares all ten
// enabled states; "0000000001" means only the last button is enabled.
std::string EnabledMask(const std::vector<ImageButton>& buttons) {
  std::string out;
  for (const ImageButton& b : buttons) out += b.enabled ? '1' : '0';
  return out;
}

// Keeps only each item's command, in menu order, so a case can compare a menu's layout while
// ignoring texts and flags.
std::vector<ConsoleCommand> Commands(const Menu& menu) {
  std::vector<ConsoleCommand> out;
  for (const MenuItem& item : menu) out.push_back(item.command);
  return out;
}

// Returns the first item with `command`. When there is none, it records a non-fatal failure and
// returns a static item with empty text, so the caller's field reads still work.
const MenuItem& Item(const Menu& menu, ConsoleCommand command) {
  for (const MenuItem& item : menu) {
    if (item.command == command) return item;
  }
  ADD_FAILURE() << "no item " << static_cast<int>(command);
  static const MenuItem none{command, ""};
  return none;
}

class MainWindowModelTest : public testing::ConsoleFixture {
 protected:
  // A started console with an Authorized ID and, when `password` is not
  // empty, an administrator password (so it starts locked).
  std::unique_ptr<ConsoleController> Started(const std::string& password = "") {
    ProtectedSettings p;
    p.authorized_id = "gate";
    p.authorized_password = "pw";
    p.admin_password = password;
    StoreProtected(p);
    auto console = MakeConsole();
    // Start reports a failure as a value, so an empty optional means the console started.
    EXPECT_FALSE(console->Start().has_value());
    console->RunPending();  // the login prompt (cancelled) or nothing
    return console;
  }

  TreeItem AddClient(ConsoleController& c, const std::string& name, TreeItem parent = kNoItem) {
    // The client is added under the current selection, so `parent` is selected first. With kNoItem
    // the selection is left as it is.
    if (parent != kNoItem) c.Select(parent);
    // Queues the filled client dialog that the AddClient call below takes as its answer.
    ui_.dialogs.push_back(Fill<ClientInfoDialog>([name](ClientInfoDialog& d) {
      d.name = name;
      d.tel = "555-0100";
      d.fax = "555-0101";
      d.address = "1 Harbour Road\nPort";
    }));
    EXPECT_EQ(c.AddClient(), CommandResult::kDone);
    // After a successful AddClient the selection is the new client, which is what the caller gets
    // back.
    return c.selected();
  }
};

TEST_F(MainWindowModelTest, ButtonsAndMenusFollowTheLockTheSelectionAndTheService) {
  using C = ConsoleCommand;
  auto locked = Started("Sesame");
  ASSERT_TRUE(locked->locked());
  MainWindowModel locked_model(*locked);
  // While locked, only the tenth button is on, the admin menu offers just Login and a greyed
  // Always On Top, and the tree and log menus are empty.
  EXPECT_EQ(EnabledMask(locked_model.ImageButtons()), "0000000001");
  EXPECT_EQ(Commands(locked_model.AdminMenu(false)), (std::vector<C>{C::kLogin, C::kAlwaysOnTop}));
  EXPECT_FALSE(Item(locked_model.AdminMenu(false), C::kAlwaysOnTop).enabled);
  EXPECT_TRUE(locked_model.TreeMenu(locked->directory().roots().dvr).empty());
  EXPECT_TRUE(locked_model.LogMenu().empty());
  EXPECT_FALSE(locked_model.ControlsEnabled());
  // Destroys the locked console before the second Started call stores settings with no
  // administrator password, so the next console starts unlocked.
  locked.reset();

  auto console = Started();
  MainWindowModel model(*console);
  const TreeItem dvr = console->directory().roots().dvr;
  ASSERT_EQ(console->AddArea(), CommandResult::kDone);
  const TreeItem empty_area = console->selected();
  // The root is selected again so that the second area is a sibling of the empty one rather than
  // its child.
  ASSERT_EQ(console->Select(dvr), CommandResult::kDone);
  ASSERT_EQ(console->AddArea(), CommandResult::kDone);
  const TreeItem full_area = console->selected();
  const TreeItem client = AddClient(*console, "Gate Cam", full_area);

  struct Case {
    const char* what;
    TreeItem selected;
    bool running;
    std::string mask;  // the ten buttons in their order
    std::vector<C> tree_menu;
  };
  // Reading the masks: only the empty area turns on the third button, a client turns off the first
  // two and turns on the third and fourth, and the last five are on in every case.
  const Case cases[] = {
      {"root", dvr, false, "1100111111", {C::kAddArea, C::kAddClient}},
      {"empty area", empty_area, false, "1110111111", {C::kAddArea, C::kAddClient, C::kRename}},
      {"area with a client", full_area, false, "1100111111", {C::kAddArea, C::kAddClient, C::kRename}},
      {"client", client, false, "0011111111", {C::kEdit, C::kMove, C::kDelete}},
      {"nothing", kNoItem, true, "0000011111", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(console->Select(c.selected), CommandResult::kDone);
    // The service is toggled only when its state differs from the case's, so the first four cases
    // run stopped and the last one starts it.
    if (c.running != console->running()) {
      ASSERT_EQ(console->ToggleService(), CommandResult::kDone);
    }
    const std::vector<ImageButton> buttons = model.ImageButtons();
    EXPECT_EQ(EnabledMask(buttons), c.mask);
    // The sixth button's bitmap and tooltip follow the service state.
    EXPECT_EQ(buttons[5].bitmap, c.running ? 165 : 164);
    EXPECT_EQ(buttons[5].tooltip, c.running ? "Stop Service" : "Start Service");
    EXPECT_EQ(Commands(model.TreeMenu(c.selected)), c.tree_menu);
    const Menu log = model.LogMenu();
    EXPECT_EQ(Commands(log), (std::vector<C>{C::kLogSetup, C::kViewLog, C::kViewNotification}));
    // View Notification is offered only while the service runs.
    EXPECT_EQ(Item(log, C::kViewNotification).enabled, c.running);
  }
  EXPECT_EQ(Commands(model.AdminMenu(true)), (std::vector<C>{C::kLogout, C::kChangePassword, C::kImportAccount,
                                                             C::kExportAccount, C::kAlwaysOnTop, C::kExit}));
  // The flag given to AdminMenu becomes the Always On Top check: true checks it (this line) and
  // false leaves it unchecked (the next check).
  const MenuItem on_top = Item(model.AdminMenu(true), C::kAlwaysOnTop);
  EXPECT_TRUE(on_top.enabled && on_top.checkable && on_top.checked && on_top.separator_before);
  EXPECT_FALSE(Item(model.AdminMenu(false), C::kAlwaysOnTop).checked);
  EXPECT_EQ(Item(model.AdminMenu(false), C::kExit).text, "E&xit");
  EXPECT_EQ(Commands(model.AccountMenu()), (std::vector<C>{C::kAdSetup, C::kPasswordSetup}));
  console->Shutdown();
}

TEST_F(MainWindowModelTest, ExportIsGreyedOnlyWhenTheServerHoldsNothingAtAll) {
  auto console = Started();
  MainWindowModel model(*console);
  struct Case {
    bool client;
    int32_t dvrs;
    bool accounts;
    bool offered;
  };
  const Case cases[] = {
      {false, 0, false, false}, {false, 0, true, true}, {false, 2, false, true}, {true, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.client << c.dvrs << c.accounts);
    // Clients are never removed, so the single case that adds one must stay last, or it would
    // change the cases after it.
    if (c.client) AddClient(*console, "Gate Cam");
    accounts_.dvr_count = c.dvrs;
    accounts_.has_accounts = c.accounts;
    EXPECT_EQ(Item(model.AdminMenu(false), ConsoleCommand::kExportAccount).enabled, c.offered);
  }
  console->Shutdown();
}

TEST_F(MainWindowModelTest, TheLanguagesExitTakesTheTemplatesMnemonicAndTheTrayTooltipIsCut) {
  const std::string long_title(70, 'T');
  lookup_ = [&](std::string_view key) -> std::string {
    if (key == "ID_MENU_EXIT") return "Beenden";
    if (key == "IDS_APP_TITLE") return long_title;
    return "";
  };
  auto console = Started();
  MainWindowModel model(*console);
  // The translation has no mnemonic of its own, so the template's "(&X)" follows it after a tab.
  EXPECT_EQ(Item(model.AdminMenu(false), ConsoleCommand::kExit).text, "Beenden\t(&X)");
  const TrayState stopped = model.Tray();
  EXPECT_EQ(stopped.icon, kStoppedIcon);
  // The tray keeps only the first 63 of the 70 characters, while the window title keeps all 70 and
  // adds the offline suffix.
  EXPECT_EQ(stopped.tooltip, long_title.substr(0, 63));
  EXPECT_EQ(console->Title(), long_title + " -- Offline");
  ASSERT_EQ(console->StartService(), CommandResult::kDone);
  EXPECT_EQ(model.Tray().icon, kProgramIcon);
  EXPECT_TRUE(model.Tray().running);
  console->Shutdown();
}

TEST_F(MainWindowModelTest, ViewLogIsCheckedWhileAnotherProcessHoldsTheBrowsersMutex) {
  // The child is forked before the console starts its worker thread.
  auto browser = kex::testing::ChildProcess::Start([this](kex::testing::ChildProcess& self) {
    auto mutex = platform::NamedMutex::Create(temp_.root(), kLogBrowserMutex);
    // Exits with 1 without signalling if the mutex cannot be created or taken.
    if (!mutex.ok() || mutex->Lock() != platform::WaitResult::kSignaled) return 1;
    self.Signal();
    // Holds the mutex until the child is killed.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  });
  ASSERT_TRUE(browser.WaitSignal());
  auto console = Started();
  MainWindowModel model(*console);
  EXPECT_TRUE(Item(model.LogMenu(), ConsoleCommand::kViewLog).checked);

  browser.Kill();
  browser.Wait();
  EXPECT_FALSE(Item(model.LogMenu(), ConsoleCommand::kViewLog).checked);  // its holder is gone

  // The console's own hold is not a browser.
  auto own = platform::NamedMutex::Create(temp_.root(), kLogBrowserMutex);
  ASSERT_TRUE(own.ok());
  // Any outcome but a timeout is accepted here, and the lock is released before Shutdown.
  ASSERT_NE(own->Lock(std::chrono::milliseconds(0)), platform::WaitResult::kTimedOut);
  EXPECT_FALSE(Item(model.LogMenu(), ConsoleCommand::kViewLog).checked);
  ASSERT_TRUE(own->Unlock().ok());
  console->Shutdown();
}

TEST_F(MainWindowModelTest, TheDetailsShowTheSelectedClientAndItsLogin) {
  auto console = Started();
  const TreeItem client = AddClient(*console, "Gate Cam");
  ASSERT_EQ(console->StartService(), CommandResult::kDone);
  auto values = [&] {
    std::vector<std::string> out;
    for (const DetailRow& row : console->Details()) out.push_back(row.value);
    return out;
  };
  const std::array<DetailRow, kDetailRows> rows = console->Details();
  EXPECT_EQ(rows[0].label, "Client Name:");
  EXPECT_EQ(rows[5].label, "Login Time:");
  EXPECT_EQ(values(), (std::vector<std::string>{"Gate Cam", "0.0.0.0", "555-0100", "555-0101",
                                                "1 Harbour Road\nPort", " "}));

  console->ReportLoginAccepted({{7, 1, 70, "Gate Cam", "10.0.0.7"}, 0});
  // The login report is applied by the posted work that RunPending runs.
  console->RunPending();
  EXPECT_EQ(values()[1], "10.0.0.7");
  // The login time comes from the fixture's clock, formatted the way notices format it.
  EXPECT_EQ(values()[5], notify::FormatNoticeTime(platform::LocalNow(clock_)));
  EXPECT_NE(values()[5], " ");
  ASSERT_EQ(console->ShowDetailRow(1), CommandResult::kDone);
  // The dialog shows the row's label and its value, separated by a blank line.
  EXPECT_EQ(ui_.MessageTexts().back(), "Client IP:\n\n10.0.0.7");

  // Selecting the client's online row selects it in the tree again.
  ASSERT_EQ(console->Select(console->directory().roots().dvr), CommandResult::kDone);
  EXPECT_EQ(values(), std::vector<std::string>(kDetailRows, " "));
  // The root is collapsed first, so the check below shows that selecting the online row expands
  // the tree to the client.
  console->directory().tree().SetExpanded(console->directory().roots().dvr, false);
  // The lower-case name still finds "Gate Cam", because the online list looks names up without
  // regard to case.
  ASSERT_EQ(console->SelectOnlineClient(console->online().Find("gate cam")->item), CommandResult::kDone);
  EXPECT_EQ(console->selected(), client);
  EXPECT_TRUE(console->directory().tree().IsExpanded(console->directory().roots().dvr));
  // An item that is not in the online list is refused.
  EXPECT_EQ(console->SelectOnlineClient(console->directory().roots().dvr), CommandResult::kRefused);

  ASSERT_EQ(console->Logout(), CommandResult::kDone);
  // After Logout, both commands answer kLocked.
  EXPECT_EQ(console->SelectOnlineClient(client), CommandResult::kLocked);
  EXPECT_EQ(console->ShowDetailRow(0), CommandResult::kLocked);
  console->Shutdown();
}

// A view follows the tree and the online list one row at a time: a login is
// one image and one online row, never a rebuild.
class CountingObserver : public DirectoryTreeObserver, public OnlineListObserver {
 public:
  void Inserted(TreeItem, std::size_t, TreeItem) override { ++structural; }
  void Removed(TreeItem, std::size_t) override { ++structural; }
  void Moved(TreeItem) override { ++structural; }
  void Reset() override { ++structural; }
  // Only changes that include kChangeImage are recorded, so text or other changes don't show in
  // `images`.
  void Changed(TreeItem item, uint8_t what) override {
    if ((what & kChangeImage) != 0) images.push_back(item);
  }
  // Each online change is kept as its sign, then its row, then the name or address, so "+0Cam A"
  // means Cam A was added at row 0.
  void EntryAdded(std::size_t row, const OnlineEntry& e) override { online.push_back("+" + std::to_string(row) + e.name); }
  void EntryUpdated(std::size_t row, const OnlineEntry& e) override {
    online.push_back("~" + std::to_string(row) + e.address);
  }
  void EntryRemoved(std::size_t row) override { online.push_back("-" + std::to_string(row)); }
  void Cleared() override { online.push_back("clear"); }

  int structural = 0;
  std::vector<TreeItem> images;
  std::vector<std::string> online;
};

TEST_F(MainWindowModelTest, ALoginChangesOneImageAndOneOnlineRow) {
  auto console = Started();
  const TreeItem a = AddClient(*console, "Cam A");
  const TreeItem b = AddClient(*console, "Cam B");
  ASSERT_EQ(console->StartService(), CommandResult::kDone);
  CountingObserver seen;
  console->directory().tree().AddObserver(&seen);
  // Nobody is online yet, so the snapshot the observer starts from is empty.
  EXPECT_TRUE(console->online().Observe(&seen).empty());

  const SessionFacts first{7, 1, 70, "Cam A", "10.0.0.7"};
  console->ReportLoginAccepted({first, 0});
  console->ReportLoginAccepted({{8, 2, 80, "Cam B", "10.0.0.8"}, 0});
  console->RunPending();
  EXPECT_EQ(seen.images, (std::vector<TreeItem>{a, b}));
  EXPECT_EQ(seen.online, (std::vector<std::string>{"+0Cam A", "+1Cam B"}));

  // "cam b" matches Cam B regardless of case, so row 1 is updated in place ("~1" followed by the
  // new address) and no row is added.
  console->ReportLoginAccepted({{9, 3, 90, "cam b", "10.0.0.9"}, 0});  // the same client again
  // Ending Cam A's session removes row 0 and changes a's image once more.
  console->ReportSessionEnded({first, SessionEnd::kClosed});
  console->RunPending();
  EXPECT_EQ(seen.images, (std::vector<TreeItem>{a, b, a}));
  EXPECT_EQ(seen.online, (std::vector<std::string>{"+0Cam A", "+1Cam B", "~110.0.0.9", "-0"}));

  // No answer is queued in ui_.answers, so the question about online clients is answered no and
  // the service keeps running.
  ASSERT_EQ(console->StopService(), CommandResult::kCancelled);  // clients online: asked, no
  ui_.answers = {true};
  ASSERT_EQ(console->StopService(), CommandResult::kDone);
  // Stopping changes the image of b, the only client still online, and empties the list with one
  // Cleared rather than a removal per row.
  EXPECT_EQ(seen.images, (std::vector<TreeItem>{a, b, a, b}));
  EXPECT_EQ(seen.online.back(), "clear");
  EXPECT_EQ(seen.structural, 0);
  console->directory().tree().RemoveObserver(&seen);
  console->online().Observe(nullptr);
  console->Shutdown();
}

TEST_F(MainWindowModelTest, PostedWorkRunsInSlicesWhenGivenABudget) {
  auto console = Started();
  std::vector<int> ran;
  int wakes = 0;
  console->set_wake([&] { ++wakes; });
  for (int i = 0; i < 3; ++i) console->Post([&ran, i] { ran.push_back(i); });
  // Three posts cause one wake: only the post that finds the queue empty calls it.
  EXPECT_EQ(wakes, 1);
  // Even a zero budget runs one piece of work. The true result means more work is waiting.
  EXPECT_TRUE(console->RunPendingFor(std::chrono::steady_clock::duration::zero()));
  EXPECT_EQ(ran, std::vector<int>{0});  // one at least, whatever the budget
  console->Post([&ran] { ran.push_back(3); });
  EXPECT_EQ(wakes, 1);  // work was waiting: the caller runs it, no new wake
  // False means the queue was emptied within the budget.
  EXPECT_FALSE(console->RunPendingFor(std::chrono::seconds(10)));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
  // The wake callback refers to this test's locals, so it is cleared before Shutdown.
  console->set_wake({});
  console->Shutdown();
}

TEST_F(MainWindowModelTest, TheCloseBoxStoresTheSizesRaisedToTheirMinimumsEvenWhenTheCloseIsCancelled) {
  {
    auto console = Started();
    EXPECT_EQ(console->StoredWindowSizes(), (WindowSizes{600, 480, 386}));  // nothing stored yet
    AddClient(*console, "Cam A");
    ASSERT_EQ(console->StartService(), CommandResult::kDone);
    console->ReportLoginAccepted({{7, 1, 70, "Cam A", "10.0.0.7"}, 0});
    console->RunPending();
    ui_.answers = {false};  // keep the clients
    // The sizes {550, 700, 200} are stored as {600, 700, 386}, each raised to its minimum, even
    // though the close is then cancelled.
    EXPECT_EQ(console->CloseWindow({550, 700, 200}), CommandResult::kCancelled);
    EXPECT_FALSE(console->closed());
    EXPECT_EQ(console->StoredWindowSizes(), (WindowSizes{600, 700, 386}));
    ui_.answers = {true};
    // Here only the height is raised, from 470 to 480.
    EXPECT_EQ(console->CloseWindow({900, 470, 500}), CommandResult::kDone);
    EXPECT_TRUE(console->closed());
  }
  auto locked = Started("Sesame");
  // A new console reads back the sizes stored by the last close.
  EXPECT_EQ(locked->StoredWindowSizes(), (WindowSizes{900, 480, 500}));
  // A locked console refuses to close and writes no sizes.
  EXPECT_EQ(locked->CloseWindow({1000, 1000, 600}), CommandResult::kLocked);
  EXPECT_FALSE(locked->closed());
  EXPECT_EQ(locked->StoredWindowSizes(), (WindowSizes{900, 480, 500}));
  locked->Shutdown();
}

TEST_F(MainWindowModelTest, ViewLogStartsTheBrowserFoundBesideTheProgram) {
  auto console = Started();
  const fs::path installed = temp_.path() / "bin";
  const fs::path built = temp_.path() / "build" / "gatekeep" / "app";
  fs::create_directories(installed);
  fs::create_directories(built);
  fs::create_directories(temp_.path() / "build" / "ledgerview");
  ASSERT_TRUE(platform::WriteFileAtomic(installed / "ledgerview", "#!/bin/sh\n").ok());
  ASSERT_TRUE(platform::WriteFileAtomic(temp_.path() / "build" / "ledgerview" / "ledgerview", "#!/bin/sh\n").ok());

  std::vector<std::pair<fs::path, std::vector<std::string>>> started;
  Status answer = Status::Ok();
  auto start = [&](const fs::path& program, const std::vector<std::string>& args) {
    started.emplace_back(program, args);
    return answer;
  };
  struct Case {
    fs::path folder;
    std::optional<fs::path> program;
  };
  // The browser is looked for beside the given folder; from build/gatekeep/app it is found at
  // build/ledgerview/ledgerview, and from any other folder it is not found.
  const Case cases[] = {
      {installed, installed / "ledgerview"},
      {built, temp_.path() / "build" / "ledgerview" / "ledgerview"},
      {temp_.path() / "elsewhere", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    started.clear();
    ui_.messages.clear();
    const CommandResult r = console->ViewLog(c.folder, start);
    if (c.program) {
      EXPECT_EQ(r, CommandResult::kDone);
      ASSERT_EQ(started.size(), 1u);
      EXPECT_EQ(started[0].first, *c.program);
      // The browser gets one fixed argument, and a successful start shows no message.
      EXPECT_EQ(started[0].second, std::vector<std::string>{"/#Kex#"});
      EXPECT_TRUE(ui_.messages.empty());
    } else {
      EXPECT_EQ(r, CommandResult::kFailed);
      EXPECT_TRUE(started.empty());
      EXPECT_EQ(ui_.MessageTexts(),
                std::vector<std::string>{"The log browser (ledgerview) was not found beside this program."});
    }
  }
  // When starting the browser fails, the message is a fixed line followed by the status's own
  // text.
  answer = Status::IoError("cannot start ledgerview: permission denied");
  ui_.messages.clear();
  EXPECT_EQ(console->ViewLog(installed, start), CommandResult::kFailed);
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{"The log browser could not be started.\n"
                                                         "cannot start ledgerview: permission denied"});
  ASSERT_EQ(console->Logout(), CommandResult::kDone);
  EXPECT_EQ(console->ViewLog(installed, start), CommandResult::kLocked);
  console->Shutdown();
}

TEST_F(MainWindowModelTest, DirectorySettingsSayWhenTheLibraryHasNone) {
  auto console = Started();
  // The refused call also reached the account library, which is why the call count below is 2
  // after only one successful call.
  EXPECT_EQ(console->DirectorySettings(), CommandResult::kRefused);
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{
                                    "The directory settings are not available in this version of the account "
                                    "library."});
  accounts_.directory_settings_result = 1;
  ui_.messages.clear();
  EXPECT_EQ(console->DirectorySettings(), CommandResult::kDone);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(accounts_.directory_settings_calls, 2);
  ASSERT_EQ(console->Logout(), CommandResult::kDone);
  EXPECT_EQ(console->DirectorySettings(), CommandResult::kLocked);
  // While locked, the library is not called at all, so the count stays at 2.
  EXPECT_EQ(accounts_.directory_settings_calls, 2);
  console->Shutdown();
}

}  // namespace
}  // namespace kex::gatekeep::console
