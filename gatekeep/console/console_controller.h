// ConsoleController: the server console without a window. It owns the
// client directory, the event log, the settings, the administrator state, the
// backups and the maintenance worker, and it carries every rule of the
// console's commands; a Qt window, the headless server and tests all drive
// it through this one API and ask their questions through ConsoleUi.
//
// While no administrator is logged in the console is locked: every command
// but the administrator login answers kLocked and changes nothing.
//
// Thread-safety: the controller belongs to the console thread; every method
// runs there, except Post() and the ConsolePort reports, which are safe from
// any thread (the network side's threads use them the way they would post a
// window message; each report becomes posted work). All bookkeeping of logins
// and session ends (directory records, tree, online list, account library,
// event rows, notices) runs on the console thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/cipher/cipher_keys.h"
#include "gatekeep/backup/server_backup.h"
#include "gatekeep/console/account_library.h"
#include "gatekeep/console/admin_session.h"
#include "gatekeep/console/client_directory.h"
#include "gatekeep/console/console_services.h"
#include "gatekeep/console/console_texts.h"
#include "gatekeep/console/console_ui.h"
#include "gatekeep/console/maintenance_worker.h"
#include "gatekeep/console/online_list.h"
#include "gatekeep/console/server_config.h"
#include "gatekeep/console/setup_dialogs.h"
#include "gatekeep/console/window_layout.h"
#include "gatekeep/eventlog/event_log.h"
#include "gatekeep/natgate/upnp_control.h"
#include "gatekeep/notify/notice_list.h"
#include "gatekeep/notify/notice_queue.h"
#include "platform/clock.h"
#include "platform/data_root.h"

namespace kex::gatekeep::console {

enum class CommandResult {
  kDone,       // the command did its work
  kCancelled,  // the person said no or closed a dialog
  kLocked,     // no administrator is logged in
  kRefused,    // a rule refused it (a message was shown where one is due)
  kFailed,     // a store or the system failed (a message was shown)
};

// The console's timers.
enum ConsoleTimer : int {
  kTimerSaveDirectory = 2004,    // every 15 s
  kTimerConnectionCounters = 2005,  // every 30 s
  kTimerClientCount = 2006,      // every 5 s
};
inline constexpr int kSaveDirectoryIntervalMs = 15000;
inline constexpr int kConnectionCountersIntervalMs = 30000;
inline constexpr int kClientCountIntervalMs = 5000;

struct ConsoleOptions {
  explicit ConsoleOptions(platform::DataRoot program_root) : root(std::move(program_root)) {}

  platform::DataRoot root;                                 // the program folder and the settings
  const platform::Clock* clock = &platform::Clock::System();  // not owned
  TextLookup lookup;          // the language table; empty: the built-in texts
  FreeSpaceQuery free_space;  // empty: the file system's answer
  bool auto_start = false;    // "/Auto" was on the command line
  std::string repair_tool = "sqlite3";  // the tool that recovers a damaged event database
  natgate::UPnPOptions upnp;  // how the router is found for the port mapping
};

// The parts the console drives; none is owned, all must outlive it.
struct ConsoleServices {
  ConsoleUi* ui = nullptr;
  AccountLibrary* accounts = nullptr;
  AccountBackupPort* backup_accounts = nullptr;
  ServiceListener* listener = nullptr;
  AutorunControl* autorun = nullptr;  // may be null: no autorun entry
  PortProbe port_probe;               // empty: every port counts as free
};

// The "client count" message (1559) of the console to itself.
enum class ClientCountMessage : int {
  kOfferAccount = 1,   // no accounts: offer to create one
  kAdminLogin = 2,     // ask for the administrator login
  kRefreshStatus = 4,  // show the number of clients online
};

// Where the failover list goes (1561).
enum class ServerInfoTarget : int {
  kOneClient = 1,   // the client that just logged in
  kAllClients = 2,  // every online client (the list changed)
};

// Which directory buttons a selection enables.
struct DirectoryButtons {
  bool add_area = false;
  bool add_client = false;
  bool remove = false;
  bool edit = false;
  bool find = false;
};

// A row of the details list: its label and its value.
struct DetailRow {
  std::string label;
  std::string value;

