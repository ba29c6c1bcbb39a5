// The console's side of sessions: logins and logouts recorded in the
// directory, the online list, the account library and the event log; the
// failover list sent to clients; the disconnect notifications.
#include "gatekeep/console/console_controller.h"
#include "gatekeep/notify/notice_handler.h"
#include "gatekeep/settings/server_info_frame.h"
#include "platform/debug_output.h"
#include "platform/text.h"

namespace kex::gatekeep::console {

namespace text = platform::text;

void ConsoleController::HandleClientLoggedIn(uint32_t conn_handle, uint32_t replaced) {
  const std::optional<SessionFacts> facts = services_.listener->CompleteLogin(conn_handle, replaced);
  if (!facts) return;
  const platform::SystemTime now = platform::LocalNow(*options_.clock);
  PASS_CLIENT_INFO after{};
  const TableResult r = directory_->clients().Modify(facts->name, [&](PASS_CLIENT_INFO& rec) {
    rec.online = 1;
    rec.linkHandle = facts->link_handle;
    rec.connHandle = facts->conn_handle;
    text::CopyToField(rec.loginIP, facts->address);
    rec.loginTime = now;
    after = rec;
  });
  if (r != TableResult::kOk) return;
  DirectoryTree& tree = directory_->tree();
  tree.SetImage(after.treeItem, kImageClientOnline);
  tree.SetParam(after.treeItem, facts->session);
  online_.Add({now, facts->session, after.treeItem, std::string(RecordName(after)), facts->address});
  const EventClient client{RecordName(after), text::FieldView(after.loginIP)};
  Status st = log_->LogEvent(16, RecordName(after), std::nullopt, &client);
  if (!st.ok()) platform::DebugOutput("Gatekeep event 16 lost: " + st.ToString() + "\n");
}

void ConsoleController::HandleClientClosed(uint32_t session, bool before_login) {
  const std::optional<SessionFacts> facts =
      services_.listener->EndSession(session, before_login ? SessionEnd::kFailed : SessionEnd::kClosed);
  if (facts && !before_login) RecordOffline(*facts, /*timeout=*/false);
}

void ConsoleController::HandleClientTimeout(uint32_t session) {
  const std::optional<SessionFacts> facts = services_.listener->EndSession(session, SessionEnd::kTimeout);
  if (facts) RecordOffline(*facts, /*timeout=*/true);
}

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
    rec = stored;
  });
  const bool has_record = r == TableResult::kOk;
  if (has_record && ours) {
    directory_->tree().SetImage(rec.treeItem, kImageClientOffline);
    directory_->tree().SetParam(rec.treeItem, 0);
  }
  if (const std::optional<OnlineEntry> entry = online_.Find(facts.name);
      entry && entry->connection == facts.session) {
    online_.Remove(facts.name);
  }
  services_.listener->ForgetLogin(facts.name, facts.session);
  const std::string name = has_record ? std::string(RecordName(rec)) : facts.name;
  const std::string record_ip = has_record ? std::string(text::FieldView(rec.loginIP)) : facts.address;
  if (has_record) accounts_.ClientFt(kClientFtOffline, ClientKind(rec.clientType), name);
  if (timeout) {
    const EventClient client{name, record_ip};
    (void)log_->LogEvent(34, name, std::nullopt, &client);
  } else {
    LogEvent(17, name, record_ip);
  }
  if (!running_) return;
  if (timeout) {
    notices_.Push(notify::MakeNotice(*options_.clock, notify::kNoticeAbnormal, facts.name, facts.address));
  } else if (has_record && directory_->tree().Contains(rec.treeItem)) {
    notices_.Push(notify::MakeNotice(*options_.clock, notify::kNoticeLogout, name, record_ip));
  }
}

void ConsoleController::HandleSendServerInfo(int what, uint32_t conn_handle) {
  if (!running_ || (what != 1 && what != 2)) return;
  const bool fill = what == 2 || config_->settings().protect.failover;
  const PassServerInfo frame = BuildServerInfo(config_->failover(), fill);
  services_.listener->SendServerInfo(what == 1 ? conn_handle : 0, ServerInfoBytes(frame));
}

void ConsoleController::HandleDisconnectNotice(intptr_t lparam) {
  const bool visible = ui_.NotificationsVisible();
  const notify::NoticeHandling h =
      notify::HandleDisconnectNotice(lparam, notices_, notice_list_, config_->settings().show_notify, visible);
  if (h.pop_up) ui_.ShowNotifications(/*center=*/true);
}

CommandResult ConsoleController::ViewNotification() {
  if (locked()) return CommandResult::kLocked;
  if (!running_) return CommandResult::kRefused;
  ui_.ShowNotifications(/*center=*/false);
  return CommandResult::kDone;
}

}  // namespace kex::gatekeep::console
