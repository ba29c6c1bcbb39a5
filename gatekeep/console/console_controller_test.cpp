// The console's rules without a window: the locked state, start-up, service
// control, the setup dialogs' effects, directory commands and timers.
#include "gatekeep/console/console_controller.h"

#include <gtest/gtest.h>

#include <thread>

#include "gatekeep/console/admin_dialogs.h"
#include "gatekeep/console/client_dialogs.h"
#include "gatekeep/console/testing/console_fixture.h"
#include "gatekeep/directory/records.h"
#include "gatekeep/natgate/fake_gateway.h"
#include "platform/file_util.h"
#include "platform/text.h"

namespace kex::gatekeep::console {
namespace {

using testing::Cancel;
using testing::EventRow;
using testing::Fill;
using testing::Messages;

// ConsoleTest adds two helpers to ConsoleFixture, whose members (ui_, accounts_, listener_,
// autorun_, temp_, clock_, busy_port_, auto_start_, upnp_) the tests use directly. A test queues
// dialog fillers in ui_.dialogs and yes/no answers in ui_.answers before the command that uses
// them. Each queued entry is used once, in order.
class ConsoleTest : public testing::ConsoleFixture {
 protected:
  // A started console with an Authorized ID and no administrator password.
  std::unique_ptr<ConsoleController> Started() {
    // The Authorized ID lets StartService pass its empty-ID check. With no administrator password
    // stored, the administrator prompt that RunPending runs leaves the console unlocked. Every
    // test that begins with Started relies on that.
    ProtectedSettings p;
    p.authorized_id = "gate";
    p.authorized_password = "pw";
    StoreProtected(p);
    auto console = MakeConsole();
    // EXPECT rather than ASSERT: gtest's ASSERT macros only work in functions that return void. A
    // failed start is still reported, and the console is still returned.
    EXPECT_FALSE(console->Start().has_value());
    // Start only posts the administrator prompt, so it has to be run here before commands see an
    // unlocked console.
    console->RunPending();
    return console;
  }

  // AddClient leaves the new client selected, so selected() returns its tree item. Callers keep
  // that item for later commands, for example the online-list entry in the delete test.
  TreeItem AddClient(ConsoleController& c, const std::string& name) {
    // The filler runs only when AddClient opens the client dialog. It sets the name and nothing
    // else.
    ui_.dialogs.push_back(Fill<ClientInfoDialog>([name](ClientInfoDialog& d) { d.name = name; }));
    EXPECT_EQ(c.AddClient(), CommandResult::kDone);
    return c.selected();
  }
};

// The stored administrator password makes the posted prompt an actual login dialog, so the console
// starts locked.
TEST_F(ConsoleTest, LockedConsoleRefusesEverythingButTheLogin) {
  ProtectedSettings p;
  p.authorized_id = "gate";
  p.admin_password = "Sesame";
  StoreProtected(p);
  auto console = MakeConsole();
  ASSERT_FALSE(console->Start().has_value());
  // Cancelling the posted login prompt keeps the console locked for the whole command table below.
  ui_.dialogs.push_back(Cancel());
  console->RunPending();  // the posted login prompt
  // Start-up opened exactly one dialog, the administrator login. The count at 450 is measured
  // against it.
  ASSERT_EQ(ui_.dialogs_run, std::vector<DialogKind>{DialogKind::kAdminLogin});
  EXPECT_TRUE(console->locked());

  // Every command in this table must answer kLocked. Streaming the name with each check tells
  // which command broke.
  const std::pair<const char*, std::function<CommandResult()>> commands[] = {
      {"start", [&] { return console->StartService(); }},     {"toggle", [&] { return console->ToggleService(); }},
      {"setup", [&] { return console->ServerSetup(); }},      {"log", [&] { return console->LogSetup(); }},
      {"accounts", [&] { return console->PasswordSetup(); }}, {"export", [&] { return console->ExportBackup(); }},
      {"password", [&] { return console->ChangePassword(); }}, {"area", [&] { return console->AddArea(); }},
      {"client", [&] { return console->AddClient(); }},       {"edit", [&] { return console->EditClient(); }},
      {"move", [&] { return console->MoveClient(); }},        {"find", [&] { return console->FindClient(); }},
      {"delete", [&] { return console->DeleteSelected(); }},  {"select", [&] { return console->Select(kNoItem); }},
      {"exit", [&] { return console->Exit(); }},
  };
  for (const auto& [name, run] : commands) EXPECT_EQ(run(), CommandResult::kLocked) << name;
  // BeginRename returns a bool instead of a CommandResult, so the lock shows as false, even for
  // the DVR root.
  EXPECT_FALSE(console->BeginRename(console->directory().roots().dvr));
  EXPECT_EQ(console->Buttons().add_area, false);
  // Still one dialog run: no locked command opened a dialog of its own.
  EXPECT_EQ(ui_.dialogs_run.size(), 1u);  // nothing else was opened
  // The listener was never started, so the lock is checked before any service control.
  EXPECT_EQ(listener_.starts, 0);
  EXPECT_FALSE(console->closed());

  // A wrong password answers kRefused and shows "Wrong Password!", and the console stays locked.
  ui_.dialogs.push_back(Fill<AdminLoginDialog>([](AdminLoginDialog& d) { d.password = "wrong"; }));
  EXPECT_EQ(console->Login(), CommandResult::kRefused);
  EXPECT_EQ(ui_.MessageTexts().back(), "Wrong Password!");
  // "sESAME" is accepted against the stored "Sesame", so the password comparison ignores case, as
  // this asserts.
  ui_.dialogs.push_back(Fill<AdminLoginDialog>([](AdminLoginDialog& d) { d.password = "sESAME"; }));
  EXPECT_EQ(console->Login(), CommandResult::kDone);
  EXPECT_FALSE(console->locked());
  EXPECT_TRUE(console->Buttons().add_area);
  // The refused attempt is the only event row. The successful login adds none.
  EXPECT_EQ(TodayEvents(*console), (std::vector<EventRow>{{"System", 0, "Failed to login as Administrator"}}));

  EXPECT_EQ(console->Logout(), CommandResult::kDone);
  // After Logout the lock is back, and a directory command answers kLocked again.
  EXPECT_EQ(console->AddArea(), CommandResult::kLocked);
}

TEST_F(ConsoleTest, ADirectoryOfANewerVersionEndsTheProgram) {
  // Version 2 in the header of a directory file.
  auto cipher = CipherKeys().MakeDirectoryCipher();
  ASSERT_TRUE(cipher.ok());
  DirectoryFileHeader h{};
  platform::text::CopyToField(h.signature, "pass addressbook");
  h.version = 2;
  // The header's bytes are taken straight from its in-memory layout, which is the layout the file
  // format expects.
  std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h) + sizeof h);
  ASSERT_TRUE(cipher->EncryptInPlace(bytes).ok());
  ASSERT_TRUE(platform::WriteFileAtomic(temp_.path() / kDirectoryFileName, std::string(bytes.begin(), bytes.end()))
                  .ok());
  auto console = MakeConsole();
  // Start ends the program with exit code -1. It shows one message: topmost, with the stop icon,
  // carrying the same error number.
  EXPECT_EQ(console->Start(), std::optional<int>(-1));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "Failed to open data file! (Error: -1)");
  EXPECT_TRUE(ui_.messages[0].topmost);
  EXPECT_EQ(ui_.messages[0].icon, MessageIcon::kStop);
}

