// A day of the administrator's work on a console with the real account
// library, then a restart: what the day changed must all be there again.
#include <gtest/gtest.h>
#include <keyledger/keyledger.h>

#include <algorithm>

#include "gatekeep/console/admin_dialogs.h"
#include "gatekeep/console/client_dialogs.h"
#include "gatekeep/console/console_controller.h"
#include "gatekeep/console/testing/console_fixture.h"
#include "keyledger/api/api_test_support.h"
#include "platform/text.h"

namespace kex::gatekeep::console {
namespace {

using testing::Fill;
using testing::Messages;
using testing::ScriptedUi;

class ConsoleDayTest : public keyledger::testing::LibraryTest {
 protected:
  std::unique_ptr<ConsoleController> MakeConsole() {
    ConsoleOptions options(temp_.root());
    options.clock = &clock_;
    options.free_space = [](const std::filesystem::path&) -> Result<uint64_t> { return uint64_t{1} << 40; };
    ConsoleServices services;
    services.ui = &ui_;
    services.accounts = &library_;
    services.backup_accounts = &backup_port_;
    services.listener = &listener_;
    services.autorun = &autorun_;
    auto console = ConsoleController::Create(std::move(options), services);
    EXPECT_TRUE(console.ok()) << console.status().ToString();
    return console.ok() ? std::move(*console) : nullptr;
  }

  // Start-up up to the administrator's login with `password`.
  std::unique_ptr<ConsoleController> StartAndLogin(const std::string& password) {
    // The test expects Start to return no value; the queued login dialog is only shown when
    // RunPending runs the pending work that Start left behind.
    auto console = MakeConsole();
    EXPECT_FALSE(console->Start().has_value());
    // ScriptedUi hands out queued dialogs in order, and the lambda fills the fields as if typed.
    ui_.dialogs.push_back(Fill<AdminLoginDialog>([password](AdminLoginDialog& d) { d.password = password; }));
    console->RunPending();
    // Protected settings hold "Sesame", so this unlocking with "sesame" depends on the password
    // check ignoring case.
    EXPECT_FALSE(console->locked());
    return console;
  }

  void Later(int minutes) { clock_.Advance(std::chrono::minutes(minutes)); }

  // Relies on AddArea leaving the new area selected, so that `selected()` returns it for the
  // rename that gives it its name.
  TreeItem AddArea(ConsoleController& c, TreeItem under, const std::string& name) {
    EXPECT_EQ(c.Select(under), CommandResult::kDone);
    EXPECT_EQ(c.AddArea(), CommandResult::kDone);
    const TreeItem item = c.selected();
    EXPECT_TRUE(c.BeginRename(item));
    EXPECT_EQ(c.EndRename(item, name), RenameOutcome::kRenamed);
    return item;
  }
  void AddClient(ConsoleController& c, TreeItem under, const std::string& name, const std::string& tel) {
    ASSERT_EQ(c.Select(under), CommandResult::kDone);
    // The lambda copies its arguments by value because the dialog is filled later, after this
    // helper has returned.
    ui_.dialogs.push_back(Fill<ClientInfoDialog>([=](ClientInfoDialog& d) {
      d.name = name;
      d.tel = tel;
      d.manual = true;
      d.manual_ip = "192.168.7.20";
    }));
    ASSERT_EQ(c.AddClient(), CommandResult::kDone);
  }
  void SelectClient(ConsoleController& c, const std::string& name) {
    ASSERT_EQ(c.Select(c.directory().FindClient(name)), CommandResult::kDone);
  }
  // Returns "(missing)" for a client that is not in the tree; otherwise it reads the label of the
  // client's parent node.
  static std::string ParentName(ConsoleController& c, const std::string& client) {
    const DirectoryTree& tree = c.directory().tree();
    const TreeItem item = c.directory().FindClient(client);
    if (item == kNoItem) return "(missing)";
    return std::string(*tree.Label(*tree.Parent(item)));
  }

