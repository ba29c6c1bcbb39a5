/*
 * Exercises DirectorySettingsModel against a fake library side. Each test builds a model from a
 * snapshot, mostly Configured(), edits the form or the map through its setters, then checks what
 * the model shows, refuses and sends. FakeBackend records every Save call and answers with a
 * chosen Status, so a test can tell whether a refusal stopped the call before the library. Texts
 * come either from testing::KeyTexts(), where the expectations show each message as its bracketed
 * key, or from NoTable(), with which the model falls back to its English wording. Most tests are
 * case tables run in a loop under SCOPED_TRACE, so a failing row names itself.
 */
#include "keyledger/dialogs/directory_settings_model.h"

#include <gtest/gtest.h>

#include <functional>

#include "keyledger/dialogs/test_texts.h"

namespace kex::keyledger::dialogs {
namespace {

using directory::TlsMode;
using State = GroupMapRow::State;

// Upper-case GUIDs; the merge test lists A in lower case to show that matching ignores letter
// case.
constexpr char kGuidA[] = "{0A000000-0000-0000-0000-00000000000A}";
constexpr char kGuidB[] = "{0B000000-0000-0000-0000-00000000000B}";
constexpr char kGuidC[] = "{0C000000-0000-0000-0000-00000000000C}";
constexpr char kGuidD[] = "{0D000000-0000-0000-0000-00000000000D}";

// A directory in use: server, service user with a stored password,
// synchronised every 30 minutes, two groups mapped.
DirectorySettingsSnapshot Configured() {
  DirectorySettingsSnapshot s;
  s.settings.server.server = "dc1.example.org";
  s.settings.server.port = 389;
  s.settings.server.user = "cn=svc,dc=example,dc=org";
  s.settings.server.automatic = true;
  s.settings.server.interval_minutes = 30;
  s.settings.server.directory_mode = true;
  // A maps to code 1 (User) and B to code 3 (Supervisor), the values the expectations read back
  // from Settings().group_map.
  s.settings.group_map = {{kGuidA, directory::kLevelCodeUser}, {kGuidB, directory::kLevelCodeSupervisor}};
  // With a stored password, an empty password box passes the save check and new_password() stays
  // nullopt.
  s.password_set = true;
  // In force and chosen agree, so a plain save brings no restart note.
  s.mode_in_force = true;
  return s;
}

// Answers an empty string for every key; the expectations show the model then uses its own English
// wording.
TextLookup NoTable() {
  return [](std::string_view) { return std::string(); };
}

// ListGroups answers an empty list and SynchroniseNow a default report; only Save has behaviour
// worth checking.
class FakeBackend : public DirectoryBackend {
 public:
  Result<std::vector<DirectoryGroupRow>> ListGroups(const directory::DirectorySettings&,
                                                    std::optional<std::string>) override {
    return std::vector<DirectoryGroupRow>{};
  }
  Status Save(const directory::DirectorySettings& settings, std::optional<std::string> password) override {
    saved.push_back(settings);
    passwords.push_back(std::move(password));
    return answer;
  }
  DirectoryPassReport SynchroniseNow() override { return {}; }