TEST_F(ConsoleTest, AnEmptyServerOffersTheImportAndAnAccount) {
  // With the library reporting no accounts, Start deletes the leftover directory file (checked at
  // 493) and offers an import.
  accounts_.has_accounts = false;
  // A directory file left behind by an earlier installation.
  ASSERT_TRUE(platform::WriteFileAtomic(temp_.path() / kDirectoryFileName, "leftover").ok());
  auto console = MakeConsole();
  // The answers are used in order. The import question comes during Start. The account offer comes
  // from posted work, which is why RunPending comes before the two questions are counted.
  ui_.answers = {false, true};  // no import; yes, create an account
  ASSERT_FALSE(console->Start().has_value());
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / kDirectoryFileName));
  console->RunPending();
  ASSERT_EQ(ui_.questions.size(), 2u);
  EXPECT_EQ(ui_.questions[0].text,
            "There are no accounts on this server. Would you like to import the backup data?");
  EXPECT_EQ(ui_.questions[1].text,
            "There are no accounts on this server.  Would you like to create one now?");
  // Answering yes to the account offer opens the account library's menu exactly once.
  EXPECT_EQ(ui_.account_menus, 1);
  // No administrator password is stored, so the console ends up unlocked after the posted work.
  EXPECT_FALSE(console->locked());
}

// Only a setup window closed with OK logs the settings event; the window
// opens over the console's window.
TEST_F(ConsoleTest, PasswordSetupLogsOnlyWhatTheWindowConfirmed) {
  // Each pair is an answer the library's setup window can give and whether it counts as confirmed.
  // Only KL_WINDOW_OK logs a settings event and answers kDone. Every error code answers
  // kCancelled, like a plain cancel.
  const std::pair<uint16_t, bool> cases[] = {
      {KL_WINDOW_OK, true}, {KL_WINDOW_CANCEL, false}, {PW_ERROR_OK, false}, {PW_ERROR_LOCK, false},
      {PW_ERROR_SAVE, false}, {PW_ERROR_SAFE_MODE, false}};
  // A fresh console for each case keeps one case's event rows from mixing with the next.
  for (const auto& [answer, logged] : cases) {
    SCOPED_TRACE(answer);
    auto console = MakeConsole();
    ASSERT_FALSE(console->Start().has_value());
    console->RunPending();
    ASSERT_FALSE(console->locked());
    // The row count taken before the call isolates the one row PasswordSetup may add.
    const std::size_t before = TodayEvents(*console).size();
    accounts_.password_setup_result = answer;
    EXPECT_EQ(console->PasswordSetup(0x5a5a), logged ? CommandResult::kDone : CommandResult::kCancelled);
    // The parent window handle given to PasswordSetup reaches the library unchanged.
    EXPECT_EQ(accounts_.password_setup_parents.back(), 0x5a5au);
    const std::vector<std::string> messages = Messages(TodayEvents(*console));
    ASSERT_EQ(messages.size(), before + (logged ? 1 : 0));
    if (logged) {
      EXPECT_EQ(messages.back(), "Change System Setting (Account Setup)");
    }
  }
}

