// The event catalogue of the server's event log: for every event code its
// language key, string-table number, built-in English text and the argument
// that fills its placeholder; plus the formatting of a row's ID and message.
//
// Thread-safety: the catalogue is immutable; the functions are pure apart
// from calling the caller's language lookup.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace kex::gatekeep {

// Event types (the Type column): code / 16.
enum EventType : int16_t {
  kEventServer = 0,      // the server itself
  kEventLogin = 1,       // logins and logouts of clients
  kEventConnection = 2,  // connection state
  kEventDirectory = 3,   // changes of the client directory
};

// Event codes (the catalogue below gives each its text and argument).
enum class EventCode : int {
  kStartService = 0,
  kStopService = 1,
  kStartFailed = 2,
  kAdminLoginFailed = 3,
  kRecycleLog = 4,
  kAccountsExported = 5,
  kSettingsChanged = 6,
  kLogin = 16,
  kLogout = 17,
  kLogoutByServer = 18,
  kBadAuthorizedId = 19,
  kBadAuthorizedPassword = 20,
  kBadLoginId = 21,
  kServerAbnormal = 32,
  kServerResumed = 33,
  kClientAbnormal = 34,
  kClientDisconnected = 35,
  kClientAdded = 48,
  kClientDeleted = 49,
  kClientEdited = 50,
  kClientRenamed = 51,
};

inline constexpr int kMaxEventCode = 51;

// Language text of a key; an empty result means "use the built-in text".
using TextLookup = std::function<std::string(std::string_view key)>;

// What fills the placeholders of an event's text.
enum class EventArg {
  kNone,            // no placeholder
  kPrincipal,       // the principal text
  kClientIp,        // the client record's login IP
  kSecondOrSpace,   // the second text, or " " when there is none
  kPrincipalThenClientName,  // old name, then the client record's (new) name
};

struct EventDef {
  int code;
  std::string_view key;
  int string_id;
  std::string_view text;
  EventArg arg;
};

// The catalogue entry of `code`, or nullptr for a code without one (those up
// to kMaxEventCode still make a row with an empty message).
const EventDef* FindEvent(int code);

// The client of a login, logout, connection or directory event, as far as the
// event log needs it. Views stay owned by the caller.
struct EventClient {
  std::string_view name;
  std::string_view login_ip;
};

// The arguments of an event. `principal` is required (nullopt is refused);
// `second` and `client` are optional.
struct EventArgs {
  std::optional<std::string_view> principal{};
  std::optional<std::string_view> second{};
  const EventClient* client = nullptr;
};

// The built-in "System" text and its key.
inline constexpr std::string_view kSystemKey = "IDS_LOG_SYSTEM";
inline constexpr std::string_view kSystemText = "System";

// The text of `key` through `lookup`, or `builtin` when the lookup is empty or
// gives "".
std::string LookupText(const TextLookup& lookup, std::string_view key, std::string_view builtin);

// Replaces each "%s" of `format` in turn by the next of `args` ("" once they
// run out) and "%%" by "%"; any other character, '%' included, stays. The
// format may come from a language file, so it never reaches printf.
std::string FormatEventText(std::string_view format, std::initializer_list<std::string_view> args);

struct EventText {
  int16_t type;
  std::string id;
  std::string message;
};

// The Type, ID and Message of event `code`. InvalidArgument for a code outside
// 0..kMaxEventCode, a missing principal text, or a missing client record for
// an event whose text needs one.
Result<EventText> BuildEventText(int code, const EventArgs& args, const TextLookup& lookup);

}  // namespace kex::gatekeep
