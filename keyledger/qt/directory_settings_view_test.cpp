/*
 * Tests the directory settings dialog through its widgets, found by object name, against a real
 * DirectorySettingsModel and a FakeBackend. Each test builds a Fixture, shows the dialog, clicks
 * or types as a user would, then checks the widgets, the model's form, the messages recorded in
 * MessageLog and what the backend received. Listing and synchronising run on the view's worker
 * thread. With `hold` set, the fake backend blocks that thread, so a test can see the busy state
 * before it calls Release. WaitIdle then pumps events until the queued result has reached the
 * view.
 */
#include "keyledger/qt/directory_settings_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "keyledger/dialogs/directory_settings_model.h"
#include "keyledger/qt/testing/fake_services.h"
#include "keyledger/qt/testing/view_fixture.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::DirectoryGroupRow;
using dialogs::DirectoryPassReport;
using testing::FakeServices;
using testing::MessageLog;

constexpr char kGuidA[] = "{0A000000-0000-0000-0000-00000000000A}";
constexpr char kGuidB[] = "{0B000000-0000-0000-0000-00000000000B}";
constexpr char kGuidC[] = "{0C000000-0000-0000-0000-00000000000C}";

// A directory in use with a stored service password; A mapped as Supervisor.
dialogs::DirectorySettingsSnapshot Configured() {
  // Starts from a saved setup whose form matches the settings, so OK or Synchronise now finds
  // nothing changed unless a test edits a field.
  dialogs::DirectorySettingsSnapshot s;
  s.settings.server.server = "dc1.example.org";
  s.settings.server.user = "cn=svc,dc=example,dc=org";
  s.settings.server.directory_mode = true;
  s.settings.group_map = {{kGuidA, directory::kLevelCodeSupervisor}};
  s.password_set = true;
  s.mode_in_force = true;
  return s;
}

// Answers from plain fields. With `hold` set, ListGroups and SynchroniseNow
// wait until Release() (called from the GUI thread).
class FakeBackend : public dialogs::DirectoryBackend {
 public:
  // Runs on the view's worker thread. It records the settings and password it was called with, so
  // a test can check that listing used the typed form and not the saved one.
  Result<std::vector<DirectoryGroupRow>> ListGroups(const directory::DirectorySettings& settings,
                                                    std::optional<std::string> password) override {
    // Blocks here while `hold` is set, before anything is recorded. Until Release, `lists` stays 0
    // and the view stays busy.
    Wait();
    {
      // Taken because this runs on the worker thread, while the test thread reads the same fields
      // once WaitIdle returns.
      const std::lock_guard lock(mutex_);
      listed_with.push_back(settings);
      listed_password = std::move(password);
    }
    ++lists;
    // A failure set by the test wins over `groups`. The listing still counts as a call in `lists`.
    if (!list_failure.ok()) return list_failure;
    return groups;
  }
  // Keeps every saved settings value in order, so a test can count the saves and inspect each one.
  // It answers with `save_answer`, which is Ok unless the test sets a refusal.
  Status Save(const directory::DirectorySettings& settings, std::optional<std::string>) override {
    saved.push_back(settings);
    return save_answer;
  }
  // Also blocks while `hold` is set. `passes` counts only the passes that actually ran.
  DirectoryPassReport SynchroniseNow() override {
    Wait();
    ++passes;
    return report;
  }

  // Sets `hold` under the lock before notifying, so a worker woken in Wait sees the new value and
  // does not sleep again.
  void Release() {
    const std::lock_guard lock(mutex_);
    hold = false;
    released_.notify_all();
  }

  // Set before the view runs anything.
  bool hold = false;
  std::vector<DirectoryGroupRow> groups;
  Status list_failure;
  Status save_answer;
  DirectoryPassReport report;
  // Read on the GUI thread once the worker has ended.
  std::vector<directory::DirectorySettings> listed_with;
  std::optional<std::string> listed_password;
  std::vector<directory::DirectorySettings> saved;
  // Atomic because the worker increments it while the test thread may read it.
  std::atomic<int> lists{0};
  std::atomic<int> passes{0};