// Only a library that truly holds no account takes the directory file with
// it; one whose account data cannot be read keeps it and says so.
TEST_F(ConsoleTest, TheDirectoryFileGoesOnlyWhenTheLibraryTrulyHoldsNoAccount) {
  {
    // The first console writes a directory holding two clients. Shutdown saves it; the destructor
    // alone would not. The cases below start from that file.
    auto console = Started();
    AddClient(*console, "Gate Cam");
    AddClient(*console, "Yard Cam");
    console->Shutdown();
  }
  struct Case {
    AccountsState accounts;
    std::size_t clients;       // loaded at the start
    std::size_t messages;      // shown at the start
    std::size_t questions;     // the import offer
  };
  // Held accounts load both clients quietly. Unreadable account data keeps the file and the
  // clients but shows one message. Only kNone deletes the file and offers the import. kNone comes
  // last because deleting the file would empty the earlier cases.
  const Case cases[] = {
      {AccountsState::kHeld, 2, 0, 0},
      {AccountsState::kUnreadable, 2, 1, 0},
      {AccountsState::kNone, 0, 0, 1},  // last: the file goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.accounts));
    accounts_.has_accounts = c.accounts == AccountsState::kHeld;
    accounts_.accounts_unreadable = c.accounts == AccountsState::kUnreadable;
    // A new ScriptedUi per case keeps the message and question counts to this start only.
    ui_ = testing::ScriptedUi{};
    // "No" to each question, so nothing is imported and no account menu opens.
    ui_.answers = {false, false};
    auto console = MakeConsole();
    ASSERT_FALSE(console->Start().has_value());
    EXPECT_EQ(console->directory().clients().size(), c.clients);
    // The file survives exactly when clients were loaded, which covers both held and unreadable
    // accounts.
    EXPECT_EQ(std::filesystem::exists(temp_.path() / kDirectoryFileName), c.clients != 0);
    ASSERT_EQ(ui_.messages.size(), c.messages);
    if (c.messages != 0) {
      EXPECT_TRUE(ui_.messages[0].text.starts_with("The account data cannot be read"));
    }
    EXPECT_EQ(ui_.questions.size(), c.questions);
    console->Shutdown();
  }
}

TEST_F(ConsoleTest, TheSecureLayerIsCheckedFirst) {
  // Without the secure layer Start ends at once with -1. The single message shows that no other
  // start-up step ran before the check.
  listener_.secure_layer = false;
  auto console = MakeConsole();
  EXPECT_EQ(console->Start(), std::optional<int>(-1));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_TRUE(ui_.messages[0].text.starts_with("This program requires"));
}

TEST_F(ConsoleTest, StartingTheServiceChecksPortAndAuthorizedId) {
  {
    // No Authorized ID is stored for this first console.
    auto console = MakeConsole();  // no Authorized ID stored
    ASSERT_FALSE(console->Start().has_value());
    // The cancel is for the Server Setup dialog that the refusal opens for the administrator. The
    // message comes first, then the dialog.
    ui_.dialogs.push_back(Cancel());
    EXPECT_EQ(console->StartService(), CommandResult::kRefused);
    EXPECT_EQ(ui_.MessageTexts().back(), "Authorized ID can't be empty, please set it before start service.");
    EXPECT_EQ(ui_.dialogs_run.back(), DialogKind::kServerSetup);  // opened for the administrator
    console->Shutdown();
  }
  auto console = Started();
  // The port probe now reports the listen port as taken. The message names the port and the holder
  // the probe gave.
  busy_port_ = 3663;
  EXPECT_EQ(console->StartService(), CommandResult::kRefused);
  EXPECT_EQ(ui_.MessageTexts().back(), "The port (3663) has already been used by (squatter)!");
  busy_port_ = 0;
  // A listener that fails to start gives kFailed and a "Failed to start server" event, and the
  // console stays stopped.
  listener_.start_result = Status::IoError("bind failed");
  EXPECT_EQ(console->StartService(), CommandResult::kFailed);
  EXPECT_EQ(ui_.MessageTexts().back(), "Failed to start server!");
  EXPECT_FALSE(console->running());
  listener_.start_result = Status::Ok();
  // A successful start installs the autorun entry and switches the title to Online. The event rows
  // keep both attempts, in order.
  EXPECT_EQ(console->StartService(), CommandResult::kDone);
  EXPECT_TRUE(console->running());
  EXPECT_TRUE(autorun_.installed);
  EXPECT_EQ(console->Title(), "Authentication Server -- Online");
  EXPECT_EQ(Messages(TodayEvents(*console)),
            (std::vector<std::string>{"Failed to start server", "Start Service"}));
  console->Shutdown();
}

