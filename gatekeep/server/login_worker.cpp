// The login worker: one login at a time, first queue first. It checks the
// Authorized ID and password, the client's name and type against the
// account library and the directory, hands out the server's key in secure
// mode, answers, and tells the console.
#include <cstring>

#include "gatekeep/console/console_controller.h"
#include "gatekeep/protocol/login_payload.h"
#include "gatekeep/server/network_server.h"
#include "platform/text.h"

#include <keyledger/keyledger.h>

namespace kex::gatekeep::server {

using protocol::PassData;
namespace text = platform::text;

namespace {

void PutU16(PassData& frame, std::size_t offset, uint16_t value) {
  std::memcpy(reinterpret_cast<uint8_t*>(&frame) + offset, &value, sizeof value);
}

}  // namespace

void NetworkServer::LoginWork() {
  for (;;) {
    bool more = false;
    std::optional<PassData> login = logins_.Take(&more);
    if (!login) return;
    HandleLogin(*login);
  }
}

void NetworkServer::HandleLogin(PassData frame) {
  if (frame.linkHandle == 0 || frame.connHandle == 0 || console_ == nullptr) return;
  ServerSettings settings;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    if (!running_) return;
    settings = settings_;
  }
  const bool secure = settings.protect.secure_mode;
  const bool keyed_client = secure && frame.version >= protocol::kSecureVersion && frame.cryptFlag != 0;
  const uint32_t ref = static_cast<uint32_t>(frame.cryptFlag);
  const protocol::RsaKeyData slot = keyed_client ? slots_.SlotFor(ref) : protocol::RsaKeyData{};
  const std::string name(text::FieldView(frame.name));

  // Authorized ID, then password; a field outside the payload refuses.
  int32_t code = protocol::kLoginOk;
  std::span<const uint8_t> client_blob;
  const Result<protocol::LoginPayload> ids = protocol::ParseLoginPayload(frame, 0);
  if (!text::EqualsIgnoreCase(text::FieldView(reinterpret_cast<const char*>(frame.payload), protocol::kNameFieldSize - 1),
                              settings.protect.authorized_id)) {
    code = protocol::kLoginBadAuthId;
  } else if (!ids.ok() || !text::EqualsIgnoreCase(ids->auth_password, settings.protect.authorized_password)) {
    code = protocol::kLoginBadAuthPassword;
  } else if (slot.key != 0) {
    Result<protocol::LoginPayload> keyed =
        protocol::ParseLoginPayload(frame, static_cast<std::size_t>(slot.blobLength));
    if (!keyed.ok()) {
      code = protocol::kLoginBadAuthPassword;
    } else {
      client_blob = keyed->key_blob;
    }
  }
  frame.application = code;
  frame.result = protocol::kLoginPlain;

  if (code == protocol::kLoginOk && secure && frame.version < protocol::kSecureVersion) {
    code = protocol::kLoginOldVersion;
  } else if (code == protocol::kLoginOk) {
    if (frame.clientNo == 0) {
      frame.dvrId = GetDVRID_S(name.c_str(), 1);
      if (frame.dvrId == -1) code = protocol::kLoginBadId;
    } else {
      frame.dvrId = -1;
      const std::optional<PASS_CLIENT_INFO> rec = console_->directory().clients().Find(name);
      if (rec && rec->treeItem != 0 &&
          static_cast<uint32_t>(static_cast<uint16_t>(rec->clientType)) != static_cast<uint32_t>(frame.clientNo)) {
        code = protocol::kLoginBadId;
      }
    }
    if (name.empty()) code = protocol::kLoginBadId;
  }
  frame.application = code;
  PutU16(frame, protocol::kTime2ServerVersionOffset, protocol::kServerVersion);
  PutU16(frame, protocol::kTime2KeepAliveOffset, static_cast<uint16_t>(allowance_.load()));

