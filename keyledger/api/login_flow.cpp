// Exports: the login dialog flow (LoginDialogEx_64 and its forms).
#include <keyledger/keyledger.h>
#include <scrubber/scrubber.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "keyledger/api/checks.h"
#include "keyledger/api/frame.h"
#include "keyledger/api/records.h"
#include "keyledger/api/texts.h"
#include "keyledger/api/token.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::FieldView;

const char* ProbeText(int probe) {
  switch (probe) {
    case 0: return "Registry Reas/Write:\r\nCan't Read/Write";
    case 1: return "Registry Reas/Write:\r\nRead Only";
    case 2: return "Registry Reas/Write:\r\nWrite Only";
    case 3: return "Registry Reas/Write:\r\nRead/Write OK";
    default: return "Registry Reas/Write:\r\nUnKnow Error";
  }
}

// A login dialog of a process that died still marks the flag: such a mark
// does not count.
bool BusyOwnerAlive(int32_t pid) {
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

class LoginFlow {
 public:
  LoginFlow(int app, const char* title, Layout layout, void* record, int retries, KL_WINDOW parent,
            int option_a, int option_b)
      : lib_(Library::Get()),
        app_(app),
        title_(title != nullptr ? title : ""),
        layout_(layout),
        record_(record),
        retries_(retries),
        parent_(parent),
        option_a_(option_a),
        option_b_(option_b) {}

  uint16_t Run();

 private:
  // Clears the busy flag under the interface mutex; `n` numbers the trace
  // text of a failure ("Lock false n").
  uint16_t Finish(uint16_t result, int n);
  uint16_t WithAccounts();
  uint16_t FirstRun();
  void Message(std::string_view key, std::string_view title_key, MessageIcon icon) {
    if (DialogHost* host = lib_.host()) host->ShowMessage({Text(key), Text(title_key), icon, parent_});
  }
  // The full privilege check of a login, into the caller's record.
  uint16_t Check(std::string_view id, std::string_view password);
  // Makes the account current and says so; returns the success code.
  uint16_t Succeed(std::string_view id, std::string_view password, const char* text,
                   const char* readonly_text, bool readonly_only_probe0);

  Library& lib_;
  int app_;
  std::string title_;
  Layout layout_;
  void* record_;
  int retries_;
  KL_WINDOW parent_;
  int option_a_;
  int option_b_;
  int probe_ = 3;
};

uint16_t LoginFlow::Run() {
  if (lib_.safe_mode()) {
    // In safe mode only the token of this machine lets a user in.
    return app_ == 1007 ? VerifyTokenWithMessages(lib_, parent_) : PW_ERROR_SAFE_MODE;
  }
  if (!lib_.initialized() || !TakeMutex(lib_.interface_mutex())) {
    if (lib_.initialized()) lib_.trace().AddAndFlush("Lock False 1");
    return PW_ERROR_LOCK;
  }
  Trace& trace = lib_.trace();
  trace.Add("Start Login");
  if (app_ == 1007) app_ = 1;
  probe_ = lib_.RegistryProbe();
  trace.Add(ProbeText(probe_));
  if (probe_ == 0 || probe_ == 2) {
    (void)lib_.interface_mutex().Unlock();
    Message(kTextCantRead, "IDS_PASS_NEW_MSG_TITTLE", MessageIcon::kWarning);
    return PW_ERROR_CANCEL;
  }
  trace.Add("ReLoad Registry Data and May lose some Trace MSG before");
  if (lib_.ReloadIfPending() != PW_ERROR_OK) {
    // A stored copy that cannot be read is never taken for a first run.
    (void)lib_.interface_mutex().Unlock();
    Message(kTextCantRead, "IDS_PASS_NEW_MSG_TITTLE", MessageIcon::kWarning);
    return PW_ERROR_LOCK;
  }
  LibraryData& d = lib_.data();
  if (BusyOwnerAlive(d.login_busy_pid)) {
    trace.AddAndFlush("LOGIN_BUSY");
    (void)lib_.interface_mutex().Unlock();
    Message("IDS_PASS_LG_ERROR_BUSY", "IDS_PASS_LG_TITTLE_BUSY", MessageIcon::kWarning);
    return PW_ERROR_LOCK;
  }
  d.login_busy_pid = static_cast<int32_t>(::getpid());
  (void)lib_.interface_mutex().Unlock();

  return lib_.butler().GetAccountCount() > 0 ? WithAccounts() : FirstRun();
}

uint16_t LoginFlow::Finish(uint16_t result, int n) {
  if (!TakeMutex(lib_.interface_mutex())) {
    lib_.trace().AddAndFlush("Lock false " + std::to_string(n));
    return PW_ERROR_LOCK;
  }
  lib_.data().login_busy_pid = 0;
  (void)lib_.interface_mutex().Unlock();
  lib_.trace().Flush();
  return result;
}

uint16_t LoginFlow::Check(std::string_view id, std::string_view password) {
  KL_PRIVILEGE_RECORD_64 r = ReadPrivilegeRecord(record_, layout_);
  platform::text::CopyToField(r.id, id);
  platform::text::CopyToField(r.password, password);
  const uint16_t result = PrivilegeCore(lib_, app_, r, /*cache_mode=*/0);
  WritePrivilegeRecord(r, record_, layout_);
  return result;
}

uint16_t LoginFlow::Succeed(std::string_view id, std::string_view password, const char* text,
                            const char* readonly_text, bool readonly_only_probe0) {
  if (TakeMutex(lib_.interface_mutex())) {
    lib_.MakeCurrentUser(id, password);
    (void)lib_.interface_mutex().Unlock();
  }
  lib_.trace().Add(text);
  lib_.Notify(KL_NOTICE_LOGIN);
  const bool readonly = readonly_only_probe0 ? probe_ == 0 : (probe_ == 0 || probe_ == 1);
  if (app_ == 1 && readonly) {
    lib_.trace().Add(readonly_text);
    return PW_ERROR_REGISTRY_READONLY;
  }
  return PW_ERROR_OK;
}

uint16_t LoginFlow::WithAccounts() {
  std::optional<std::string> current;
  std::string current_password;
  if (TakeMutex(lib_.interface_mutex())) {
    current = lib_.CurrentId();
    current_password = FieldView(lib_.data().current.password);
    (void)lib_.interface_mutex().Unlock();
  } else {
    return Finish(PW_ERROR_LOCK, 2);
  }
  if (current && Check(*current, current_password) == PW_ERROR_OK) {
    lib_.trace().Add("Login by current user OK");
    return Finish(PW_ERROR_OK, 3);
  }
  if (AutoLogin autologin; lib_.butler().GetAutoLogin(&autologin) == StoreResult::kOk && autologin.enabled &&
                           Check(autologin.id, autologin.password) == PW_ERROR_OK) {
    return Finish(Succeed(autologin.id, autologin.password, "Auto login OK", "Registry can't write ", false), 4);
  }

  DialogHost* host = lib_.host();
  if (host == nullptr) {
    lib_.trace().Add("No dialog host: the login dialog cannot be shown");
    lib_.trace().Add("Login Cancel");
    return Finish(PW_ERROR_CANCEL, 5);
  }
  LoginRequest request{title_, {}, parent_, option_a_, option_b_};
  (void)lib_.butler().ReadStore([&request](const StoreBlock& block, const StoreLists&) {
    for (int32_t i = 0; i <= block.header.last_index && i < kRecordCapacity; ++i) {
      if (block.records[i].list_flags & 1) request.ids.emplace_back(FieldView(block.records[i].id));
    }
  });
  const std::unique_ptr<LoginDialog> dialog = host->CreateLoginDialog(request);
  for (;;) {
    const std::optional<LoginInput> input = dialog ? dialog->Run() : std::nullopt;
    if (!input) {
      lib_.trace().Add("Login Cancel");
      return Finish(PW_ERROR_CANCEL, 6);
    }
    const uint16_t result = Check(input->id, input->password);
    if (result == PW_ERROR_OK) {
      return Finish(Succeed(input->id, input->password, "Login success", "Registry can't write 3", false), 7);
    }
    Message(result == PW_ERROR_MUST_CHANGE ? "IDS_X8050_LG_ERR_CHANGE_PASSWORD" : "IDS_PASS_LG_ERROR_PW",
            "IDS_PASS_LG_ERROR_TITTLE", MessageIcon::kError);
    if (retries_ == 0) {
      lib_.trace().Add("Login Error=" + std::to_string(result));
      return Finish(result, 8);
    }
    if (retries_ != -1) --retries_;
  }
}

uint16_t LoginFlow::FirstRun() {
  if (probe_ == 1) {
    Message(kTextCantWrite, "IDS_PASS_NEW_MSG_TITTLE", MessageIcon::kWarning);
    lib_.trace().Add("Registry can't write");
    return Finish(PW_ERROR_NO_ACCOUNT, 9);
  }
  DialogHost* host = lib_.host();
  if (host == nullptr) {
    lib_.trace().Add("No dialog host: the first-run dialog cannot be shown");
    lib_.trace().Add("First Login Success");
    return Finish(PW_ERROR_NO_ACCOUNT, 10);
  }
  // Ticked when uninstalling is authorised already (a valid marker is there).
  const bool initial_allow = ::CheckEntry() == SCRUBBER_OK;
  const std::optional<FirstRunInput> input = host->RunFirstRun({parent_, initial_allow});
  if (!input) {
    lib_.trace().Add("First Login Success");
    return Finish(PW_ERROR_NO_ACCOUNT, 10);
  }
  FirstRunInfo info;
  info.id = input->id;
  info.password = input->password;
  info.hint = input->hint;
  info.email = input->email;
  info.auto_login = input->auto_login;
  info.now = lib_.LocalNow();
  const uint16_t built = ToResultCode(lib_.butler().BuildDefaultStore(info));
  if (built != PW_ERROR_OK && built != PW_ERROR_SAVE) return Finish(built, 10);
  (void)Check(input->id, input->password);
  lib_.trace().Add("Create new Passwored data ok");
  if (input->allow_removing != initial_allow) (void)::EnableUnInstall(input->allow_removing ? 1 : 0);
  const uint16_t result = Succeed(input->id, input->password, "Login success", "Registry can't Write", true);
  return Finish(built == PW_ERROR_SAVE ? PW_ERROR_SAVE : result, 10);
}

uint16_t LoginDialogCore(int app, const char* title, int layout_arg, void* record, int retries,
                         KL_WINDOW parent, int option_a, int option_b) {
  const std::optional<Layout> layout = ToLayout(layout_arg);
  if (!layout || record == nullptr) return PW_ERROR_PARAM;
  return LoginFlow(app, title, *layout, record, retries, parent, option_a, option_b).Run();
}

}  // namespace
}  // namespace kex::keyledger

namespace kl = kex::keyledger;

extern "C" {

KEYLEDGER_API KL_RESULT LoginDialogEx_64(int app, int, const char* title, int layout, void* record, int,
                                         int retries, KL_WINDOW parent, int option_a, int option_b) {
  return kl::LoginDialogCore(app, title, layout, record, retries, parent, option_a, option_b);
}

KEYLEDGER_API KL_RESULT LoginDialog_64(int app, int, int layout, void* record, int, int retries,
                                       KL_WINDOW parent, int option_a, int option_b) {
  return kl::LoginDialogCore(app, nullptr, layout, record, retries, parent, option_a, option_b);
}

KEYLEDGER_API KL_RESULT LoginDialogEx(int app, int, const char* title, void* record, int, int retries,
                                      KL_WINDOW parent, int option_a, int option_b) {
  return kl::LoginDialogCore(app, title, 0, record, retries, parent, option_a, option_b);
}

KEYLEDGER_API KL_RESULT LoginDialog(int app, int, void* record, int, int retries, KL_WINDOW parent,
                                    int option_a, int option_b) {
  return kl::LoginDialogCore(app, nullptr, 0, record, retries, parent, option_a, option_b);
}

}  // extern "C"
