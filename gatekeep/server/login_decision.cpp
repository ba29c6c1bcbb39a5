/*
 * DecideLogin judges one login by running the checks in order: Authorized ID and password, then
 * old version in secure mode, then the DVR number or the client's type, then the directory record,
 * then a login already online under the name. The reply starts as a copy of the request frame. The
 * server version and keep-alive allowance are written into its time2 bytes before any check runs,
 * so refusals carry them too. Each exit goes through `finish`, which sets the code, the event and
 * the failure result. An accepted keyed login swaps the reply payload for the server slot's key
 * blob and keeps the client's blob as the session key.
 */
#include "gatekeep/server/login_decision.h"

#include <cstring>

#include "gatekeep/protocol/login_payload.h"
#include "platform/text.h"

namespace kex::gatekeep::server {

namespace text = platform::text;
using protocol::PassData;

namespace {

// Copies the value's bytes in host order at a byte offset into the frame; memcpy avoids any
// alignment demand, and the caller must keep offset + 2 inside the frame.
void PutU16(PassData& frame, std::size_t offset, uint16_t value) {
  std::memcpy(reinterpret_cast<uint8_t*>(&frame) + offset, &value, sizeof value);
}

std::optional<EventCode> RefusalEvent(int32_t code) {
  switch (code) {
    case protocol::kLoginBadAuthId:
      return EventCode::kBadAuthorizedId;
    case protocol::kLoginBadAuthPassword:
      return EventCode::kBadAuthorizedPassword;
    case protocol::kLoginBadId:
      return EventCode::kBadLoginId;
    default:
      return std::nullopt;  // 1540, 1541 and server failures record none
  }
}

// The Authorized ID and password, and the client's key blob when the login
// is keyed. A code other than kLoginOk refuses.
int32_t CheckCredentials(const LoginPolicy& policy, const LoginRequest& request,
                         std::span<const uint8_t>* client_blob) {
  // The Authorized ID is read from the first bytes of the payload, at most kNameFieldSize - 1 of
  // them.
  const PassData& frame = request.frame;
  const std::string_view id =
      text::FieldView(reinterpret_cast<const char*>(frame.payload), protocol::kNameFieldSize - 1);
  if (!text::EqualsIgnoreCase(id, policy.authorized_id)) return protocol::kLoginBadAuthId;
  // A password (or key) outside the payload is taken as a wrong password.
  const Result<protocol::LoginPayload> items = protocol::ParseLoginPayload(frame, 0);
  // Parsing with a blob length of 0 looks only for the ID and password, so an unkeyed login is
  // never refused over key bytes it did not send.
  if (!items.ok() || !text::EqualsIgnoreCase(items->auth_password, policy.authorized_password)) {
    return protocol::kLoginBadAuthPassword;
  }
  // A second parse that asks for slot.blobLength key bytes runs only when the slot has a key,
  // secure mode is on and the client is new enough; a key that would reach past the payload
  // refuses like a wrong password.
  if (request.slot.key != 0 && policy.secure_mode && frame.version >= protocol::kSecureVersion) {
    const Result<protocol::LoginPayload> keyed =
        protocol::ParseLoginPayload(frame, static_cast<std::size_t>(request.slot.blobLength));
    if (!keyed.ok()) return protocol::kLoginBadAuthPassword;
    *client_blob = keyed->key_blob;
  }
  return protocol::kLoginOk;
}

}  // namespace

LoginDecision DecideLogin(const LoginPolicy& policy, const LoginRequest& request, const LoginLookups& lookups) {
  LoginDecision d;
  // Every field the checks do not overwrite echoes the request, and `result` stays kLoginPlain
  // unless the login fails on the server or ends keyed.
  d.reply = request.frame;
  d.name = std::string(text::FieldView(request.frame.name));
  PassData& reply = d.reply;
  reply.result = protocol::kLoginPlain;
  PutU16(reply, protocol::kTime2ServerVersionOffset, protocol::kServerVersion);
  PutU16(reply, protocol::kTime2KeepAliveOffset, policy.keep_alive_ticks);

  // `finish` copies `d` out, so a step may fill d.failure or d.replaced before calling it;
  // `application` always mirrors the code.
  auto finish = [&](int32_t code) {
    d.code = code;
    reply.application = code;
    d.event = RefusalEvent(code);
    if (code == kLoginServerFailure) reply.result = protocol::kResultFailure;
    return d;
  };

  std::span<const uint8_t> client_blob;
  const int32_t credentials = CheckCredentials(policy, request, &client_blob);
  if (credentials != protocol::kLoginOk) return finish(credentials);
  // This check comes after the credentials, so an old client with a wrong ID still gets
  // kLoginBadAuthId; it comes before any look-up, so it costs no library wait.
  if (policy.secure_mode && reply.version < protocol::kSecureVersion) return finish(protocol::kLoginOldVersion);

  std::optional<PASS_CLIENT_INFO> record;
  if (d.name.empty()) {
    reply.dvrId = -1;
    return finish(protocol::kLoginBadId);
  }
  if (reply.clientNo == 0) {
    // A DVR is known by the account library's DVR list.
    const Result<int32_t> dvr = lookups.dvr_id(d.name);
    if (!dvr.ok()) {
      d.failure = dvr.status();
      return finish(kLoginServerFailure);
    }
    reply.dvrId = *dvr;
    if (*dvr == -1) return finish(protocol::kLoginBadId);
    record = lookups.directory(d.name);
  } else {
    // Other clients must be of the type their directory record says.
    reply.dvrId = -1;
    record = lookups.directory(d.name);
    // The record's type is widened through uint16_t before the compare, so for example type 2
    // against clientNo 3 refuses. A record whose tree item is 0 skips this compare and is refused
    // at the next check.
    if (record && record->treeItem != 0 &&
        static_cast<uint32_t>(static_cast<uint16_t>(record->clientType)) != static_cast<uint32_t>(reply.clientNo)) {
      return finish(protocol::kLoginBadId);
    }
  }
  if (!record || record->treeItem == 0) return finish(protocol::kLoginBadId);

  // The name may be online once: from another address that is a conflict,
  // from the same address the new session takes the older one's place.
  if (const std::optional<OnlineLogin> online = lookups.online(d.name);
      online && online->session != request.session) {
    if (!text::EqualsIgnoreCase(online->address, request.address)) return finish(protocol::kLoginAddressConflict);
    d.replaced = online->session;
  }
  d.tree_item = record->treeItem;

  const protocol::RsaKeyData& slot = request.slot;
  // The key is used only when the parsed blob has exactly the slot's length and fits the slot's
  // buffer. Otherwise the login is accepted plain.
  if (!client_blob.empty() && client_blob.size() == static_cast<std::size_t>(slot.blobLength) &&
      client_blob.size() <= sizeof slot.blob) {
    protocol::RsaKeyData key{};
    key.context = slot.context;
    key.key = slot.key;
    key.blobLength = slot.blobLength;
    std::memcpy(key.blob, client_blob.data(), client_blob.size());
    d.session_key = key;
    // Zeroing is needed because the reply began as the request: without it, the request's ID and
    // password bytes beyond the server blob would go back to the client.
    std::memset(reply.payload, 0, sizeof reply.payload);
    std::memcpy(reply.payload, slot.blob, static_cast<std::size_t>(slot.blobLength));
    reply.length = slot.blobLength;
    reply.result = protocol::kLoginKeyed;
  }
  return finish(protocol::kLoginOk);
}

}  // namespace kex::gatekeep::server