 private:
  // The predicate form also covers spurious wakeups and a Release that came before Wait. With
  // `hold` already false, Wait returns at once.
  void Wait() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return !hold; });
  }
  std::mutex mutex_;
  std::condition_variable released_;
};

// The member order matters. The view is built after the services, backend and model it refers to
// and is destroyed before them, so its destructor can join a worker that is still using the
// backend.
struct Fixture {
  explicit Fixture(dialogs::DirectorySettingsSnapshot snapshot = Configured())
      : model(std::move(snapshot), LookupOf(services)), view(model, backend, services) {}

  void Show() { testing::ShowActive(view); }
  template <typename W>
  W* Find(const char* name) {
    return testing::FindNamed<W>(view, name);
  }
  void Type(const char* name, const char* text) { testing::TypeInto(view, name, text); }
  // Replaces the box's text by typing, as a user would.
  void Retype(const char* name, const char* text) {
    auto* edit = Find<QLineEdit>(name);
    edit->setFocus();
    edit->selectAll();
    // Backspace after selectAll, then key clicks, make the line edit emit textEdited. setText
    // would not emit it, and the view would not pass the change on to the model.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }
  bool WaitIdle() {
    // qWaitFor processes events while it polls, so the queued result can reach the GUI thread and
    // clear busy(). It gives up after 5000 ms and returns false, which makes the caller's ASSERT
    // fail.
    return QTest::qWaitFor([&] { return !view.busy(); }, 5000);
  }

  FakeServices services;
  MessageLog messages;
  FakeBackend backend;
  dialogs::DirectorySettingsModel model;
  DirectorySettingsView view;
};

TEST(DirectorySettingsViewTest, PlainLdapShowsTheWarningAndNeedsNoCaFile) {
  Fixture f;
  f.Show();
  auto* tls = f.Find<QComboBox>("tls");
  auto* warning = f.Find<QLabel>("plainWarning");
  EXPECT_FALSE(warning->isVisible());
  // Emitting activated directly acts like a user's choice, whereas setCurrentIndex would not emit
  // activated.
  tls->activated(2);  // plain LDAP
  EXPECT_TRUE(warning->isVisible());
  EXPECT_NE(warning->text().indexOf("unencrypted"), -1);
  EXPECT_FALSE(f.Find<QLineEdit>("caFile")->isEnabled());
  EXPECT_FALSE(f.Find<QPushButton>("browseCa")->isEnabled());
  // Choosing LDAPS sets the port field to 636 as well as enabling the CA file box.
  tls->activated(1);  // LDAPS: the standard port follows
  EXPECT_FALSE(warning->isVisible());
  EXPECT_TRUE(f.Find<QLineEdit>("caFile")->isEnabled());
  EXPECT_EQ(f.Find<QLineEdit>("port")->text(), "636");
  EXPECT_EQ(f.model.form().tls, directory::TlsMode::kLdaps);

  EXPECT_FALSE(f.Find<QLabel>("kerberosNote")->isVisible());
  // Binding with the current credentials disables the user box, shows the Kerberos note and sets
  // the model's form.
  f.Find<QRadioButton>("bindCurrent")->click();
  EXPECT_TRUE(f.Find<QLabel>("kerberosNote")->isVisible());
  EXPECT_FALSE(f.Find<QLineEdit>("user")->isEnabled());
  EXPECT_TRUE(f.model.form().current_credentials);
}

TEST(DirectorySettingsViewTest, ListGroupsFillsTheMapWhileTheDialogWaits) {
  Fixture f;
  // Keeps the worker blocked inside ListGroups, so the busy state can be checked before the result
  // arrives.
  f.backend.hold = true;
  f.backend.groups = {{kGuidB, "Operators", "cn=Operators,dc=example,dc=org"},
                      {kGuidA, "Guards", "cn=Guards,dc=example,dc=org"}};
  f.Show();
  auto* table = f.Find<QTreeWidget>("groups");
  // Before any listing, the only row is the stored mapping, and its first column shows the group's
  // GUID.
  ASSERT_EQ(table->topLevelItemCount(), 1);  // the stored mapping, by GUID
  EXPECT_EQ(table->topLevelItem(0)->text(0), kGuidA);

  // Listed with what is typed, not yet saved.
  f.Retype("server", "dc2.example.org");
  // The listing must use this typed password and the retyped server, even though neither has been
  // saved.
  f.Type("password", "typed");
  auto* list = f.Find<QPushButton>("listGroups");
  list->click();
  EXPECT_FALSE(list->isEnabled());
  EXPECT_TRUE(f.Find<QLabel>("listBusy")->isVisible());
  EXPECT_FALSE(f.Find<QPushButton>("syncNow")->isEnabled());
  EXPECT_FALSE(f.Find<QPushButton>("ok")->isEnabled());
  // reject is what Escape and the window's close button call. While the worker runs it must leave
  // the dialog open.
  f.view.reject();  // Escape or the close button: the dialog stays
  EXPECT_TRUE(f.view.isVisible());

  f.backend.Release();
  ASSERT_TRUE(f.WaitIdle());
  EXPECT_TRUE(list->isEnabled());
  EXPECT_FALSE(f.Find<QLabel>("listBusy")->isVisible());
  ASSERT_EQ(f.backend.listed_with.size(), 1u);
  EXPECT_EQ(f.backend.listed_with[0].server.server, "dc2.example.org");
  EXPECT_EQ(f.backend.listed_password, "typed");
  EXPECT_TRUE(f.backend.saved.empty());

  // The backend returned Operators first, yet the rows are expected in the order Guards,
  // Operators, with the name in column 0 and the DN in column 1.
  ASSERT_EQ(table->topLevelItemCount(), 2);
  EXPECT_EQ(table->topLevelItem(0)->text(0), "Guards");
  EXPECT_EQ(table->topLevelItem(1)->text(0), "Operators");
  EXPECT_EQ(table->topLevelItem(1)->text(1), "cn=Operators,dc=example,dc=org");
  auto* guards = f.Find<QComboBox>("level0");
  auto* operators = f.Find<QComboBox>("level1");
  EXPECT_EQ(guards->currentText(), "Supervisor");  // kept
  EXPECT_EQ(operators->currentText(), "None");
  ASSERT_EQ(operators->count(), 4);
  // Choosing kLevelCodeUser for Operators is expected to add B with code 1. A keeps code 3, the
  // Supervisor level from Configured.
  operators->activated(directory::kLevelCodeUser);
  EXPECT_EQ(f.model.Settings().group_map,
            (std::vector<directory::GroupMapEntry>{{kGuidA, 3}, {kGuidB, 1}}));
}

TEST(DirectorySettingsViewTest, ListingAsksTheFormFirstAndShowsAFailure) {
  struct Case {
    const char* what;
    const char* server;
    Status failure;
    int lists;
    const char* message;
  };
  // With no server, the model refuses before the backend is called (0 listings). With an
  // unreachable server, the backend is called once and its text follows the view's prefix. In both
  // cases exactly one message is shown and the map keeps its one stored row.
  const Case cases[] = {
      {"no server", "", Status::Ok(), 0, "Enter the name or address of the directory server."},
      {"server unreachable", "dc1.example.org", Status::TimedOut("no answer from dc1.example.org"), 1,
       "The groups could not be read: no answer from dc1.example.org"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.backend.list_failure = c.failure;
    f.Show();
    f.Retype("server", c.server);
    f.Find<QPushButton>("listGroups")->click();
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.backend.lists.load(), c.lists);
    ASSERT_EQ(f.messages.shown.size(), 1u);
    EXPECT_EQ(f.messages.shown[0].text, c.message);
    EXPECT_EQ(f.Find<QTreeWidget>("groups")->topLevelItemCount(), 1);  // unchanged
  }
}

TEST(DirectorySettingsViewTest, SynchroniseNowShowsTheReport) {
  Fixture f;
  f.backend.hold = true;
  // The last four numbers are the ones the expected text shows as added, updated, removed and
  // skipped.
  f.backend.report = {true, "", 12, 3, 1, 0};
  f.Show();
  auto* sync = f.Find<QPushButton>("syncNow");
  // The form is unchanged from Configured, so the pass starts with no question and no save.
  sync->click();  // nothing changed: no question
  EXPECT_TRUE(f.messages.shown.empty());
  EXPECT_FALSE(sync->isEnabled());
  EXPECT_FALSE(f.Find<QPushButton>("listGroups")->isEnabled());
  EXPECT_EQ(f.Find<QLabel>("syncResult")->text(), "Synchronising...");
  f.backend.Release();
  ASSERT_TRUE(f.WaitIdle());
  EXPECT_TRUE(sync->isEnabled());
  EXPECT_EQ(f.Find<QLabel>("syncResult")->text(), "Synchronised: 12 added, 3 updated, 1 removed, 0 skipped.");
  EXPECT_TRUE(f.backend.saved.empty());
}

TEST(DirectorySettingsViewTest, AChangedFormIsSavedBeforeSynchronisingWhenTheUserAgrees) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    Fixture f;
    // A failed report. Its text must show up in syncResult after the "Synchronisation failed: "
    // prefix.
    f.backend.report = {false, "the server refused the credentials"};
    f.messages.answer = yes;
    f.Show();
    // Changes the form, so Synchronise now must ask first. The answer comes from
    // `messages.answer`.
    f.Find<QCheckBox>("automatic")->click();
    f.Find<QPushButton>("syncNow")->click();
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(f.messages.shown.size(), 1u);
    EXPECT_EQ(f.messages.shown[0].text, "Save the settings and synchronise now?");
    // Answering yes saves once, with automatic set, and then runs one pass. Answering no does
    // neither, and the result label stays empty.
    EXPECT_EQ(f.backend.saved.size(), yes ? 1u : 0u);
    EXPECT_EQ(f.backend.passes.load(), yes ? 1 : 0);
    EXPECT_EQ(f.Find<QLabel>("syncResult")->text(),
              yes ? "Synchronisation failed: the server refused the credentials" : "");
    if (yes) {
      EXPECT_TRUE(f.backend.saved[0].server.automatic);
    }
  }
}

