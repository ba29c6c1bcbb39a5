// DecideLogin over a table of requests, with look-ups that answer from small
// maps and count how often they are asked.
#include "gatekeep/server/login_decision.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "gatekeep/protocol/login_payload.h"
#include "platform/text.h"

namespace kex::gatekeep::server {
namespace {

using protocol::PassData;

constexpr uint32_t kSession = 41;

// Builds a directory record with only the name, type and tree item set; every other field stays
// zero.
PASS_CLIENT_INFO Record(const char* name, int16_t type, uint32_t tree_item) {
  PASS_CLIENT_INFO rec{};
  platform::text::CopyToField(rec.name, name);
  rec.clientType = type;
  rec.treeItem = tree_item;
  return rec;
}

// Reads the two bytes DecideLogin wrote at an offset, in the same host byte order PutU16 uses.
uint16_t U16At(const PassData& frame, std::size_t offset) {
  uint16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&frame) + offset, sizeof v);
  return v;
}

class LoginDecisionTest : public ::testing::Test {
 protected:
  // Directory and DVR keys are lower case because the fake look-ups lower the asked name. "gate
  // cam" is the only name the library knows (DVR 3, tree item 7), "loose" has tree item 0, and
  // "map" is type 2. The slot and client blobs are filled with different bytes so the keyed test
  // can tell which blob ended up in the reply and which in the session key.
  LoginDecisionTest() {
    policy_.authorized_id = "Gate";
    policy_.authorized_password = "GatePw";
    policy_.keep_alive_ticks = 9;
    directory_.emplace("gate cam", Record("Gate Cam", 0, 7));
    directory_.emplace("map", Record("Map", 2, 8));
    directory_.emplace("loose", Record("Loose", 2, 0));
    dvr_ids_.emplace("gate cam", 3);
    slot_.context = 11;
    slot_.key = 12;
    slot_.blobLength = protocol::kKeyBlobSize;
    std::memset(slot_.blob, 0x5E, sizeof slot_.blob);
    client_blob_.assign(protocol::kKeyBlobSize, 0xC1);
  }

  // A login as a client builds it: Authorized ID and password at stride 33,
  // the client's key blob when `keyed`.
  LoginRequest Request(const std::string& name, int32_t client_no, const char* id = "Gate",
                       const char* password = "GatePw", bool keyed = false, uint16_t version = 8300) {
    // The default version 8300 and stride 33 match an unkeyed login that passes every check when
    // the name is known.
    LoginRequest r;
    r.frame = protocol::MakePassData({});
    r.frame.command = protocol::kCmdLogin;
    r.frame.version = version;
    r.frame.clientNo = client_no;
    platform::text::CopyToField(r.frame.name, name);
    // The client blob goes into the payload only when `keyed` is true.
    const std::span<const uint8_t> blob = keyed ? std::span<const uint8_t>(client_blob_) : std::span<const uint8_t>();
    EXPECT_TRUE(protocol::BuildLoginPayload(r.frame, id, password, blob, 33).ok());
    r.session = kSession;
    r.address = "10.0.0.5";
    return r;
  }

  LoginDecision Decide(const LoginRequest& request) {
    // The counts are reset per decision, so a case's look-up checks see only its own calls.
    asked_ = {};
    const LoginLookups lookups{
        [this](std::string_view name) -> std::optional<PASS_CLIENT_INFO> {
          ++asked_.directory;
          auto it = directory_.find(platform::text::ToLower(name));
          if (it == directory_.end()) return std::nullopt;
          return it->second;
        },
        [this](std::string_view name) -> Result<int32_t> {
          ++asked_.dvr;
          // "Stuck" is the one name for which the library fails, which drives the
          // kLoginServerFailure case.
          if (name == "Stuck") return Status::Busy("the account library stayed locked by process 4242");
          auto it = dvr_ids_.find(platform::text::ToLower(name));
          return it == dvr_ids_.end() ? -1 : it->second;
        },
        [this](std::string_view name) -> std::optional<OnlineLogin> {
          ++asked_.online;
          auto it = online_.find(platform::text::ToLower(name));
          if (it == online_.end()) return std::nullopt;
          return it->second;
        },
    };
    return DecideLogin(policy_, request, lookups);
  }

