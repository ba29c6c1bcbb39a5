// The client dialogs: which form a client type gets, what OK refuses and
// where it puts the focus, and what the console receives.
#include "gatekeep/qt/client_views.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "gatekeep/qt/testing/view_test_support.h"
#include "platform/text.h"

namespace kex::gatekeep::qt {
namespace {

using console::ClientInfoDialog;
using testing::Child;
using testing::FocusName;
using testing::RecordingContext;
using testing::Type;

// These five edits appear and are enabled only for a DVR's connection part.
const char* const kConnectionFields[] = {"ip", "command_port", "data_port", "log_port", "mobile_port"};

// Builds a stored client record with a name, a TEL and a command port, leaving all other fields
// zero.
PASS_CLIENT_INFO Record(const char* name, int type, bool online) {
  PASS_CLIENT_INFO rec{};
  platform::text::CopyToField(rec.name, name);
  platform::text::CopyToField(rec.tel, "555-0100");
  rec.clientType = static_cast<int16_t>(type);
  rec.online = online ? 1 : 0;
  // The test expects the zero ports to show as 5611 for data, for instance, while 4000 shows as
  // set.
  rec.commandPort = 4000;  // the other ports are 0: they show their defaults
  return rec;
}

// "Lobby" is taken by another client.
bool Taken(std::string_view name) { return platform::text::EqualsIgnoreCase(name, "Lobby"); }

// DVRs must show the connection group and its five edits, and the other types must hide them. A
// new DVR shows the ports 3388, 5611, 5552 and 56000.
TEST(ClientInfoViewTest, OnlyDvrsShowTheConnectionPartAndOtherTypesGetAShorterDialog) {
  struct Case {
    int type;
    bool connection;
  };
  // DVR comes first so its height is measured before the shorter types are compared with it.
  const Case cases[] = {{kClientDvr, true}, {kClientEmapServer, false}, {kClientControlCenter, false}};
  int dvr_height = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    RecordingContext rc;
    ClientInfoDialog model = ClientInfoDialog::ForNew(c.type, Taken, {});
    ClientInfoView view(model, rc.context);
    view.show();
    EXPECT_EQ(view.windowTitle(), "Client Information");
    for (const char* always : {"name", "tel", "fax", "address"}) {
      EXPECT_TRUE(Child<QWidget>(view, always)->isVisible()) << always;
    }
    EXPECT_EQ(Child<QGroupBox>(view, "connection")->isVisible(), c.connection);
    for (const char* field : kConnectionFields) EXPECT_EQ(Child<QWidget>(view, field)->isVisible(), c.connection);
    if (c.type == kClientDvr) {
      // The fixed-size layout makes this height the full DVR dialog.
      dvr_height = view.height();
      EXPECT_EQ(Child<QLineEdit>(view, "command_port")->text(), "3388");
      EXPECT_EQ(Child<QLineEdit>(view, "data_port")->text(), "5611");
      EXPECT_EQ(Child<QLineEdit>(view, "log_port")->text(), "5552");
      EXPECT_EQ(Child<QLineEdit>(view, "mobile_port")->text(), "56000");
    } else {
      // A hidden connection group must shrink the dialog below the DVR's height.
      EXPECT_LT(view.height(), dvr_height);
    }
  }
}

// An online DVR's name edit must be read-only. Its IP and port edits wait for manual setting, and
// its changes must reach the record through ApplyTo.
TEST(ClientInfoViewTest, AnOnlineClientKeepsItsNameAndOkWaitsForAChange) {
  RecordingContext rc;
  ClientInfoDialog model = ClientInfoDialog::ForRecord(Record("Gate 1", kClientDvr, /*online=*/true), Taken, {});
  ClientInfoView view(model, rc.context);
  view.show();
  auto* name = Child<QLineEdit>(view, "name");
  auto* ok = Child<QPushButton>(view, "ok");
  EXPECT_EQ(name->text(), "Gate 1");
  EXPECT_TRUE(name->isReadOnly());
  EXPECT_EQ(Child<QLineEdit>(view, "tel")->text(), "555-0100");
  EXPECT_EQ(Child<QLineEdit>(view, "command_port")->text(), "4000");
  EXPECT_EQ(Child<QLineEdit>(view, "data_port")->text(), "5611");
  // Opening the dialog is no change, so OK stays disabled.
  EXPECT_FALSE(ok->isEnabled());

  // Automatic connection info: the fields wait for "Manual Setting".
  EXPECT_TRUE(Child<QRadioButton>(view, "auto_connection")->isChecked());
  for (const char* field : kConnectionFields) EXPECT_FALSE(Child<QWidget>(view, field)->isEnabled()) << field;
  // A click on manual setting both enables the connection edits and counts as a change.
  Child<QRadioButton>(view, "manual_connection")->click();
  for (const char* field : kConnectionFields) EXPECT_TRUE(Child<QWidget>(view, field)->isEnabled()) << field;
  EXPECT_TRUE(ok->isEnabled()) << "a click on a radio button is a change";
  Type(Child<QLineEdit>(view, "ip"), "192.168.7.20");
  Type(Child<QLineEdit>(view, "log_port"), "6000");
  ok->click();
  EXPECT_EQ(view.result(), QDialog::Accepted);

  // ApplyTo writes the model into a zeroed record. The name stays "Gate 1", command port 4000 is
  // kept, and log port 6000 is taken from the edit.
  PASS_CLIENT_INFO applied{};
  model.ApplyTo(applied);
  EXPECT_EQ(platform::text::FieldView(applied.name), "Gate 1");
  EXPECT_EQ(applied.manualSetting, 1);
  EXPECT_EQ(platform::text::FieldView(applied.manualIP), "192.168.7.20");
  EXPECT_EQ(applied.commandPort, 4000u);
  EXPECT_EQ(applied.logPort, 6000u);
}

// Each case edits a fresh offline DVR named "Gate 1" and presses OK. The case then expects either
// the model's one message with the focus on the named field, or acceptance. Either way it checks
// the name field's text afterwards.
TEST(ClientInfoViewTest, OkRefusesWithTheModelsMessageAndFocusesTheField) {
  struct Case {
    const char* what;
    std::function<void(ClientInfoView&)> edit;
    const char* message;  // nullptr: accepted
    const char* focus;
    const char* name_shown;  // the name field afterwards
  };
  // Names are trimmed before the checks, so "   " counts as empty and the field shows "". "LOBBY"
  // matches Taken's "Lobby" without regard to case. "GATE 1" is accepted as the client's own name.
  const Case cases[] = {
      {"spaces only", [](ClientInfoView& v) { Type(Child<QLineEdit>(v, "name"), "   "); }, "Name can't be empty!",
       "name", ""},
      {"a slash", [](ClientInfoView& v) { Type(Child<QLineEdit>(v, "name"), "Gate/Cam"); },
       "Name can't include the following char:\n\\ / : * ? \" < > |", "name", "Gate/Cam"},
      {"another client's name", [](ClientInfoView& v) { Type(Child<QLineEdit>(v, "name"), "LOBBY"); },
       "This name \"LOBBY\" already exists.", "name", "LOBBY"},
      {"a port out of range",
       [](ClientInfoView& v) {
         Child<QRadioButton>(v, "manual_connection")->click();
         Type(Child<QLineEdit>(v, "data_port"), "70000");
       },
       "Please enter an integer between 1 and 65535.", "data_port", "Gate 1"},
      {"an empty port",
       [](ClientInfoView& v) {
         Child<QRadioButton>(v, "manual_connection")->click();
         Type(Child<QLineEdit>(v, "mobile_port"), "");
       },
       "Please enter an integer between 1 and 65535.", "mobile_port", "Gate 1"},
      {"surrounding spaces are trimmed", [](ClientInfoView& v) { Type(Child<QLineEdit>(v, "name"), "  Gate-Cam "); },
       nullptr, "", "Gate-Cam"},
      {"its own name in other letters", [](ClientInfoView& v) { Type(Child<QLineEdit>(v, "name"), "GATE 1"); },
       nullptr, "", "GATE 1"},
  };
  // Each case gets its own context and model, so messages and changes from one case do not reach
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingContext rc;
    // An offline record keeps the name editable, unlike the online case above.
    ClientInfoDialog model = ClientInfoDialog::ForRecord(Record("Gate 1", kClientDvr, /*online=*/false), Taken, {});
    ClientInfoView view(model, rc.context);
    view.show();
    c.edit(view);
    Child<QPushButton>(view, "ok")->click();
    // Even a refused OK leaves the trimmed name in the field, as the spaces-only case shows.
    EXPECT_EQ(Child<QLineEdit>(view, "name")->text().toStdString(), c.name_shown);
    if (c.message == nullptr) {
      EXPECT_TRUE(rc.texts().empty());
      EXPECT_EQ(view.result(), QDialog::Accepted);
      EXPECT_EQ(model.name, c.name_shown);
    } else {
      EXPECT_EQ(rc.texts(), std::vector<std::string>{c.message});
      EXPECT_TRUE(view.isVisible());
      EXPECT_EQ(FocusName(view), c.focus);
    }
  }
}

