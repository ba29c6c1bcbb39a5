#include "gatekeep/app/server_app.h"

#include <keyledger/keyledger.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <future>

#include "common/language/language.h"
#include "gatekeep/app/console_loop.h"
#include "gatekeep/app/control_commands.h"
#include "gatekeep/app/control_protocol.h"
#include "gatekeep/app/control_ui.h"
#include "gatekeep/console/headless_ui.h"
#include "gatekeep/server/network_server.h"
#include "gatekeep/startup/autorun.h"
#include "gatekeep/startup/console_handle.h"
#include "gatekeep/startup/server_crash_handler.h"
#include "gatekeep/startup/single_instance.h"
#include "platform/autostart_entry.h"
#include "platform/debug_output.h"
#include "platform/local_socket.h"
#include "platform/port_probe.h"
#include "platform/termination_signals.h"
#include "platform/this_process.h"

namespace kex::gatekeep::app {

namespace fs = std::filesystem;

namespace {

// How long a control request waits for the console thread (a dialog that the
// administrator keeps open holds requests back).
constexpr std::chrono::seconds kControlRequestWait{50};

void Log(std::string_view line) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::fprintf(stderr, "%s gatekeep: %.*s\n", stamp, static_cast<int>(line.size()), line.data());
}

class AutorunAdapter : public console::AutorunControl {
 public:
  explicit AutorunAdapter(AutorunEntry entry) : entry_(std::move(entry)) {}
  Status Install() override { return entry_.Install(); }
  Status Remove() override { return entry_.Remove(); }

 private:
  AutorunEntry entry_;
};

console::PortUse ProbePort(uint16_t port) {
  Result<platform::PortUse> use = platform::ProbeTcpPort(port);
  if (!use.ok()) return console::PortUse{true, use.status().message()};
  return console::PortUse{use->in_use, use->owner};
}

}  // namespace

std::string UsageText() {
  return "usage: gatekeep [--headless] [--root DIR] [--no-autorun] [/Auto]\n"
         "  (none)        the console window (needs a display); listening starts when\n"
         "                the settings say so, or at once with /Auto\n"
         "  --headless    run without a window (questions get their safe answers,\n"
         "                messages go to standard error); listening starts at once\n"
         "  --root DIR    the data root (default: $KEX_ROOT, then the user's folder)\n"
         "  --no-autorun  leave the desktop autostart entry alone while running\n";
}

Result<AppOptions> ParseArguments(const std::vector<std::string>& args) {
  AppOptions o;
  o.arguments = args;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--no-autorun") {
      o.autorun = false;
    } else if (a == "--root") {
      if (i + 1 >= args.size()) return Status::InvalidArgument("--root needs a folder");
      o.root = fs::path(args[++i]);
    } else if (a.find("Auto") != std::string::npos || a.find("/Service") != std::string::npos) {
      // The autorun entry's "/Auto" (the headless server listens at once anyway).
      o.auto_start = true;
    } else {
      return Status::InvalidArgument("unknown argument: " + a);
    }
  }
  return o;
}

