// RunConsoleDialog: every dialog kind gets its view, OK and Cancel reach the
// console as true and false, and every view takes the language's texts,
// font and direction.
#include "gatekeep/qt/dialog_views.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <functional>
#include <memory>

#include "gatekeep/console/admin_dialogs.h"
#include "gatekeep/console/client_dialogs.h"
#include "gatekeep/console/setup_dialogs.h"
#include "gatekeep/qt/testing/view_test_support.h"
#include "platform/testing/temp_root.h"

namespace kex::gatekeep::qt {
namespace {

using testing::Child;
using testing::RecordingContext;
using testing::WhenModal;

// One case per dialog kind: the object name of the view to wait for, and a factory so each run
// gets a fresh model that no earlier run has touched.
struct KindCase {
  const char* view;  // the view's object name
  std::function<std::unique_ptr<console::ConsoleDialog>()> make;
};

std::vector<KindCase> AllKinds() {
  // Reports a fixed 1 GiB (1 << 30 bytes) free for any path, so the log setup case does not depend
  // on the machine's disk.
  const auto free_space = [](const std::filesystem::path&) -> Result<uint64_t> { return uint64_t{1} << 30; };
  ServerSettings settings;
  // The server setup and log setup cases capture these settings by value.
  settings.protect.authorized_id = "gate";
  return {
      {"admin_login", [] { return std::make_unique<console::AdminLoginDialog>(); }},
      {"admin_password", [] { return std::make_unique<console::ChangePasswordDialog>("", language::TextLookup{}); }},
      {"client_info",
       [] {
         // ForNew builds a new-client model; the name is set so the form starts with a client
         // name.
         auto d = std::make_unique<console::ClientInfoDialog>(console::ClientInfoDialog::ForNew(kClientDvr, {}, {}));
         d->name = "Gate 1";
         return d;
       }},
      {"move_client",
       [] {
         return std::make_unique<console::MoveClientDialog>("Gate 1", "DVR List", std::vector<std::string>{},
                                                         language::TextLookup{});
       }},
      {"find_client", [] { return std::make_unique<console::FindClientDialog>(); }},
      {"server_setup",
       [settings] {
         return std::make_unique<console::ServerSetupDialog>(settings, FailoverEntries{}, false, 3663,
                                                             console::PortProbe{}, language::TextLookup{});
       }},
      {"failover_entry",
       [] {
         FailoverEntry e;
         e.address = "10.0.0.2";
         e.authorized_id = "gate";
         return std::make_unique<console::FailoverEntryDialog>(e, language::TextLookup{});
       }},
      {"log_setup",
       [settings, free_space] {
         return std::make_unique<console::LogSetupDialog>(settings, "/srv/log", false, free_space,
                                                          language::TextLookup{});
       }},
  };
}

TEST(RunConsoleDialogTest, EachKindRunsItsViewAndReportsOkOrCancel) {
  // Each kind runs twice, once accepted and once cancelled, each time with a fresh context and
  // model.
  for (const KindCase& c : AllKinds()) {
    for (bool ok : {true, false}) {
      SCOPED_TRACE(std::string(c.view) + (ok ? " OK" : " Cancel"));
      RecordingContext rc;
      std::unique_ptr<console::ConsoleDialog> dialog = c.make();
      bool shown = false;
      // The callback acts as the person at the open view; `shown` proves that it ran.
      WhenModal(c.view, [&](QDialog& view) {
        shown = true;
        if (!ok) {
          view.reject();
        } else if (auto* go = view.findChild<QPushButton*>("go")) {
          go->click();
        } else {
          Child<QPushButton>(view, "ok")->setEnabled(true);  // Client Information waits for a change
          Child<QPushButton>(view, "ok")->click();
        }
      });
      // OK must give true and Cancel false.
      EXPECT_EQ(RunConsoleDialog(*dialog, rc.context, nullptr), ok);
      EXPECT_TRUE(shown);
      // No text may have been recorded through the context during the run.
      EXPECT_TRUE(rc.texts().empty());
    }
  }
}

TEST(RunConsoleDialogTest, ViewsTakeTheLanguagesTextsFontAndDirection) {
  language::CLanguage hebrew(language::MakeLangId(13, 1), language::LanguageBuild::kProgram, {});
  // Makes sure the language really is right-to-left before the views are checked for that
  // direction.
  ASSERT_TRUE(hebrew.IsRightToLeft());
  RecordingContext rc;
  rc.context.language = &hebrew;
  // Only two keys are translated, into bracketed texts that are easy to tell from the English
  // ones.
  rc.context.lookup = [](std::string_view key) -> std::string {
    if (key == "IDD_CLIENT_DATA") return "[client]";
    if (key == "CANCEL") return "[cancel]";
    return "";  // anything else: the English text
  };
  for (const KindCase& c : AllKinds()) {
    SCOPED_TRACE(c.view);
    std::unique_ptr<console::ConsoleDialog> dialog = c.make();
    WhenModal(c.view, [&](QDialog& view) {
      EXPECT_EQ(view.layoutDirection(), Qt::RightToLeft);
      EXPECT_EQ(view.font().pixelSize(), 12);  // the language font's height
      // Only the client info view has its title key checked.
      if (std::string(c.view) == "client_info") {
        EXPECT_EQ(view.windowTitle(), "[client]");
      }
      // Views without a "cancel" button skip this check.
      if (auto* cancel = view.findChild<QPushButton*>("cancel")) {
        EXPECT_EQ(cancel->text(), "[cancel]");
      }
      view.reject();
    });
    // The result is not checked, since every view here is rejected.
    RunConsoleDialog(*dialog, rc.context, nullptr);
  }
}

TEST(ChooseConsoleFileTest, BackupFilesAreSavedWithTheirExtensionAndOpenedOnlyWhenTheyExist) {
  kex::testing::TempRoot temp;
  RecordingContext rc;
  console::FileRequest save;
  save.mode = console::FileRequest::Mode::kSave;
  // The proposed name already carries the extension.
  save.proposed_name = "AuthBackup20260520.asb";
  save.default_extension = "asb";
  // The filter is given as description and pattern separated by '|', ending in '|'; the dialog
  // shows just the description with its pattern, as the checks below expect.
  save.filter = "Authentication Server Backup File (*.asb)|*.asb|";
  // The open request copies the save request and drops the proposed name, since an open dialog
  // offers none.
  console::FileRequest open = save;
  open.mode = console::FileRequest::Mode::kOpen;
  open.proposed_name.clear();

  std::unique_ptr<QFileDialog> save_dialog = BuildFileDialog(save, rc.context, nullptr);
  EXPECT_EQ(save_dialog->acceptMode(), QFileDialog::AcceptSave);
  // false means Qt asks before overwriting.
  EXPECT_FALSE(save_dialog->testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(save_dialog->nameFilters(), QStringList{"Authentication Server Backup File (*.asb)"});
  EXPECT_EQ(save_dialog->defaultSuffix(), "asb");
  std::unique_ptr<QFileDialog> open_dialog = BuildFileDialog(open, rc.context, nullptr);
  EXPECT_EQ(open_dialog->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(open_dialog->fileMode(), QFileDialog::ExistingFile);

  // A name typed without its extension gets it.
  WhenModal("file_dialog", [&](QDialog& d) {
    auto& dialog = static_cast<QFileDialog&>(d);
    dialog.setDirectory(QString::fromStdString(temp.path().string()));
    dialog.selectFile("night");
    d.accept();  // QFileDialog::accept, as the Save or Open button
  });
  // "night", typed without an extension, comes back as night.asb in the chosen directory.
  EXPECT_EQ(ChooseConsoleFile(save, rc.context, nullptr), temp.path() / "night.asb");

  // The file is written first, so the ExistingFile open dialog accepts its name.
  std::ofstream(temp.path() / "old.asb") << "backup";
  WhenModal("file_dialog", [&](QDialog& d) {
    auto& dialog = static_cast<QFileDialog&>(d);
    dialog.setDirectory(QString::fromStdString(temp.path().string()));
    dialog.selectFile("old.asb");
    d.accept();  // QFileDialog::accept, as the Save or Open button
  });
  EXPECT_EQ(ChooseConsoleFile(open, rc.context, nullptr), temp.path() / "old.asb");
  WhenModal("file_dialog", [](QDialog& d) { d.reject(); });
  // A rejected dialog gives nullopt.
  EXPECT_EQ(ChooseConsoleFile(open, rc.context, nullptr), std::nullopt);
}

}  // namespace
}  // namespace kex::gatekeep::qt