  struct Asked {
    int directory = 0;
    int dvr = 0;
    int online = 0;
  };

  LoginPolicy policy_;
  std::map<std::string, PASS_CLIENT_INFO> directory_;
  std::map<std::string, int32_t> dvr_ids_;
  std::map<std::string, OnlineLogin> online_;
  protocol::RsaKeyData slot_{};
  std::vector<uint8_t> client_blob_;
  Asked asked_;
};

TEST_F(LoginDecisionTest, EveryResultCodeWithItsReplyAndEvent) {
  struct Case {
    const char* what;
    std::function<LoginRequest()> request;
    std::function<void()> setup;
    int32_t code;
    std::optional<EventCode> event;
    int32_t dvr_id;        // in the reply
    // Only the same-address case overrides this, expecting the older session 7 to be named as
    // replaced.
    uint32_t replaced = 0;
  };
  auto nothing = [] {};
  const Case cases[] = {
      {"a DVR the library knows", [&] { return Request("Gate Cam", 0); }, nothing, protocol::kLoginOk,
       std::nullopt, 3},
      {"ID and password in other letter case", [&] { return Request("Gate Cam", 0, "GATE", "gatepw"); }, nothing,
       protocol::kLoginOk, std::nullopt, 3},
      {"a wrong Authorized ID", [&] { return Request("Gate Cam", 0, "Other"); }, nothing, protocol::kLoginBadAuthId,
       EventCode::kBadAuthorizedId, -1},
      {"a wrong Authorized password", [&] { return Request("Gate Cam", 0, "Gate", "nope"); }, nothing,
       protocol::kLoginBadAuthPassword, EventCode::kBadAuthorizedPassword, -1},
      {"a password outside the payload",
       [&] {
         // Raising the length to 350 after the payload was built at stride 33 leaves the password
         // where the parser no longer finds it, so the case expects a wrong-password refusal.
         LoginRequest r = Request("Gate Cam", 0);
         r.frame.length = 350;
         return r;
       },
       nothing, protocol::kLoginBadAuthPassword, EventCode::kBadAuthorizedPassword, -1},
      {"a DVR the library does not know", [&] { return Request("Stranger", 0); }, nothing, protocol::kLoginBadId,
       EventCode::kBadLoginId, -1},
      {"the library did not answer", [&] { return Request("Stuck", 0); }, nothing, kLoginServerFailure,
       std::nullopt, -1},
      {"an empty name", [&] { return Request("", 0); }, nothing, protocol::kLoginBadId, EventCode::kBadLoginId, -1},
      {"another type than the directory's", [&] { return Request("Map", 3); }, nothing, protocol::kLoginBadId,
       EventCode::kBadLoginId, -1},
      {"an e-map server of its type", [&] { return Request("MAP", 2); }, nothing, protocol::kLoginOk, std::nullopt,
       -1},
      {"not in the directory", [&] { return Request("Nobody", 2); }, nothing, protocol::kLoginBadId,
       EventCode::kBadLoginId, -1},
      {"a record without a tree item", [&] { return Request("Loose", 2); }, nothing, protocol::kLoginBadId,
       EventCode::kBadLoginId, -1},
      {"online from another address", [&] { return Request("Map", 2); },
       [&] { online_["map"] = {7, "10.0.0.6"}; }, protocol::kLoginAddressConflict, std::nullopt, -1},
      {"online from this address", [&] { return Request("Map", 2); }, [&] { online_["map"] = {7, "10.0.0.5"}; },
       protocol::kLoginOk, std::nullopt, -1, 7},
      {"online through this very session", [&] { return Request("Map", 2); },
       [&] { online_["map"] = {kSession, "10.0.0.5"}; }, protocol::kLoginOk, std::nullopt, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing before each setup keeps one case's online entry from reaching the next case.
    online_.clear();
    c.setup();
    const LoginRequest request = c.request();
    const LoginDecision d = Decide(request);
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.reply.application, c.code);
    EXPECT_EQ(d.accepted(), c.code == protocol::kLoginOk);
    EXPECT_EQ(d.event, c.event);
    EXPECT_EQ(d.replaced, c.replaced);
    EXPECT_EQ(d.reply.dvrId, c.dvr_id);
    // Only a server failure changes `result`; refusals and plain acceptances both keep
    // kLoginPlain.
    EXPECT_EQ(d.reply.result, c.code == kLoginServerFailure ? protocol::kResultFailure : protocol::kLoginPlain);
    EXPECT_EQ(d.failure.ok(), c.code != kLoginServerFailure);
    // Secure mode is off in this table, so no case may come out keyed.
    EXPECT_FALSE(d.session_key.has_value());
    EXPECT_EQ(U16At(d.reply, protocol::kTime2ServerVersionOffset), protocol::kServerVersion);
    // The reply carries 9 because the fixture's policy sets it, whatever the outcome.
    EXPECT_EQ(U16At(d.reply, protocol::kTime2KeepAliveOffset), 9);
    EXPECT_EQ(d.name, std::string(platform::text::FieldView(request.frame.name)));
    // Each look-up at most once.
    EXPECT_LE(asked_.directory, 1);
    EXPECT_LE(asked_.dvr, 1);
    EXPECT_LE(asked_.online, 1);
  }
}

