/*
 * Builds and runs the gatekeep server console. Create checks the injected services, loads the
 * cipher keys and the server configuration, then Init wires up the event log, the client
 * directory, the backup port and the maintenance worker. The directory takes a reference to the
 * log, and the worker's jobs call into both. Start must follow: it loads the directory, opens the
 * day's event log and builds the tree. Work from other threads reaches the console thread through
 * the posted queue, which RunPending or RunPendingFor drains. Timers hand directory saves,
 * retention and space checks to the worker, and Close makes the last save itself.
 */
#include "gatekeep/console/console_controller.h"

#include "gatekeep/console/admin_dialogs.h"
#include "gatekeep/console/log_repair_session.h"
#include "platform/debug_output.h"

namespace kex::gatekeep::console {

namespace fs = std::filesystem;

// Every required service and the clock are checked before anything is read. A configuration that
// cannot be opened is reported to the person with the no-privilege text before its status is
// returned. An Init failure returns through KEX_RETURN_IF_ERROR, and the partly built controller
// is destroyed along with c.
Result<std::unique_ptr<ConsoleController>> ConsoleController::Create(ConsoleOptions options,
                                                                     ConsoleServices services) {
  if (services.ui == nullptr || services.accounts == nullptr || services.backup_accounts == nullptr ||
      services.listener == nullptr || options.clock == nullptr) {
    return Status::InvalidArgument("the console needs its ui, account library, backup port, listener and clock");
  }
  Result<CipherKeys> keys = CipherKeys::Load(options.root);
  if (!keys.ok()) return keys.status();
  Result<std::unique_ptr<ServerConfig>> config = ServerConfig::Open(options.root, *keys, *options.clock);
  if (!config.ok()) {
    ConsoleMessage m{Text(options.lookup, texts::kNoPrivilege), MessageIcon::kStop, true};
    services.ui->ShowMessage(m);
    return config.status();
  }
  std::unique_ptr<ConsoleController> c(
      new ConsoleController(std::move(options), services, std::move(*config)));
  KEX_RETURN_IF_ERROR(c->Init(*keys));
  return c;
}

// console_thread_ records the constructing thread, and OfferRepair only asks on that thread, so
// the controller must be built on the console thread. admin_ starts with an empty password until
// Init installs the stored one. The notice callback only posts, so disconnect notices are handled
// on the console thread.
ConsoleController::ConsoleController(ConsoleOptions options, ConsoleServices services,
                                     std::unique_ptr<ServerConfig> config)
    : options_(std::move(options)),
      services_(services),
      ui_(*services_.ui),
      accounts_(*services_.accounts),
      config_(std::move(config)),
      admin_(std::string()),
      notices_([this] { Post([this] { HandleDisconnectNotice(notify::kNoticesWaiting); }); }),
      notice_list_(options_.lookup),
      console_thread_(std::this_thread::get_id()) {}

// The worker is reset explicitly, so it goes before any other member whatever the declaration
// order; its jobs call into directory_ and log_.
ConsoleController::~ConsoleController() { worker_.reset(); }

EventLogSettings ConsoleController::LogSettingsOf(const ServerSettings& s) const {
  EventLogSettings e;
  e.log_folder = s.log_path;
  e.keep_days_enabled = s.log_keep_day_enable;
  // Only the low 16 bits of the stored keep-days value are used; for example, 0x10005 gives 5.
  e.keep_days = s.log_keep_days & 0xFFFF;
  e.recycle = s.log_recycle;
  return e;
}

Status ConsoleController::Init(const CipherKeys& keys) {
  // Each problem reported by Load is only written to debug output. Init goes on with whatever
  // settings() then returns.
  for (const Status& problem : config_->Load()) {
    platform::DebugOutput("Gatekeep settings: " + problem.ToString() + "\n");
  }
  const ServerSettings settings = config_->settings();
  admin_ = AdminSession(settings.protect.admin_password);

  TextLookup lookup = options_.lookup;
  // The lookup is wrapped so that a console without a text lookup hands the log empty strings
  // instead of calling an empty function.
  log_ = std::make_unique<EventLog>(
      options_.root, *options_.clock, LogSettingsOf(settings),
      [lookup](std::string_view key) { return lookup ? lookup(key) : std::string(); }, options_.free_space);
  // When the log falls back to another folder, that folder with a trailing slash is saved,
  // together with the current recycle and keep-days flags.
  log_->set_folder_fallback([this](const fs::path& folder) {
    (void)config_->SaveLogSetup(log_->settings().recycle, log_->settings().keep_days_enabled, std::nullopt,
                                folder.string() + "/");
  });
  // The question runs only where the console opens the day itself; an event
  // of any thread that meets a damaged file or a new day only reports it.
  log_->set_repair_handler(
      [this](const fs::path& file, bool table_failed) { return OfferRepair(file, table_failed); });
  // A damage notice may come from any thread, so it only leads to OnEventLogDamaged, which posts
  // the work to the console thread.
  log_->set_damage_notice([this](const fs::path&, bool) { OnEventLogDamaged(); });
  // A new day is turned into a retention run on the worker, signalled from the console thread.
  log_->set_day_change_notice([this] { Post([this] { worker_->SignalRetention(); }); });

  // The log must exist before this point, since the directory keeps a reference to it for its
  // client events.
  Result<DirectoryFile> file =
      DirectoryFile::Create(options_.root.path(), keys, options_.root.file_mode(), options_.root.shared_group());
  if (!file.ok()) return file.status();
  directory_ = std::make_unique<ClientDirectory>(std::move(*file), accounts_, *log_, *options_.clock, lookup);

  Result<std::unique_ptr<ServerBackup>> backup =
      ServerBackup::Create(options_.root.path(), keys, *services_.backup_accounts, *options_.clock,
                           options_.root.file_mode(), options_.root.shared_group());
  if (!backup.ok()) return backup.status();
  backup_ = std::move(*backup);

  // The worker's three jobs are the directory save, log retention and the free-space check. The
  // save runs off the console thread, which the directory's Save allows.
  worker_ = std::make_unique<MaintenanceWorker>(MaintenanceWorker::Work{
      [this] {
        Status st = directory_->Save();
        if (!st.ok()) platform::DebugOutput("Gatekeep directory save: " + st.ToString() + "\n");
      },
      [this] { log_->RunRetention(); },
      [this] { (void)log_->CheckSpace(); }});
  return Status::Ok();
}

// ---- Helpers ----

void ConsoleController::Show(std::string text, MessageIcon icon, bool topmost) {
  ui_.ShowMessage(ConsoleMessage{std::move(text), icon, topmost});
}

// Every question goes to the UI with safe_answer false and the given topmost flag; the return
// value is the person's yes or no.
bool ConsoleController::Ask(std::string text, bool topmost) {
  ConsoleQuestion q;
  q.text = std::move(text);
  q.topmost = topmost;
  q.safe_answer = false;
  return ui_.AskYesNo(q);
}

void ConsoleController::LogEvent(EventCode code, std::optional<std::string_view> principal,
                                 std::optional<std::string_view> second) {
  // A failed event is only written to debug output with its numeric code; the caller carries on.
  Status st = log_->LogEvent(code, principal, second);
  if (!st.ok()) platform::DebugOutput("Gatekeep event " + std::to_string(static_cast<int>(code)) + " lost: " + st.ToString() + "\n");
}

std::string ConsoleController::Title() const {
  return Text(options_.lookup, running_ ? texts::kTitleOnline : texts::kTitleOffline, {T(texts::kAppTitle)});
}

std::string ConsoleController::StatusLine() const {
  // Shows the online count last applied by HandleClientCount, which can lag the live connection
  // set, beside the number of client records.
  return Text(options_.lookup, texts::kStatusLine,
              {std::to_string(shown_online_), std::to_string(directory_->clients().size())});
}

// ---- Start-up ----

std::optional<int> ConsoleController::LoadDirectoryAtStart() {
  // A server without accounts starts without a directory; one whose account
  // data cannot be read keeps its directory and says so.
  const AccountsState accounts = accounts_.Accounts();
  // With no accounts in the library, the data file is removed, so Load starts from an empty
  // directory. The error code absorbs a missing file.
  if (accounts == AccountsState::kNone) {
    std::error_code ec;
    fs::remove(directory_->file_path(), ec);
  } else if (accounts == AccountsState::kUnreadable) {
    Show(T(texts::kAccountsUnreadable), MessageIcon::kStop, true);
  }
  // A negative load result is both shown and returned as the process exit code.
  const int64_t loaded = directory_->Load();
  if (loaded < 0) {
    Show(Text(options_.lookup, texts::kDataFileFailed, {std::to_string(loaded)}), MessageIcon::kStop, true);
    return static_cast<int>(loaded);
  }
  // The import is offered only on a wholly empty server: no directory records, no DVR clients in
  // the library and no accounts. RunImport sets exit_code_ only when its reload fails, and that
  // ends the start.
  if (directory_->empty() && accounts_.DvrClientCount() == 0 && accounts == AccountsState::kNone) {
    RunImport(/*at_startup=*/true);
    if (exit_code_) return exit_code_;
  }
  return std::nullopt;
}

std::optional<int> ConsoleController::Start() {
  // Without the secure layer the console stops with -1 before anything is loaded.
  if (!services_.listener->SecureLayerUsable()) {
    Show(T(texts::kSecureLayerMissing), MessageIcon::kStop, true);
    return -1;
  }
  if (std::optional<int> code = LoadDirectoryAtStart()) return code;
  (void)log_->OpenTodayDatabase();
  directory_->RebuildTree();
  directory_->ReconcileDvrCount();
  const ServerSettings settings = config_->settings();
  if (settings.auto_startup || options_.auto_start) (void)DoStartService();
  worker_->SignalRetention();
  // The account offer and the login prompt are posted, not called, so they run from the queue
  // after Start has returned.
  if (admin_.logged_in()) {
    if (!accounts_.HasAccounts()) Post([this] { HandleClientCount(ClientCountMessage::kOfferAccount, 0); });
  } else {
    Post([this] { HandleClientCount(ClientCountMessage::kAdminLogin, 0); });
  }
  return std::nullopt;
}

// ---- Posted work ----

void ConsoleController::Post(std::function<void()> work) { Enqueue({std::move(work), false}); }

// Only a push onto an empty queue calls wake_; a non-empty queue already has a wake-up pending.
// wake_ may be unset, and then nothing is woken.
void ConsoleController::Enqueue(PostedWork work) {
  bool was_empty = false;
  {
    std::lock_guard<std::mutex> lock(post_mu_);
    was_empty = posted_.empty();
    posted_.push_back(std::move(work));
  }
  // A queue that held work already has a wake-up on its way: RunPending
  // returns only once it finds the queue empty.
  if (was_empty && wake_) wake_();
}

void ConsoleController::RunPending() { (void)RunPendingFor(std::chrono::steady_clock::duration::max()); }

// Returns false once the queue is empty and true when the budget ran out with work still waiting.
// Consecutive report items share one EventLog::Batch. A non-report item first resets the batch,
// which commits the rows before it. The batch ends when the function returns.
bool ConsoleController::RunPendingFor(std::chrono::steady_clock::duration budget) {
  using SteadyClock = std::chrono::steady_clock;
  const SteadyClock::time_point start = SteadyClock::now();
  const bool bounded = budget != SteadyClock::duration::max();
  // Consecutive reports share their event commits; anything else (which may
  // ask a person) runs with every row before it committed.
  std::optional<EventLog::Batch> batch;
  for (bool first = true;; first = false) {
    PostedWork item;
    {
      std::lock_guard<std::mutex> lock(post_mu_);
      if (posted_.empty()) return false;
      // At least one piece of work runs, whatever the budget.
      if (bounded && !first && SteadyClock::now() - start >= budget) return true;
      item = std::move(posted_.front());
      posted_.pop_front();
    }
    if (!item.report) {
      batch.reset();
    } else if (!batch) {
      batch.emplace(*log_);
    }
    item.work();
  }
}

// The offer opens the account menu only on a yes. The refresh only stores the count that
// StatusLine shows.
void ConsoleController::HandleClientCount(ClientCountMessage what, std::size_t online) {
  switch (what) {
    case ClientCountMessage::kOfferAccount:
      if (Ask(T(texts::kNoAccounts))) ui_.ShowAccountMenu();
      break;
    case ClientCountMessage::kAdminLogin:
      Login();
      break;
    case ClientCountMessage::kRefreshStatus:
      shown_online_ = online;
      break;
  }
}

// ---- Administrator ----

CommandResult ConsoleController::Login() {
  // Returns kDone at once when already logged in. On a successful login the DVR root is selected.
  // A wrong password logs kAdminLoginFailed with an empty principal, shows a stop message and
  // returns kRefused.
  if (admin_.logged_in()) return CommandResult::kDone;
  AdminLoginDialog dialog;
  if (!ui_.RunDialog(dialog)) return CommandResult::kCancelled;
  if (admin_.Login(dialog.password)) {
    directory_->tree().Select(directory_->roots().dvr);
    return CommandResult::kDone;
  }
  LogEvent(EventCode::kAdminLoginFailed, "");
  Show(T(texts::kWrongPassword), MessageIcon::kStop);
  return CommandResult::kRefused;
}

CommandResult ConsoleController::Logout() {
  admin_.Logout();
  return CommandResult::kDone;
}

CommandResult ConsoleController::ChangePassword() {
  if (locked()) return CommandResult::kLocked;
  ChangePasswordDialog dialog(admin_.password(), options_.lookup);
  if (!ui_.RunDialog(dialog)) return CommandResult::kCancelled;
  // The password in force changes before the record is written.
  admin_.set_password(dialog.new_password);
  ProtectedSettings protect = config_->settings().protect;
  protect.admin_password = dialog.new_password;
  config_->set_protect(protect);
  Status st = config_->WriteProtected(protect);
  // On a failed write the status message is shown and kFailed is returned. The session and config_
  // keep the new password all the same.
  if (!st.ok()) {
    Show(st.message(), MessageIcon::kInformation);
    return CommandResult::kFailed;
  }
  LogSettingsEvent(texts::kChangeAdminPassword);
  return CommandResult::kDone;
}

// ---- Event log repair ----

bool ConsoleController::OfferRepair(const fs::path& file, bool table_failed) {
  // Only the console thread asks (OnEventLogDamaged brings the question here).
  if (std::this_thread::get_id() != console_thread_) return false;
  ConsoleQuestion question;
  question.text = Text(options_.lookup, texts::kRepairQuestion, {file.string()});
  // The question is topmost only when the failure was in the table.
  question.topmost = table_failed;
  question.safe_answer = false;
  if (!ui_.AskYesNo(question)) return false;
  LogRepairSession session(file);
  RepairOptions repair;
  repair.tool = options_.repair_tool;
  // If the repair session fails to start, the reason goes to debug output and the offer counts as
  // refused; otherwise the answer is what RunRepair returns.
  Status st = session.Start(repair);
  if (!st.ok()) {
    platform::DebugOutput("Gatekeep log repair: " + st.ToString() + "\n");
    return false;
  }
  return ui_.RunRepair(session);
}

void ConsoleController::OnEventLogDamaged() {
  // The exchange lets only the first damage notice post work; later ones return until the posted
  // work clears the flag. The posted work reopens today's database only when none is open. That
  // reopening happens on the console thread, where the repair handler may ask.
  if (repair_offer_pending_.exchange(true)) return;
  Post([this] {
    // Events that fail while the question is open add no second one.
    if (log_->open_file().empty()) (void)log_->OpenTodayDatabase();
    repair_offer_pending_ = false;
  });
}

// ---- Timers and closing ----

void ConsoleController::OnTimer(int timer) {
  switch (timer) {
    case kTimerSaveDirectory:
      // TakeChanged clears the flag before the worker is signalled, so a change made during that
      // save sets the flag again and is caught on a later tick.
      if (directory_->TakeChanged()) worker_->SignalSave();
      break;
    case kTimerConnectionCounters:
      services_.listener->DecayConnectionCounters();
      break;
    case kTimerClientCount: {
      const std::size_t now = online_.size();
      // A refresh is posted only when the online count differs from the one shown. The count is
      // captured now and applied when the posted work runs.
      if (now != shown_online_) Post([this, now] { HandleClientCount(ClientCountMessage::kRefreshStatus, now); });
      break;
    }
    default:
      break;
  }
}

CommandResult ConsoleController::Exit() {
  if (locked()) return CommandResult::kLocked;
  // Confirmation is asked only while the service runs with clients online; a no leaves everything
  // as it was.
  if (running_ && online_.size() > 0 && !Ask(T(texts::kConfirmStop))) return CommandResult::kCancelled;
  Close();
  return CommandResult::kDone;
}

void ConsoleController::Shutdown() {
  // closed_ makes Close run at most once across Exit and Shutdown.
  if (!closed_) Close();
}

void ConsoleController::Close() {
  // The worker is drained first, so a save already under way ends before this thread saves. The
  // service is then stopped and the autorun entry removed.
  worker_->WaitIdle();
  Status st = directory_->Save();
  if (!st.ok()) platform::DebugOutput("Gatekeep directory save at exit: " + st.ToString() + "\n");
  if (running_) DoStopService();
  if (services_.autorun != nullptr) (void)services_.autorun->Remove();
  closed_ = true;
}

}  // namespace kex::gatekeep::console