// Return inside the address box starts a new line rather than pressing OK, and the line break
// reaches the model as "\n".
TEST(ClientInfoViewTest, AnEditOfTheAddressEnablesOkAndReachesTheModel) {
  RecordingContext rc;
  ClientInfoDialog model = ClientInfoDialog::ForNew(kClientEmapServer, Taken, {});
  ClientInfoView view(model, rc.context);
  view.show();
  Type(Child<QLineEdit>(view, "name"), "Map Room");
  auto* address = Child<QPlainTextEdit>(view, "address");
  address->setFocus();
  // keyClicks on the plain-text edit fires textChanged, which is what enables OK for an address
  // edit.
  QTest::keyClicks(address, "1 Harbour Road");
  QTest::keyClick(address, Qt::Key_Return);
  QTest::keyClicks(address, "Dock 4");
  Child<QPushButton>(view, "ok")->click();
  EXPECT_EQ(view.result(), QDialog::Accepted);
  EXPECT_EQ(model.address, "1 Harbour Road\nDock 4");
}

// The areas "West" and "east" are listed after the root in letter order that ignores case. Entry 0
// maps back to the client type's root name.
TEST(MoveClientViewTest, ListsTheRootThenTheAreasAndHandsOverTheChoice) {
  RecordingContext rc;
  // The arguments give the client's name, its type's root, the areas in any order, and an empty
  // last argument.
  console::MoveClientDialog model("Gate 1", "Control Center List", {"West", "east"}, {});
  MoveClientView view(model, rc.context);
  view.show();
  EXPECT_EQ(Child<QLabel>(view, "prompt")->text(), "Move  \"Gate 1\"  to");
  auto* target = Child<QComboBox>(view, "target");
  // Three entries appear: the root plus the two areas.
  ASSERT_EQ(target->count(), 3);
  EXPECT_EQ(target->itemText(0), " [ Root ]");
  EXPECT_EQ(target->itemText(1), "east");
  EXPECT_EQ(target->itemText(2), "West");
  EXPECT_EQ(target->currentIndex(), 0);

  Child<QPushButton>(view, "ok")->click();
  EXPECT_EQ(model.target(), "Control Center List") << "entry 0 is the root of the client's type";
  // A second OK after picking entry 2 hands "West" to the model.
  target->setCurrentIndex(2);
  Child<QPushButton>(view, "ok")->click();
  EXPECT_EQ(view.result(), QDialog::Accepted);
  EXPECT_EQ(model.target(), "West");
}

// Return in the name field triggers Go. The name reaches the model as typed, with the edit limited
// to 32 characters.
TEST(FindClientViewTest, GoHandsTheNameOver) {
  RecordingContext rc;
  console::FindClientDialog model;
  FindClientView view(model, rc.context);
  view.show();
  EXPECT_EQ(view.windowTitle(), "Find");
  auto* name = Child<QLineEdit>(view, "name");
  EXPECT_EQ(name->maxLength(), 32);
  Type(name, "gate 1");
  QTest::keyClick(name, Qt::Key_Return);  // "Go" is the default button
  EXPECT_EQ(view.result(), QDialog::Accepted);
  EXPECT_EQ(model.name, "gate 1");
}

}  // namespace
}  // namespace kex::gatekeep::qt
