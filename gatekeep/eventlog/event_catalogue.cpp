#include "gatekeep/eventlog/event_catalogue.h"

#include <array>

#include "platform/text.h"

namespace kex::gatekeep {
namespace {

constexpr std::array<EventDef, 21> kEvents = {{
    {0, "IDS_LOG_START_SERVICE", 3001, "Start Service", EventArg::kNone},
    {1, "IDS_LOG_STOP_SERVICE", 3002, "Stop Service", EventArg::kNone},
    {2, "IDS_LOG_START_FAIL", 3003, "Failed to start server", EventArg::kNone},
    {3, "IDS_LOG_LOGIN_ADMIN", 3004, "Failed to login as Administrator", EventArg::kNone},
    {4, "IDS_LOG_RECYCLE", 3005, "Start to recycle log", EventArg::kNone},
    {5, "IDS_LOG_EXPORT_ACC", 3006, "Export account data to %s", EventArg::kPrincipal},
    {6, "IDS_LOG_CHG_SVR_SETUP", 3007, "Change System Setting (%s)", EventArg::kPrincipal},
    {16, "IDS_LOG_LOGIN", 3017, "Login (IP:%s)", EventArg::kClientIp},
    {17, "IDS_LOG_LOGOUT", 3018, "Logout (IP:%s)", EventArg::kSecondOrSpace},
    {18, "IDS_LOG_LOGOUT2", 3019, "Logout (IP:%s) by Authentication Server",
     EventArg::kSecondOrSpace},
    {19, "IDS_LOG_LOGIN_AUTHID", 3020, "Invaild Authorized ID", EventArg::kNone},
    {20, "IDS_LOG_LOGIN_AUTHPW", 3021, "Invaild Authorized Password", EventArg::kNone},
    {21, "IDS_LOG_LOGIN_ERRORID", 3022, "Invaild Login ID", EventArg::kNone},
    {32, "IDS_LOG_SVR_ABNORMAL", 3033, "The network connection of server is abnormal",
     EventArg::kNone},
    {33, "IDS_LOG_SVR_RESUME", 3034, "The network connection of server has recovered",
     EventArg::kNone},
    {34, "IDS_LOG_CLI_ABNORMAL", 3035, "The connection of client (IP:%s) is abnormal",
     EventArg::kClientIp},
    {35, "IDS_LOG_CLI_DISCONNECT", 3036, "%s was disconnected by Authentication Server",
     EventArg::kPrincipal},
    {48, "IDS_LOG_CLIENT_ADD", 3049, "Add A Client [%s]", EventArg::kPrincipal},
    {49, "IDS_LOG_CLIENT_DEL", 3050, "Delete A Client [%s]", EventArg::kPrincipal},
    {50, "IDS_LOG_CLIENT_EDIT", 3051, "Modify A Client [%s]", EventArg::kPrincipal},
    {51, "IDS_LOG_CLIENT_EDIT2", 3052, "Modify A Client [%s] --> [%s]",
     EventArg::kPrincipalThenClientName},
}};

}  // namespace

const EventDef* FindEvent(int code) {
  for (const EventDef& e : kEvents) {
    if (e.code == code) return &e;
  }
  return nullptr;
}

std::string LookupText(const TextLookup& lookup, std::string_view key, std::string_view builtin) {
  if (lookup) {
    std::string text = lookup(key);
    if (!text.empty()) return text;
  }
  return std::string(builtin);
}

std::string FormatEventText(std::string_view format,
                            std::initializer_list<std::string_view> args) {
  return platform::text::SubstituteArgs(format, args);
}

Result<EventText> BuildEventText(int code, const EventArgs& args, const TextLookup& lookup) {
  if (code < 0 || code > kMaxEventCode) {
    return Status::InvalidArgument("no event code " + std::to_string(code));
  }
  if (!args.principal.has_value()) {
    return Status::InvalidArgument("event " + std::to_string(code) + " without principal text");
  }
  EventText out;
  out.type = static_cast<int16_t>(code / 16);
  bool id_is_principal = out.type == kEventLogin || code == 34 || code == 35;
  out.id = id_is_principal ? std::string(*args.principal)
                           : LookupText(lookup, kSystemKey, kSystemText);

  const EventDef* def = FindEvent(code);
  if (def == nullptr) return out;  // a code of a group without text: empty message
  std::string format = LookupText(lookup, def->key, def->text);
  auto need_client = [&]() -> Status {
    if (args.client == nullptr) {
      return Status::InvalidArgument("event " + std::to_string(code) + " needs the client record");
    }
    return Status::Ok();
  };
  switch (def->arg) {
    case EventArg::kNone:
      out.message = FormatEventText(format, {});
      break;
    case EventArg::kPrincipal:
      out.message = FormatEventText(format, {*args.principal});
      break;
    case EventArg::kClientIp:
      KEX_RETURN_IF_ERROR(need_client());
      out.message = FormatEventText(format, {args.client->login_ip});
      break;
    case EventArg::kSecondOrSpace:
      out.message = FormatEventText(format, {args.second.has_value() ? *args.second : " "});
      break;
    case EventArg::kPrincipalThenClientName:
      KEX_RETURN_IF_ERROR(need_client());
      out.message = FormatEventText(format, {*args.principal, args.client->name});
      break;
  }
  return out;
}

}  // namespace kex::gatekeep