  bool operator==(const DetailRow&) const = default;
};
inline constexpr std::size_t kDetailRows = 6;

// Starts the log browser `program` with `arguments`, detached from the
// console; an error names what went wrong. The window supplies it (the
// desktop's way of starting a program), tests record the call.
using ProgramStarter =
    std::function<Status(const std::filesystem::path& program, const std::vector<std::string>& arguments)>;

// The named mutex the log browser holds while it runs.
inline constexpr std::string_view kLogBrowserMutex = "XKexPassLogSingleInstanceMutex";
// The argument that makes the log browser open today's events.
inline constexpr std::string_view kLogBrowserTodayArgument = "/#Kex#";

// Where the log browser is looked for, in order, given the folder of the
// console's program: beside it (installed), then where the build tree puts
// it (<build>/gatekeep/app/gatekeep and <build>/ledgerview/ledgerview).
std::vector<std::filesystem::path> LogBrowserCandidates(const std::filesystem::path& program_folder);

class ConsoleController : public ConsolePort {
 public:
  // Opens the settings and makes the event log, the directory, the backup
  // object and the maintenance worker. When the settings cannot be opened it
  // shows "No Privilege!" and fails: the program ends.
  static Result<std::unique_ptr<ConsoleController>> Create(ConsoleOptions options, ConsoleServices services);
  // Stops the maintenance worker. Call Exit() or Shutdown() first to save.
  ~ConsoleController() override;
  ConsoleController(const ConsoleController&) = delete;
  ConsoleController& operator=(const ConsoleController&) = delete;

  // The console's start-up: the secure layer check, the directory (with the
  // reconciliation with the account library and, on an empty server, the
  // offer to import a backup), today's event database, the tree, the DVR
  // count, the automatic start of the service, the retention run, and the
  // administrator prompt (posted). nullopt when the console is up; otherwise
  // the exit code the program ends with.
  std::optional<int> Start();

  // ---- Posted work ----
  // Queues `work` for the console thread. Safe from any thread; `wake` (see
  // set_wake) is called when the work is the first in an empty queue.
  void Post(std::function<void()> work);
  void set_wake(std::function<void()> wake) { wake_ = std::move(wake); }
  // Runs the work posted so far, in order. Console thread.
  void RunPending();
  // Runs posted work in order until the queue is empty or `budget` has
  // passed, running at least one piece (a window's thread stays responsive
  // through a storm of reports). True when work is left: no wake comes for
  // it, the caller runs it later.
  bool RunPendingFor(std::chrono::steady_clock::duration budget);
  // The "client count" message: offers to create an account, asks for the
  // administrator login, or refreshes the status line with `online`.
  void HandleClientCount(ClientCountMessage what, std::size_t online);
  // Sends the failover list: to the client of `conn_handle` (empty entries
  // while failover is off), or to every online client.
  void HandleSendServerInfo(ServerInfoTarget target, uint32_t conn_handle);
  // Notices are waiting in the queue (lParam 1); others are ignored.
  void HandleDisconnectNotice(intptr_t lparam);

  // ---- ConsolePort: reports of the network side (any thread) ----
  // Each posts its bookkeeping to the console thread. Logins and session
  // ends reported before the service stopped are dropped there: the stop has
  // recorded every client offline already.
  void ReportLoginAccepted(LoginAccepted login) override;
  void ReportLoginRefused(LoginRefused refusal) override;
  void ReportSessionEnded(SessionEnded end) override;
  std::optional<PASS_CLIENT_INFO> FindClient(std::string_view name) const override {
    return directory_->clients().Find(name);
  }
  std::array<uint8_t, 1024> LoginServerInfo() const override;

