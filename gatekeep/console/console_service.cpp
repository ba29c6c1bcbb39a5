// The console's service and settings commands: start and stop listening,
// "Server Setup", "Log Setup" and the account library's password setup.
#include "gatekeep/console/console_controller.h"
#include "platform/debug_output.h"

namespace kex::gatekeep::console {
namespace {

// Whether a UPnP gateway answers; safe from any thread (a control of its own).
bool RouterAnswers(const natgate::UPnPOptions& upnp) {
  // A failed Create yields false, the same answer as a gateway that does not support mapping, so
  // callers cannot tell the two cases apart. Each call builds and drops its own control.
  Result<std::unique_ptr<natgate::UPnPControl>> control = natgate::UPnPControl::Create(upnp);
  return control.ok() && (*control)->IsSupported();
}

}  // namespace

// The flip goes through the public commands, so the administrator lock, the stop confirmation and
// the already-running checks of StartService and StopService all still apply.
CommandResult ConsoleController::ToggleService() { return running_ ? StopService() : StartService(); }

// Maps DoStartService's Status to a command result: kInvalidArgument (port in use, no Authorized
// ID) becomes kRefused and any other failure kFailed. A service that already runs counts as done
// and is not restarted.
CommandResult ConsoleController::StartService() {
  if (locked()) return CommandResult::kLocked;
  if (running_) return CommandResult::kDone;
  Status st = DoStartService();
  if (st.ok()) return CommandResult::kDone;
  return st.code() == Status::Code::kInvalidArgument ? CommandResult::kRefused : CommandResult::kFailed;
}

Status ConsoleController::DoStartService() {
  // One copy of the settings is taken, so the port checked, the ID checked and the settings handed
  // to the listener all come from the same snapshot.
  const ServerSettings settings = config_->settings();
  // Without a port probe the in-use check is skipped, and a busy port only shows up as a failure
  // of the listener's Start.
  if (services_.port_probe) {
    const PortUse use = services_.port_probe(static_cast<uint16_t>(settings.bind_port));
    if (use.in_use) {
      Show(PortInUseText(options_.lookup, settings.bind_port, use.owner), MessageIcon::kStop);
      return Status::InvalidArgument("port " + std::to_string(settings.bind_port) + " is in use");
    }
  }
  // An empty Authorized ID always refuses the start. When an administrator is logged in, Server
  // Setup opens at once so the ID can be entered, but its result is ignored and the start stays
  // refused.
  if (settings.protect.authorized_id.empty()) {
    Show(T(texts::kIdNeededToStart), MessageIcon::kStop);
    if (admin_.logged_in()) ServerSetup();
    return Status::InvalidArgument("no Authorized ID");
  }
  // The firewall exception of the original system has no counterpart here.
  Status st = services_.listener->Start(settings, config_->failover());
  // On a listener failure running_ stays false and the autorun entry is not touched. The
  // listener's own Status is passed up, so StartService reports kRefused only if that Status is
  // kInvalidArgument.
  if (!st.ok()) {
    LogEvent(EventCode::kStartFailed, "");
    Show(T(texts::kStartFailed), MessageIcon::kStop);
    return st;
  }
  // running_ is set before the autorun entry is installed, so a failed Install only reaches debug
  // output and never undoes the start.
  running_ = true;
  if (services_.autorun != nullptr) {
    Status a = services_.autorun->Install();
    if (!a.ok()) platform::DebugOutput("Gatekeep autorun entry: " + a.ToString() + "\n");
  }
  LogEvent(EventCode::kStartService, "");
  return Status::Ok();
}

CommandResult ConsoleController::StopService() {
  if (locked()) return CommandResult::kLocked;
  if (!running_) return CommandResult::kDone;
  // Confirmation is asked only when clients are online. With nobody online the service stops
  // without a question, and a No answer leaves it running.
  if (online_.size() > 0 && !Ask(T(texts::kConfirmStop))) return CommandResult::kCancelled;
  DoStopService();
  return CommandResult::kDone;
}

void ConsoleController::DoStopService() {
  // Stop comes first so that, per ServiceListener's contract, no report of this run is still being
  // made when service_run_ is advanced and the online state is cleared below.
  services_.listener->Stop();
  // What the network side reported before the stop is recorded below.
  service_run_.fetch_add(1, std::memory_order_acq_rel);
  running_ = false;
  // Stop closes sessions without reporting them, so every client the directory still marks online
  // gets a logout-by-server event here, with its name and address.
  for (const auto& [name, address] : directory_->MarkAllOffline()) LogEvent(EventCode::kLogoutByServer, name, address);
  // The online list and shown_online_ are reset together with the directory, so none of them keeps
  // a client from the stopped run.
  online_.Clear();
  shown_online_ = 0;
  // Removing the autorun entry mirrors its Install in DoStartService. A failure is only written to
  // debug output and the stop still completes.
  if (services_.autorun != nullptr) {
    Status a = services_.autorun->Remove();
    if (!a.ok()) platform::DebugOutput("Gatekeep autorun entry: " + a.ToString() + "\n");
  }
  LogEvent(EventCode::kStopService, "");
}

CommandResult ConsoleController::ServerSetup() {
  if (locked()) return CommandResult::kLocked;
  const ServerSettings settings = config_->settings();
  ServerSetupDialog dialog(settings, config_->failover(), running_, settings.bind_port, services_.port_probe,
                           options_.lookup);
  const std::filesystem::path white_list_file = WhiteListPath(options_.root);
  WhiteList white_list = ReadWhiteList(white_list_file);
  // An unreadable white list is only written to debug output; the dialog then edits whatever
  // ranges ReadWhiteList returned with it.
  if (!white_list.status.ok()) platform::DebugOutput("Gatekeep white list: " + white_list.status.ToString() + "\n");
  dialog.white_list = WhiteListEdit(std::move(white_list.ranges), options_.lookup);
  // The probe copies the UPnP options and does not use the controller. map_router captures this
  // and so goes through MapPortOnRouter's administrator check.
  dialog.router_probe = [upnp = options_.upnp] { return RouterAnswers(upnp); };
  dialog.map_router = [this](uint32_t port) { return MapPortOnRouter(port); };
  if (!ui_.RunDialog(dialog)) return CommandResult::kCancelled;

  CommandResult result = CommandResult::kDone;
  // Each failure shows its message and marks the result kFailed but does not stop the remaining
  // saves, so one failing write still lets the others through.
  auto fail = [&](const Status& st) {
    Show(st.message(), MessageIcon::kInformation);
    result = CommandResult::kFailed;
  };
  // Port, Authorized ID and password and the four switches change only while
  // the server is stopped.
  const uint32_t port = running_ ? settings.bind_port : dialog.port_value();
  if (!running_) {
    const ProtectedSettings protect = dialog.ProtectedFrom(settings.protect);
    // The protected settings are written first and taken into config_ only on success, so a failed
    // write leaves the settings in force as they were.
    Status st = config_->WriteProtected(protect);
    if (st.ok()) {
      config_->set_protect(protect);
    } else {
      fail(st);
    }
  }
  Status st = config_->SaveServerSetup(port, dialog.auto_startup, dialog.show_notify);
  if (!st.ok()) fail(st);
  // The listener reads the white list when the service starts.
  if (dialog.white_list.changed()) {
    Status written = WriteWhiteList(options_.root, white_list_file, dialog.white_list.ranges());
    if (!written.ok()) fail(written);
  }
  Result<bool> changed = config_->SaveFailover(dialog.failover_entries);
  if (!changed.ok()) {
    fail(changed.status());
  } else if (*changed && running_ && config_->settings().protect.failover) {
    Post([this] { HandleSendServerInfo(ServerInfoTarget::kAllClients, 0); });
  }
  // The settings event is logged even when some saves failed; the returned result still says
  // kFailed.
  LogSettingsEvent(texts::kButtonSetup);
  return result;
}

CommandResult ConsoleController::LogSetup() {
  if (locked()) return CommandResult::kLocked;
  const ServerSettings settings = config_->settings();
  LogSetupDialog dialog(settings, log_->log_folder(), running_, options_.free_space, options_.lookup);
  if (!ui_.RunDialog(dialog)) return CommandResult::kCancelled;

  const unsigned days = dialog.days_value();
  // Only the low 16 bits of log_keep_days are compared. For example, a stored 65566 compares as
  // 30, so a dialog value of 30 counts as unchanged.
  const bool days_changed = days != (settings.log_keep_days & 0xFFFF);
  const bool folder_changed = dialog.folder_changed();
  Status st = config_->SaveLogSetup(dialog.recycle, dialog.keep_days,
                                    days_changed ? std::optional<uint32_t>(days) : std::nullopt,
                                    folder_changed ? std::optional<std::string>(dialog.folder().string())
                                                   : std::nullopt);
  // On a failed save nothing is applied to the log, so it keeps running with its old settings.
  if (!st.ok()) {
    Show(st.message(), MessageIcon::kInformation);
    return CommandResult::kFailed;
  }
  LogSettingsEvent(texts::kButtonLog);
  // The log is updated from the settings re-read from config_, not from the dialog. Today's
  // database is then reopened only after a folder change, and retention runs only after a days
  // change.
  log_->ApplySettings(LogSettingsOf(config_->settings()));
  if (folder_changed) (void)log_->OpenTodayDatabase();
  if (days_changed) log_->RunRetention();
  if (dialog.recycle) worker_->SignalSave();
  return CommandResult::kDone;
}

CommandResult ConsoleController::PasswordSetup(uint64_t parent_window) {
  if (locked()) return CommandResult::kLocked;
  // Anything but KL_WINDOW_OK counts as cancelled and logs no settings event.
  if (accounts_.ShowPasswordSetup(parent_window) != KL_WINDOW_OK) return CommandResult::kCancelled;
  LogSettingsEvent(texts::kButtonAccounts);
  return CommandResult::kDone;
}

bool ConsoleController::RouterMappingSupported() { return RouterAnswers(options_.upnp); }

Status ConsoleController::MapPortOnRouter(uint32_t port) {
  // The administrator check is repeated here because the Server Setup dialog's map_router lambda
  // calls this directly, not through a command.
  if (locked()) return Status::InvalidArgument("no administrator is logged in");
  Result<std::unique_ptr<natgate::UPnPControl>> control = natgate::UPnPControl::Create(options_.upnp);
  if (!control.ok()) return control.status();
  // The mapping points at this machine's address as the gateway control reports it, with the given
  // port and kRouterNote as its description.
  Result<std::string> local = (*control)->LocalAddress();
  if (!local.ok()) return local.status();
  const natgate::PortMappingRequest request =
      natgate::MakePortMappingRequest(static_cast<int32_t>(port), *local, T(texts::kRouterNote));
  natgate::PortMappingAnswer answer{};
  return (*control)->AddPortMapping(request, &answer);
}

CommandResult ConsoleController::NotSupported() {
  // A locked console shows nothing, even for this message.
  if (locked()) return CommandResult::kLocked;
  Show(T(texts::kNotSupported), MessageIcon::kInformation);
  return CommandResult::kDone;
}

}  // namespace kex::gatekeep::console