TEST_F(ConsoleTest, StoppingWithClientsOnlineAsksAndLogsThemOut) {
  auto console = Started();
  AddClient(*console, "Gate Cam");
  ASSERT_EQ(console->StartService(), CommandResult::kDone);
  // A login, as the connection layer reports it.
  console->directory().clients().Modify("gate cam", [](PASS_CLIENT_INFO& r) {
    r.online = 1;
    platform::text::CopyToField(r.loginIP, "10.0.0.7");
  });
  // The online entry points at the client's tree item, which is still selected after AddClient.
  console->online().Add({{}, 1, console->selected(), "Gate Cam", "10.0.0.7"});

  // Answering no to the online-clients question cancels the stop, and the service keeps running.
  ui_.answers = {false};
  EXPECT_EQ(console->StopService(), CommandResult::kCancelled);
  EXPECT_EQ(ui_.questions.back().text, "There are some clients online, are you sure to stop the server?");
  EXPECT_TRUE(console->running());
  ui_.answers = {true};
  // ToggleService on a running service takes the stop path. With "yes" it stops the listener once,
  // removes autorun and empties the online list.
  EXPECT_EQ(console->ToggleService(), CommandResult::kDone);
  EXPECT_FALSE(console->running());
  EXPECT_FALSE(autorun_.installed);
  EXPECT_EQ(listener_.stops, 1);
  EXPECT_EQ(console->online().size(), 0u);
  EXPECT_EQ(console->directory().clients().Find("gate cam")->online, 0);
  const std::vector<EventRow> events = TodayEvents(*console);
  ASSERT_GE(events.size(), 2u);
  // The stop writes a logout row, by the server, for each online client before its own "Stop
  // Service" row.
  EXPECT_EQ(events[events.size() - 2], (EventRow{"Gate Cam", 1, "Logout (IP:10.0.0.7) by Authentication Server"}));
  EXPECT_EQ(events.back(), (EventRow{"System", 0, "Stop Service"}));
  EXPECT_EQ(console->Title(), "Authentication Server -- Offline");
  console->Shutdown();
}

TEST_F(ConsoleTest, ServerSetupWritesTheWhiteListOnlyWhenItsOkChangedIt) {
  const std::filesystem::path file = temp_.path() / kWhiteListFileName;
  // The file starts with one range, stored in the white-list file format.
  ASSERT_TRUE(platform::WriteFileAtomic(file, "0167772161019 ").ok());  // 10.0.0.1-10.0.0.20
  auto console = Started();
  std::vector<std::vector<std::string>> opened;
  // add builds a filler that records the rows the dialog opened with and adds one address. It
  // returns ok, which decides whether the dialog counts as closed with OK.
  auto add = [&](bool ok) -> testing::ScriptedUi::Filler {
    return [&opened, ok](ConsoleDialog& dialog) {
      auto& d = dynamic_cast<ServerSetupDialog&>(dialog);
      opened = d.white_list.Rows();
      EXPECT_TRUE(d.white_list.Add("192.168.1.10", "").ok);
      return ok;
    };
  };
  ui_.dialogs.push_back(add(false));  // Cancel
  EXPECT_EQ(console->ServerSetup(), CommandResult::kCancelled);
  // Each row holds an index, the first address and the last address of a range.
  EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{" 1", "10.0.0.1", "10.0.0.20"}}));
  // After Cancel the file's bytes are unchanged.
  EXPECT_EQ(platform::ReadFile(file).value(), "0167772161019 ");

  ui_.dialogs.push_back(add(true));
  EXPECT_EQ(console->ServerSetup(), CommandResult::kDone);
  // After OK the file holds the old range and the new address. A single address is stored with an
  // end of 0.
  EXPECT_EQ(ReadWhiteList(file).ranges,
            (std::vector<IpRange>{{*ParseIpv4("10.0.0.1"), *ParseIpv4("10.0.0.20")}, {*ParseIpv4("192.168.1.10"), 0}}));

  // An OK that leaves the entries as they were does not write the file.
  ASSERT_TRUE(platform::WriteFileAtomic(file, "0167772161019  3232235786 0 ").ok());
  // An empty filler closes with OK without touching the entries.
  ui_.dialogs.push_back(Fill<ServerSetupDialog>([](ServerSetupDialog&) {}));
  EXPECT_EQ(console->ServerSetup(), CommandResult::kDone);
  // The bytes, spacing included, are exactly what was written before, so the file was not
  // rewritten.
  EXPECT_EQ(platform::ReadFile(file).value(), "0167772161019  3232235786 0 ");
  console->Shutdown();
}