TEST_F(LoginDecisionTest, SecureModeRefusesOldClientsAndKeysNewOnes) {
  // In secure mode every case reaches the key check, since the name, ID and password are valid.
  policy_.secure_mode = true;
  struct Case {
    const char* what;
    uint16_t version;
    bool client_sends_key;
    bool slot_has_key;
    int32_t stride;
    int32_t code;
    bool keyed;
  };
  // Versions 6999 and 7000 sit on either side of kSecureVersion. The unkeyed slot case shows a
  // client's key being ignored when the slot has no key. The stride-120 case rebuilds the payload
  // without a key, so the keyed parse at the slot's blob length must fail.
  const Case cases[] = {
      {"version 6999", 6999, false, true, 33, protocol::kLoginOldVersion, false},
      {"version 7000 with its key", 7000, true, true, 33, protocol::kLoginOk, true},
      {"a slot without a key", 7031, true, false, 33, protocol::kLoginOk, false},
      {"a key outside the payload", 8300, false, true, 120, protocol::kLoginBadAuthPassword, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoginRequest request = Request("Gate Cam", 0, "Gate", "GatePw", c.client_sends_key, c.version);
    request.frame.length = c.stride;
    if (c.stride != 33) {
      // The password moved with the stride; the key would reach past the payload.
      ASSERT_TRUE(protocol::BuildLoginPayload(request.frame, "Gate", "GatePw", {}, c.stride).ok());
    }
    // Without this, the slot stays value-initialised with key 0, which DecideLogin treats as no
    // key.
    if (c.slot_has_key) request.slot = slot_;
    const LoginDecision d = Decide(request);
    EXPECT_EQ(d.code, c.code);
    // Of these outcomes, only the wrong-password refusal has an event; kLoginOldVersion records
    // none.
    EXPECT_EQ(d.event.has_value(), c.code == protocol::kLoginBadAuthPassword);  // 1541 records none
    EXPECT_EQ(d.session_key.has_value(), c.keyed);
    if (c.code == protocol::kLoginOldVersion) {
      // Refused before the directory or the library is asked.
      EXPECT_EQ(asked_.directory + asked_.dvr + asked_.online, 0);
    }
    // The reply must carry the server slot's blob, while the session key pairs the slot's context
    // and key with the client's blob.
    if (c.keyed) {
      EXPECT_EQ(d.reply.result, protocol::kLoginKeyed);
      EXPECT_EQ(d.reply.length, static_cast<int32_t>(protocol::kKeyBlobSize));
      EXPECT_EQ(0, std::memcmp(d.reply.payload, slot_.blob, protocol::kKeyBlobSize));
      EXPECT_EQ(d.session_key->key, slot_.key);
      EXPECT_EQ(d.session_key->context, slot_.context);
      EXPECT_EQ(0, std::memcmp(d.session_key->blob, client_blob_.data(), protocol::kKeyBlobSize));
    } else {
      EXPECT_EQ(d.reply.result, protocol::kLoginPlain);
    }
  }
}

}  // namespace
}  // namespace kex::gatekeep::server