  // Set when the program must end (a directory that cannot be read after an
  // import): the exit code.
  std::optional<int> exit_requested() const { return exit_code_; }

  // ---- State shown by the window ----
  bool locked() const { return !admin_.logged_in(); }
  bool running() const { return running_; }
  bool closed() const { return closed_; }
  std::string Title() const;
  std::string StatusLine() const;
  DirectoryButtons Buttons() const;
  TreeItem selected() const { return directory_->tree().selected(); }

  ClientDirectory& directory() { return *directory_; }
  EventLog& event_log() { return *log_; }
  ServerConfig& config() { return *config_; }
  OnlineList& online() { return online_; }
  notify::NoticeQueue& notices() { return notices_; }
  const notify::NoticeList& notice_list() const { return notice_list_; }
  notify::NoticeList& notice_list() { return notice_list_; }
  // The language table the console's texts come from (may be empty).
  const TextLookup& lookup() const { return options_.lookup; }
  MaintenanceWorker& worker() { return *worker_; }

  // ---- Administrator ----
  CommandResult Login();
  CommandResult Logout();
  CommandResult ChangePassword();

  // ---- Service and settings ----
  CommandResult ToggleService();
  CommandResult StartService();
  CommandResult StopService();
  CommandResult ServerSetup();
  CommandResult LogSetup();
  // The account library's setup window over `parent_window`; a window closed
  // with OK (the library answers 1) logs the settings event.
  CommandResult PasswordSetup(uint64_t parent_window = 0);
  // "View Notification": greyed while the service is stopped.
  CommandResult ViewNotification();
  // The router button of "Server Setup": whether a UPnP gateway answers
  // (blocks up to the discovery bound), and the mapping of `port` on it to
  // this machine. The dialog shows the result.
  bool RouterMappingSupported();
  Status MapPortOnRouter(uint32_t port);
  // The window's sizes as they are when it closes.
  Status SaveWindowSizes(uint32_t width, uint32_t height, uint32_t list_width) {
    return config_->SaveWindowSizes(width, height, list_width);
  }

  // ---- Backups ----
  CommandResult ExportBackup();
  CommandResult ImportBackup();

  // ---- Directory ----
  // Selects `item` (kNoItem clears the selection).
  CommandResult Select(TreeItem item);
  // A new area under the selection, selected; the view then starts the
  // in-place rename of the new item (BeginRename).
  CommandResult AddArea();
  // Whether `item` may be renamed in place; marks the directory changed when
  // it may (the rename command).
  bool BeginRename(TreeItem item);
  // The end of an in-place rename with `text`. kNameExists shows its
  // message; the view then starts the edit again.
  RenameOutcome EndRename(TreeItem item, std::string_view text);
  CommandResult DeleteSelected();
  CommandResult AddClient();
  CommandResult EditClient();
  CommandResult MoveClient();
  CommandResult FindClient();
  // "Not support in this version!".
  CommandResult NotSupported();

  // ---- The main window (console_window.cpp) ----
  // The sizes the window opens with, as stored (raised to their minimums).
  WindowSizes StoredWindowSizes() const;
  // The close box and Exit of the window: ignored while locked; otherwise
  // stores the window's sizes (raised to 600 x 480 and lists 386), then takes
  // Exit()'s closing path, which may still be cancelled.
  CommandResult CloseWindow(const WindowSizes& sizes);
  // A row of the online list was selected: selects the client `item` in the
  // tree and expands its parent.
  CommandResult SelectOnlineClient(TreeItem item);
  // The details list for the selection: name, address ("0.0.0.0" while
  // offline), tel, fax, postal address, login time (a space while offline);
  // every value a single space when no client is selected.
  std::array<DetailRow, kDetailRows> Details() const;
  // A double click on details row `row`: its label and value in a message.
  CommandResult ShowDetailRow(std::size_t row);
  // "Export Account..." is greyed when the directory is empty and the account
  // library holds no DVR and no accounts.
  bool ExportAvailable();
  // Whether the log browser runs: another process holds kLogBrowserMutex.
  bool LogBrowserRunning() const;
  // "View Log": starts the log browser found among LogBrowserCandidates of
  // `program_folder` with kLogBrowserTodayArgument (a browser that runs
  // already is brought forward by the one started). Says so when there is
  // none or it does not start.
  CommandResult ViewLog(const std::filesystem::path& program_folder, const ProgramStarter& start);
  // "AD Setup": the account library's directory-settings dialog; a message
  // when the library has none.
  CommandResult DirectorySettings();