TEST_F(ConsoleTest, ServerSetupChangesIdentityOnlyWhileStopped) {
  auto console = Started();
  ASSERT_EQ(console->StartService(), CommandResult::kDone);
  // edit builds a filler that changes the identity, the port, autorun and failover, and adds one
  // failover entry.
  auto edit = [](const char* id, int port) {
    return Fill<ServerSetupDialog>([id, port](ServerSetupDialog& d) {
      d.authorized_id = id;
      d.port = std::to_string(port);
      d.auto_startup = true;
      d.failover = true;
      FailoverEntry e;
      e.address = "10.9.9.9";
      e.authorized_id = "backup";
      d.AddFailover(e);
    });
  };
  ui_.dialogs.push_back(edit("changed", 4000));
  EXPECT_EQ(console->ServerSetup(), CommandResult::kDone);
  // Runs any server-info send the setup may have posted before the settings are checked.
  console->RunPending();
  ServerSettings s = console->config().settings();
  // While the service runs, the Authorized ID, the port and the failover switch keep their old
  // values. Auto startup and the failover list are still taken.
  EXPECT_EQ(s.protect.authorized_id, "gate");
  EXPECT_EQ(s.bind_port, 3663u);
  EXPECT_FALSE(s.protect.failover);
  EXPECT_TRUE(s.auto_startup);  // always taken
  EXPECT_EQ(console->config().failover()[0].address, "10.9.9.9");
  // No failover list is sent, because failover stays off while the service runs.
  EXPECT_EQ(listener_.server_info_sends, 0);  // failover is still off

  ui_.answers = {true};
  // The earlier "yes" answer was used up, so a new one confirms this stop.
  ASSERT_EQ(console->StopService(), CommandResult::kDone);
  ui_.dialogs.push_back(edit("changed", 4000));
  EXPECT_EQ(console->ServerSetup(), CommandResult::kDone);
  s = console->config().settings();
  EXPECT_EQ(s.protect.authorized_id, "changed");
  EXPECT_EQ(s.bind_port, 4000u);
  EXPECT_TRUE(s.protect.failover);
  EXPECT_EQ(Messages(TodayEvents(*console)).back(), "Change System Setting (Server Setup)");

  // A changed list while running with failover on goes to every client.
  ASSERT_EQ(console->StartService(), CommandResult::kDone);
  // Deleting the only failover entry changes the list while the service runs with failover on.
  ui_.dialogs.push_back(Fill<ServerSetupDialog>([](ServerSetupDialog& d) { d.DeleteFailover(0); }));
  EXPECT_EQ(console->ServerSetup(), CommandResult::kDone);
  console->RunPending();
  // The broadcast is posted work and is counted only after RunPending: one send.
  EXPECT_EQ(listener_.server_info_sends, 1);
  console->Shutdown();
}

TEST_F(ConsoleTest, LogSetupMovesTheLogAndRunsTheRetention) {
  auto console = Started();
  const std::filesystem::path old_folder = console->event_log().log_folder();
  const std::filesystem::path new_folder = temp_.path() / "events";
  // An old day file in the new folder, beyond 10 days.
  std::filesystem::create_directories(new_folder);
  ASSERT_TRUE(platform::WriteFileAtomic(new_folder / "Ledgerview20260101.mdb", "old").ok());
  // The dialog sets a keep time of 10 days, turns recycling off and chooses the new folder, which
  // already holds an old day file.
  ui_.dialogs.push_back(Fill<LogSetupDialog>([&](LogSetupDialog& d) {
    d.days = "10";
    d.recycle = false;
    ASSERT_TRUE(d.ChooseFolder(new_folder));
  }));
  EXPECT_EQ(console->LogSetup(), CommandResult::kDone);
  const ServerSettings s = console->config().settings();
  EXPECT_EQ(s.log_keep_days, 10u);
  EXPECT_FALSE(s.log_recycle);
  // The stored log path carries a trailing separator after the folder.
  EXPECT_EQ(s.log_path, new_folder.string() + "/");
  // The event log now writes its day file in the new folder.
  EXPECT_EQ(console->event_log().open_file().parent_path(), new_folder);
  // The retention run on the new folder removed the day file older than the keep time.
  EXPECT_FALSE(std::filesystem::exists(new_folder / "Ledgerview20260101.mdb"));
  // The event went to the folder in use when the dialog closed.
  const std::vector<EventRow> old_rows = testing::ReadEvents(old_folder / console->event_log().open_file().filename());
  ASSERT_FALSE(old_rows.empty());
  EXPECT_EQ(old_rows.back().message, "Change System Setting (Log)");
  console->Shutdown();
}

TEST_F(ConsoleTest, DeletingAnOnlineClientClosesItsConnectionFirst) {
  auto console = Started();
  const TreeItem cam = AddClient(*console, "Gate Cam");
  // Fakes an online record with link handle 11 and connection handle 12. Those are the handles the
  // delete must close.
  console->directory().clients().Modify("gate cam", [](PASS_CLIENT_INFO& r) {
    r.online = 1;
    r.linkHandle = 11;
    r.connHandle = 12;
  });
  // The tree image marks the client online.
  console->directory().tree().SetImage(cam, kImageClientOnline);
  console->online().Add({{}, 1, cam, "Gate Cam", "10.0.0.7"});

  ui_.answers = {false};
  // "No" to the online warning cancels the delete, so nothing is closed.
  EXPECT_EQ(console->DeleteSelected(), CommandResult::kCancelled);
  EXPECT_EQ(ui_.questions.back().text,
            "Client is online now!\n\nIf you delete it, the connection will be lost.\n\nAre you sure?");
  ui_.answers = {true};
  EXPECT_EQ(console->DeleteSelected(), CommandResult::kDone);
  // The listener closes the handle pair taken from the record and forgets the client by its
  // display name.
  EXPECT_EQ(listener_.closed, (std::vector<std::pair<uint32_t, uint32_t>>{{11, 12}}));
  EXPECT_EQ(listener_.forgotten, std::vector<std::string>{"Gate Cam"});
  EXPECT_EQ(console->online().size(), 0u);
  // With the client gone, the selection falls back to the DVR root.
  EXPECT_EQ(console->selected(), console->directory().roots().dvr);
  const std::vector<std::string> messages = Messages(TodayEvents(*console));
  ASSERT_GE(messages.size(), 2u);
  // The disconnect row comes before the delete row.
  EXPECT_EQ(messages[messages.size() - 2], "Gate Cam was disconnected by Authentication Server");
  EXPECT_EQ(messages.back(), "Delete A Client [Gate Cam]");

  // A client that is offline is deleted after the plain "Are you sure?" question.
  AddClient(*console, "Yard");
  ui_.answers = {true};
  EXPECT_EQ(console->DeleteSelected(), CommandResult::kDone);
  EXPECT_EQ(ui_.questions.back().text, "Are you sure?");
  console->Shutdown();
}

