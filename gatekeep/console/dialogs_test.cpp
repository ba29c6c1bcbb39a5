// The OK checks of the console's dialog models and the texts they produce.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gatekeep/console/admin_dialogs.h"
#include "gatekeep/console/client_dialogs.h"
#include "gatekeep/console/setup_dialogs.h"
#include "gatekeep/console/white_list_edit.h"
#include "gatekeep/directory/directory_tables.h"
#include "platform/text.h"

namespace kex::gatekeep::console {
namespace {

// One row of the OK table. `edit` fills in a fresh new-client dialog, and `message` and `focus`
// are compared only when `ok` is false; `focus` is the control the refusal points back to. The
// port rows set the name to "x" first so that the name check passes and the port check is what
// refuses.
struct ClientCase {
  const char* what;
  std::function<void(ClientInfoDialog&)> edit;
  bool ok;
  std::string message;  // expected message text when refused
  int focus;
};

// The spaces-only row expects the empty-name message, so the name is trimmed before it is checked
// for emptiness. The 33-byte name and the 32-byte telephone number each exceed their own limits,
// which are 32 and 31.
TEST(ClientInfoDialogTest, OkChecks) {
  const std::vector<ClientCase> cases = {
      {"plain name", [](ClientInfoDialog& d) { d.name = "Gate-Cam 3"; }, true, "", 0},
      {"spaces only", [](ClientInfoDialog& d) { d.name = "   "; }, false, "Name can't be empty!", 1010},
      {"slash", [](ClientInfoDialog& d) { d.name = "Gate/Cam"; }, false,
       "Name can't include the following char:\n\\ / : * ? \" < > |", 1010},
      {"hyphen instead", [](ClientInfoDialog& d) { d.name = "Gate-Cam"; }, true, "", 0},
      {"taken name", [](ClientInfoDialog& d) { d.name = "DOCK"; }, false, "This name \"DOCK\" already exists.", 1010},
      {"port 0", [](ClientInfoDialog& d) { d.name = "x", d.data_port = "0"; }, false,
       "Please enter an integer between 1 and 65535.", 1018},
      {"port 65536", [](ClientInfoDialog& d) { d.name = "x", d.log_port = "65536"; }, false,
       "Please enter an integer between 1 and 65535.", 1019},
      {"port not a number", [](ClientInfoDialog& d) { d.name = "x", d.mobile_port = "12a"; }, false,
       "Please enter an integer between 1 and 65535.", 1020},
      {"name of 33 bytes", [](ClientInfoDialog& d) { d.name = std::string(33, 'n'); }, false,
       "The text may hold at most 32 characters.", 1010},
      {"tel of 32 bytes", [](ClientInfoDialog& d) { d.name = "x", d.tel = std::string(32, '5'); }, false,
       "The text may hold at most 31 characters.", 1012},
  };
  for (const ClientCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a new DVR dialog whose taken-name check matches "dock" in any letter
    // case, so "DOCK" is refused. With an empty text lookup, the expected messages are the
    // built-in texts.
    ClientInfoDialog d = ClientInfoDialog::ForNew(
        kClientDvr, [](std::string_view n) { return platform::text::EqualsIgnoreCase(n, "dock"); }, {});
    c.edit(d);
    // Accept returns the verdict together with the message and the focus, so one call is enough to
    // check all three.
    const DialogCheck check = d.Accept();
    EXPECT_EQ(check.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(check.message.text, c.message);
      EXPECT_EQ(check.focus, c.focus);
    }
  }
}

TEST(ClientInfoDialogTest, TrimsTheNameAndUsesTheLanguageTextForInvalidCharacters) {
  // The lookup answers only the invalid-character key and returns an empty string for every other
  // key, so only that message takes the language's text.
  ClientInfoDialog d = ClientInfoDialog::ForNew(kClientDvr, {}, [](std::string_view key) {
    return key == "IDS_MSG_INVALID_CHAR" ? std::string("Ungültiges Zeichen:") : std::string();
  });
  d.name = "  North Gate  ";
  // Accept also writes the trimmed name back into the field: "  North Gate  " becomes "North
  // Gate".
  EXPECT_TRUE(d.Accept().ok);
  EXPECT_EQ(d.name, "North Gate");
  // The '|' is one of the refused characters, so the expected message is the looked-up text
  // followed by a line break and the character list.
  d.name = "a|b";
  EXPECT_EQ(d.Accept().message.text, "Ungültiges Zeichen:\n\\ / : * ?  < > |");
}

TEST(ClientInfoDialogTest, EditingKeepsCaseChangesAndLocksTheNameOfAnOnlineClient) {
  PASS_CLIENT_INFO rec = MakeClientRecord({2026, 3, 0, 2, 9, 0, 0, 0});
  platform::text::CopyToField(rec.name, "Dock");
  // Ports left at 0 on the record show their defaults, so the data port field reads "5611" while
  // the command port keeps "4000".
  rec.commandPort = 4000;  // the other ports are 0: their defaults show
  auto taken = [](std::string_view n) { return platform::text::EqualsIgnoreCase(n, "dock"); };

  // The record's own name is "Dock", which the taken check reports as in use. Editing still has to
  // let the record keep that name in any letter case.
  ClientInfoDialog edit = ClientInfoDialog::ForRecord(rec, taken, {});
  EXPECT_FALSE(edit.name_locked());
  EXPECT_EQ(edit.command_port, "4000");
  EXPECT_EQ(edit.data_port, "5611");
  edit.name = "DOCK";  // its own name in other letters
  EXPECT_TRUE(edit.Accept().ok);

  // Once the record is marked online, the name is locked.
  rec.online = 1;
  ClientInfoDialog online = ClientInfoDialog::ForRecord(rec, taken, {});
  EXPECT_TRUE(online.name_locked());
  online.name = "Elsewhere";
  online.log_port = "7000";
  ASSERT_TRUE(online.Accept().ok);
  PASS_CLIENT_INFO out = rec;
  // ApplyTo keeps "Dock" although the name field was changed, writes the typed log port (7000),
  // and writes the default 5611 for the data port, which was 0 on the record and left untouched in
  // the dialog.
  online.ApplyTo(out);
  EXPECT_EQ(RecordName(out), "Dock");
  EXPECT_EQ(out.logPort, 7000u);
  EXPECT_EQ(out.dataPort, 5611u);
}

TEST(ClientInfoDialogTest, OnlyDvrsShowTheConnectionPart) {
  // Only the DVR client type shows the connection part, whichever of the types 0 to 3 it is.
  for (int type : {0, 1, 2, 3}) {
    ClientInfoDialog d = ClientInfoDialog::ForNew(type, {}, {});
    EXPECT_EQ(d.shows_connection(), type == kClientDvr) << type;
  }
}

TEST(MoveClientDialogTest, RootFirstThenSortedAreasAndEmptyChoiceRefused) {
  // The areas are passed unsorted. The expected entries put the root first and then the areas in
  // sorted order, so index 2 is "north".
  MoveClientDialog d("Cam 7", "Control Center List", {"west", "East", "north"}, {});
  EXPECT_EQ(d.prompt(), "Move  \"Cam 7\"  to");
  EXPECT_EQ(d.entries(), (std::vector<std::string>{" [ Root ]", "East", "north", "west"}));
  // Before a choice is made, the target is the client's current place.
  EXPECT_EQ(d.target(), "Control Center List");
  d.selected = 2;
  EXPECT_EQ(d.target(), "north");
  // Index 9 lies past the four entries, so Accept refuses it as an empty choice.
  d.selected = 9;
  const DialogCheck check = d.Accept();
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.message.text, "Name can't be empty!");
}

TEST(ChangePasswordDialogTest, OkChecks) {
  struct Case {
    const char* current;
    const char* old_pw;
    const char* new_pw;
    const char* confirm;
    bool ok;
    int focus;
  };
  // The first row shows that both the old password and the confirmation are compared without
  // regard to letter case.
  const Case cases[] = {
      {"Secret", "sECRET", "New", "nEW", true, 0},
      {"Secret", "wrong", "New", "New", false, ChangePasswordDialog::kOldControl},
      {"Secret", "Secret", "New", "Other", false, ChangePasswordDialog::kConfirmControl},
      {"", "typed anyway", "First", "First", true, 0},  // the old field is disabled
      {"Secret", "Secret", "", "", true, 0},             // an empty password is allowed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + "/" + c.old_pw + "/" + c.new_pw);
    // An empty current password disables the old-password field, so whatever is typed there is not
    // checked.
    ChangePasswordDialog d(c.current, {});
    d.old_password = c.old_pw;
    d.new_password = c.new_pw;
    d.confirmation = c.confirm;
    const DialogCheck check = d.Accept();
    EXPECT_EQ(check.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(check.focus, c.focus);
    }
  }
}

TEST(AdminLoginDialogTest, ClosesAfterTenIdleTicksAndTypingStartsOver) {
  AdminLoginDialog d;
  // Ten ticks pass without closing the dialog and the eleventh closes it.
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(d.Tick()) << i;
  EXPECT_TRUE(d.Tick());
  AdminLoginDialog typed;
  for (int i = 0; i < 9; ++i) typed.Tick();
  // After nine idle ticks, typing restarts the count, so ten more ticks pass before the dialog
  // closes.
  typed.Typed();
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(typed.Tick()) << i;
  EXPECT_TRUE(typed.Tick());
}

TEST(ServerSetupDialogTest, PortAndIdChecks) {
  ServerSettings settings;
  settings.bind_port = 3663;
  settings.protect.authorized_id = "gate";
  // The probe reports ports 8080 and 3663 as in use; any other port is free.
  PortProbe probe = [](uint16_t port) { return PortUse{port == 8080 || port == 3663, "nginx"}; };
  struct Case {
    const char* port;
    const char* id;
    bool running;
    bool ok;
    std::string message;
  };
  const Case cases[] = {
      {"3700", "gate", false, true, ""},
      {"0", "gate", false, false, "Please enter an integer between 1 and 65535."},
      {"8080", "gate", false, false, "The port (8080) has already been used by (nginx)!"},
      {"3663", "gate", false, false, "The port (3663) has already been used by (nginx)!"},
      {"3663", "gate", true, true, ""},  // the running server holds its own port
      {"3700", "", false, false, "Authorized ID can't be empty!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + "/" + c.id + (c.running ? " running" : ""));
    // The settings bind port 3663 with the id "gate". When `running` is true, port 3663 is
    // accepted despite the probe, and the settings a stopped server would allow to change are not
    // offered.
    ServerSetupDialog d(settings, FailoverEntries{}, c.running, 3663, probe, {});
    d.port = c.port;
    d.authorized_id = c.id;
    const DialogCheck check = d.Accept();
    EXPECT_EQ(check.ok, c.ok);
    // The message is compared in every row, so an accepted dialog must leave it empty.
    EXPECT_EQ(check.message.text, c.message);
    // What the running server keeps is not offered for editing.
    EXPECT_EQ(d.stopped_settings_enabled(), !c.running);
  }
}

TEST(ServerSetupDialogTest, TheRouterButtonMapsTheTypedPortAndSaysWhatCameOfIt) {
  const struct {
    const char* port;
    bool have_router;
    Status answer;
    bool ok;
    const char* message;
    std::vector<uint32_t> mapped;
  } cases[] = {
      {"4000", true, Status::Ok(), true, "The router now forwards port 4000 to this server.", {4000}},
      {"0", true, Status::Ok(), false, "Please enter an integer between 1 and 65535.", {}},
      {"port", true, Status::Ok(), false, "Please enter an integer between 1 and 65535.", {}},
      {"4000", true, Status::AlreadyExists("the router maps that port for another computer"), false,
       "the router maps that port for another computer", {4000}},
      {"4000", false, Status::Ok(), false, "No router that maps ports was found.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    // No port probe is given, and map_router is set only when a router is present.
    ServerSetupDialog d(ServerSettings{}, FailoverEntries{}, false, 3663, {}, {});
    d.port = c.port;
    std::vector<uint32_t> mapped;
    // The mapper records each port it is asked to map. The invalid-port rows expect it never to be
    // called, and the failing row expects the port to be passed before the router's message is
    // shown.
    if (c.have_router) {
      d.map_router = [&](uint32_t port) {
        mapped.push_back(port);
        return c.answer;
      };
    }
    // MapRouterPort validates the typed port the same way Accept does before it calls map_router.
    // Without a mapper it reports that no router was found.
    const DialogCheck done = d.MapRouterPort();
    EXPECT_EQ(done.ok, c.ok);
    EXPECT_EQ(done.message.text, c.message);
    EXPECT_EQ(mapped, c.mapped);
  }
}

TEST(WhiteListEditTest, EntriesAreDottedAddressesAndARangeNeverRunsBackwards) {
  using W = WhiteListEdit;
  const uint32_t a1 = *ParseIpv4("10.0.0.1");
  const struct {
    const char* first;
    const char* last;
    bool ok;
    int focus;        // when refused
    IpRange stored;   // when taken
  } cases[] = {
      {"10.0.0.1", "", true, 0, {a1, 0}},
      {" 10.0.0.1 ", "  ", true, 0, {a1, 0}},
      {"10.0.0.1", "10.0.0.255", true, 0, {a1, *ParseIpv4("10.0.0.255")}},
      {"10.0.0.1", "10.0.0.1", true, 0, {a1, 0}},  // the file's "single address"
      {"", "", false, W::kFirst, {}},
      {"10.0.0.256", "", false, W::kFirst, {}},
      {"::1", "", false, W::kFirst, {}},
      {"10.0.0", "", false, W::kFirst, {}},
      {"10.0.0.1", "host", false, W::kLast, {}},
      {"10.0.0.9", "10.0.0.1", false, W::kLast, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " - " + c.last);
    // Each case starts from an empty list, so a refused Add must leave it empty.
    W edit({}, {});
    const DialogCheck check = edit.Add(c.first, c.last);
    EXPECT_EQ(check.ok, c.ok);
    if (c.ok) {
      // A blank last field, one holding only spaces, or one equal to the first field is stored as
      // a single address, with 0 as its end.
      EXPECT_EQ(edit.ranges(), std::vector<IpRange>{c.stored});
    } else {
      // A bad or non-IPv4 first address sends focus to the first field. A bad last address, or one
      // below the first, sends focus to the last field.
      EXPECT_EQ(check.focus, c.focus);
      EXPECT_FALSE(check.message.text.empty());
      EXPECT_TRUE(edit.ranges().empty());
    }
  }
}

TEST(WhiteListEditTest, RowsModifyAndDeleteFollowTheListAndTellWhetherItChanged) {
  const std::vector<IpRange> stored = {{*ParseIpv4("192.168.1.10"), 0},
                                       {*ParseIpv4("10.0.0.1"), *ParseIpv4("10.0.0.20")}};
  WhiteListEdit edit(stored, {});
  EXPECT_FALSE(edit.changed());
  // Each row is a space-padded number, the first address and the last address, with an empty last
  // column for a single address.
  EXPECT_EQ(edit.Rows(), (std::vector<std::vector<std::string>>{{" 1", "192.168.1.10", ""},
                                                                {" 2", "10.0.0.1", "10.0.0.20"}}));
  // A range that runs backwards is refused, and so is row 5 of a two-row list. Neither refusal
  // marks the list as changed.
  EXPECT_FALSE(edit.Modify(0, "10.0.0.30", "10.0.0.2").ok);  // refused: nothing changes
  EXPECT_FALSE(edit.Modify(5, "10.0.0.30", "").ok);
  EXPECT_FALSE(edit.changed());
  EXPECT_TRUE(edit.Modify(0, "192.168.1.11", "").ok);
  EXPECT_TRUE(edit.changed());
  // Index 2 is past the two rows, so Delete returns false.
  EXPECT_FALSE(edit.Delete(2));
  EXPECT_TRUE(edit.Delete(0));
  EXPECT_EQ(edit.Rows(), (std::vector<std::vector<std::string>>{{" 1", "10.0.0.1", "10.0.0.20"}}));
  EXPECT_TRUE(edit.Add("192.168.1.10", "").ok);
  EXPECT_TRUE(edit.Delete(0));
  EXPECT_TRUE(edit.Add("10.0.0.1", "10.0.0.20").ok);
  EXPECT_FALSE(edit.changed()) << "the same entries again";
}

TEST(ServerSetupDialogTest, FailoverListHoldsTwoEntries) {
  FailoverEntries stored;
  // Only the second of the two stored slots is used; the dialog shows it as row " 1".
  stored[1].address = "10.0.0.9";  // a used second entry moves up
  stored[1].authorized_id = "b";
  stored[1].authorized_password = "pw";
  ServerSetupDialog d(ServerSettings{}, stored, false, 3663, {}, {});
  ASSERT_EQ(d.FailoverRows().size(), 1u);
  // The port column shows 3663 although the entry sets no port, and the password column is masked.
  EXPECT_EQ(d.FailoverRows()[0], (std::vector<std::string>{" 1", "10.0.0.9", "3663", "b", "**"}));
  FailoverEntry e;
  e.address = "10.0.0.10";
  e.authorized_id = "c";
  EXPECT_TRUE(d.CanAddFailover());
  EXPECT_TRUE(d.AddFailover(e));
  // With two entries the list is full, so a third is refused.
  EXPECT_FALSE(d.CanAddFailover());
  EXPECT_FALSE(d.AddFailover(e));
  EXPECT_TRUE(d.DeleteFailover(0));
  ASSERT_EQ(d.FailoverRows().size(), 1u);
  EXPECT_EQ(d.FailoverRows()[0][1], "10.0.0.10");
}

TEST(FailoverEntryDialogTest, OkChecks) {
  struct Case {
    const char* address;
    const char* port;
    const char* id;
    int focus;  // 0: accepted
  };
  const Case cases[] = {
      {"10.0.0.2", "3663", "gate", 0},
      {"", "3663", "gate", FailoverEntryDialog::kAddress},
      {"10.0.0.2", "70000", "gate", FailoverEntryDialog::kPort},
      {"10.0.0.2", "3663", "", FailoverEntryDialog::kId},
  };
  for (const Case& c : cases) {
    FailoverEntryDialog d(FailoverEntry{}, {});
    d.address = c.address;
    d.port = c.port;
    d.authorized_id = c.id;
    const DialogCheck check = d.Accept();
    // Focus 0 stands for an accepted dialog. Port 70000 is above 65535 and is refused at the port
    // field.
    EXPECT_EQ(check.ok ? 0 : check.focus, c.focus) << c.address << "/" << c.port << "/" << c.id;
  }
  FailoverEntryDialog d(FailoverEntry{}, {});
  d.port = "1";
  // UseDefaultPort replaces whatever was typed with "3663".
  d.UseDefaultPort();
  EXPECT_EQ(d.port, "3663");
}

TEST(LogSetupDialogTest, DaysRangeSpaceTextAndFolderChoice) {
  uint64_t free_bytes = 900ull * 1024 * 1024;
  // The query reads `free_bytes` by reference, so each change below shows up in the next
  // AvailableSpaceText.
  FreeSpaceQuery space = [&free_bytes](const std::filesystem::path&) -> Result<uint64_t> { return free_bytes; };
  ServerSettings settings;
  LogSetupDialog d(settings, "/srv/log", /*service_running=*/false, space, {});
  EXPECT_EQ(d.days, "31");
  // The days field starts at "31", and the folder gets a trailing '/'.
  EXPECT_EQ(d.folder(), "/srv/log/");
  // 900 × 1024 × 1024 bytes shows as 900.00 MB and 2 × 1024³ bytes as 2.00 GB, so the units step
  // by 1024 with two decimals.
  EXPECT_EQ(d.AvailableSpaceText(), "Available space: 900.00 MB");
  free_bytes = 2ull * 1024 * 1024 * 1024;
  EXPECT_EQ(d.AvailableSpaceText(), "Available space: 2.00 GB");

  for (const char* days : {"0", "1000", "x"}) {
    d.days = days;
    d.keep_days = false;  // refused even when "Keep Days" is off
    const DialogCheck check = d.Accept();
    EXPECT_FALSE(check.ok) << days;
    EXPECT_EQ(check.message.text, "Please enter an integer between 1 and 999.");
  }
  d.days = "999";
  EXPECT_TRUE(d.Accept().ok);

  // Choosing the folder already set returns false; a different folder is taken and marks the
  // folder as changed.
  EXPECT_FALSE(d.ChooseFolder("/srv/log"));
  EXPECT_TRUE(d.ChooseFolder("/srv/events"));
  EXPECT_EQ(d.folder(), "/srv/events/");
  EXPECT_TRUE(d.folder_changed());
  // While the service runs, browsing is disabled and ChooseFolder refuses any folder.
  LogSetupDialog running(settings, "/srv/log", /*service_running=*/true, space, {});
  EXPECT_FALSE(running.browse_enabled());
  EXPECT_FALSE(running.ChooseFolder("/srv/events"));
}

TEST(LogSetupDialogTest, WithoutASpaceQueryAsksTheFileSystem) {
  // The console passes its own query, which is empty unless a test sets one;
  // the dialog must then show the disk's space, not 0 bytes.
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  std::error_code ec;
  const uint64_t available = std::filesystem::space(folder, ec).available;
  ASSERT_FALSE(ec);
  // At least a hundredth of a megabyte must be free so that the expected text cannot round down to
  // 0.00 MB.
  ASSERT_GT(available, LogSetupDialog::kMegabyte / 100) << "the test needs some free space in " << folder;
  LogSetupDialog d(ServerSettings{}, folder, /*service_running=*/false, {}, {});
  EXPECT_NE(d.AvailableSpaceText(), "Available space: 0.00 MB");
  // The space query fails for a folder that does not exist.
  LogSetupDialog missing(ServerSettings{}, "/nonexistent/kex-log", /*service_running=*/false, {}, {});
  EXPECT_EQ(missing.AvailableSpaceText(), "Available space: 0.00 MB");  // a failed question counts as 0
}

}  // namespace
}  // namespace kex::gatekeep::console