  // The fake clock starts at kConsoleTestStart and moves only through Later, so each quarter hour
  // of the day is explicit.
  platform::FakeClock clock_{platform::TimePoint{std::chrono::seconds{testing::kConsoleTestStart}}};
  ScriptedUi ui_;
  KeyledgerLibrary library_;
  LibraryAccountPort backup_port_;
  testing::FakeListener listener_;
  testing::FakeAutorun autorun_;
};

TEST_F(ConsoleDayTest, AWholeDaySurvivesARestart) {
  InitWithSupervisor();  // the account library holds "admin"
  {
    // Writes the protected settings before any console exists, so the first start reads admin
    // password "Sesame" and authorized id "gate".
    auto config = ServerConfig::Open(temp_.root(), CipherKeys(), clock_);
    ASSERT_TRUE(config.ok());
    ProtectedSettings p;
    p.authorized_id = "gate";
    p.authorized_password = "gatepw";
    p.admin_password = "Sesame";
    ASSERT_TRUE((*config)->WriteProtected(p).ok());
  }
  // The backup lives in the temp tree; export writes it and the same path is then imported back.
  const std::filesystem::path backup = temp_.path() / "AuthBackup20260302.asb";
  {
    auto console = StartAndLogin("sesame");
    const TreeRoots roots = console->directory().roots();

    // Morning: the directory.
    const TreeItem north = AddArea(*console, roots.dvr, "North");
    const TreeItem south = AddArea(*console, roots.dvr, "South");
    AddArea(*console, north, "North Inner");
    AddClient(*console, north, "Gate Cam", "555-0101");
    AddClient(*console, south, "Dock Cam", "555-0102");
    AddClient(*console, roots.emap, "Map Server", "555-0103");
    // The account library registers the client's name, so GetDVRID_S returns a non-negative id for
    // it.
    EXPECT_GE(GetDVRID_S("Gate Cam", 1), 0);
    Later(15);
    SelectClient(*console, "Dock Cam");
    ui_.dialogs.push_back(Fill<MoveClientDialog>([](MoveClientDialog& d) {
      // The dialog's index is the position of "North" in its entry list; the entries also include
      // the root label.
      d.selected = static_cast<int>(std::find(d.entries().begin(), d.entries().end(), "North") - d.entries().begin());
    }));
    ASSERT_EQ(console->MoveClient(), CommandResult::kDone);
    SelectClient(*console, "Gate Cam");
    ui_.dialogs.push_back(Fill<ClientInfoDialog>([](ClientInfoDialog& d) { d.name = "Front Gate"; }));
    ASSERT_EQ(console->EditClient(), CommandResult::kDone);
    // Renaming the client also renames it in the account library: the new name resolves and the
    // old one no longer does.
    EXPECT_GE(GetDVRID_S("Front Gate", 1), 0);
    EXPECT_LT(GetDVRID_S("Gate Cam", 1), 0);
    ASSERT_EQ(console->Select(south), CommandResult::kDone);
    // Deleting an area asks no question; South is empty because Dock Cam moved to North.
    ASSERT_EQ(console->DeleteSelected(), CommandResult::kDone);  // empty now
    SelectClient(*console, "Map Server");
    // Deleting a client asks first, and this queued answer confirms it.
    ui_.answers = {true};
    ASSERT_EQ(console->DeleteSelected(), CommandResult::kDone);
    // The save-directory timer hands the write to the worker; WaitIdle makes sure it finishes
    // before the day goes on.
    console->OnTimer(kTimerSaveDirectory);
    console->worker().WaitIdle();

    // Midday: the settings.
    Later(15);
    ui_.dialogs.push_back(Fill<ServerSetupDialog>([](ServerSetupDialog& d) {
      d.port = "4000";
      d.show_notify = true;
      d.failover = true;
      FailoverEntry e;
      e.address = "10.20.30.40";
      e.authorized_id = "spare";
      e.authorized_password = "sparepw";
      ASSERT_TRUE(d.AddFailover(e));
    }));
    ASSERT_EQ(console->ServerSetup(), CommandResult::kDone);
    ui_.dialogs.push_back(Fill<LogSetupDialog>([](LogSetupDialog& d) { d.days = "60"; }));
    ASSERT_EQ(console->LogSetup(), CommandResult::kDone);
    ui_.dialogs.push_back(Fill<ChangePasswordDialog>([](ChangePasswordDialog& d) {
      // The old password, new password and confirmation differ only in case, and the change still
      // succeeds.
      d.old_password = "SESAME";
      d.new_password = "Open Sesame";
      d.confirmation = "open sesame";
    }));
    ASSERT_EQ(console->ChangePassword(), CommandResult::kDone);
    ASSERT_EQ(console->StartService(), CommandResult::kDone);
    // Starting the service binds the listener to the port saved in Server Setup, 4000, rather than
    // to any earlier port.
    EXPECT_EQ(listener_.started_port, std::optional<uint32_t>(4000));

    // Afternoon: a backup out and back in.
    Later(15);
    ui_.files = {backup};
    ASSERT_EQ(console->ExportBackup(), CommandResult::kDone);
    // The exported backup's size is a whole number of 1024-byte blocks.
    EXPECT_EQ(std::filesystem::file_size(backup) % 1024, 0u);
    // Import asks whether to replace the accounts already present; this queued answer says yes.
    ui_.answers = {true};
    ui_.files = {backup};
    ASSERT_EQ(console->ImportBackup(), CommandResult::kDone);
    EXPECT_EQ(ui_.questions.back().text,
              "You have accounts in list. Do you want to replace those with old accounts?");
    EXPECT_EQ(ui_.MessageTexts().back(), "Success to import account data from " + backup.string());

    // Evening.
    Later(15);
    // Exit stops the running service, which is why "Stop Service" follows the export in the event
    // log.
    ASSERT_EQ(console->Exit(), CommandResult::kDone);
    EXPECT_TRUE(console->closed());
  }

  // The next start.
  keyledger::Library::Get().Shutdown();
  ASSERT_EQ(InitialPassword(), 1);
  Later(15);
  auto console = MakeConsole();
  ASSERT_FALSE(console->Start().has_value());
  ui_.dialogs.push_back(Fill<AdminLoginDialog>([](AdminLoginDialog& d) { d.password = "Sesame"; }));
  console->RunPending();
  // "Sesame" is the old password, so this login fails, is logged as a failed administrator login,
  // and the console stays locked.
  EXPECT_TRUE(console->locked());
  // Matches "Open Sesame" only if case is ignored, as in the first login.
  ui_.dialogs.push_back(Fill<AdminLoginDialog>([](AdminLoginDialog& d) { d.password = "OPEN SESAME"; }));
  ASSERT_EQ(console->Login(), CommandResult::kDone);

  // The directory.
  EXPECT_EQ(ParentName(*console, "Front Gate"), "North");
  EXPECT_EQ(ParentName(*console, "Dock Cam"), "North");
  // Map Server and South were deleted during the day and must not come back.
  EXPECT_EQ(console->directory().FindClient("Map Server"), kNoItem);
  EXPECT_EQ(console->directory().FindTarget("South", kClientDvr), kNoItem);
  const TreeItem inner = console->directory().FindTarget("North Inner", kClientDvr);
  ASSERT_NE(inner, kNoItem);
  EXPECT_EQ(*console->directory().tree().Label(*console->directory().tree().Parent(inner)), "North");
  // The client table is searched with the lowercase "front gate" and still finds "Front Gate".
  const PASS_CLIENT_INFO gate = *console->directory().clients().Find("front gate");
  EXPECT_EQ(platform::text::FieldView(gate.tel), "555-0101");
  EXPECT_EQ(platform::text::FieldView(gate.manualIP), "192.168.7.20");
  // A reloaded client starts offline whatever its state was before the exit.
  EXPECT_EQ(gate.online, 0);
  EXPECT_GE(GetDVRID_S("Front Gate", 1), 0);
  KL_PRIVILEGE_RECORD_64 admin = Record("admin", "secret");
  // The supervisor account from InitWithSupervisor still logs in after the backup was replaced and
  // the library restarted.
  EXPECT_EQ(keyledger::testing::Code(Login_64(1, 0, 1, &admin, 0)), PW_ERROR_OK);

  // The settings.
  const ServerSettings s = console->config().settings();
  EXPECT_EQ(s.bind_port, 4000u);
  EXPECT_TRUE(s.show_notify);
  EXPECT_EQ(s.log_keep_days, 60u);
  EXPECT_EQ(s.protect.authorized_id, "gate");
  EXPECT_TRUE(s.protect.failover);
  EXPECT_EQ(console->config().failover()[0].address, "10.20.30.40");
  EXPECT_EQ(console->config().failover()[0].authorized_password, "sparepw");

  // The day's events, in order.
  const std::vector<std::string> expected = {
      "Add A Client [Gate Cam]",
      "Add A Client [Dock Cam]",
      "Add A Client [Map Server]",
      "Modify A Client [Gate Cam] --> [Front Gate]",
      "Delete A Client [Map Server]",
      "Change System Setting (Server Setup)",
      "Change System Setting (Log)",
      "Change System Setting (Change Administrator Password)",
      "Start Service",
      "Export account data to " + backup.string(),
      "Stop Service",
      "Failed to login as Administrator",
  };
  // Area adds, renames, moves and the import add no entries; only the listed events are expected,
  // in this order.
  EXPECT_EQ(Messages(testing::ReadEvents(console->event_log().open_file())), expected);
  console->Shutdown();
}

}  // namespace
}  // namespace kex::gatekeep::console