  // Left default-constructed, it counts as success: the mode test expects every save to go through
  // without setting it.
  Status answer;
  // One entry per Save call in both vectors, so their size counts the calls that reached the
  // library.
  std::vector<directory::DirectorySettings> saved;
  std::vector<std::optional<std::string>> passwords;
};

TEST(DirectorySettingsModelTest, OpensWithTheStoredSettings) {
  DirectorySettingsSnapshot s = Configured();
  s.settings.server.password = "leaked";  // never carried further
  s.settings.server.interval_minutes = 0x12C;  // only the low byte counts: 44
  // Nine is not one of the listed modes; the form is expected to open with kStartTls instead.
  s.settings.general.tls = static_cast<TlsMode>(9);
  s.settings.general.ca_file = "/etc/ssl/dc.pem";
  s.settings.group_map.push_back({kGuidC, 0});  // unmapped
  s.settings.group_map.push_back({kGuidD, 7});  // no level
  DirectorySettingsModel m(s, testing::KeyTexts());
  EXPECT_EQ(m.form().server, "dc1.example.org");
  EXPECT_EQ(m.form().port_text, "389");
  EXPECT_EQ(m.form().tls, TlsMode::kStartTls);
  EXPECT_EQ(m.form().interval_text, "44");
  EXPECT_EQ(m.form().password, "");
  // C is unmapped and D's level is out of range, so only A and B become rows.
  ASSERT_EQ(m.rows().size(), 2u);
  EXPECT_EQ(m.RowName(0), kGuidA);  // not named until the server is asked
  // Rows from the snapshot have not been listed yet, so the DN column shows the not-listed note.
  EXPECT_EQ(m.RowDn(0), "[IDS_AD_NOT_LISTED]");
  // Dropped rows and the adjusted interval are part of the opened state, so nothing counts as
  // changed.
  EXPECT_FALSE(m.changed());

  const directory::DirectorySettings out = m.Settings();
  EXPECT_EQ(out.server.password, "");
  EXPECT_EQ(out.server.interval_minutes, 44);
  EXPECT_EQ(out.general.ca_file, "/etc/ssl/dc.pem");
  // Only the two valid entries go back out, in their opened order.
  EXPECT_EQ(out.group_map, (std::vector<directory::GroupMapEntry>{{kGuidA, 1}, {kGuidB, 3}}));

  s.settings.server.interval_minutes = 0x100;  // low byte 0: the default is offered
  EXPECT_EQ(DirectorySettingsModel(s, NoTable()).form().interval_text, "60");
}

TEST(DirectorySettingsModelTest, ChecksInTheFormsOrder) {
  struct Case {
    const char* what;
    std::function<void(DirectorySettingsModel&)> edit;
    std::optional<DirectoryField> before_save;
    std::optional<DirectoryField> before_connecting;
    const char* text = nullptr;  // of the refusal before saving
  };
  using F = DirectoryField;
  // The ranges these rows pin down: port 1 to 65535 and interval 1 to 255, spaces around the
  // number accepted but a sign or inner space refused. CheckForConnection never looks at the
  // interval.
  const Case cases[] = {
      {"as stored", [](auto&) {}, std::nullopt, std::nullopt},
      {"server blank", [](auto& m) { m.set_server("   "); }, F::kServer, F::kServer, "[IDS_AD_NO_SERVER]"},
      {"server before port",
       [](auto& m) {
         // Both fields are bad; the server is reported because it is checked first.
         m.set_server("");
         m.set_port_text("x");
       },
       F::kServer, F::kServer},
      {"port 0", [](auto& m) { m.set_port_text("0"); }, F::kPort, F::kPort, "[IDS_AD_BAD_PORT]"},
      {"port 65536", [](auto& m) { m.set_port_text("65536"); }, F::kPort, F::kPort},
      {"port 65535", [](auto& m) { m.set_port_text("65535"); }, std::nullopt, std::nullopt},
      {"port spaced", [](auto& m) { m.set_port_text(" 636 "); }, std::nullopt, std::nullopt},
      {"port signed", [](auto& m) { m.set_port_text("+389"); }, F::kPort, F::kPort},
      {"port split", [](auto& m) { m.set_port_text("3 89"); }, F::kPort, F::kPort},
      {"port empty", [](auto& m) { m.set_port_text(""); }, F::kPort, F::kPort},
      {"port before user",
       [](auto& m) {
         // 99999 lies beyond 65535, so the port is refused before the empty user is reached.
         m.set_port_text("99999");
         m.set_user("");
       },
       F::kPort, F::kPort},
      {"user blank", [](auto& m) { m.set_user(" "); }, F::kUser, F::kUser, "[IDS_AD_NO_USER]"},
      {"no user with current credentials",
       [](auto& m) {
         // Signing in with the current credentials needs no user, so both checks pass.
         m.set_user("");
         m.set_current_credentials(true);
       },
       std::nullopt, std::nullopt},
      {"interval 0", [](auto& m) { m.set_interval_text("0"); }, F::kInterval, std::nullopt, "[IDS_AD_BAD_INTERVAL]"},
      {"interval 256", [](auto& m) { m.set_interval_text("256"); }, F::kInterval, std::nullopt},
      {"interval 255", [](auto& m) { m.set_interval_text("255"); }, std::nullopt, std::nullopt},
      {"user before interval",
       [](auto& m) {
         // The empty interval is also bad, but the user comes earlier in the form.
         m.set_user("");
         m.set_interval_text("");
       },
       F::kUser, F::kUser},
      {"interval unused when not automatic",
       [](auto& m) {
         // With automatic synchronisation off, the interval is not checked at all.
         m.set_automatic(false);
         m.set_interval_text("0");
       },
       std::nullopt, std::nullopt},
      {"no directory at all",
       [](auto& m) {
         // This form describes no directory, so saving passes, while connecting still needs a
         // server.
         m.set_server("");
         m.set_user("");
         m.set_automatic(false);
         m.set_directory_mode(false);
       },
       std::nullopt, F::kServer},
      {"no directory, port still a port",
       [](auto& m) {
         m.set_server("");
         m.set_automatic(false);
         m.set_directory_mode(false);
         // Even with no directory described, the save check still refuses a port that is no
         // number.
         m.set_port_text("x");
       },
       F::kPort, F::kServer},
      {"directory mode needs a server",
       [](auto& m) {
         // directory_mode stays on from Configured(), so the form still describes a directory and
         // needs a server.
         m.set_server("");
         m.set_automatic(false);
       },
       F::kServer, F::kServer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model per case, so one case's edits never reach the next.
    DirectorySettingsModel m(Configured(), testing::KeyTexts());
    c.edit(m);
    const std::optional<FormRefusal> save = m.CheckForSave();
    const std::optional<FormRefusal> connect = m.CheckForConnection();
    EXPECT_EQ(save ? std::optional(save->field) : std::nullopt, c.before_save);
    EXPECT_EQ(connect ? std::optional(connect->field) : std::nullopt, c.before_connecting);
    // The text and title are compared only where a case names a text.
    if (c.text != nullptr && save) {
      EXPECT_EQ(save->message.text, c.text);
      EXPECT_EQ(save->message.title, "[IDS_AD_TITLE]");
    }
  }
}

TEST(DirectorySettingsModelTest, AnEmptyPasswordBoxKeepsTheStoredPassword) {
  struct Case {
    bool stored;
    const char* typed;
    std::optional<std::string> sent;
    bool refused;
    const char* placeholder;
  };
  // Each row gives whether a password is stored, what is typed, what should reach the library,
  // whether saving is refused, and the placeholder shown.
  const Case cases[] = {
      {true, "", std::nullopt, false, "[IDS_AD_PASSWORD_KEPT]"},
      {true, "n3w", "n3w", false, "[IDS_AD_PASSWORD_KEPT]"},
      {false, "", std::nullopt, true, ""},
      {false, "first", "first", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored ? "stored, " : "none, ") + c.typed);
    DirectorySettingsSnapshot s = Configured();
    s.password_set = c.stored;
    DirectorySettingsModel m(s, testing::KeyTexts());
    EXPECT_EQ(m.PasswordPlaceholder(), c.placeholder);
    m.set_password(c.typed);
    EXPECT_EQ(m.new_password(), c.sent);
    const std::optional<FormRefusal> refusal = m.CheckForSave();
    // The only refusal is the row with nothing stored and nothing typed.
    EXPECT_EQ(refusal.has_value(), c.refused);
    if (refusal) {
      EXPECT_EQ(refusal->field, DirectoryField::kPassword);
    }

    FakeBackend backend;
    const SaveStep step = m.Save(backend);
    EXPECT_EQ(step.saved, !c.refused);
    // The remaining checks need a save that went through.
    if (c.refused) continue;
    ASSERT_EQ(backend.passwords.size(), 1u);
    EXPECT_EQ(backend.passwords[0], c.sent);
    // The password travels only as Save's separate argument, never inside the settings.
    EXPECT_EQ(backend.saved[0].server.password, "");
    // Once stored, the box is empty again and keeps it.
    EXPECT_EQ(m.form().password, "");
    EXPECT_EQ(m.new_password(), std::nullopt);
    EXPECT_EQ(m.PasswordPlaceholder(), "[IDS_AD_PASSWORD_KEPT]");
    // A typed password that has been saved no longer counts as a change.
    EXPECT_FALSE(m.changed());
  }
  DirectorySettingsSnapshot s = Configured();
  s.password_set = false;
  DirectorySettingsModel m(s, testing::KeyTexts());
  // With nothing stored and nothing typed, the save still passes because no password is needed.
  m.set_current_credentials(true);  // no password needed to sign in
  EXPECT_FALSE(m.CheckForSave().has_value());
}

TEST(DirectorySettingsModelTest, PlainLdapWarnsAndAStandardPortFollowsTheSecurity) {
  struct Case {
    TlsMode from;
    const char* port;
    TlsMode to;
    const char* port_after;
    bool warning;
  };
  // A port follows only when it reads as the old mode's default number: "0389" under plain counts
  // as 389 and becomes 636, an empty port takes the new default, and 3268 stays as typed.
  const Case cases[] = {
      {TlsMode::kStartTls, "389", TlsMode::kLdaps, "636", false},
      {TlsMode::kStartTls, "389", TlsMode::kPlain, "389", true},
      {TlsMode::kLdaps, "636", TlsMode::kPlain, "389", true},
      {TlsMode::kLdaps, "636", TlsMode::kStartTls, "389", false},
      {TlsMode::kStartTls, "3268", TlsMode::kLdaps, "3268", false},  // the administrator's own port stays
      {TlsMode::kStartTls, "", TlsMode::kLdaps, "636", false},
      {TlsMode::kPlain, "0389", TlsMode::kLdaps, "636", false},
      {TlsMode::kPlain, "389", TlsMode::kPlain, "389", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.from)) + " " + c.port + " -> " +
                 std::to_string(static_cast<int>(c.to)));
    DirectorySettingsSnapshot s = Configured();
    s.settings.general.tls = c.from;
    DirectorySettingsModel m(s, NoTable());
    m.set_port_text(c.port);
    m.set_tls(c.to);
    EXPECT_EQ(m.form().port_text, c.port_after);
    EXPECT_EQ(m.plain_warning(), c.warning);
    EXPECT_EQ(m.ca_file_enabled(), !c.warning);
    // The chosen security goes out in the general settings.
    EXPECT_EQ(m.Settings().general.tls, c.to);
  }
  DirectorySettingsModel m(Configured(), NoTable());
  // With NoTable this is the English wording of the warning.
  EXPECT_NE(m.Text(DirectoryText::kPlainWarning).find("unencrypted"), std::string::npos);
  EXPECT_FALSE(m.kerberos_note());
  m.set_current_credentials(true);
  EXPECT_TRUE(m.kerberos_note());
  EXPECT_FALSE(m.credentials_enabled());
}