int RunServer(const AppOptions& options, ConsoleWindowHost* window) {
  if (!options.headless && window == nullptr) {
    Log("the console window is not part of this build; run with --headless");
    return 2;
  }
  if (options.headless) window = nullptr;
  if (options.root) ::setenv("KEX_ROOT", options.root->c_str(), 1);
  Result<platform::DataRoot> root = platform::DataRoot::OpenDefault();
  if (!root.ok()) {
    Log("No Privilege! " + root.status().ToString());
    return 1;
  }
  platform::SetDebugOutputSink([](std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    Log(text);
  });
  Result<std::unique_ptr<platform::Registry>> hkcu = platform::Registry::Open(*root, platform::Hive::kCurrentUser);
  if (!hkcu.ok()) {
    Log("No Privilege! " + hkcu.status().ToString());
    return 1;
  }
  Result<SingleInstance> single = SingleInstance::Acquire(*root, **hkcu);
  if (!single.ok()) {
    Log(single.status().code() == Status::Code::kAlreadyExists
            ? "another server runs on this data root; it was asked to show itself"
            : single.status().ToString());
    return 1;
  }
  // Every session holds a socket: 12,000 of them and the server's own files.
  Result<uint64_t> files = platform::RaiseOpenFileLimit(12300);
  if (!files.ok() || *files < 12300) {
    Log("open-file limit " + (files.ok() ? std::to_string(*files) : files.status().ToString()) +
        ": fewer than 12,000 clients can be connected");
  }
  const auto start_time = std::chrono::system_clock::now();
  std::vector<std::string> restart_arguments;
  if (!options.arguments.empty()) restart_arguments.assign(options.arguments.begin() + 1, options.arguments.end());
  Status crash = InstallServerCrashHandler(*root, restart_arguments, start_time);
  if (!crash.ok()) Log("crash handler: " + crash.ToString());
  if (InitialPassword() != 1) {
    Log("the account library cannot start");
    return 1;
  }
  single->SetRunning();

  language::CLanguage language(language::LanguageBuild::kProgram, root->Path("VIDOZADE.INI"));
  if (fs::exists(root->Path("Gatekeep.xml"))) language.LoadXml(root->Path("Gatekeep.xml"));
  TextLookup lookup = [&language](std::string_view key) { return language.GetText(key); };

  Result<CipherKeys> keys = CipherKeys::Load(*root);
  if (!keys.ok()) {
    Log(keys.status().ToString());
    return 1;
  }
  server::NetworkOptions net;
  net.white_list_file = WhiteListPath(*root);
  Result<std::unique_ptr<server::NetworkServer>> network =
      server::NetworkServer::Create(*keys, platform::Clock::System(), net);
  if (!network.ok()) {
    Log("the network cannot start: " + network.status().ToString());
    return 1;
  }
  std::unique_ptr<AutorunAdapter> autorun;
  if (options.autorun) {
    Result<fs::path> program = platform::ThisProgramPath();
    if (program.ok()) {
      autorun = std::make_unique<AutorunAdapter>(
          AutorunEntry(**hkcu, *program, platform::AutostartEntry::DefaultFolder()));
    }
  }
  console::HeadlessUi headless(Log);
  RoutingUi ui(window != nullptr ? &window->MakeUi(language.IsLoaded() ? &language : nullptr, lookup) : &headless);
  console::KeyledgerLibrary accounts;
  LibraryAccountPort backup_accounts;
  console::ConsoleOptions copts(*root);
  copts.lookup = lookup;
  copts.auto_start = window == nullptr || options.auto_start;
  console::ConsoleServices services;
  services.ui = &ui;
  services.accounts = &accounts;
  services.backup_accounts = &backup_accounts;
  services.listener = network->get();
  services.autorun = autorun.get();
  services.port_probe = ProbePort;
  Result<std::unique_ptr<console::ConsoleController>> made = console::ConsoleController::Create(copts, services);
  if (!made.ok()) {
    Log(made.status().ToString());
    return 1;
  }
  console::ConsoleController& console = **made;
  (*network)->Attach(&console);
  if (std::optional<int> code = console.Start()) {
    (*network).reset();
    return *code;
  }

  std::optional<ConsoleLoop> loop;
  if (window == nullptr) loop.emplace(console);
  const ConsoleHandle handle = ThisConsoleHandle();
  Status published = PublishConsoleHandle(**hkcu, handle);
  if (!published.ok()) Log("hServer: " + published.ToString());
  auto raise = StartRaiseListener(*root, handle, [&console, &ui] {
    console.Post([&ui] { ui.RaiseWindow(); });
  });
  auto signals = platform::TerminationWatcher::Start([&loop, window](int signo) {
    Log("signal " + std::to_string(signo) + ": closing");
    if (window != nullptr) {
      window->Quit();
    } else {
      loop->Quit();
    }
  });
  if (!signals.ok()) Log(signals.status().ToString());

  // Control requests run on the console thread; the socket thread waits.
  std::mutex control_mu;
  const Status run_folder = root->EnsureDir(control::kSocketFolder).status();
  auto control = platform::LocalServer::Start(
      control::SocketPath(*root),
      [&](const std::string& text) {
        std::lock_guard<std::mutex> lock(control_mu);
        Result<control::Fields> request = control::DecodeRequest(text);
        if (!request.ok()) {
          return control::EncodeReply({2, "{\"result\":\"bad-request\"}\n"});
        }
        // A request answered "busy" must not run later: whoever moves its
        // state first decides (0 waiting, 1 running, 2 given up).
        struct Pending {
          std::promise<control::Reply> done;
          std::atomic<int> state{0};
        };
        auto pending = std::make_shared<Pending>();
        std::future<control::Reply> reply = pending->done.get_future();
        console.Post([&console, &ui, pending, fields = *request] {
          int waiting = 0;
          if (!pending->state.compare_exchange_strong(waiting, 1)) return;
          pending->done.set_value(ExecuteControl(console, ui, fields));
        });
        if (reply.wait_for(kControlRequestWait) != std::future_status::ready) {
          int waiting = 0;
          if (pending->state.compare_exchange_strong(waiting, 2)) {
            return control::EncodeReply({1, "{\"result\":\"busy\"}\n"});
          }
          reply.wait();  // it started meanwhile: its answer is the reply
        }
        return control::EncodeReply(reply.get());
      },
      root->shared_group());
  if (!control.ok()) Log("control channel: " + control.status().ToString() + " " + run_folder.ToString());
  Log("running on data root " + root->path().string());

  const int code = window != nullptr ? window->Run(console) : loop->Run();
  if (control.ok()) control->reset();
  console.RunPending();
  console.Shutdown();
  (void)RemoveConsoleHandle(**hkcu);
  if (raise.ok()) raise->reset();
  (*network).reset();
  made->reset();
  PassFreeLibrary();
  Log("stopped");
  return code;
}

}  // namespace kex::gatekeep::app
