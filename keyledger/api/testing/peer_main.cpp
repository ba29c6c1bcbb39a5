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
//
// The data root comes from KEX_ROOT.
#include <keyledger/keyledger.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "keyledger/api/dialog_host.h"
#include "keyledger/api/library.h"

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
  bool RunPasswordSetup(KL_WINDOW) override { return false; }

 private:
  bool hang_;
};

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
