// The console's side of sessions: logins and logouts recorded in the
// directory, the tree, the online list, the account library and the event
// log; the failover list sent to clients; the disconnect notifications. The
// network side decides every session's state and reports it once; this file
// only records what it is told, on the console thread.
#include "gatekeep/console/console_controller.h"
#include "gatekeep/notify/notice_handler.h"
#include "gatekeep/settings/server_info_frame.h"
#include "platform/debug_output.h"
#include "platform/text.h"

namespace kex::gatekeep::console {

namespace text = platform::text;

// Captures the service run counter when the work is posted; on the console thread the work runs
// only if the counter still has that value, so reports from a run that has since ended are dropped
// rather than applied to the next one.
void ConsoleController::PostForThisRun(std::function<void()> work) {
  const uint64_t run = service_run_.load(std::memory_order_acquire);
  Enqueue({[this, run, work = std::move(work)] {
             if (run == service_run_.load(std::memory_order_acquire)) work();
           },
           /*report=*/true});
}

void ConsoleController::ReportLoginAccepted(LoginAccepted login) {
  PostForThisRun([this, login = std::move(login)] { HandleLoginAccepted(login); });
}

// Unlike acceptances and endings, a refusal is enqueued without the run check, so it is logged
// even when the run it came from has ended.
void ConsoleController::ReportLoginRefused(LoginRefused refusal) {
  Enqueue({[this, refusal = std::move(refusal)] { HandleLoginRefused(refusal); }, /*report=*/true});
}

void ConsoleController::ReportSessionEnded(SessionEnded end) {
  PostForThisRun([this, end = std::move(end)] { HandleSessionEnded(end); });
}

// Marks the named record online with this session's handles, address and time, and keeps a copy of
// the updated record for the tree, the online list and the event, which all take the stored name
// and IP rather than the session's.
void ConsoleController::HandleLoginAccepted(const LoginAccepted& login) {
  const SessionFacts& facts = login.session;
  const platform::SystemTime now = platform::LocalNow(*options_.clock);
  PASS_CLIENT_INFO after{};
  const TableResult r = directory_->clients().Modify(facts.name, [&](PASS_CLIENT_INFO& rec) {
    rec.online = 1;
    rec.linkHandle = facts.link_handle;
    rec.connHandle = facts.conn_handle;
    text::CopyToField(rec.loginIP, facts.address);
    rec.loginTime = now;
    after = rec;
  });
  // Any result other than kOk leaves no record to mark, so the connection is closed and nothing
  // else is recorded.
  if (r != TableResult::kOk) {
    // The client was deleted while its login was decided: it cannot stay.
    services_.listener->CloseClient(facts.link_handle, facts.conn_handle);
    return;
  }
  DirectoryTree& tree = directory_->tree();
  tree.SetImage(after.treeItem, kImageClientOnline);
  tree.SetParam(after.treeItem, facts.session);
  online_.Add({now, facts.session, after.treeItem, std::string(RecordName(after)), facts.address});
  const EventClient client{RecordName(after), text::FieldView(after.loginIP)};
  Status st = log_->LogEvent(EventCode::kLogin, RecordName(after), std::nullopt, &client);
  // A failed event write only reaches the debug output; the login stays recorded everywhere else.
  if (!st.ok()) platform::DebugOutput("Gatekeep event 16 lost: " + st.ToString() + "\n");
}

std::array<uint8_t, 1024> ConsoleController::LoginServerInfo() const {
  // The frame always carries the failover entries in force, filled only when the protected
  // failover switch is on.
  return ServerInfoBytes(BuildServerInfo(config_->failover(), config_->settings().protect.failover));
}

void ConsoleController::HandleLoginRefused(const LoginRefused& refusal) { LogEvent(refusal.event, refusal.name); }

void ConsoleController::HandleSessionEnded(const SessionEnded& end) {
  RecordOffline(end.session, end.how == SessionEnd::kTimeout);
}

// Events are logged even when the record now belongs to a newer session; only the record, tree
// item and account call are tied to the handles matching.
void ConsoleController::RecordOffline(const SessionFacts& facts, bool timeout) {
  // The record belongs to this session only while it holds its handles: a
  // newer login under the same name keeps its own state.
  PASS_CLIENT_INFO rec{};
  bool ours = false;
  const TableResult r = directory_->clients().Modify(facts.name, [&](PASS_CLIENT_INFO& stored) {
    ours = stored.linkHandle == facts.link_handle && stored.connHandle == facts.conn_handle;
    if (ours) {
      stored.online = 0;
      stored.linkHandle = 0;
      stored.connHandle = 0;
    }
    // The record is copied whether or not it is ours, so the name and IP below come from the
    // stored record whenever one exists.
    rec = stored;
  });
  const bool has_record = r == TableResult::kOk;
  if (has_record && ours) {
    directory_->tree().SetImage(rec.treeItem, kImageClientOffline);
    directory_->tree().SetParam(rec.treeItem, 0);
  }
  // The online list entry goes only if it holds this very session, so a newer login under the same
  // name keeps its row.
  if (const std::optional<OnlineEntry> entry = online_.Find(facts.name);
      entry && entry->connection == facts.session) {
    online_.Remove(facts.name);
  }
  const std::string name = has_record ? std::string(RecordName(rec)) : facts.name;
  const std::string record_ip = has_record ? std::string(text::FieldView(rec.loginIP)) : facts.address;
  if (has_record && ours) accounts_.ClientFt(kClientFtOffline, ClientKind(rec.clientType), name);
  // The abnormal event's result is discarded; a logout goes through the controller's own LogEvent
  // with the record's IP.
  if (timeout) {
    const EventClient client{name, record_ip};
    (void)log_->LogEvent(EventCode::kClientAbnormal, name, std::nullopt, &client);
  } else {
    LogEvent(EventCode::kLogout, name, record_ip);
  }
  // Notices are raised only while the server runs: a timeout always, with the session's own name
  // and address; a logout only when a record exists and its tree item is still present.
  if (!running_) return;
  if (timeout) {
    notices_.Push(notify::MakeNotice(*options_.clock, notify::kNoticeAbnormal, facts.name, facts.address));
  } else if (has_record && directory_->tree().Contains(rec.treeItem)) {
    notices_.Push(notify::MakeNotice(*options_.clock, notify::kNoticeLogout, name, record_ip));
  }
}

void ConsoleController::HandleSendServerInfo(ServerInfoTarget target, uint32_t conn_handle) {
  if (!running_) return;
  // Broadcasts pass 0 as the connection handle and are always filled; a single client's frame is
  // filled only when failover is switched on, e.g. one client with failover off gets an unfilled
  // frame.
  const bool all = target == ServerInfoTarget::kAllClients;
  const bool fill = all || config_->settings().protect.failover;
  const PassServerInfo frame = BuildServerInfo(config_->failover(), fill);
  services_.listener->SendServerInfo(all ? 0 : conn_handle, ServerInfoBytes(frame));
}

void ConsoleController::HandleDisconnectNotice(intptr_t lparam) {
  const bool visible = ui_.NotificationsVisible();
  const notify::NoticeHandling h =
      notify::HandleDisconnectNotice(lparam, notices_, notice_list_, config_->settings().show_notify, visible);
  // The handler decides, from the show_notify setting and the list's visibility, whether the list
  // pops up centered.
  if (h.pop_up) ui_.ShowNotifications(/*center=*/true);
}

CommandResult ConsoleController::ViewNotification() {
  // The lock is checked before the running state, so a locked console reports kLocked even when
  // stopped.
  if (locked()) return CommandResult::kLocked;
  if (!running_) return CommandResult::kRefused;
  ui_.ShowNotifications(/*center=*/false);
  return CommandResult::kDone;
}

}  // namespace kex::gatekeep::console