TEST(DirectorySettingsViewTest, ARefusedSaveKeepsTheDialogOpen) {
  Fixture f;
  // A refusal from the backend on save. Its text is shown as it stands.
  f.backend.save_answer = Status::InvalidArgument("The CA file /etc/ssl/none.pem cannot be read.");
  f.Show();
  f.Find<QPushButton>("ok")->click();
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_EQ(f.messages.shown[0].text, "The CA file /etc/ssl/none.pem cannot be read.");
  EXPECT_TRUE(f.view.isVisible());

  // A form refusal never reaches the library and puts the focus on its box.
  f.Retype("port", "0");
  // Port 0 is refused by the model, so the backend is never called: the save count stays 1 and the
  // port box gets the focus.
  f.Find<QPushButton>("ok")->click();
  ASSERT_EQ(f.messages.shown.size(), 2u);
  EXPECT_EQ(f.messages.shown[1].text, "The port must be a number from 1 to 65535.");
  EXPECT_EQ(QApplication::focusWidget(), f.Find<QLineEdit>("port"));
  EXPECT_EQ(f.backend.saved.size(), 1u);

  f.Retype("port", "3268");
  f.backend.save_answer = Status::Ok();
  f.Find<QPushButton>("ok")->click();
  EXPECT_FALSE(f.view.isVisible());
  // Only after a save the backend accepts does the dialog close as Accepted, with the retyped port
  // 3268 in the second save.
  EXPECT_EQ(f.view.result(), QDialog::Accepted);
  ASSERT_EQ(f.backend.saved.size(), 2u);
  EXPECT_EQ(f.backend.saved[1].server.port, 3268);
}