TEST_F(ConsoleTest, ClientCommandsFollowTheirDialogs) {
  auto console = Started();
  ASSERT_EQ(console->AddArea(), CommandResult::kDone);
  const TreeItem area = console->selected();
  ASSERT_TRUE(console->BeginRename(area));
  // An area cannot take the name "DVR LIST". The refusal shows a message, and a later EndRename
  // with another name succeeds.
  ASSERT_EQ(console->EndRename(area, "DVR LIST"), RenameOutcome::kNameExists);
  EXPECT_EQ(ui_.MessageTexts().back(), "This name \"DVR LIST\" already exists.");
  ASSERT_EQ(console->EndRename(area, "Yard"), RenameOutcome::kRenamed);

  // AddClient puts the new client under the selected area, here the renamed "Yard".
  AddClient(*console, "Cam");  // under the selected area
  EXPECT_EQ(console->directory().clients().Find("cam")->parentItem, area);
  // The client dialog stays open on a refused name.
  ui_.dialogs = {Fill<ClientInfoDialog>([](ClientInfoDialog& d) { d.name = "CAM"; }),
                 Fill<ClientInfoDialog>([](ClientInfoDialog& d) { d.name = "Cam 2"; })};
  ASSERT_EQ(console->AddClient(), CommandResult::kDone);
  // The dialog's refusal is recorded in ui_.refusals; it is not shown as a separate message.
  EXPECT_EQ(ui_.refusals.back().message.text, "This name \"CAM\" already exists.");

  // The move dialog lists the root first and then each area. Entry 0 moves the selected "Cam 2" to
  // the DVR root.
  ui_.dialogs.push_back(Fill<MoveClientDialog>([](MoveClientDialog& d) {
    EXPECT_EQ(d.entries(), (std::vector<std::string>{" [ Root ]", "Yard"}));
    d.selected = 0;
  }));
  EXPECT_EQ(console->MoveClient(), CommandResult::kDone);
  EXPECT_EQ(console->directory().clients().Find("cam 2")->parentItem, console->directory().roots().dvr);

  // The search matches the whole name, ignoring case, and selects the match, which enables the
  // edit button.
  ui_.dialogs.push_back(Fill<FindClientDialog>([](FindClientDialog& d) { d.name = "CAM"; }));
  EXPECT_EQ(console->FindClient(), CommandResult::kDone);
  EXPECT_EQ(console->selected(), console->directory().FindClient("cam"));
  EXPECT_TRUE(console->Buttons().edit);
  // A partial name is refused with "No match name."
  ui_.dialogs.push_back(Fill<FindClientDialog>([](FindClientDialog& d) { d.name = "Ca"; }));
  EXPECT_EQ(console->FindClient(), CommandResult::kRefused);
  EXPECT_EQ(ui_.MessageTexts().back(), "No match name.");

  // An area with a client cannot go; the empty one goes without a question.
  const std::size_t asked = ui_.questions.size();
  // An area that still holds a client has its remove button disabled, and DeleteSelected refuses
  // it.
  ASSERT_EQ(console->Select(area), CommandResult::kDone);
  EXPECT_FALSE(console->Buttons().remove);
  EXPECT_EQ(console->DeleteSelected(), CommandResult::kRefused);
  // A new empty area is selected and then deleted without any question (the count is compared at
  // 808).
  ASSERT_EQ(console->AddArea(), CommandResult::kDone);
  EXPECT_EQ(console->DeleteSelected(), CommandResult::kDone);
  EXPECT_EQ(ui_.questions.size(), asked);
  console->Shutdown();
}

TEST_F(ConsoleTest, AddingTheClientAfterTheLimitDoesNothing) {
  auto console = Started();
  // The table is filled to kMaxClients directly, without going through the dialog.
  for (std::size_t i = 0; i < ClientTable::kMaxClients; ++i) {
    PASS_CLIENT_INFO rec{};
    platform::text::CopyToField(rec.name, "c" + std::to_string(i));
    ASSERT_EQ(console->directory().clients().Add(rec), TableResult::kOk);
  }
  // At the limit AddClient answers kRefused before any dialog, and shows no message.
  EXPECT_EQ(console->AddClient(), CommandResult::kRefused);
  EXPECT_TRUE(ui_.dialogs_run.empty());
  EXPECT_TRUE(ui_.messages.empty());
  console->Shutdown();
}

