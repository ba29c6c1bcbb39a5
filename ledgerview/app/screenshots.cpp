// Pictures of the browser for the documentation: the filter dialog and the
// first page of the print preview over today's events of the data root
// ($KEX_ROOT), written as PNG files.
//   ledgerview-screenshots <folder>
//   ledgerview-screenshots --screen <file>   the whole screen (a running
//                                            `ledgerview` on the display)
// Run it under a display (xvfb-run) for the system's fonts.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "common/qtui/message_sink.h"
#include "ledgerview/core/log_settings.h"
#include "ledgerview/filter/filter_dates.h"
#include "ledgerview/print/print_layout.h"
#include "ledgerview/qt/event_printer.h"
#include "ledgerview/qt/event_table_model.h"
#include "ledgerview/qt/filter_dialog.h"
#include "ledgerview/qt/main_window.h"
#include "ledgerview/qt/print_preview_dialog.h"
#include "platform/data_root.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;
using namespace kex;
using namespace kex::ledgerview;

bool Save(QWidget& widget, const fs::path& file) {
  widget.show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const bool ok = widget.grab().save(QString::fromStdString(file.string()), "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--screen") {
    QApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    const bool saved = screen != nullptr && screen->grabWindow(0).save(argv[2], "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", argv[2]);
    return saved ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder> | --screen <file>\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  QApplication app(argc, argv);
  auto root = platform::DataRoot::OpenDefault();
  if (!root.ok()) {
    std::fprintf(stderr, "%s\n", root.status().ToString().c_str());
    return 1;
  }
  auto hklm = platform::Registry::Open(*root, platform::Hive::kLocalMachine);
  if (!hklm.ok()) return 1;
  qtui::RecordingMessageSink messages;
  MainWindowEnv env;
  env.hklm = hklm->get();
  env.messages = &messages;
  env.today = [] { return LocalToday(platform::Clock::System()); };
  env.default_log_folder = root->Path("Log").string();
  env.current_folder = fs::current_path().string();
  MainWindow window(std::move(env));
  window.OpenDays(1);
  bool ok = true;

  FilterDialogModel& filter = window.filter_model();
  filter.type_on = true;
  filter.type_item = 1;
  filter.id_on = true;
  filter.id = "cam";
  FilterDialog filter_dialog(filter, {}, messages, &window);
  ok = Save(filter_dialog, out / "ledgerview-filter.png") && ok;

  EventPrinter printer(window.model(), window.list_view()->font(), ListMetricsOf(*window.list_view()), {});
  printer.set_title(PrintTitle({}, TitleSourceOf(window.document()), FormatDate));
  PrintPreviewDialog preview(window.printer(), printer, {}, &window);
  preview.resize(1020, 720);
  ok = Save(preview, out / "ledgerview-preview.png") && ok;
  return ok ? 0 : 1;
}
