// kexctl dialog ...: the account library's own dialogs, through the same
// exports a surveillance application calls (the library loads its dialog
// plugin for them). Each prints one JSON line with the export's result.
#include <keyledger/keyledger.h>

#include <sstream>

#include "keyledger/api/dialog_services_impl.h"
#include "keyledger/api/library.h"
#include "keyledger/api/result_names.h"
#include "platform/named_event.h"
#include "platform/text.h"
#include "tools/kexctl/kexctl.h"
#include "tools/kexctl/kexctl_command.h"

namespace kex::tools::kexctl {
namespace {

// Builds the one JSON line the non-window dialogs print: the numeric code, its name, then `extra`
// copied in as it stands. So `extra` must be empty or begin with a comma, as ",\"id\":..." does.
std::string ResultJson(uint16_t code, const std::string& extra = "") {
  std::ostringstream out;
  out << "{\"result\":" << code << ",\"result_name\":" << JsonString(keyledger::ResultName(code)) << extra << "}\n";
  return out.str();
}

}  // namespace

// All four numbers are checked before Start, so a bad option ends with status 2 without opening
// the store. The window dialogs report how they closed. The others print the export's 16-bit
// result, and only PW_ERROR_OK or PW_ERROR_REGISTRY_READONLY give exit status 0.
int Command::Dialog(const std::string& which, const Parsed& p) {
  const std::string help = "dialog " + which;
  if (!p.positional.empty()) return UsageError(help + " takes no argument", help);
  auto number = [&](const char* name, int fallback) -> std::optional<int> {
    // A missing option gives the fallback; a present one must be a whole decimal int, so "--idle
    // 5s" gives nullopt and then the usage error.
    return p.Option(name) ? Number(*p.Option(name)) : std::optional<int>(fallback);
  };
  const std::optional<int> app = number("app", 1);
  const std::optional<int> countdown = number("countdown", 0);
  const std::optional<int> idle = number("idle", 0);
  const std::optional<int> retries = number("retries", 0);
  if (!app || !countdown || !idle || !retries) return UsageError("--app, --countdown, --idle, --retries take numbers", help);
  if (!Start()) return 1;
  if (which == "setup" || which == "dvr-groups" || which == "directory") {
    // The windows answer how they closed: 1 OK, 2 Cancel; anything else is a failure code.
    const KL_RESULT answer = which == "setup"        ? ShowPassSetDlg(0)
                             : which == "dvr-groups" ? DVRID_SETDLG_DoModal(0)
                                                     : OpenADSettingDialog();
    // Only the low 16 bits of the answer are compared and printed.
    const uint16_t result = static_cast<uint16_t>(answer & 0xFFFF);
    const std::string window = result == KL_WINDOW_OK       ? "ok"
                               : result == KL_WINDOW_CANCEL ? "cancel"
                                                            : std::string(keyledger::ResultName(result));
    out_ << "{\"result\":" << result << ",\"window\":" << JsonString(window) << "}\n";
    // Cancel gives exit status 1 as well, so a script sees 0 only when the window closed with OK.
    return result == KL_WINDOW_OK ? 0 : 1;
  }
  uint16_t code = 0;
  std::string extra;
  if (which == "login") {
    // The first run when the store holds no account yet, else the login.
    KL_PRIVILEGE_RECORD_64 r{};
    // An empty or missing --title is passed as a null pointer, not as an empty string.
    const std::string title = p.Option("title").value_or("");
    code = static_cast<uint16_t>(LoginDialogEx_64(*app, 0, title.empty() ? nullptr : title.c_str(), 1, &r, 0,
                                                  *retries, 0, *countdown, *idle));
    // The id is read from `r` only on success; otherwise `r` stays zero-initialised and no id is
    // printed.
    if (code == PW_ERROR_OK) extra = ",\"id\":" + JsonString(r.id);
  } else if (which == "change-password") {
    KL_CHANGE_PASSWORD_REQUEST req{};
    req.show_dialog = 1;
    const std::string id = p.Option("id").value_or("");
    // req.id must also hold the terminator, so an id of sizeof req.id characters or more is
    // refused with PW_ERROR_PARAM on stderr and status 1, and no dialog opens.
    if (id.size() >= sizeof req.id) return Result(PW_ERROR_PARAM);
    platform::text::CopyToField(req.id, id);
    code = static_cast<uint16_t>(ChangePassWD(0, req));
  } else if (which == "confirm") {
    const std::optional<std::string> bits_text = p.Option("bits");
    uint32_t bits = 0;
    if (bits_text) {
      std::istringstream in(*bits_text);
      in >> std::hex >> bits;
      if (in.fail()) return UsageError("--bits takes a hexadecimal number", help);
    }
    const std::string text = p.Option("text").value_or("");
    KL_PRIVILEGE_RECORD_64 r{};
    code = static_cast<uint16_t>(CheckOptionDlgEx_64(*app, 0, bits, text.c_str(), 1, &r, 0, *retries, 0, *countdown,
                                                     *idle, 0));
  } else if (which == "token-export") {
    code = static_cast<uint16_t>(ExportSaveModeTokenDlg());
  } else if (which == "token-verify") {
    code = static_cast<uint16_t>(VerifySaveModeTokenDlg(0));
  } else if (which == "close-logins") {
    // The event every open Login dialog of the data root watches.
    kex::Result<platform::NamedEvent> cancel =
        platform::NamedEvent::Create(keyledger::Library::Get().root(), keyledger::kLoginCancelEventName,
                                     platform::NamedEvent::ResetMode::kManual, false);
    if (!cancel.ok()) {
      err_ << "kexctl: " << cancel.status().ToString() << "\n";
      return 1;
    }
    // The event is manual-reset, so it stays set and every watching dialog sees it. `code` stays
    // 0, and the line printed reports success.
    cancel->Set();
  } else {
    return UsageError("unknown dialog " + which);
  }
  out_ << ResultJson(code, extra);
  return code == PW_ERROR_OK || code == PW_ERROR_REGISTRY_READONLY ? 0 : 1;
}

}  // namespace kex::tools::kexctl