  std::string address;
  if (code == protocol::kLoginOk) {
    std::shared_ptr<Session> session;
    {
      std::lock_guard<std::mutex> lock(online_mu_);
      session = table_.FindByConn(static_cast<uint32_t>(frame.connHandle));
    }
    if (session) {
      address = session->address();
      std::lock_guard<std::mutex> lock(session->mu());
      session->name = name;
      session->key = protocol::RsaKeyData{};
      if (slot.key != 0 && client_blob.size() == static_cast<std::size_t>(slot.blobLength)) {
        session->key.context = slot.context;
        session->key.key = slot.key;
        session->key.blobLength = slot.blobLength;
        std::memcpy(session->key.blob, client_blob.data(), client_blob.size());
        std::memset(frame.payload, 0, sizeof frame.payload);
        std::memcpy(frame.payload, slot.blob, static_cast<std::size_t>(slot.blobLength));
        frame.length = slot.blobLength;
        frame.result = protocol::kLoginKeyed;
      }
    }
    const std::optional<PASS_CLIENT_INFO> rec = console_->directory().clients().Find(name);
    if (!rec || rec->treeItem == 0) {
      code = protocol::kLoginBadId;
    } else if (rec->online != 0 && !text::EqualsIgnoreCase(text::FieldView(rec->loginIP), address)) {
      code = protocol::kLoginAddressConflict;
    }
    frame.application = code;
  }

  frame.time = platform::LocalNow(clock_);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(&frame), sizeof frame);
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    session = code == protocol::kLoginOk ? table_.FindByConn(static_cast<uint32_t>(frame.connHandle))
                                         : table_.RemoveByConn(static_cast<uint32_t>(frame.connHandle));
  }
  if (session && code == protocol::kLoginOk) {
    // The directory and the DoS counters know of the login before the client
    // does. The address goes with the online mark, so that a second login
    // from the same address is not taken for a conflict before the console
    // has recorded this one.
    console_->directory().clients().Modify(name, [&](PASS_CLIENT_INFO& rec) {
      rec.online = 1;
      text::CopyToField(rec.loginIP, address);
    });
    if (settings.protect.dos_check) counters_.Forget(address);
    Send(*session, bytes, SendMode::kRetry);
  } else if (session) {
    // A refused login gets its answer, then the connection goes.
    Send(*session, bytes, SendMode::kWait);
    CloseAndRelease(session, /*disconnect=*/true);
  }

  if (code == protocol::kLoginOk && session) {
    uint32_t previous = 0;
    {
      std::lock_guard<std::mutex> lock(logins_mu_);
      const std::string key = text::ToLower(name);
      auto it = login_table_.find(key);
      if (it != login_table_.end()) {
        previous = it->second.session;
        it->second.version = frame.version;
        it->second.session = session->ref();
      } else {
        protocol::PassLoginInfo info{};
        info.version = frame.version;
        info.session = session->ref();
        const std::optional<PASS_CLIENT_INFO> rec = console_->directory().clients().Find(name);
        info.treeItem = rec ? rec->treeItem : 0;
        text::CopyToField(info.name, name);
        text::CopyToField(info.address, address);
        login_table_.emplace(key, info);
      }
    }
    console::ConsoleController* console = console_;
    const uint32_t conn = static_cast<uint32_t>(frame.connHandle);
    console->Post([console, conn, previous] { console->HandleClientLoggedIn(conn, previous); });
    console->Post([console, conn] { console->HandleSendServerInfo(1, conn); });
  }

  switch (code) {
    case protocol::kLoginBadAuthPassword:
      (void)console_->event_log().LogEvent(20, name);
      break;
    case protocol::kLoginBadAuthId:
      (void)console_->event_log().LogEvent(19, name);
      break;
    case protocol::kLoginBadId:
      (void)console_->event_log().LogEvent(21, name);
      break;
    default:
      break;
  }
}

}  // namespace kex::gatekeep::server
