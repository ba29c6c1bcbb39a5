// kexctl: backups, DVRs, groups, safe-mode tokens and the privilege check.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "keyledger/api/dialog_host.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/dvr_rules.h"
#include "platform/text.h"
#include "tools/kexctl/kexctl_command.h"

namespace kex::tools::kexctl {
namespace {

using keyledger::CMyButler;
using keyledger::Library;

// What the backup functions answer, by number.
std::string BackupResultName(int code) {
  // Codes without a case here still get a name, with the number appended: for example 8 becomes
  // BACKUP_ERROR_8.
  switch (code) {
    case 3: return "BACKUP_NO_FOLDER";
    case 4: return "BACKUP_NOTHING_TO_EXPORT";
    case 5: return "BACKUP_REFUSED";
    case 6: return "BACKUP_LOCK";
    case 7: return "BACKUP_NO_ACCOUNT";
    case 9: return "BACKUP_FILE";
    case 10: return "BACKUP_DECLINED";
    default: return "BACKUP_ERROR_" + std::to_string(code);
  }
}

// The answers a command line gives to the library's dialogs.
class CliHost : public keyledger::DialogHost {
 public:
  // The dialog answers for one command: yes answers every yes/no question, code answers the
  // token-code prompt, and file answers both token file pickers; an empty optional stands for a
  // cancelled dialog.
  bool yes = false;
  std::optional<std::string> code;
  std::optional<std::filesystem::path> file;

