// Server Setup and its failover dialogs: what may change while the service
// runs, the port and ID refusals, and the failover list edited through the
// real nested dialogs.
#include "gatekeep/qt/server_setup_views.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "gatekeep/qt/testing/view_test_support.h"

namespace kex::gatekeep::qt {
namespace {

using console::PortProbe;
using console::PortUse;
using console::ServerSetupDialog;
using testing::Child;
using testing::FocusName;
using testing::RecordingContext;
using testing::Type;
using testing::WhenModal;

// The bind port 3663 matches the port the tests pass as the server's own. Failover is on, so
// "Setting..." starts enabled.
ServerSettings Settings() {
  ServerSettings s;
  s.bind_port = 3663;
  s.protect.authorized_id = "gate";
  s.protect.authorized_password = "pw";
  s.protect.failover = true;
  return s;
}

// 8080 belongs to another program.
const PortProbe kProbe = [](uint16_t port) { return PortUse{port == 8080, "nginx"}; };

// Only the first of the two slots is filled. The port is left unset; the list below shows it as
// 3663.
FailoverEntries OneEntry() {
  FailoverEntries entries;
  entries[0].address = "10.0.0.2";
  entries[0].authorized_id = "backup";
  entries[0].authorized_password = "secret";
  return entries;
}

// A missing cell counts as an empty string, so every row has one string per column and whole rows
// can be compared.
std::vector<std::string> Row(const QTableWidget& list, int row) {
  std::vector<std::string> out;
  for (int c = 0; c < list.columnCount(); ++c) {
    const QTableWidgetItem* item = list.item(row, c);
    out.push_back(item != nullptr ? item->text().toStdString() : std::string());
  }
  return out;
}

// Runs once stopped and once running. Only the identity and protection controls follow the running
// state; the others stay enabled either way.
TEST(ServerSetupViewTest, WhileTheServiceRunsItsIdentityAndSwitchesStayAsTheyAre) {
  const char* const kept_while_running[] = {"port", "authorized_id", "authorized_password", "secure_mode",
                                            "ip_white_list", "failover"};
  for (bool running : {false, true}) {
    SCOPED_TRACE(running ? "running" : "stopped");
    RecordingContext rc;
    ServerSetupDialog model(Settings(), FailoverEntries{}, running, 3663, kProbe, {});
    ServerSetupView view(model, rc.context);
    view.show();
    // For each name, enabled must equal not running.
    for (const char* name : kept_while_running) EXPECT_EQ(Child<QWidget>(view, name)->isEnabled(), !running) << name;
    for (const char* name : {"auto_startup", "show_notify", "secure_note", "failover_setting"}) {
      EXPECT_TRUE(Child<QWidget>(view, name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Child<QWidget>(view, "dos_check")->isVisible());
    EXPECT_EQ(Child<QLineEdit>(view, "port")->text(), "3663");
    EXPECT_EQ(Child<QLineEdit>(view, "authorized_password")->echoMode(), QLineEdit::Password);
    Child<QPushButton>(view, "ok")->click();
    // Port 3663 is the server's own port, so the probe does not count it as taken.
    EXPECT_EQ(view.result(), QDialog::Accepted) << "the running server's own port is not in use";
  }
}

// Each case types a port and an ID and presses OK. A refusal shows one exclamation message, keeps
// the dialog open and focuses the control named in the case.
TEST(ServerSetupViewTest, OkRefusesAPortInUseAndAnEmptyIdAndHandsOverTheRest) {
  struct Case {
    const char* port;
    const char* id;
    const char* message;  // nullptr: accepted
    const char* focus;
  };
  // 8080 is the one port the probe reports as taken, 0 is out of range, an empty ID is refused,
  // and the last case passes every check.
  const Case cases[] = {
      {"8080", "gate", "The port (8080) has already been used by (nginx)!", "port"},
      {"0", "gate", "Please enter an integer between 1 and 65535.", "port"},
      {"3700", "", "Authorized ID can't be empty!", "authorized_id"},
      {"3700", "gate2", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + "/" + c.id);
    RecordingContext rc;
    ServerSetupDialog model(Settings(), FailoverEntries{}, /*running=*/false, 3663, kProbe, {});
    ServerSetupView view(model, rc.context);
    view.show();
    Type(Child<QLineEdit>(view, "port"), c.port);
    Type(Child<QLineEdit>(view, "authorized_id"), c.id);
    // Both boxes start unchecked in Settings(), so one click each makes them true, as the accepted
    // case checks.
    Child<QCheckBox>(view, "auto_startup")->click();
    Child<QCheckBox>(view, "secure_mode")->click();
    Child<QPushButton>(view, "ok")->click();
    if (c.message == nullptr) {
      EXPECT_TRUE(rc.texts().empty());
      EXPECT_EQ(view.result(), QDialog::Accepted);
      EXPECT_EQ(model.port_value(), 3700u);
      // The password was not retyped, so the "pw" from Settings() comes through.
      const ProtectedSettings p = model.ProtectedFrom(ProtectedSettings{});
      EXPECT_EQ(p.authorized_id, "gate2");
      EXPECT_EQ(p.authorized_password, "pw");
      EXPECT_TRUE(p.secure_mode);
      EXPECT_TRUE(model.auto_startup);
    } else {
      EXPECT_EQ(rc.texts(), std::vector<std::string>{c.message});
      EXPECT_EQ(rc.messages.messages().front().icon, qtui::MessageIcon::kExclamation);
      EXPECT_TRUE(view.isVisible());
      EXPECT_EQ(FocusName(view), c.focus);
    }
  }
}

// The service runs, yet "Setting..." is enabled because failover is on in Settings().
TEST(ServerSetupViewTest, TheFailoverListIsEditedThroughItsDialogs) {
  RecordingContext rc;
  ServerSetupDialog model(Settings(), OneEntry(), /*running=*/true, 3663, kProbe, {});
  ServerSetupView view(model, rc.context);
  view.show();
  auto* setting = Child<QPushButton>(view, "failover_setting");
  EXPECT_TRUE(setting->isEnabled());

  // Setting... → the list; Add → an entry refused without an address, then
  // accepted; the list is full at two.
  bool list_seen = false;
  WhenModal("failover_list_dialog", [&](QDialog& list_dialog) {
    list_seen = true;
    auto* list = Child<QTableWidget>(list_dialog, "failover_list");
    // Row numbers carry a leading space, and the password is shown as one asterisk per character.
    EXPECT_EQ(Row(*list, 0), (std::vector<std::string>{" 1", "10.0.0.2", "3663", "backup", "******"}));
    auto* add = Child<QPushButton>(list_dialog, "add");
    EXPECT_TRUE(add->isEnabled());
    WhenModal("failover_entry", [&](QDialog& entry) {
      // Typing "1" and then pressing the default-port button shows that the button overwrites the
      // field.
      Type(Child<QLineEdit>(entry, "port"), "1");
      Child<QPushButton>(entry, "default_port")->click();
      EXPECT_EQ(Child<QLineEdit>(entry, "port")->text(), "3663");
      Type(Child<QLineEdit>(entry, "authorized_id"), "spare");
      Child<QPushButton>(entry, "ok")->click();
      // An empty address is refused first; the dialog stays open for the next WhenModal step.
      EXPECT_EQ(rc.texts(), std::vector<std::string>{"IP can't be empty!"});
      EXPECT_EQ(FocusName(entry), "address");
      Type(Child<QLineEdit>(entry, "address"), "10.0.0.3");
      auto* password = Child<QLineEdit>(entry, "authorized_password");
      Type(password, "abc");
      Child<QPushButton>(entry, "show_password")->click();
      EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
      Child<QPushButton>(entry, "ok")->click();
    });
    add->click();
    // The second entry fills both slots, so Add is disabled.
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(Row(*list, 1), (std::vector<std::string>{" 2", "10.0.0.3", "3663", "spare", "***"}));
    EXPECT_FALSE(add->isEnabled()) << "a third server cannot be added";

    // Modify the first row: its entry dialog starts with its values.
    list->selectRow(0);
    // Modify opens the entry dialog on the selected row's values and changes only the port.
    WhenModal("failover_entry", [&](QDialog& entry) {
      EXPECT_EQ(Child<QLineEdit>(entry, "address")->text(), "10.0.0.2");
      Type(Child<QLineEdit>(entry, "port"), "4000");
      Child<QPushButton>(entry, "ok")->click();
    });
    Child<QPushButton>(list_dialog, "modify")->click();
    EXPECT_EQ(Row(*list, 0)[2], "4000");

    // Deleting row 0 moves the second entry up and frees a slot, so Add is enabled again.
    list->selectRow(0);
    Child<QPushButton>(list_dialog, "delete")->click();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(Row(*list, 0)[1], "10.0.0.3");
    EXPECT_TRUE(add->isEnabled());
    Child<QPushButton>(list_dialog, "ok")->click();
  });
  setting->click();
  EXPECT_TRUE(list_seen);
  // After the delete, the surviving entry sits at index 0 and the second slot is unused.
  EXPECT_EQ(model.failover_entries[0].address, "10.0.0.3");
  EXPECT_FALSE(model.failover_entries[1].used());

  // Cancel puts back what the list opened with.
  WhenModal("failover_list_dialog", [&](QDialog& list_dialog) {
    // Deleting and then cancelling leaves the model as the list found it.
    Child<QTableWidget>(list_dialog, "failover_list")->selectRow(0);
    Child<QPushButton>(list_dialog, "delete")->click();
    Child<QPushButton>(list_dialog, "cancel")->click();
  });
  setting->click();
  EXPECT_EQ(model.failover_entries[0].address, "10.0.0.3");

  // The list is reached only with failover on (switchable while stopped).
  ServerSetupDialog stopped(Settings(), OneEntry(), /*running=*/false, 3663, kProbe, {});
  // The view is never shown, but its widgets can still be clicked and checked.
  ServerSetupView stopped_view(stopped, rc.context);
  // Failover starts on, so the first click turns it off and disables "Setting..."; the second
  // turns it back on.
  Child<QCheckBox>(stopped_view, "failover")->click();
  EXPECT_FALSE(Child<QPushButton>(stopped_view, "failover_setting")->isEnabled());
  Child<QCheckBox>(stopped_view, "failover")->click();
  EXPECT_TRUE(Child<QPushButton>(stopped_view, "failover_setting")->isEnabled());
}

// Runs once with a probe that says no and once with one that says yes, and checks that the router
// button follows the answer.
TEST(ServerSetupViewTest, TheRouterButtonWaitsForTheGatewayAndMapsTheTypedPort) {
  for (const bool answers : {false, true}) {
    SCOPED_TRACE(answers);
    RecordingContext rc;
    ServerSetupDialog model(Settings(), OneEntry(), /*running=*/false, 3663, kProbe, {});
    std::vector<uint32_t> mapped;
    model.router_probe = [answers] { return answers; };
    model.map_router = [&mapped](uint32_t port) {
      mapped.push_back(port);
      return Status::Ok();
    };
    ServerSetupView view(model, rc.context);
    view.show();
    auto* router = Child<QPushButton>(view, "router");
    EXPECT_FALSE(router->isEnabled()) << "enabled before the gateway answered";
    // The probe runs off the GUI thread; its answer arrives as a queued call.
    for (int i = 0; i < 100 && router->isEnabled() != answers; ++i) QTest::qWait(10);
    QTest::qWait(20);
    ASSERT_EQ(router->isEnabled(), answers);
    if (!answers) continue;
    // The typed port, not the loaded 3663, must reach map_router.
    Type(Child<QLineEdit>(view, "port"), "4000");
    router->click();
    EXPECT_EQ(mapped, std::vector<uint32_t>{4000});
    EXPECT_EQ(rc.texts(), std::vector<std::string>{"The router now forwards port 4000 to this server."});
  }
}

TEST(ServerSetupViewTest, TheWhiteListIsEditedThroughItsDialogsWhileTheBoxIsChecked) {
  RecordingContext rc;
  ServerSetupDialog model(Settings(), OneEntry(), /*running=*/false, 3663, kProbe, {});
  model.white_list = console::WhiteListEdit({{*ParseIpv4("10.0.0.1"), *ParseIpv4("10.0.0.20")}}, {});
  ServerSetupView view(model, rc.context);
  view.show();
  auto* setting = Child<QPushButton>(view, "white_list_setting");
  auto* box = Child<QCheckBox>(view, "ip_white_list");
  EXPECT_EQ(setting->isEnabled(), box->isChecked());
  // Settings() does not set the white list switch, so the box is checked here when needed, which
  // enables "Setting...".
  if (!box->isChecked()) box->click();
  ASSERT_TRUE(setting->isEnabled());

  // Add: a range running backwards is refused on its last address, then
  // corrected; Delete takes the first row.
  WhenModal("white_list_dialog", [&](QDialog& list_dialog) {
    auto* list = Child<QTableWidget>(list_dialog, "white_list");
    EXPECT_EQ(Row(*list, 0), (std::vector<std::string>{" 1", "10.0.0.1", "10.0.0.20"}));
    WhenModal("ip_entry", [&](QDialog& entry) {
      Type(Child<QLineEdit>(entry, "first_ip"), "192.168.1.20");
      // The last address is below the first, so OK is refused and focus goes to "last_ip".
      Type(Child<QLineEdit>(entry, "last_ip"), "192.168.1.10");
      Child<QPushButton>(entry, "ok")->click();
      EXPECT_EQ(rc.texts(), std::vector<std::string>{"The last address of a range must not be lower than the first."});
      EXPECT_EQ(FocusName(entry), "last_ip");
      Type(Child<QLineEdit>(entry, "last_ip"), "192.168.1.30");
      Child<QPushButton>(entry, "ok")->click();
    });
    Child<QPushButton>(list_dialog, "add")->click();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(Row(*list, 1), (std::vector<std::string>{" 2", "192.168.1.20", "192.168.1.30"}));
    list->selectRow(0);
    Child<QPushButton>(list_dialog, "delete")->click();
    Child<QPushButton>(list_dialog, "ok")->click();
  });
  setting->click();
  // After the first range is deleted, the added range is row 1.
  EXPECT_EQ(model.white_list.Rows(), (std::vector<std::vector<std::string>>{{" 1", "192.168.1.20", "192.168.1.30"}}));
  EXPECT_TRUE(model.white_list.changed());

  // Cancel puts back what the list opened with.
  WhenModal("white_list_dialog", [&](QDialog& list_dialog) {
    Child<QTableWidget>(list_dialog, "white_list")->selectRow(0);
    Child<QPushButton>(list_dialog, "delete")->click();
    Child<QPushButton>(list_dialog, "cancel")->click();
  });
  setting->click();
  // The cancelled delete leaves the one range in place.
  EXPECT_EQ(model.white_list.Rows().size(), 1u);

  // Unchecking the box disables the setting button again.
  box->click();
  EXPECT_FALSE(setting->isEnabled());
}

}  // namespace
}  // namespace kex::gatekeep::qt
