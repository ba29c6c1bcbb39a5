// The login worker: one login at a time, first queue first. It gathers what
// DecideLogin needs, then carries the decision out: an admitted login marks
// its session logged in, enters the table of logged-in clients, answers (the
// reply, then the failover list) and reports LoginAccepted, all under the
// session's lock, so that the session's end, whenever it comes, is decided
// and reported after it. A refusal is answered, its connection released and
// its event reported.
#include <keyledger/keyledger.h>

#include "gatekeep/server/library_waits.h"
#include "gatekeep/server/network_server.h"
#include "platform/debug_output.h"
#include "platform/text.h"

namespace kex::gatekeep::server {

using protocol::PassData;
namespace text = platform::text;

namespace {

std::span<const uint8_t> Bytes(const PassData& frame) {
  return {reinterpret_cast<const uint8_t*>(&frame), sizeof frame};
}

// GetDVRID_S, failing when its wait for the library's mutexes ran out.
Result<int32_t> LibraryDvrId(std::string_view name) {
  const int32_t id = GetDVRID_S(std::string(name).c_str(), 1);
  if (const std::optional<int32_t> holder = LibraryWaitRanOut()) {
    return Status::Busy("the account library stayed locked by " +
                        (*holder > 0 ? "process " + std::to_string(*holder) : std::string("an unknown process")));
  }
  return id;
}

}  // namespace

void NetworkServer::LoginWork() {
  for (;;) {
    bool more = false;
    std::optional<QueuedLogin> login = logins_.Take(&more);
    if (!login) return;
    HandleLogin(*login);
  }
}

void NetworkServer::HandleLogin(const QueuedLogin& login) {
  if (login.frame.linkHandle == 0 || login.frame.connHandle == 0 || console_ == nullptr) return;
  std::shared_ptr<const LoginPolicy> policy;
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    if (!running_) return;
    policy = policy_;
    session = table_.FindByRef(login.session);
  }
  // A session gone meanwhile is still judged: a refusal records its event.
  LoginRequest request;
  request.frame = login.frame;
  request.session = login.session;
  request.address = session ? std::string_view(session->address()) : std::string_view();
  if (policy->secure_mode) request.slot = slots_.SlotFor(login.session);
  const LoginLookups lookups{
      [this](std::string_view name) { return console_->FindClient(name); },
      LibraryDvrId,
      [this](std::string_view name) { return login_table_.Find(name); },
  };
  LoginDecision decision = DecideLogin(*policy, request, lookups);
  decision.reply.time = platform::LocalNow(clock_);
  if (decision.accepted()) {
    if (session) AdmitLogin(session, decision);
  } else {
    RefuseLogin(session, decision);
  }
}

void NetworkServer::AdmitLogin(const std::shared_ptr<Session>& session, const LoginDecision& d) {
  std::shared_ptr<Session> older;
  if (d.replaced != 0) {
    std::lock_guard<std::mutex> lock(online_mu_);
    older = table_.FindByRef(d.replaced);
  }
  protocol::PassLoginInfo info{};
  info.version = d.reply.version;
  info.session = session->ref();
  info.treeItem = d.tree_item;
  text::CopyToField(info.name, d.name);
  text::CopyToField(info.address, session->address());
  // The failover list follows the reply at once (Sockpool writes the two in
  // one go); the console's settings say what it holds.
  const std::array<uint8_t, 1024> server_info = console_->LoginServerInfo();
  uint32_t replaced = 0;
  {
    std::lock_guard<std::mutex> lock(session->mu());
    if (session->closing) return;  // ended before its login: nothing happened
    if (session->logged_in && !text::EqualsIgnoreCase(session->name, d.name)) {
      // A second login of the session under another name logs the first out.
      login_table_.Forget(session->name, session->ref());
      console_->ReportSessionEnded(
          {{session->ref(), session->link(), session->conn(), session->name, session->address()},
           console::SessionEnd::kClosed});
    }
    if (older) {
      // The older session of the name and address ends without a report of
      // its own: the console learns of it from this login.
      std::lock_guard<std::mutex> old_lock(older->mu());
      if (MarkEndedLocked(*older, EndCause::kReplaced)) replaced = older->ref();
    }
    login_table_.Admit(info);
    session->logged_in = true;
    session->name = d.name;
    session->key = d.session_key.value_or(protocol::RsaKeyData{});
    // A login forgets the address's connection count before the client can
    // see the reply and connect again.
    if (dos_check_.load(std::memory_order_relaxed)) counters_.Forget(session->address());
    // The reply goes out before anything the console sends the client.
    Send(*session, Bytes(d.reply));
    Send(*session, server_info);
    console_->ReportLoginAccepted(
        {{session->ref(), session->link(), session->conn(), d.name, session->address()}, replaced});
  }
  if (replaced != 0) DropConnection(*older, /*release=*/true);
}

void NetworkServer::RefuseLogin(const std::shared_ptr<Session>& session, const LoginDecision& d) {
  if (d.event) console_->ReportLoginRefused({d.name, *d.event});
  if (d.code == kLoginServerFailure) {
    platform::DebugOutput("#### Gatekeep #### login of \"" + d.name + "\" refused: " + d.failure.ToString() + "\n");
  }
  if (!session) return;
  // The answer is queued before the connection is released; it still goes out.
  Send(*session, Bytes(d.reply));
  EndSession(*session, EndCause::kRefused);
}

}  // namespace kex::gatekeep::server
