// gatekeep-dialog-screenshots FOLDER: pictures of the console's dialogs with
// sample data, as docs/images shows them: Client Information for a DVR (in
// manual mode) and for an EMap server, Server Setup of a running server with
// failover on, the IP White List, Log Setup, and the notification window
// with a few notices.
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "gatekeep/console/client_dialogs.h"
#include "gatekeep/console/setup_dialogs.h"
#include "gatekeep/notify/notice_list.h"
#include "gatekeep/qt/client_views.h"
#include "gatekeep/qt/log_views.h"
#include "gatekeep/qt/notification_window.h"
#include "gatekeep/qt/server_setup_views.h"
#include "gatekeep/qt/white_list_view.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

namespace console = kex::gatekeep::console;
namespace notify = kex::gatekeep::notify;
namespace qt = kex::gatekeep::qt;
namespace text = kex::platform::text;

// Shows the window, lets `fill` change it, and saves it as a PNG.
bool Save(QWidget& window, const std::filesystem::path& file, const std::function<void()>& fill = {}) {
  // raise() brings the window to the front before it is captured.
  window.show();
  window.raise();
  // Several passes of the event loop let layout and painting settle before `fill` runs.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // `fill` runs only after the window is shown and laid out; after it, more passes let its changes
  // repaint.
  if (fill) fill();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  // grab() renders the widget itself into a pixmap; save() returns false when the PNG cannot be
  // written.
  const bool ok = window.grab().save(QString::fromStdString(file.string()), "PNG");
  // Each file gets one line of output, so a failed shot is visible without stopping the run.
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.c_str());
  // The window is hidden again, so the next shot shows only its own window.
  window.hide();
  return ok;
}

// Builds a sample client record of the given type; CopyToField fills the record's fixed text
// fields.
kex::gatekeep::PASS_CLIENT_INFO Client(const char* name, int type) {
  kex::gatekeep::PASS_CLIENT_INFO rec{};
  text::CopyToField(rec.name, name);
  text::CopyToField(rec.tel, "+1 555 0100");
  text::CopyToField(rec.fax, "+1 555 0101");
  text::CopyToField(rec.address, "12 Harbour Road\nDock 4");
  text::CopyToField(rec.manualIP, "192.168.7.20");
  rec.clientType = static_cast<int16_t>(type);
  // Manual setting is on only for a DVR, so the DVR picture shows the manual connection fields and
  // the EMap one shows the automatic mode.
  rec.manualSetting = type == kex::gatekeep::kClientDvr ? 1 : 0;
  return rec;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Exactly one argument, the output folder; exit code 2 means bad usage, 1 means some picture
  // failed and 0 means all were written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  qt::DialogContext context;
  // Each shot is written as `Save(...) && ok`, with Save first, so every picture is still
  // attempted after an earlier one failed.
  bool ok = true;

  {
    // The two trailing arguments are left empty.
    console::ClientInfoDialog model =
        console::ClientInfoDialog::ForRecord(Client("Gate 1", kex::gatekeep::kClientDvr), {}, {});
    qt::ClientInfoView view(model, context);
    ok = Save(view, folder / "gatekeep-client-dvr.png") && ok;
  }
  {
    console::ClientInfoDialog model =
        console::ClientInfoDialog::ForRecord(Client("Map Room", kex::gatekeep::kClientEmapServer), {}, {});
    qt::ClientInfoView view(model, context);
    ok = Save(view, folder / "gatekeep-client-emap.png") && ok;
  }
  {
    kex::gatekeep::ServerSettings settings;
    settings.auto_startup = true;
    settings.show_notify = true;
    settings.protect.authorized_id = "gatekeep";
    settings.protect.authorized_password = "secret";
    settings.protect.secure_mode = true;
    // Failover is switched on and one failover entry is filled, so the setup shows a populated
    // failover state.
    settings.protect.failover = true;
    kex::gatekeep::FailoverEntries failover;
    failover[0].address = "10.0.0.2";
    failover[0].authorized_id = "gatekeep";
    // running=true with the settings' own bind port pictures a server that is already listening.
    console::ServerSetupDialog model(settings, failover, /*running=*/true, settings.bind_port, {}, {});
    qt::ServerSetupView view(model, context);
    ok = Save(view, folder / "gatekeep-server-setup.png") && ok;
  }
  {
    // The first entry is a range (first to last); the second has last 0, which the white list
    // treats as one address alone.
    console::WhiteListEdit model({{*kex::gatekeep::ParseIpv4("192.168.7.0"), *kex::gatekeep::ParseIpv4("192.168.7.255")},
                                  {*kex::gatekeep::ParseIpv4("10.0.0.14"), 0}},
                                 {});
    qt::WhiteListView view(model, context);
    ok = Save(view, folder / "gatekeep-white-list.png") && ok;
  }
  {
    // The fake free-space probe reports 37 GiB, which is 37 × 1,073,741,824 = 39,728,447,488
    // bytes; starting from uint64_t keeps the product from overflowing int.
    const auto free_space = [](const std::filesystem::path&) -> kex::Result<uint64_t> {
      return uint64_t{37} * 1024 * 1024 * 1024;
    };
    // Default settings with running=false picture Log Setup for a stopped server.
    console::LogSetupDialog model(kex::gatekeep::ServerSettings{}, "/var/lib/gatekeep/Log", /*running=*/false,
                                  free_space, {});
    qt::LogSetupView view(model, context);
    ok = Save(view, folder / "gatekeep-log-setup.png") && ok;
  }
  {
    // 20 May 2026, 09:14 local time and a few minutes of disconnections.
    kex::platform::FakeClock clock{kex::platform::TimePoint(std::chrono::seconds(1779268440))};
    notify::NoticeList list;
    const struct {
      const char* name;
      const char* address;
      notify::NoticeKind kind;
    } notices[] = {{"Gate 1", "192.168.7.20", notify::kNoticeLogout},
                   {"Loading Bay", "192.168.7.31", notify::kNoticeAbnormal},
                   {"Map Room", "10.0.0.14", notify::kNoticeLogout},
                   {"North Fence", "192.168.9.4", notify::kNoticeAbnormal}};
    for (const auto& n : notices) {
      // The clock moves 97 s before each notice, so the four notices are 97 s apart, from +97 s to
      // +388 s after the start time.
      clock.Advance(std::chrono::seconds(97));
      list.Add(notify::MakeNotice(clock, n.kind, n.name, n.address));
    }
    // The notification window shows the list filled above.
    qt::NotificationWindow window(list, context);
    ok = Save(window, folder / "gatekeep-notifications.png") && ok;
  }
  // 0 only when every picture was written.
  return ok ? 0 : 1;
}