TEST(DirectorySettingsViewTest, CancelSavesNothing) {
  Fixture f;
  f.Show();
  // Both a typed change and a mode change are made, and Cancel must still save neither.
  f.Type("server", ".local");
  f.Find<QCheckBox>("directoryMode")->click();
  f.Find<QPushButton>("cancel")->click();
  EXPECT_FALSE(f.view.isVisible());
  EXPECT_EQ(f.view.result(), QDialog::Rejected);
  EXPECT_TRUE(f.backend.saved.empty());
}

// An end-to-end test drives the dialog from outside through the state file:
// the dialog writes it when KEX_DIALOG_STATE_FILE is set.
TEST(DirectorySettingsViewTest, WritesTheStateFileWithTheMapsRows) {
  kex::testing::TempRoot root;
  const std::filesystem::path file = root.path() / "state.json";
  // Must be set before the Fixture builds the view. It is unset right after, so the test passes
  // only if the view reads it while being built.
  ASSERT_EQ(setenv("KEX_DIALOG_STATE_FILE", file.c_str(), 1), 0);
  Fixture f;
  unsetenv("KEX_DIALOG_STATE_FILE");
  f.Show();
  // Waits up to 3000 ms for the file, because the probe may write it only after the dialog is
  // shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(file); }, 3000));
  QFile in(QString::fromStdString(file.string()));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QJsonObject state = QJsonDocument::fromJson(in.readAll()).object();
  EXPECT_EQ(state["name"].toString(), "directorySettings");
  const QJsonObject widgets = state["widgets"].toObject();
  EXPECT_EQ(widgets["server"].toObject()["text"].toString(), "dc1.example.org");
  EXPECT_FALSE(widgets["plainWarning"].toObject()["visible"].toBool());
  EXPECT_EQ(widgets["level0"].toObject()["text"].toString(), "Supervisor");
  const QJsonArray rows = state["tree"].toArray();
  ASSERT_EQ(rows.size(), 1);
  // The map's one stored row shows the group's GUID, as on screen before any listing.
  EXPECT_EQ(rows[0].toObject()["text"].toString(), kGuidA);
}

TEST(DirectorySettingsViewTest, DestroyingTheViewWaitsForItsWorker) {
  FakeServices services;
  MessageLog messages;
  FakeBackend backend;
  // Blocks the pass, so the view is still busy when it is destroyed.
  backend.hold = true;
  dialogs::DirectorySettingsModel model(Configured(), LookupOf(services));
  auto view = std::make_unique<DirectorySettingsView>(model, backend, services);
  testing::ShowActive(*view);
  // The form is unchanged, so the click starts the pass at once, with no question.
  testing::FindNamed<QPushButton>(*view, "syncNow")->click();
  ASSERT_TRUE(view->busy());
  // Released from another thread after 100 ms, because the GUI thread will be blocked inside
  // view.reset() until the pass ends.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    backend.Release();
  });
  // Returns only after the worker has ended, which is why `passes` is already 1 on the next line.
  view.reset();  // waits for the pass; its answer is dropped with the view
  EXPECT_EQ(backend.passes.load(), 1);
  release.join();
  // Processes the queued result call that the worker posted, after the view is gone. The test
  // expects this to reach nothing and not crash.
  QApplication::processEvents();  // nothing left to deliver to the view
}

}  // namespace
}  // namespace kex::keyledger::qt