TEST(DirectorySettingsModelTest, MergeKeepsKnownLevelsAndShowsMappedGroupsTheServerLost) {
  struct Row {
    const char* guid;
    int level;
    State state;
  };
  struct Case {
    const char* what;
    std::vector<DirectoryGroupRow> listed;
    std::vector<Row> rows;
  };
  // Mapped when the dialog opens: A as User, B as Supervisor.
  const Case cases[] = {
      {"all listed, by name; the GUID's letter case does not matter",
       {{kGuidB, "Security", "cn=Security,dc=x"},
        {kGuidD, "operators", "cn=operators,dc=x"},
        {"{0a000000-0000-0000-0000-00000000000a}", "Guards", "cn=Guards,dc=x"}},
       {{"{0a000000-0000-0000-0000-00000000000a}", 1, State::kListed},
        {kGuidD, 0, State::kListed},
        {kGuidB, 3, State::kListed}}},
      {"mapped groups not listed stay after the listed ones",
       {{kGuidD, "Operators", "cn=Operators,dc=x"}},
       {{kGuidD, 0, State::kListed}, {kGuidA, 1, State::kNotFound}, {kGuidB, 3, State::kNotFound}}},
      {"nothing listed", {}, {{kGuidA, 1, State::kNotFound}, {kGuidB, 3, State::kNotFound}}},
      {"a GUID listed twice is one row; a group without GUID none",
       {{kGuidC, "Staff", "cn=Staff,ou=a"}, {kGuidC, "Staff", "cn=Staff,ou=b"}, {"", "Odd", "cn=Odd"},
        {kGuidA, "Guards", "cn=Guards"}, {kGuidB, "Chiefs", "cn=Chiefs"}},
       {{kGuidB, 3, State::kListed}, {kGuidA, 1, State::kListed}, {kGuidC, 0, State::kListed}}},
      {"same name: by DN",
       {{kGuidC, "Staff", "cn=Staff,ou=b"}, {kGuidD, "staff", "cn=Staff,ou=a"}, {kGuidA, "Guards", "cn=G"},
        {kGuidB, "Guards", "cn=F"}},
       {{kGuidB, 3, State::kListed},
        {kGuidA, 1, State::kListed},
        {kGuidD, 0, State::kListed},
        {kGuidC, 0, State::kListed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from A and B mapped, so the unlisted ones show up as not found.
    DirectorySettingsModel m(Configured(), testing::KeyTexts());
    m.Merge(c.listed);
    ASSERT_EQ(m.rows().size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(m.rows()[i].guid_text, c.rows[i].guid);
      EXPECT_EQ(m.rows()[i].level_code, c.rows[i].level);
      EXPECT_EQ(m.rows()[i].state, c.rows[i].state);
    }
  }
}

TEST(DirectorySettingsModelTest, AGroupTheServerLostCanBeUnmappedAndThenGoes) {
  DirectorySettingsModel m(Configured(), testing::KeyTexts());
  // B is mapped but not listed, so it becomes a third, not-found row after the listed ones.
  m.Merge({{kGuidA, "Guards", "cn=Guards,dc=x"}, {kGuidD, "Operators", "cn=Operators,dc=x"}});
  ASSERT_EQ(m.rows().size(), 3u);
  EXPECT_EQ(m.rows()[2].guid_text, kGuidB);
  // A group the server did not list has no name, so its GUID stands in the name column.
  EXPECT_EQ(m.RowName(2), kGuidB);
  EXPECT_EQ(m.RowDn(2), "[IDS_AD_NOT_FOUND]");
  EXPECT_EQ(m.RowDn(1), "cn=Operators,dc=x");

  // Code 4 is beyond the four level choices (0 to 3); nothing changes.
  EXPECT_FALSE(m.SetLevel(1, 4));
  // Only rows 0 to 2 exist.
  EXPECT_FALSE(m.SetLevel(3, 1));
  EXPECT_TRUE(m.SetLevel(1, directory::kLevelCodePowerUser));  // Operators
  EXPECT_TRUE(m.SetLevel(2, 0));                               // B unmapped
  EXPECT_TRUE(m.changed());
  // Only mapped rows reach the map, in row order: A as User, D as Power User; the unmapped B is
  // left out.
  EXPECT_EQ(m.Settings().group_map,
            (std::vector<directory::GroupMapEntry>{{kGuidA, 1}, {kGuidD, 2}}));
  // B is now unmapped and still not listed, so this merge drops it.
  m.Merge({{kGuidA, "Guards", "cn=Guards,dc=x"}, {kGuidD, "Operators", "cn=Operators,dc=x"}});
  ASSERT_EQ(m.rows().size(), 2u);  // B is gone
  // D keeps the level set above, because levels follow the GUID across merges.
  EXPECT_EQ(m.rows()[1].level_code, directory::kLevelCodePowerUser);
}

TEST(DirectorySettingsModelTest, ReportTexts) {
  struct Case {
    DirectoryPassReport report;
    const char* text;
  };
  // A success ignores the message; a failure appends its message after a colon, or ends with a
  // full stop when there is none, and the message's text appears unchanged.
  const Case cases[] = {
      {{true, "", 12, 3, 1, 0}, "Synchronised: 12 added, 3 updated, 1 removed, 0 skipped."},
      {{true, "ignored", 0, 0, 0, 2}, "Synchronised: 0 added, 0 updated, 0 removed, 2 skipped."},
      {{false, "the server refused the credentials", 5, 0, 0, 0},
       "Synchronisation failed: the server refused the credentials"},
      {{false, "", 0, 0, 0, 0}, "Synchronisation failed."},
      {{false, "bad filter %s%d", 0, 0, 0, 0}, "Synchronisation failed: bad filter %s%d"},
  };
  DirectorySettingsModel m(Configured(), NoTable());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(m.Report(c.report), c.text);
  }
  // The Status message follows the English prefix, and the message kind is an error.
  const DialogMessage listing = m.ListFailed(Status::TimedOut("no answer from dc1.example.org:389"));
  EXPECT_EQ(listing.text, "The groups could not be read: no answer from dc1.example.org:389");
  EXPECT_EQ(listing.kind, MessageKind::kError);
}

TEST(DirectorySettingsModelTest, OkPassesARefusalOnAndStaysChanged) {
  DirectorySettingsModel m(Configured(), testing::KeyTexts());
  // The spaces are trimmed when the form becomes settings, as the second save shows.
  m.set_server("  dc2.example.org ");
  m.Merge({{kGuidA, "Guards", "cn=Guards"}});
  FakeBackend backend;
  backend.answer = Status::InvalidArgument("The CA file /etc/ssl/none.pem cannot be read.");
  // The library's refusal is shown as its own text, with error kind.
  const SaveStep refused = m.Save(backend);
  EXPECT_FALSE(refused.saved);
  ASSERT_TRUE(refused.message.has_value());
  EXPECT_EQ(refused.message->text, "The CA file /etc/ssl/none.pem cannot be read.");
  EXPECT_EQ(refused.message->kind, MessageKind::kError);
  EXPECT_TRUE(m.changed());
  // Still changed after a refusal, so a sync would ask to save first.
  EXPECT_EQ(m.PlanSync().kind, SyncPlan::Kind::kAsk);

  backend.answer = Status::Ok();
  const SaveStep saved = m.Save(backend);
  EXPECT_TRUE(saved.saved);
  EXPECT_FALSE(saved.message.has_value());  // the mode is the one in force
  ASSERT_EQ(backend.saved.size(), 2u);
  EXPECT_EQ(backend.saved[1].server.server, "dc2.example.org");
  // B was not listed but stays mapped until someone unmaps it.
  EXPECT_EQ(backend.saved[1].group_map, (std::vector<directory::GroupMapEntry>{{kGuidA, 1}, {kGuidB, 3}}));
  EXPECT_FALSE(m.changed());
  // After a successful save the form matches what was saved, so a sync runs at once.
  EXPECT_EQ(m.PlanSync().kind, SyncPlan::Kind::kRun);

  // A form refusal never reaches the library.
  m.set_port_text("0");
  const SaveStep form = m.Save(backend);
  EXPECT_FALSE(form.saved);
  EXPECT_EQ(form.focus, DirectoryField::kPort);
  // The count is still two, so the form refusal stopped the call before Save.
  EXPECT_EQ(backend.saved.size(), 2u);
}

TEST(DirectorySettingsModelTest, AModeOtherThanTheOneInForceTakesEffectAtRestart) {
  struct Case {
    bool in_force;
    bool chosen;
    bool note;
  };
  // The note comes exactly when the chosen mode differs from the one in force.
  const Case cases[] = {{true, true, false}, {true, false, true}, {false, true, true}, {false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in_force) + " -> " + std::to_string(c.chosen));
    DirectorySettingsSnapshot s = Configured();
    s.mode_in_force = c.in_force;
    DirectorySettingsModel m(s, testing::KeyTexts());
    m.set_directory_mode(c.chosen);
    FakeBackend backend;
    const SaveStep step = m.Save(backend);
    ASSERT_TRUE(step.saved);
    EXPECT_EQ(backend.saved[0].server.directory_mode, c.chosen);
    EXPECT_EQ(step.message.has_value(), c.note);
    if (step.message) {
      EXPECT_EQ(step.message->text, "[IDS_AD_MODE_RESTART]");
      // The note is information, not an error, and uses the restart text.
      EXPECT_EQ(step.message->kind, MessageKind::kInformation);
    }
  }
}

TEST(DirectorySettingsModelTest, SynchroniseNowSavesAChangedFormFirst) {
  struct Case {
    const char* what;
    DirectorySettingsSnapshot snapshot;
    std::function<void(DirectorySettingsModel&)> edit;
    SyncPlan::Kind kind;
    std::optional<DirectoryField> focus;
  };
  // Level changes and typed passwords count as changes that need saving. A refused plan names the
  // field: the "no directory" form passes the save check but is still refused at the server, as is
  // an empty snapshot.
  const Case cases[] = {
      {"saved settings", Configured(), [](auto&) {}, SyncPlan::Kind::kRun, std::nullopt},
      {"a level changed", Configured(), [](auto& m) { m.SetLevel(0, 2); }, SyncPlan::Kind::kAsk, std::nullopt},
      {"a password typed", Configured(), [](auto& m) { m.set_password("x"); }, SyncPlan::Kind::kAsk, std::nullopt},
      {"changed and wrong", Configured(), [](auto& m) { m.set_port_text("x"); }, SyncPlan::Kind::kRefused,
       DirectoryField::kPort},
      {"changed to no directory", Configured(),
       [](auto& m) {
         m.set_server("");
         m.set_automatic(false);
         m.set_directory_mode(false);
       },
       SyncPlan::Kind::kRefused, DirectoryField::kServer},
      {"nothing configured", DirectorySettingsSnapshot{}, [](auto&) {}, SyncPlan::Kind::kRefused,
       DirectoryField::kServer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirectorySettingsModel m(c.snapshot, testing::KeyTexts());
    c.edit(m);
    const SyncPlan plan = m.PlanSync();
    EXPECT_EQ(plan.kind, c.kind);
    EXPECT_EQ(plan.focus, c.focus);
    // Every plan other than running at once carries a message.
    EXPECT_EQ(plan.message.has_value(), c.kind != SyncPlan::Kind::kRun);
    if (c.kind == SyncPlan::Kind::kAsk) {
      EXPECT_EQ(plan.message->text, "[IDS_AD_SAVE_AND_SYNC]");
      // The question is asked with Yes and No buttons; on Yes the view saves and then runs.
      EXPECT_EQ(plan.message->buttons, MessageButtons::kYesNo);
    }
  }
}

// Without a language table every text still reads.
TEST(DirectorySettingsModelTest, EveryTextHasItsEnglishWording) {
  // Walks every DirectoryText value below kCount, so a new text without English wording fails
  // here.
  for (int i = 0; i < static_cast<int>(DirectoryText::kCount); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(DirectoryTextOf(NoTable(), static_cast<DirectoryText>(i)).empty());
  }
  // A level name comes from the table under its own key when there is a table.
  EXPECT_EQ(DirectoryTextOf(testing::KeyTexts(), DirectoryText::kLevelSupervisor), "[IDS_PWSET_G_SUPERVISOR]");
}

}  // namespace
}  // namespace kex::keyledger::dialogs
