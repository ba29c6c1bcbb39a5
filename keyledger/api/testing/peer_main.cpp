// kex_keyledger_peer: a second process for the account library's tests. It
// loads libkeyledger.so like any application and runs one command:
//
//   login ID PASSWORD          Login_64 on page 1; prints the result code
//   whoami                     prints the current user's ID (or "-")
//   level ID                   prints MyGroupIs(ID)
//   hold-login-dialog          shows a login dialog that prints "ready" and
//                              waits for a line on stdin, then is cancelled;
//                              prints the result code
//   hang-in-login-dialog       shows a login dialog that prints "ready" and
//                              never returns (the test kills the process)
//   hold-store-mutex           takes the store mutex, prints "ready", hangs
//   check-option APP BITS      CheckOptionDlg_64 (no dialog host); prints the
//                              result code
//   script                     prints "ready", then runs one line of stdin at
//                              a time and prints its result code:
//                                dvr-add NAME        DVRClientFt add
//                                account-add ID PW DVR
//                                                    a User restricted to DVR
//                                passwd ID OLD NEW   ChangePassWD
//                                quit
//
// The data root comes from KEX_ROOT.
#include <keyledger/keyledger.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "keyledger/api/dialog_host.h"
#include "keyledger/api/library.h"
#include "platform/text.h"

namespace {

using kex::keyledger::LoginDialog;
using kex::keyledger::LoginInput;

class PeerHost : public kex::keyledger::DialogHost {
 public:
  explicit PeerHost(bool hang) : hang_(hang) {}
  void ShowMessage(const kex::keyledger::MessageRequest&) override {}
  std::unique_ptr<LoginDialog> CreateLoginDialog(const kex::keyledger::LoginRequest&) override {
    struct Dialog : LoginDialog {
      bool hang;
      explicit Dialog(bool h) : hang(h) {}
      std::optional<LoginInput> Run() override {
        std::cout << "ready" << std::endl;
        if (hang) {
          for (;;) ::pause();
        }
        std::string line;
        std::getline(std::cin, line);
        return std::nullopt;
      }
    };
    return std::make_unique<Dialog>(hang_);
  }
  std::optional<kex::keyledger::FirstRunInput> RunFirstRun(const kex::keyledger::FirstRunRequest&) override {
    return std::nullopt;
  }
  std::optional<kex::keyledger::ChangePasswordInput> RunChangePassword(
      const kex::keyledger::ChangePasswordRequest&) override {
    return std::nullopt;
  }
  bool RunPasswordSetup(const kex::keyledger::PasswordSetupRequest&) override { return false; }

 private:
  bool hang_;
};

// One line of the script command; its result code.
int RunScriptLine(const std::string& line) {
  std::istringstream words(line);
  std::string verb, a, b, c;
  words >> verb >> a >> b >> c;
  if (verb == "dvr-add") {
    KL_DVR_COMMAND command{};
    command.command = 1;
    command.kind = 1;
    command.name = a.c_str();
    return static_cast<int>(DVRClientFt(&command) & 0xFFFF);
  }
  if (verb == "account-add") {
    kex::keyledger::CMyButler& store = kex::keyledger::Library::Get().butler();
    kex::keyledger::AccountInfo info;
    info.id = a;
    info.password = b;
    info.level = kex::keyledger::kLevelUser;
    info.pages.assign(kex::keyledger::kPagesInUse, kex::keyledger::PrivilegeSet{});
    info.dvr_mode = kex::keyledger::kDvrModeOne;
    info.dvr_number = GetDVRID_S(c.c_str(), 1);
    return kex::keyledger::ToResultCode(store.AddAccount(info));
  }
  if (verb == "passwd") {
    KL_CHANGE_PASSWORD_REQUEST request{};
    request.change_mask = KL_CHANGE_NEW_PASSWORD;
    kex::platform::text::CopyToField(request.id, a);
    kex::platform::text::CopyToField(request.old_password, b);
    kex::platform::text::CopyToField(request.new_password, c);
    return static_cast<int>(ChangePassWD(0, request) & 0xFFFF);
  }
  return -1;
}

int Usage() {
  std::cerr << "usage: kex_keyledger_peer COMMAND [ARGS]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  if (InitialPassword() != 1) {
    std::cout << "init-failed" << std::endl;
    return 3;
  }
  int rc = 0;
  if (cmd == "login" && argc == 4) {
    KL_PRIVILEGE_RECORD_64 r{};
    std::snprintf(r.id, sizeof r.id, "%s", argv[2]);
    std::snprintf(r.password, sizeof r.password, "%s", argv[3]);
    std::cout << (Login_64(1, 0, 1, &r, 0) & 0xFFFF) << std::endl;
  } else if (cmd == "whoami") {
    KL_PRIVILEGE_RECORD_64 r{};
    std::cout << (GetCurUser_64(1, 0, 1, &r, 0, 0) ? r.id : "-") << std::endl;
  } else if (cmd == "level" && argc == 3) {
    std::cout << MyGroupIs(argv[2]) << std::endl;
  } else if (cmd == "hold-login-dialog" || cmd == "hang-in-login-dialog") {
    PeerHost host(cmd == "hang-in-login-dialog");
    kex::keyledger::SetDialogHost(&host);
    KL_PRIVILEGE_RECORD_64 r{};
    std::cout << (LoginDialog_64(1, 0, 1, &r, 0, 0, 0, 0, 0) & 0xFFFF) << std::endl;
    kex::keyledger::SetDialogHost(nullptr);
  } else if (cmd == "check-option" && argc == 4) {
    KL_PRIVILEGE_RECORD_64 r{};
    std::cout << (CheckOptionDlg_64(std::atoi(argv[2]), 0, static_cast<uint32_t>(std::atoi(argv[3])), 1, &r, 0, 0,
                                    0, 0, 0, 0) &
                  0xFFFF)
              << std::endl;
  } else if (cmd == "script") {
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") std::cout << RunScriptLine(line) << std::endl;
  } else if (cmd == "hold-store-mutex") {
    (void)kex::keyledger::Library::Get().butler().WithStore([](auto&, auto&) {
      std::cout << "ready" << std::endl;
      for (;;) ::pause();
    });
  } else {
    rc = Usage();
  }
  PassFreeLibrary();
  return rc;
}
