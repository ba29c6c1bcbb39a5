#include "ledgerview/app/ledgerview_app.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/kex_mutex.h"
#include "common/language/language.h"
#include "common/qtui/message_sink.h"
#include "ledgerview/core/log_settings.h"
#include "ledgerview/qt/main_window.h"
#include "platform/data_root.h"
#include "platform/debug_output.h"
#include "platform/registry.h"
#include "platform/this_process.h"
#include "platform/window_raise.h"

namespace kex::ledgerview {

namespace fs = std::filesystem;

namespace {

void Fail(const std::string& what) { std::fprintf(stderr, "ledgerview: %s\n", what.c_str()); }

// The language file: beside the program, else in the data root.
fs::path LanguageFile(const platform::DataRoot& root) {
  auto program = platform::ThisProgramPath();
  if (program.ok()) {
    const fs::path beside = program->parent_path() / "Ledgerview.xml";
    std::error_code ec;
    if (fs::exists(beside, ec)) return beside;
  }
  return root.Path("Ledgerview.xml");
}

}  // namespace

int RunLedgerview(int argc, char** argv) {
  bool open_today = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).find(kOpenTodayArgument) != std::string_view::npos) open_today = true;
  }
  Result<platform::DataRoot> root = platform::DataRoot::OpenDefault();
  if (!root.ok()) {
    Fail("No Privilege! " + root.status().ToString());
    return 1;
  }
  auto hklm = platform::Registry::Open(*root, platform::Hive::kLocalMachine);
  auto hkcu = platform::Registry::Open(*root, platform::Hive::kCurrentUser);
  if (!hklm.ok() || !hkcu.ok()) {
    Fail("No Privilege! " + (hklm.ok() ? hkcu.status() : hklm.status()).ToString());
    return 1;
  }

  CKexMutex single(*root, std::string(kSingleInstanceMutex));
  const CKexMutex::LockResult locked = single.Lock(3);
  if (locked == CKexMutex::LockResult::kTimedOut) {
    // Another browser runs: bring its window forward and give way.
    if (auto handle = platform::ReadWindowHandle(**hkcu, kSettingsKey, kWindowValue); handle.ok() && *handle != 0) {
      Status raised = platform::RequestRaise(*root, kRaiseMessage, *handle);
      if (!raised.ok()) Fail(raised.ToString());
    }
    return 0;
  }
  if (locked == CKexMutex::LockResult::kFailed) Fail("the single-instance mutex cannot be used");

  QApplication app(argc, argv);
  language::CLanguage language(language::LanguageBuild::kProgram, root->Path("VIDOZADE.INI"));
  language.LoadXml(LanguageFile(*root));
  TextLookup lookup;
  if (language.IsLoaded()) lookup = [&language](std::string_view key) { return language.GetText(key); };

  qtui::QtMessageSink messages(std::string(kMessageTitle), language.IsRightToLeft());
  MainWindowEnv env;
  env.hklm = hklm->get();
  env.lookup = lookup;
  env.language = &language;
  env.messages = &messages;
  env.today = [] { return LocalToday(platform::Clock::System()); };
  env.default_log_folder = root->Path("Log").string();
  std::error_code ec;
  env.current_folder = fs::current_path(ec).string();
  MainWindow window(std::move(env));
  window.show();
  if (open_today) QTimer::singleShot(0, &window, [&window] { window.OpenDays(1); });

  const uint32_t handle = platform::ThisWindowHandle();
  if (Status s = platform::PublishWindowHandle(**hkcu, kSettingsKey, kWindowValue, handle); !s.ok()) {
    Fail("hLedgerview: " + s.ToString());
  }
  auto listener = platform::RaiseListener::Start(*root, kRaiseMessage, handle, [&window] {
    platform::DebugOutput("ledgerview: a second start asked for this window\n");
    QMetaObject::invokeMethod(&window, &MainWindow::Raise, Qt::QueuedConnection);
  });
  if (!listener.ok()) Fail("raise requests: " + listener.status().ToString());
  window.raise();
  window.activateWindow();

  const int code = app.exec();
  if (listener.ok()) listener->reset();
  (void)platform::RemoveWindowHandle(**hkcu, kSettingsKey, kWindowValue);
  return code;
}

}  // namespace kex::ledgerview
