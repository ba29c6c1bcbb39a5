// keyledger-dialog-screenshots FOLDER: pictures of the account library's
// dialogs with the library's own texts, as docs/images shows them: the Login
// dialog (also right to left) during a count-down, the First Execution
// dialog, Change Password with its strength meter, the two-account
// confirmation, the token code, the Valid Group List (also right to left),
// the DVR Group dialog, the privilege sheet (alone, as the lower half of
// the account setup window shows it) and the directory settings with the
// directory's groups listed.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>

#include "keyledger/api/texts.h"
#include "keyledger/dialogs/change_password_model.h"
#include "keyledger/dialogs/confirm_model.h"
#include "keyledger/dialogs/directory_settings_model.h"
#include "keyledger/dialogs/dvr_lists_model.h"
#include "keyledger/dialogs/first_run_model.h"
#include "keyledger/dialogs/login_model.h"
#include "keyledger/dialogs/password_setup_session.h"
#include "keyledger/dialogs/privilege_pages.h"
#include "keyledger/dialogs/sheet_editor.h"
#include "keyledger/qt/change_password_view.h"
#include "keyledger/qt/confirm_view.h"
#include "keyledger/qt/directory_settings_view.h"
#include "keyledger/qt/dvr_group_view.h"
#include "keyledger/qt/first_run_view.h"
#include "keyledger/qt/login_view.h"
#include "keyledger/qt/password_setup_view.h"
#include "keyledger/qt/privilege_sheet_view.h"
#include "keyledger/qt/token_code_view.h"
#include "keyledger/qt/valid_group_list_view.h"
#include "keyledger/qt/view_support.h"
#include "keyledger/qt/testing/fake_setup.h"
#include "keyledger/store/templates.h"