TEST_F(ConsoleTest, TimersSaveChangesAndRefreshTheCount) {
  auto console = Started();
  const std::filesystem::path data = console->directory().file_path();
  // The save runs on the maintenance worker, so WaitIdle is needed before the file check. With
  // nothing changed, no file is written.
  console->OnTimer(kTimerSaveDirectory);
  console->worker().WaitIdle();
  EXPECT_FALSE(std::filesystem::exists(data));  // nothing changed yet
  AddClient(*console, "Cam");
  // After a change, the same timer writes the directory file.
  console->OnTimer(kTimerSaveDirectory);
  console->worker().WaitIdle();
  EXPECT_TRUE(std::filesystem::exists(data));

  // The new online entry is not shown until the client-count timer's posted refresh. The second
  // number stays at the one client in the directory.
  console->online().Add({{}, 1, kNoItem, "Cam", "10.0.0.1"});
  EXPECT_EQ(console->StatusLine(), "Status: [ Client: 0 / 1 ]");
  console->OnTimer(kTimerClientCount);
  console->RunPending();
  EXPECT_EQ(console->StatusLine(), "Status: [ Client: 1 / 1 ]");
  // The counters timer calls the listener's decay once.
  console->OnTimer(kTimerConnectionCounters);
  EXPECT_EQ(listener_.decays, 1);
  console->Shutdown();
}

TEST_F(ConsoleTest, AutoStartListensAtStartUp) {
  ProtectedSettings p;
  p.authorized_id = "gate";
  StoreProtected(p);
  // With auto_start_ set, Start starts the service without any administrator step.
  auto_start_ = true;
  auto console = MakeConsole();
  ASSERT_FALSE(console->Start().has_value());
  EXPECT_TRUE(console->running());
  console->Shutdown();
  // Shutdown stops the running service and removes the autorun entry, logging both service events.
  EXPECT_FALSE(autorun_.installed);
  EXPECT_EQ(Messages(TodayEvents(*console)), (std::vector<std::string>{"Start Service", "Stop Service"}));
}

TEST_F(ConsoleTest, ADamagedDayFileIsOfferedForRepair) {
  auto console = MakeConsole();
  const std::filesystem::path folder = console->event_log().log_folder();
  std::filesystem::create_directories(folder);
  const platform::SystemTime now = platform::LocalNow(clock_);
  const std::filesystem::path day =
      folder / DayFileName({std::chrono::year(now.year), std::chrono::month(now.month), std::chrono::day(now.day)});
  // 4096 bytes of 'x' at today's day file name make the database unreadable.
  const std::string garbage(4096, 'x');
  ASSERT_TRUE(platform::WriteFileAtomic(day, garbage).ok());
  // "No" to the repair question: no repair runs, and the file keeps its bytes.
  ui_.answers = {false};
  ASSERT_FALSE(console->Start().has_value());
  ASSERT_FALSE(ui_.questions.empty());
  // The question names the damaged file's full path.
  EXPECT_EQ(ui_.questions[0].text, "Find the database is corrupt, repair it?\n" + day.string());
  EXPECT_EQ(ui_.repairs, 0);
  EXPECT_EQ(*platform::ReadFile(day), garbage);
  console->Shutdown();
}

TEST_F(ConsoleTest, TheRouterMapsTheServerPort) {
  auto gateway = natgate::FakeGateway::Start();
  ASSERT_TRUE(gateway.ok());
  // Points the console's UPnP discovery at the fake gateway.
  upnp_.root_description_url = (*gateway)->RootDescriptionUrl();
  auto console = Started();
  EXPECT_TRUE(console->RouterMappingSupported());
  ASSERT_TRUE(console->MapPortOnRouter(3663).ok());
  const auto mappings = (*gateway)->Actions("AddPortMapping");
  ASSERT_EQ(mappings.size(), 1u);
  EXPECT_NE(mappings[0].body.find("<NewExternalPort>3663</NewExternalPort>"), std::string::npos);
  EXPECT_NE(mappings[0].body.find("<NewPortMappingDescription>Gatekeep Command Port</NewPortMappingDescription>"),
            std::string::npos);
  (*gateway)->SetMappingReply(natgate::FakeGateway::MappingReply::kConflict);
  EXPECT_EQ(console->MapPortOnRouter(3663).code(), Status::Code::kAlreadyExists);

  // Server Setup's router button: the gateway answers, the typed port is mapped.
  (*gateway)->SetMappingReply(natgate::FakeGateway::MappingReply::kAccept);
  // ServerSetup supplies router_probe. MapRouterPort maps the port typed in the dialog, not the
  // stored one.
  ui_.dialogs.push_back(Fill<ServerSetupDialog>([](ServerSetupDialog& d) {
    ASSERT_TRUE(d.router_probe);
    EXPECT_TRUE(d.router_probe());
    d.port = "4000";
    EXPECT_TRUE(d.MapRouterPort().ok);
  }));
  EXPECT_EQ(console->ServerSetup(), CommandResult::kDone);
  // The three mappings are the two direct ones for 3663 and then the dialog's one for 4000.
  ASSERT_EQ((*gateway)->Actions("AddPortMapping").size(), 3u);
  EXPECT_NE((*gateway)->Actions("AddPortMapping")[2].body.find("<NewExternalPort>4000</NewExternalPort>"),
            std::string::npos);
  console->Shutdown();
}