  // A command line has no login, first-run or password dialogs, so these report nothing shown,
  // nothing entered and no setup done.
  void ShowMessage(const keyledger::MessageRequest&) override {}
  std::unique_ptr<keyledger::LoginDialog> CreateLoginDialog(const keyledger::LoginRequest&) override {
    return nullptr;
  }
  std::optional<keyledger::FirstRunInput> RunFirstRun(const keyledger::FirstRunRequest&) override {
    return std::nullopt;
  }
  std::optional<keyledger::ChangePasswordInput> RunChangePassword(const keyledger::ChangePasswordRequest&) override {
    return std::nullopt;
  }
  bool RunPasswordSetup(const keyledger::PasswordSetupRequest&) override { return false; }
  // Since yes starts false, any warning the library raises is declined unless the command set it
  // from --yes.
  bool AskYesNo(const keyledger::MessageRequest&) override { return yes; }
  std::optional<std::string> RunTokenCode(KL_WINDOW, bool) override { return code; }
  std::optional<std::filesystem::path> ChooseTokenSaveFile(KL_WINDOW) override { return file; }
  std::optional<std::filesystem::path> ChooseTokenFile(KL_WINDOW, const std::string&) override { return file; }
};

// Installs a host for the length of a command.
class HostScope {
 public:
  // The destructor clears the host again, so the pointer never outlives the CliHost on the stack,
  // even when the command returns early.
  explicit HostScope(CliHost& host) { keyledger::SetDialogHost(&host); }
  ~HostScope() { keyledger::SetDialogHost(nullptr); }
};

// Empty items are dropped, so "a,,b," gives {"a","b"} and an empty string gives an empty list.
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

}  // namespace

// Builds a throwaway record holding only the DVR fields so the store's own AccountDvrNumbers does
// the resolving; if the read fails, the list comes back empty.
std::vector<int32_t> DvrNumbersFor(CMyButler& store, uint16_t mode, int32_t number) {
  std::vector<int32_t> numbers;
  (void)store.ReadStore([&](const keyledger::StoreBlock&, const keyledger::StoreLists& lists) {
    keyledger::AccountRecord record{};
    record.dvr_mode = mode;
    record.dvr_number = number;
    numbers = keyledger::AccountDvrNumbers(record, lists);
  });
  return numbers;
}

// When neither option is given, mode and number are left as the caller set them and the result is
// true; every false return has already written its message.
bool Command::Restriction(const Parsed& p, uint16_t* mode, int32_t* number) {
  const std::optional<std::string> dvr = p.Option("dvr");
  const std::optional<std::string> group = p.Option("group");
  if (dvr && group) {
    UsageError("account add takes --dvr or --group, not both", "account add");
    return false;
  }
  // A single DVR is looked up by name, and a negative number means no such DVR.
  if (dvr) {
    const int32_t n = GetDVRID_S(dvr->c_str(), 1);
    if (n < 0) {
      err_ << "PW_ERROR_PARAM\n(no DVR named " << *dvr << ")\n";
      return false;
    }
    *mode = keyledger::kDvrModeOne;
    *number = n;
  } else if (group) {
    // Stays -1 unless an in-use group of that name is found, which also covers a failed store
    // read.
    int32_t found = -1;
    (void)Library::Get().butler().ReadStore([&](const keyledger::StoreBlock&, const keyledger::StoreLists& lists) {
      if (const keyledger::DvrGroup* g = keyledger::FindGroupByName(lists, *group)) found = g->number;
    });
    if (found < 0) {
      err_ << "PW_ERROR_PARAM\n(no DVR group named " << *group << ")\n";
      return false;
    }
    *mode = keyledger::kDvrModeGroup;
    *number = found;
  }
  return true;
}

int Command::BackupExport(const Parsed& p) {
  if (p.positional.size() != 1) return UsageError("backup export takes DIR", "backup export");
  if (!Start()) return 1;
  // Zero is success; any other code is printed by name and makes the exit status 1.
  const int code = PassBackupExport(p.positional[0].c_str());
  if (code == 0) return 0;
  err_ << BackupResultName(code) << "\n";
  return 1;
}

int Command::BackupImport(const Parsed& p) {
  if (p.positional.size() != 1) return UsageError("backup import takes DIR", "backup import");
  if (!Start()) return 1;
  // The host must be installed before the import, because the import may ask a yes/no question and
  // gets its answer from this host.
  CliHost host;
  host.yes = p.Has("yes");
  HostScope scope(host);
  const int code = PassBackupImport(p.positional[0].c_str());
  if (code == 0) return 0;
  // Code 10 is the declined answer, so the hint points at the --yes option that would have
  // accepted it.
  err_ << BackupResultName(code) << (code == 10 ? "\n(answer the warning with --yes)\n" : "\n");
  return 1;
}

int Command::DvrCommand(const std::string& command, const Parsed& p) {
  const std::string help = "dvr " + command;
  if (command == "list") {
    if (!p.positional.empty()) return UsageError("dvr list takes no name", help);
    if (!Start()) return 1;
    std::ostringstream text;
    bool first = true;
    const bool json = p.Has("json");
    // The text is built inside the read callback and printed only after the read succeeds, so a
    // failed read prints nothing on standard output.
    const keyledger::StoreResult read =
        Library::Get().butler().ReadStore([&](const keyledger::StoreBlock&, const keyledger::StoreLists& lists) {
      for (const keyledger::DvrEntry& d : lists.dvrs) {
        if (!d.in_use) continue;
        if (json) {
          text << (first ? "" : ",") << "{\"name\":" << JsonString(d.name) << ",\"number\":" << d.number << "}";
        } else {
          text << d.name << "\t" << d.number << "\n";
        }
        first = false;
      }
    });
    if (read != keyledger::StoreResult::kOk) return Result(read);
    out_ << (json ? "[" + text.str() + "]\n" : text.str());
    return 0;
  }
  // Only rename takes two names (old and new); add, remove and any other subcommand take one.
  const std::size_t want = command == "rename" ? 2 : 1;
  if (p.positional.size() != want) return UsageError(help + " takes " + (want == 2 ? "OLD NEW" : "NAME"), help);
  // Names are checked before Start so that usage errors cost no library start-up.
  if (p.positional[0].size() > 34 || (want == 2 && p.positional[1].size() > 34)) {
    err_ << "PW_ERROR_PARAM\n(a DVR name has at most 34 bytes)\n";
    return 1;
  }
  if (!Start()) return 1;
  KL_DVR_COMMAND c{};
  // Subcommand words map to 1, 2 and 3, and any word other than add or remove takes the rename
  // path.
  c.command = command == "add" ? 1 : command == "remove" ? 2 : 3;
  c.kind = 1;
  c.name = p.positional[0].c_str();
  // The new name rides in argument; the cast only strips const to fit the struct field.
  c.argument = want == 2 ? const_cast<char*>(p.positional[1].c_str()) : nullptr;
  const KL_RESULT r = DVRClientFt(&c);
  if (r == 0) return 0;
  // Results 1 and 2 get their own messages here; any other non-zero result is reported by its
  // library name.
  if (r == 1) err_ << "PW_ERROR_PARAM\n(the name is in use)\n";
  else if (r == 2) err_ << "PW_ERROR_NO_USER\n(no DVR of that name)\n";
  else return Result(static_cast<uint16_t>(r));
  return 1;
}

int Command::GroupAdd(const Parsed& p) {
  // --dvr is a comma list such as "d1,d2"; each name must exist or nothing is added.
  if (p.positional.size() != 1 || !p.Option("dvr")) return UsageError("group add takes NAME and --dvr", "group add");
  const std::string name = p.positional[0];
  if (name.empty() || name.size() > keyledger::kMaxDvrNameLength) {
    err_ << "PW_ERROR_PARAM\n(a group name has 1 to 34 bytes)\n";
    return 1;
  }
  if (!Start()) return 1;
  std::vector<int32_t> members;
  for (const std::string& dvr : SplitCommas(*p.Option("dvr"))) {
    const int32_t n = GetDVRID_S(dvr.c_str(), 1);
    if (n < 0) {
      err_ << "PW_ERROR_PARAM\n(no DVR named " << dvr << ")\n";
      return 1;
    }
    members.push_back(n);
  }
  // Reached when --dvr held only commas, for example "--dvr ,,".
  if (members.empty()) return UsageError("--dvr names at least one DVR", "group add");
  CMyButler& store = Library::Get().butler();
  // Asked first so that a taken name saves nothing; asked again while adding.
  keyledger::GroupResult result = keyledger::GroupResult::kDone;
  (void)store.ReadStore([&](const keyledger::StoreBlock&, const keyledger::StoreLists& lists) {
    if (keyledger::FindGroupByName(lists, name) != nullptr) result = keyledger::GroupResult::kNameInUse;
  });
  keyledger::StoreResult added = keyledger::StoreResult::kOk;
  if (result == keyledger::GroupResult::kDone) {
    added = store.WithStore([&](keyledger::StoreBlock&, keyledger::StoreLists& lists) {
      result = keyledger::AddGroup(lists, name, members);
    });
  }
  // AddGroup's own answer matters when the name was taken after the read check; a store failure
  // takes precedence and is reported by Result.
  if (added == keyledger::StoreResult::kOk && result == keyledger::GroupResult::kNameInUse) {
    err_ << "PW_ERROR_PARAM\n(the group name is in use)\n";
    return 1;
  }
  return Result(added);
}

// Text output has one line per group: name, number and comma-joined member numbers, separated by
// tabs.
int Command::GroupList(const Parsed& p) {
  if (!p.positional.empty()) return UsageError("group list takes no name", "group list");
  if (!Start()) return 1;
  const bool json = p.Has("json");
  std::ostringstream text;
  bool first = true;
  const keyledger::StoreResult read =
      Library::Get().butler().ReadStore([&](const keyledger::StoreBlock&, const keyledger::StoreLists& lists) {
        for (const keyledger::DvrGroup& g : lists.groups) {
          if (!g.in_use) continue;
          if (json) {
            // JSON output has the form {"groups":[{"name":"g","number":2,"members":[1,4]}]},
            // unlike dvr list, which prints a bare array.
            text << (first ? "" : ",") << "{\"name\":" << JsonString(g.name) << ",\"number\":" << g.number
                 << ",\"members\":[";
          } else {
            text << g.name << "\t" << g.number << "\t";
          }
          for (std::size_t m = 0; m < g.members.size(); ++m) text << (m == 0 ? "" : ",") << g.members[m];
          text << (json ? "]}" : "\n");
          first = false;
        }
      });
  if (read != keyledger::StoreResult::kOk) return Result(read);
  // The closing brackets of each group are already in the text, so only the outer wrapper is added
  // here.
  out_ << (json ? "{\"groups\":[" + text.str() + "]}\n" : text.str());
  return 0;
}

int Command::StoreStatus(const Parsed& p) {
  if (!p.positional.empty()) return UsageError("store status takes no argument", "store status");
  // Starting with even_unreadable lets the command come up when the store cannot be read, so that
  // state can be reported instead of failing in Start.
  if (!Start(/*even_unreadable=*/true)) return 1;
  const Status status = Library::Get().butler().store_status();
  if (!status.ok()) return Unavailable();
  out_ << "ok\n";
  return 0;
}

int Command::StoreSetAside(const Parsed& p) {
  if (!p.positional.empty()) return UsageError("store set-aside takes no argument", "store set-aside");
  // Checked before Start, so without --yes the library is never touched.
  if (!p.Has("yes")) {
    err_ << "kexctl: the store will start empty; answer with --yes\n";
    return 1;
  }
  if (!Start(/*even_unreadable=*/true)) return 1;
  std::string moved_to;
  // On success moved_to holds where the unreadable copy now lives, and it is printed for the
  // administrator.
  const Status moved = Library::Get().butler().SetAsideUnreadableCopy(&moved_to);
  if (!moved.ok()) {
    err_ << "kexctl: " << moved.message() << "\n";
    return 1;
  }
  out_ << "the unreadable copy is kept under " << moved_to << "; the store is empty\n";
  return 0;
}

int Command::TokenExport(const Parsed& p) {
  // The code and the file both come from the command line, because the export dialogs ask the host
  // for them.
  if (p.positional.size() != 1 || !p.Option("code")) return UsageError("token export takes FILE and --code", "token export");
  if (!Start()) return 1;
  CliHost host;
  // The same path serves as the save target and as the file to open, since both pickers return
  // file.
  host.code = p.Option("code");
  host.file = p.positional[0];
  HostScope scope(host);
  return Result(static_cast<uint16_t>(ExportSaveModeTokenDlg()));
}

int Command::TokenVerify(const Parsed& p) {
  if (p.positional.size() != 1 || !p.Option("code")) return UsageError("token verify takes FILE and --code", "token verify");
  // Verify does not call Start; it goes ahead only when InitialPassword() returns 1 or the library
  // is in safe mode.
  if (InitialPassword() != 1 && !Library::Get().safe_mode()) {
    err_ << "PW_ERROR_LOCK\n";
    return 1;
  }
  CliHost host;
  host.code = p.Option("code");
  host.file = p.positional[0];
  HostScope scope(host);
  return Result(static_cast<uint16_t>(VerifySaveModeTokenDlg(0)));
}

int Command::Check(const Parsed& p) {
  if (p.positional.size() != 2 || !p.Option("app") || !p.Option("bits")) {
    return UsageError("check takes ID, PW, --app and --bits", "check");
  }
  const std::optional<int> app = Number(*p.Option("app"));
  const std::string bits_text = *p.Option("bits");
  char* end = nullptr;
  // Parsed as hex, so "11" is 0x11; end marks the first character not used.
  const unsigned long bits = std::strtoul(bits_text.c_str(), &end, 16);
  if (!app || *app < 1 || *app > keyledger::kPagesInUse) return UsageError("--app takes a page from 1 to 12", "check");
  // Rejects empty text, trailing characters such as "1g", and values above 0xFFFF.
  if (bits_text.empty() || *end != '\0' || bits > 0xFFFF) return UsageError("--bits takes up to four hex digits", "check");
  const std::optional<std::string> password = Secret(p.positional[1]);
  if (!password) return UsageError("no password on standard input", "check");
  if (!Start()) return 1;
  int32_t dvr = -1;
  if (const std::optional<std::string> name = p.Option("dvr")) {
    dvr = GetDVRID_S(name->c_str(), 1);
    if (dvr < 0) {
      err_ << "PW_ERROR_PARAM\n(no DVR named " << *name << ")\n";
      return 1;
    }
  }
  KL_PRIVILEGE_EX_RECORD r{};
  // A strict less-than keeps at least one byte of each fixed field beyond the copied text.
  if (p.positional[0].size() >= sizeof r.id || password->size() >= sizeof r.password) return Result(PW_ERROR_PARAM);
  platform::text::CopyToField(r.id, p.positional[0]);
  platform::text::CopyToField(r.password, *password);
  MB_STC_PS_83 sets[keyledger::kPagesInUse] = {};
  // count goes in as the room in sets (one per page) and is read back after the call.
  r.count = keyledger::kPagesInUse;
  r.sets = sets;
  const uint16_t code = static_cast<uint16_t>(GetPrivilegeEX_S_64(1, &r, dvr));
  if (code != PW_ERROR_OK) return Result(code);
  // Page N uses sets[N-1], so a returned count below the page number leaves no set to check.
  if (r.count < *app) return Result(PW_ERROR_NO_PERMIT);  // no sets for this DVR
  const uint16_t fn = sets[*app - 1].fn;
  // Every requested bit must be set: with fn 0x13, bits 0x11 gives 0x11, which is permitted, while
  // bits 0x04 gives 0, which is refused.
  return Result((fn & bits) == bits ? PW_ERROR_OK : PW_ERROR_NO_PERMIT);
}

}  // namespace kex::tools::kexctl
