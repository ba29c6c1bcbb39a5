#include "gatekeep/app/window_host.h"

#include <QApplication>
#include <QMetaObject>

#include <cstdlib>
#include <optional>

#include "common/qtui/language_ui.h"
#include "gatekeep/qt/gui_gap_probe.h"
#include "gatekeep/qt/main_window.h"
#include "gatekeep/qt/qt_console_ui.h"

namespace kex::gatekeep::app {
namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
}

class QtWindowHost : public ConsoleWindowHost {
 public:
  QtWindowHost(int& argc, char** argv) : app_(argc, argv) {
    app_.setQuitOnLastWindowClosed(false);  // the console decides when it ends
  }

  console::ConsoleUi& MakeUi(const language::CLanguage* language, const TextLookup& lookup) override {
    qt::DialogContext context;
    context.lookup = lookup;
    context.language = language;
    ui_.emplace(context);
    return *ui_;
  }

  int Run(console::ConsoleController& console) override {
    // KEX_GUI_GAP_FILE: the benchmark's measure of the GUI thread's stalls.
    std::optional<qt::GuiGapProbe> probe;
    if (const char* file = std::getenv("KEX_GUI_GAP_FILE"); file != nullptr && *file != '\0') probe.emplace(file);
    qt::MainWindowOptions options;
    // KEX_CONSOLE_STATE_FILE: the window's state for tests that drive the
    // program from outside.
    if (const char* file = std::getenv("KEX_CONSOLE_STATE_FILE"); file != nullptr && *file != '\0') {
      options.state_file = file;
    }
    return qt::RunConsoleWindow(console, *ui_, std::move(options));
  }

  void Quit() override {
    QMetaObject::invokeMethod(&app_, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }

 private:
  QApplication app_;
  std::optional<qt::QtConsoleUi> ui_;
};

}  // namespace

std::unique_ptr<ConsoleWindowHost> MakeConsoleWindow(int& argc, char** argv, std::string* why) {
  if (!HasDisplay()) {
    if (why != nullptr) *why = "no display for the console window (DISPLAY is not set); run with --headless";
    return nullptr;
  }
  return std::make_unique<QtWindowHost>(argc, argv);
}

}  // namespace kex::gatekeep::app