namespace {

namespace dialogs = kex::keyledger::dialogs;
namespace qt = kex::keyledger::qt;
using kex::keyledger::PrivilegeSet;

// The library's texts; nothing else is asked while a picture is taken.
class Services : public dialogs::DialogServices {
 public:
  // Every service except Text and Look gives a fixed do-nothing answer, so no dialog can wait on
  // mail, hints or cancellation while it is captured.
  uint32_t version() const override { return dialogs::kDialogServicesVersion; }
  // TextIfAny supplies the library's own text for each key.
  std::string Text(std::string_view key) override { return kex::keyledger::TextIfAny(key); }
  dialogs::LanguageLook Look() override { return look; }
  std::optional<std::string> Hint(const std::string&) override { return std::nullopt; }
  bool MailAvailable() override { return true; }
  std::vector<dialogs::MailEntry> MailEntries() override { return {}; }
  void SendMail(const std::vector<dialogs::MailRecord>&) override {}
  void ResetLoginCancel() override {}
  bool LoginCancelSignalled() override { return false; }
  void Trace(std::string_view) override {}
  // Returned by value on each call: main flips right_to_left between pictures, and each view built
  // afterwards picks the new value up.
  dialogs::LanguageLook look;
};

dialogs::TextLookup Lookup(Services& s) {
  // The lambda keeps a reference, so the services object must outlive every model built with it;
  // main's does.
  return [&s](std::string_view key) { return s.Text(key); };
}

void Type(QWidget& dialog, const char* name, const char* text) {
  if (auto* edit = dialog.findChild<QLineEdit*>(name)) {
    edit->setFocus();
    edit->setText(QString::fromUtf8(text));
    // setText does not emit textEdited, so it is emitted by hand to run the view's handlers for
    // typing, as a user's keystrokes would.
    edit->textEdited(edit->text());
  } else if (auto* box = dialog.findChild<QComboBox*>(name)) {
    // A combo box only gets its edit text; no signal is forced.
    box->setEditText(QString::fromUtf8(text));
  }
}

// Shows the dialog (a run begins), lets `fill` type into it, and saves it.
bool Save(QWidget& dialog, const std::filesystem::path& file, const std::function<void()>& fill = {}) {
  dialog.show();
  dialog.raise();
  // A few event-loop passes let the dialog lay out and start before typing, and then let the
  // typing's effects paint before the grab.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  if (fill) fill();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // grab() renders the widget alone, so the picture does not depend on other windows on screen.
  const bool ok = dialog.grab().save(QString::fromStdString(file.string()), "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.c_str());
  // The dialog is hidden so the next one has the screen; a failed write is reported through the
  // return value to main's exit code.
  dialog.hide();
  return ok;
}

// A small site: six DVRs in two groups.
struct Site {
  // Six DVRs numbered 0-5 by position; Front holds 0, 1 and 5 and Yard holds 2, 3 and 4.
  Site() {
    const char* const names[] = {"Lobby", "Main Gate", "Car Park", "Warehouse", "Loading Bay", "Reception"};
    for (int32_t i = 0; i < 6; ++i) {
      kex::keyledger::DvrEntry d;
      d.in_use = true;
      d.name = names[i];
      d.number = i;
      dvrs.push_back(d);
    }
    groups.push_back({true, "Front", 0, {0, 1, 5}});
    groups.push_back({true, "Yard", 1, {2, 3, 4}});
  }
  std::vector<kex::keyledger::DvrEntry> dvrs;
  std::vector<kex::keyledger::DvrGroup> groups;
};

// A directory the picture's dialog never asks: its groups are merged in
// beforehand.
class QuietDirectory : public dialogs::DirectoryBackend {
 public:
  // Empty lists and Ok statuses are returned; the groups the picture shows come from Merge
  // beforehand.
  kex::Result<std::vector<dialogs::DirectoryGroupRow>> ListGroups(const kex::keyledger::directory::DirectorySettings&,
                                                                  std::optional<std::string>) override {
    return std::vector<dialogs::DirectoryGroupRow>{};
  }
  kex::Status Save(const kex::keyledger::directory::DirectorySettings&, std::optional<std::string>) override {
    return kex::Status::Ok();
  }
  // An empty report, since no synchronisation runs.
  dialogs::DirectoryPassReport SynchroniseNow() override { return {}; }
};

// A directory in use: StartTLS with the company's CA, a service account,
// every hour, three of its groups mapped.
dialogs::DirectorySettingsSnapshot SampleDirectory() {
  namespace directory = kex::keyledger::directory;
  // Only the settings the page shows are filled; every other field keeps its default.
  dialogs::DirectorySettingsSnapshot s;
  s.settings.general.ca_file = "/etc/ssl/certs/corp-root-ca.pem";
  directory::ServerSettings& server = s.settings.server;
  server.directory_mode = true;
  server.server = "dc1.corp.example";
  server.user = "CN=svc-kex,OU=Service Accounts,DC=corp,DC=example";
  server.users_container = "OU=Staff,DC=corp,DC=example";
  server.groups_container = "OU=Groups,DC=corp,DC=example";
  server.automatic = true;
  server.interval_minutes = 60;
  // The map's keys are the same group identifiers SampleGroups lists, so those rows show a mapped
  // level.
  s.settings.group_map = {{"{6B29FC40-CA47-1067-B31D-00DD010662DA}", directory::kLevelCodeSupervisor},
                          {"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", directory::kLevelCodeUser},
                          {"{21EC2020-3AEA-1069-A2DD-08002B30309D}", directory::kLevelCodePowerUser}};
  s.password_set = true;
  s.mode_in_force = true;
  return s;
}

std::vector<dialogs::DirectoryGroupRow> SampleGroups() {
  // Five groups: the three mapped ones plus two that stay unmapped.
  return {{"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", "Guards", "CN=Guards,OU=Groups,DC=corp,DC=example"},
          {"{21EC2020-3AEA-1069-A2DD-08002B30309D}", "Control Room", "CN=Control Room,OU=Groups,DC=corp,DC=example"},
          {"{6B29FC40-CA47-1067-B31D-00DD010662DA}", "Security Managers",
           "CN=Security Managers,OU=Groups,DC=corp,DC=example"},
          {"{7C9E6679-7425-40DE-944B-E07FC1F90AE7}", "Facilities", "CN=Facilities,OU=Groups,DC=corp,DC=example"},
          {"{A8098C1A-F86E-11DA-BD1A-00112444BE1E}", "Reception", "CN=Reception,OU=Groups,DC=corp,DC=example"}};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // A usage error exits with 2; a failed picture makes the program exit with 1 at the end.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  Services services;
  bool ok = true;

  // The login picture is taken twice. The look must be set before the view is built, and ApplyLook
  // then lays the window out for it.
  for (const bool rtl : {false, true}) {
    services.look.right_to_left = rtl;
    dialogs::LoginModel model({{"admin", "operator", "night-shift"}, 30, 60, true}, Lookup(services));
    qt::LoginView view(model, services);
    qt::ApplyLook(view, services.look);
    // Save is called before && ok, so one failed picture never skips the later ones.
    ok = Save(view, folder / (rtl ? "keyledger-login-rtl.png" : "keyledger-login.png"),
              [&] { Type(view, "id", "operator"); }) &&
         ok;
  }
  // Reset so the dialogs that follow are left to right.
  services.look.right_to_left = false;
  {
    dialogs::FirstRunModel model(false, Lookup(services));
    qt::FirstRunView view(model, services);
    // The fields are filled before the dialog is shown; Save only shows and captures it.
    Type(view, "id", "supervisor");
    Type(view, "password", "Str0ng!pass");
    Type(view, "confirmation", "Str0ng!pass");
    Type(view, "hint", "the usual one");
    if (auto* box = view.findChild<QCheckBox*>("autoLogin")) box->setChecked(true);
    ok = Save(view, folder / "keyledger-first-run.png") && ok;
  }
  {
    dialogs::ChangePasswordModel model({"operator", false, true, true}, Lookup(services));
    qt::ChangePasswordView view(model, services);
    // click() is used rather than setChecked, so handlers tied to a user's click run as well.
    if (auto* box = view.findChild<QCheckBox*>("newPasswordCheck")) box->click();
    Type(view, "password", "old-secret");
    Type(view, "newPassword", "Night2Shift");
    Type(view, "confirmation", "Night2Shift");
    ok = Save(view, folder / "keyledger-change-password.png") && ok;
  }
  {
    dialogs::ConfirmModel model({true, {"admin", "operator"}, "Delete the recorded clip?", 0, 0}, Lookup(services));
    qt::ConfirmView view(model, services);
    ok = Save(view, folder / "keyledger-confirm.png", [&] {
           Type(view, "id", "admin");
           Type(view, "id2", "operator");
         }) &&
         ok;
  }
  {
    qt::TokenCodeView view(false, services);
    ok = Save(view, folder / "keyledger-token-code.png", [&] { Type(view, "code", "A7B2C9"); }) && ok;
  }
  const Site site;
  for (const bool rtl : {false, true}) {
    services.look.right_to_left = rtl;
    // A new model and view per direction, so each reads the look in force when it is built.
    dialogs::ValidGroupListModel model(site.dvrs, site.groups, false, Lookup(services));
    qt::ValidGroupListView view(model, services);
    ok = Save(view, folder / (rtl ? "keyledger-valid-group-list-rtl.png" : "keyledger-valid-group-list.png"), [&] {
           auto* tree = view.findChild<QTreeWidget*>("groups");
           // Selects the first DVR of the first group when there is one, so the picture shows a
           // selection.
           if (tree != nullptr && tree->topLevelItemCount() > 0 && tree->topLevelItem(0)->childCount() > 0) {
             tree->setCurrentItem(tree->topLevelItem(0)->child(0));
           }
         }) &&
         ok;
  }
  services.look.right_to_left = false;
  {
    dialogs::DvrGroupDialogModel model(site.dvrs, site.groups, 1, Lookup(services));
    qt::DvrGroupView view(model, services);
    ok = Save(view, folder / "keyledger-dvr-group.png") && ok;
  }
  {
    // A User's Station page: the level allows the first eight cameras and
    // most functions.
    dialogs::PrivilegeSheetModel model(dialogs::ReadPageDefinitions(dialogs::MeminiText(), Lookup(services)),
                                       Lookup(services));
    // Every page starts zeroed; only page 0's granted and editable masks are set.
    PrivilegeSet sets[kex::keyledger::kPageSlots] = {};
    kex::keyledger::LevelTemplate level{};
    sets[0].camera_mask = 0x0F;
    sets[0].fn = 0x2A7F;
    sets[0].fn2 = 0x0001;
    level.pages[0].editable.camera_mask = 0xFF;
    level.pages[0].editable.audio_mask = 0xFF;
    level.pages[0].editable.fn = 0x7FFF;
    level.pages[0].editable.fn2 = 0x0003;
    // Load gives the model the sets and the level template; Reload then refreshes the sheet's
    // widgets from the model.
    model.Load(sets, level);
    qt::PrivilegeSheetView view(model, services.look);
    view.Reload();
    view.resize(view.sizeHint());  // wider than a new window's default on the small offscreen screen
    ok = Save(view, folder / "keyledger-privilege-pages.png") && ok;
    // The Portal page with its connection time limited to 300 seconds.
    sets[4].fn = 0x8007;
    sets[4].fn2 = 300;
    level.pages[4].editable = level.pages[0].editable;
    level.pages[4].editable.fn = 0xFFFF;
    model.Load(sets, level);
    view.Reload();
    // Tab 2, the third page, which kPictures below also names portal.
    view.setCurrentIndex(2);
    ok = Save(view, folder / "keyledger-privilege-pages-portal.png") && ok;
  }
  {
    // The account setup window on a small store with the built-in level
    // templates: the User "op" shown, one picture per privilege page.
    dialogs::SetupSnapshot store = qt::testing::SmallStore();
    // Page numbers run from 1 while the pages array is 0-based, hence page - 1.
    for (int level = 0; level < 4; ++level) {
      for (int page = 1; page <= kex::keyledger::kPageSlots; ++page) {
        store.levels[static_cast<std::size_t>(level)].pages[page - 1] = kex::keyledger::BuiltinTemplate(level, page);
      }
    }
    for (auto& r : store.records) {
      const int level = kex::keyledger::LevelIndex(r.level);
      for (int page = 0; page < kex::keyledger::kPageSlots; ++page) {
        // Each record starts with its level's defaults; a record whose level is unknown
        // (LevelIndex below 0) takes level 0's.
        r.pages[page] = store.levels[static_cast<std::size_t>(level < 0 ? 0 : level)].pages[page].defaults;
      }
    }
    dialogs::PrivilegeSheetModel model(dialogs::ReadPageDefinitions(dialogs::MeminiText(), Lookup(services)),
                                       Lookup(services));
    qt::PrivilegeSheetView sheet(model, services.look);
    dialogs::SheetEditor editor(model);
    // Keeps the sheet in step whenever the editor loads an account's pages into the model.
    editor.set_on_load([&sheet] { sheet.Reload(); });
    qt::testing::FakeBackend backend;
    // The store is moved into the session; the sheet, editor and backend are declared before the
    // window, so they outlive it.
    dialogs::PasswordSetupSession session(std::move(store), backend, editor, Lookup(services));
    qt::PasswordSetupView window(session, services, &sheet);
    window.resize(900, 860);
    static const char* const kPictures[] = {"station", "replay", "portal", "control-center", "shroud", "other"};
    // At most six pictures, one per kPictures name; a sheet with fewer tabs gives fewer pictures.
    for (int tab = 0; tab < sheet.count() && tab < 6; ++tab) {
      const std::string file = std::string("keyledger-password-setup-") + kPictures[tab] + ".png";
      ok = Save(window, folder / file, [&] { sheet.setCurrentIndex(tab); }) && ok;
    }
  }
  {
    dialogs::DirectorySettingsModel model(SampleDirectory(), Lookup(services));
    // The sample groups are merged up front, because QuietDirectory's ListGroups returns none.
    model.Merge(SampleGroups());
    QuietDirectory backend;
    qt::DirectorySettingsView view(model, backend, services);
    if (auto* result = view.findChild<QLabel*>("syncResult")) {
      // The result label gets the model's own report text, so the picture shows a report worded as
      // the dialog words it.
      result->setText(QString::fromStdString(model.Report({true, "", 41, 2, 1, 0})));
    }
    ok = Save(view, folder / "directory-settings.png") && ok;
  }
  // Exits with 0 only when every picture was written.
  return ok ? 0 : 1;
}