// What the network side reports is recorded on the console thread, when the
// console runs its posted work; what it reported before the service stopped
// is dropped (the stop recorded every client offline).
TEST_F(ConsoleTest, NetworkReportsAreRecordedOnTheConsoleThread) {
  auto console = Started();
  AddClient(*console, "Gate Cam");
  ASSERT_EQ(console->StartService(), CommandResult::kDone);
  auto record = [&] { return *console->directory().clients().Find("gate cam"); };
  // The session gives the online connection 7 and the record's connHandle 70, as the asserts below
  // show.
  const LoginAccepted login{{7, 1, 70, "Gate Cam", "10.0.0.7"}, 0};
  // The report comes from another thread, which is joined so the posted work is queued before the
  // check.
  std::thread([&] { console->ReportLoginAccepted(login); }).join();
  // The record is unchanged until the console thread runs the posted bookkeeping.
  EXPECT_EQ(record().online, 0);  // nothing until the console thread runs it
  console->RunPending();
  EXPECT_EQ(record().online, 1);
  EXPECT_EQ(record().connHandle, 70u);
  EXPECT_EQ(platform::text::FieldView(record().loginIP), "10.0.0.7");
  ASSERT_EQ(console->online().size(), 1u);
  // The online list's lookup ignores case.
  EXPECT_EQ(console->online().Find("GATE CAM")->connection, 7u);

  std::thread([&] { console->ReportSessionEnded({login.session, SessionEnd::kClosed}); }).join();
  console->RunPending();
  EXPECT_EQ(record().online, 0);
  EXPECT_EQ(console->online().size(), 0u);

  // A login reported just before the stop.
  console->ReportLoginAccepted({{8, 1, 80, "Gate Cam", "10.0.0.8"}, 0});
  ASSERT_EQ(console->StopService(), CommandResult::kDone);
  console->RunPending();
  EXPECT_EQ(record().online, 0);
  EXPECT_EQ(console->online().size(), 0u);
  // Refusals keep their event whenever they come.
  console->ReportLoginRefused({"Stranger", EventCode::kBadLoginId});
  console->RunPending();
  const std::vector<EventRow> events = TodayEvents(*console);
  // The last five rows: the session's login and logout come between the service events, and the
  // late refusal comes last.
  const std::vector<EventRow> logins(events.end() - 5, events.end());
  EXPECT_EQ(logins, (std::vector<EventRow>{{"System", 0, "Start Service"},
                                           {"Gate Cam", 1, "Login (IP:10.0.0.7)"},
                                           {"Gate Cam", 1, "Logout (IP:10.0.0.7)"},
                                           {"System", 0, "Stop Service"},
                                           {"Stranger", 1, "Invaild Login ID"}}));
  console->Shutdown();
}

// An event logged on another thread never asks or walks the log folder: a
// new day leaves the retention to the maintenance worker, a damaged day file
// leaves the repair question to the console thread.
TEST_F(ConsoleTest, EventsOfOtherThreadsLeaveRetentionAndRepairToTheConsole) {
  auto console = Started();
  // WaitIdle lets the start-up retention finish, so the old file below is written afterwards and
  // survives it.
  console->worker().WaitIdle();  // the start-up retention is done
  const std::filesystem::path folder = console->event_log().log_folder();
  ASSERT_TRUE(platform::WriteFileAtomic(folder / "Ledgerview20260101.mdb", "old").ok());
  // Logs one event on a separate thread and returns its status.
  auto log_from_worker = [&] {
    Status st;
    std::thread([&] { st = console->event_log().LogEvent(EventCode::kStartService, ""); }).join();
    return st;
  };

  // A day later, the event from the other thread opens a new day file. The old file stays until
  // the posted retention reaches the worker after RunPending.
  clock_.Advance(std::chrono::hours(24));
  ASSERT_TRUE(log_from_worker().ok());
  EXPECT_TRUE(std::filesystem::exists(folder / "Ledgerview20260101.mdb"));
  console->RunPending();
  console->worker().WaitIdle();
  EXPECT_FALSE(std::filesystem::exists(folder / "Ledgerview20260101.mdb"));

  clock_.Advance(std::chrono::hours(24));
  const platform::SystemTime now = platform::LocalNow(clock_);
  const std::filesystem::path day =
      folder / DayFileName({std::chrono::year(now.year), std::chrono::month(now.month), std::chrono::day(now.day)});
  // Garbage at the new day's file name makes both events from the other thread fail with
  // kCorruption.
  ASSERT_TRUE(platform::WriteFileAtomic(day, std::string(4096, 'x')).ok());
  EXPECT_EQ(log_from_worker().code(), Status::Code::kCorruption);
  EXPECT_EQ(log_from_worker().code(), Status::Code::kCorruption);
  // The thread that logged asks nothing.
  EXPECT_TRUE(ui_.questions.empty());
  ui_.answers = {false};
  console->RunPending();
  // Both failures lead to a single question, because the offer is pending once.
  ASSERT_EQ(ui_.questions.size(), 1u);  // once for both events
  EXPECT_EQ(ui_.questions[0].text, "Find the database is corrupt, repair it?\n" + day.string());
  console->Shutdown();
}

}  // namespace
}  // namespace kex::gatekeep::console