  // ---- Timers and closing ----
  void OnTimer(int timer);
  // The Exit command and the close box: ignored while locked; asks before
  // dropping online clients; then saves and stops everything.
  CommandResult Exit();
  // The same closing path without asking (the program is told to end).
  void Shutdown();

 private:
  ConsoleController(ConsoleOptions options, ConsoleServices services, std::unique_ptr<ServerConfig> config);
  Status Init(const CipherKeys& keys);

  std::string T(const UiText& def) const { return Text(options_.lookup, def); }
  void Show(std::string text, MessageIcon icon, bool topmost = false);
  bool Ask(std::string text, bool topmost = false);
  void LogEvent(EventCode code, std::optional<std::string_view> principal,
                std::optional<std::string_view> second = std::nullopt);
  void LogSettingsEvent(const UiText& page) { LogEvent(EventCode::kSettingsChanged, T(page)); }
  EventLogSettings LogSettingsOf(const ServerSettings& s) const;

  // Start-up and closing.
  std::optional<int> LoadDirectoryAtStart();
  Status DoStartService();
  void DoStopService();
  void Close();
  // The import flow, from the menu or offered at start-up.
  CommandResult RunImport(bool at_startup);
  // Asked when today's event database is damaged: the question, then the
  // repair. Console thread.
  bool OfferRepair(const std::filesystem::path& file, bool table_failed);
  // An event on any thread met a damaged day file: the repair is offered on
  // the console thread (once while one offer waits).
  void OnEventLogDamaged();

  // The bookkeeping of the network side's reports (console thread).
  void HandleLoginAccepted(const LoginAccepted& login);
  void HandleLoginRefused(const LoginRefused& refusal);
  void HandleSessionEnded(const SessionEnded& end);
  void RecordOffline(const SessionFacts& facts, bool timeout);
  // Posts `work` for the console thread unless the service stops before it
  // runs (reports of the network side).
  void PostForThisRun(std::function<void()> work);

  const ConsoleOptions options_;
  const ConsoleServices services_;
  ConsoleUi& ui_;
  AccountLibrary& accounts_;
  std::unique_ptr<ServerConfig> config_;
  std::unique_ptr<EventLog> log_;
  std::unique_ptr<ClientDirectory> directory_;
  std::unique_ptr<ServerBackup> backup_;
  AdminSession admin_;
  OnlineList online_;
  notify::NoticeQueue notices_;
  notify::NoticeList notice_list_;
  std::unique_ptr<MaintenanceWorker> worker_;
  const std::thread::id console_thread_;

  bool running_ = false;
  bool closed_ = false;
  // Raised each time the service stops; reports posted before are dropped.
  std::atomic<uint64_t> service_run_{0};
  std::atomic<bool> repair_offer_pending_{false};
  std::size_t shown_online_ = 0;  // the online count the status line shows
  std::optional<int> exit_code_;

  // Posted work; a report of the network side is marked, so that the event
  // rows of a burst of reports are committed together (EventLog::Batch).
  struct PostedWork {
    std::function<void()> work;
    bool report = false;
  };
  void Enqueue(PostedWork work);

  std::mutex post_mu_;
  std::deque<PostedWork> posted_;  // GUARDED_BY(post_mu_)
  std::function<void()> wake_;
};

}  // namespace kex::gatekeep::console
