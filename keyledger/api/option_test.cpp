#include <keyledger/keyledger.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "keyledger/api/api_test_support.h"
#include "keyledger/api/option_flow.h"
#include "keyledger/api/option_text.h"
#include "keyledger/api/texts.h"
#include "keyledger/api/testing/peer.h"

namespace kex::keyledger::testing {
namespace {

using platform::text::FieldView;

constexpr char kPermit[] = "IDS_PASS_CF_MSG_PERMIT";
constexpr char kPermit2[] = "IDS_PASS_CF_MSG_PERMIT2";
constexpr char kNoPermit[] = "IDS_PASS_CF_MSG_NO_PERMIT";

TEST(FormatWithIdTest, OnlyTheFirstPercentSTakesTheId) {
  struct Case {
    const char* format;
    const char* want;
  } cases[] = {
      {"%s may do this.", "bob may do this."},
      {"No ID here.", "No ID here."},
      {"%s and %s", "bob and %s"},
      {"%d%n%x %s", "%d%n%x bob"},  // other conversions are plain text
      {"100%% for %s", "100% for bob"},
      {"%%s is literal", "%s is literal"},
      {"ends with %", "ends with %"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatWithId(c.format, "bob"), c.want) << c.format;
}

// A message the flow is expected to show: the key's text, formatted with
// `id` unless it is null.
struct Msg {
  const char* key;
  const char* id;
};

class OptionTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    InitWithSupervisor();
    // Page 3 is the event-log page: bit 0x20 and a camera give access.
    AddWithPages("viewer", 7, {{3, 0x1, 0x0023}, {6, 0x1, 0x0008}, {1, 0x1, 0x0001}});
    AddWithPages("nocam", 3, {{3, 0x0, 0xFFFF}});
    AddWithPages("noel", 3, {{3, 0x1, 0x0003}});
    AddWithPages("power", 7, {{1, 0x1, 0xFFFF}});
    AddWithPages("boss", 15, {{1, 0x1, 0xFFFF}, {3, 0x1, 0xFFFF}});
    ASSERT_EQ(Logout(1, 0, 0), 1);
    host_.messages.clear();
  }

  struct PageSet {
    int page;
    uint64_t camera;
    uint16_t fn;
  };
  // An account with password "pw" and the given sets.
  void AddWithPages(const std::string& id, uint16_t level, const std::vector<PageSet>& sets) {
    AddAccount(id, "pw", level);
    CMyButler& store = Library::Get().butler();
    AccountInfo info;
    ASSERT_EQ(store.GetAccountInfo(id, kPageSlots, &info), StoreResult::kOk);
    for (const PageSet& s : sets) {
      info.pages[s.page - 1].camera_mask = s.camera;
      info.pages[s.page - 1].fn = s.fn;
    }
    ASSERT_EQ(store.UpdateAccount(info), StoreResult::kOk);
    ASSERT_TRUE(store.Save().ok());
  }

  static void LogIn(const std::string& id) {
    if (id.empty()) {
      ASSERT_EQ(Logout(1, 0, 0), 1);
      return;
    }
    KL_PRIVILEGE_RECORD_64 r = Record(id, "pw");
    const uint16_t code = Code(Login_R_64(1, 0, 1, &r, 0, 0));
    ASSERT_TRUE(code == PW_ERROR_OK || code == PW_ERROR_REGISTRY_READONLY) << code;
  }

  // "id" (password "pw") or "id:password"; "" leaves the record empty.
  static void PutSaved(uint8_t* slot, const std::string& account) {
    std::memset(slot, 0, 236);
    if (account.empty()) return;
    const auto colon = account.find(':');
    KL_PRIVILEGE_RECORD_64 r = colon == std::string::npos ? Record(account, "pw")
                                                          : Record(account.substr(0, colon), account.substr(colon + 1));
    std::memcpy(slot, &r, sizeof r);
  }
  static std::string SavedId(const uint8_t* slot) {
    KL_PRIVILEGE_RECORD_64 r;
    std::memcpy(&r, slot, sizeof r);
    return slot[0] == 0 ? "" : std::string(FieldView(r.id));
  }

  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const MessageRequest& m : host_.messages) {
      EXPECT_EQ(m.title, Text("IDS_PASS_CF_MSG_TITTLE"));
      texts.push_back(m.text);
    }
    return texts;
  }
  static std::vector<std::string> Expected(const std::vector<Msg>& msgs) {
    std::vector<std::string> texts;
    for (const Msg& m : msgs) texts.push_back(m.id ? FormatWithId(Text(m.key), m.id) : Text(m.key));
    return texts;
  }
};

std::optional<LoginInput> As(const char* id, const char* password = "pw") { return LoginInput{id, password}; }

struct Row {
  const char* name;
  int app;
  uint16_t bits = 0;
  const char* current = "";     // logged-in user ("" nobody)
  const char* saved1000 = "";   // saved records before ("" empty)
  const char* saved1002 = "";
  bool flag1001 = false;
  const char* record_id = "caller";  // the caller's record on entry (password "pw")
  std::vector<std::optional<LoginInput>> answers = {};
  int retries = 0;
  int caller_kind = 0;
  bool messages_work = true;
  // Expected:
  uint16_t result = 0;
  std::vector<Msg> messages = {};
  const char* copied = nullptr;  // ID in the caller's record after; null: untouched
  const char* after1000 = "";
  const char* after1002 = "";
  bool own1000 = false;  // this process claimed the saved record
  bool own1002 = false;
  int dialog_runs = 0;
};

TEST_F(OptionTest, ConfirmationTable) {
  const Row rows[] = {
      // Ordinary pages.
      {.name = "current user holds the bits", .app = 1, .bits = 0x1, .current = "viewer",
       .messages = {{kPermit, "viewer"}}, .copied = "viewer"},
      {.name = "bits 0 are granted to a valid current user", .app = 1, .bits = 0, .current = "noel",
       .messages = {{kPermit, "noel"}}, .copied = "noel"},
      {.name = "bits missing: another account confirms", .app = 1, .bits = 0x8, .current = "viewer",
       .answers = {As("power")}, .messages = {{kPermit2, "viewer"}}, .copied = "power", .dialog_runs = 1},
      {.name = "wrong password, then a retry succeeds", .app = 1, .bits = 0x1, .answers = {As("viewer", "bad"), As("viewer")},
       .retries = 1, .messages = {{kNoPermit, nullptr}}, .copied = "viewer", .dialog_runs = 2},
      {.name = "attempts run out on a wrong password: the check's result", .app = 1, .bits = 0x1,
       .answers = {As("viewer", "bad"), As("viewer")}, .result = PW_ERROR_PASSWORD,
       .messages = {{kNoPermit, nullptr}}, .dialog_runs = 1},
      {.name = "attempts run out on missing bits: record copied", .app = 1, .bits = 0x8, .answers = {As("viewer")},
       .result = PW_ERROR_NO_PERMIT, .messages = {{kNoPermit, nullptr}}, .copied = "viewer", .dialog_runs = 1},
      {.name = "retries -1 asks until someone confirms", .app = 1, .bits = 0x1,
       .answers = {As("x", "x"), As("viewer", "bad"), As("noel"), As("viewer")}, .retries = -1,
       .messages = {{kNoPermit, nullptr}, {kNoPermit, nullptr}, {kNoPermit, nullptr}}, .copied = "viewer",
       .dialog_runs = 4},
      {.name = "cancel changes nothing", .app = 3, .bits = 0x1, .saved1000 = "boss", .saved1002 = "noel",
       .answers = {std::nullopt}, .result = PW_ERROR_CANCEL, .after1000 = "boss", .after1002 = "noel",
       .dialog_runs = 1},
      {.name = "caller kind 2011 without a message window", .app = 1, .bits = 0x1, .current = "viewer",
       .caller_kind = 2011, .messages_work = false, .result = 0xEF, .copied = "viewer"},
      {.name = "other callers do not mind a lost message", .app = 1, .bits = 0x1, .current = "viewer",
       .messages_work = false, .copied = "viewer"},
      // Page 3 (event log).
      {.name = "page 3: current user grants and fills saved 1000", .app = 3, .bits = 0x1, .current = "viewer",
       .messages = {{kPermit, "viewer"}}, .copied = "viewer", .after1000 = "viewer", .own1000 = true},
      {.name = "page 3: no camera goes straight to the dialog", .app = 3, .bits = 0, .current = "nocam",
       .answers = {As("viewer")}, .copied = "viewer", .after1000 = "viewer", .own1000 = true, .dialog_runs = 1},
      {.name = "page 3: a confirmer without event-log access is refused at once", .app = 3, .bits = 0x1,
       .answers = {As("noel"), As("viewer")}, .retries = 3, .result = PW_ERROR_NO_PERMIT,
       .messages = {{kNoPermit, nullptr}}, .dialog_runs = 1},
      // 1000 / 1001 / 1002 / 1003.
      {.name = "1000: valid current user fills saved 1000, silently", .app = 1000, .bits = 0x8000, .current = "noel",
       .after1000 = "noel", .own1000 = true},
      {.name = "1000: nobody logged in", .app = 1000, .bits = 0x1, .result = PW_ERROR_NO_PERMIT},
      {.name = "1001: current user, no message, saved 1002", .app = 1001, .bits = 0x1, .current = "viewer",
       .copied = "viewer", .after1002 = "viewer", .own1002 = true},
      {.name = "1001: bits missing", .app = 1001, .bits = 0x8, .current = "viewer", .result = PW_ERROR_NO_PERMIT},
      {.name = "1001: nobody logged in", .app = 1001, .bits = 0x1, .result = PW_ERROR_NO_PERMIT},
      {.name = "1002: saved 1000 with the bits becomes saved 1002", .app = 1002, .bits = 0x1, .saved1000 = "viewer",
       .copied = "viewer", .after1000 = "viewer", .after1002 = "viewer", .own1002 = true},
      {.name = "1002: saved 1000 lacks a bit", .app = 1002, .bits = 0x9, .saved1000 = "viewer",
       .result = PW_ERROR_NO_PERMIT, .after1000 = "viewer"},
      {.name = "1002: saved 1000 fails its check", .app = 1002, .saved1000 = "viewer:bad",
       .result = PW_ERROR_NO_PERMIT, .after1000 = "viewer"},
      {.name = "1002: nothing saved", .app = 1002, .current = "boss", .result = PW_ERROR_NO_PERMIT},
      {.name = "1003: current user fills saved 1002", .app = 1003, .bits = 0x1, .current = "viewer",
       .messages = {{kPermit, "viewer"}}, .copied = "viewer", .after1002 = "viewer", .own1002 = true},
      {.name = "1003: saved 1000 grants when the current user cannot", .app = 1003, .bits = 0x20, .current = "noel",
       .saved1000 = "viewer", .messages = {{kPermit2, "noel"}, {kPermit, "viewer"}}, .copied = "viewer",
       .after1000 = "viewer"},
      {.name = "1003: confirmer needs no event-log access", .app = 1003, .bits = 0x1, .answers = {As("noel")},
       .copied = "noel", .after1002 = "noel", .own1002 = true, .dialog_runs = 1},
      // 1004 / 1005.
      {.name = "1004: saved 1002 with any bit becomes saved 1000, unclaimed", .app = 1004, .bits = 0x9,
       .current = "noel", .saved1002 = "viewer", .copied = "viewer", .after1000 = "viewer", .after1002 = "viewer"},
      {.name = "1004: saved 1002 without event-log access, current user grants", .app = 1004, .bits = 0x1,
       .current = "viewer", .saved1002 = "noel", .messages = {{kPermit, "viewer"}}, .copied = "viewer",
       .after1002 = "noel"},
      {.name = "1004: current user without event-log access", .app = 1004, .bits = 0x1, .current = "noel",
       .result = PW_ERROR_NO_PERMIT, .messages = {{kPermit2, "noel"}}},
      {.name = "1004: nobody logged in names the ID checked last", .app = 1004, .bits = 0x1, .saved1002 = "noel",
       .result = PW_ERROR_NO_PERMIT, .messages = {{kNoPermit, "noel"}}, .after1002 = "noel"},
      {.name = "1005 flag set: current user fills saved 1000, silently", .app = 1005, .bits = 0x1,
       .current = "viewer", .flag1001 = true, .copied = "viewer", .after1000 = "viewer", .own1000 = true},
      {.name = "1005 flag set: saved 1002 is not asked", .app = 1005, .bits = 0x1, .saved1002 = "viewer",
       .flag1001 = true, .result = PW_ERROR_NO_PERMIT, .messages = {{kNoPermit, ""}}, .after1002 = "viewer"},
      {.name = "1005 flag clear: saved 1002 is only copied", .app = 1005, .bits = 0x1, .saved1002 = "viewer",
       .copied = "viewer", .after1002 = "viewer"},
      // 1007 (not in safe mode).
      {.name = "1007: a Supervisor confirms", .app = 1007, .bits = 0x1, .current = "viewer", .answers = {As("boss")},
       .copied = "boss", .dialog_runs = 1},
      {.name = "1007: a Power User is refused", .app = 1007, .bits = 0x1, .answers = {As("power")},
       .result = PW_ERROR_NO_PERMIT, .messages = {{kNoPermit, nullptr}}, .copied = "power", .dialog_runs = 1},
      {.name = "1007: refused, then a Supervisor", .app = 1007, .answers = {As("power"), As("boss")}, .retries = 1,
       .messages = {{kNoPermit, nullptr}}, .copied = "boss", .dialog_runs = 2},
      // Page 6.
      {.name = "page 6: the caller's account grants first", .app = 6, .bits = 0x8, .record_id = "viewer",
       .messages = {{kPermit, "viewer"}}, .copied = "viewer"},
      {.name = "page 6: caller's account lacks the bit, then as any page", .app = 6, .bits = 0x8, .current = "power",
       .record_id = "noel", .answers = {As("viewer")},
       .messages = {{kPermit2, "noel"}, {kPermit2, "power"}}, .copied = "viewer", .dialog_runs = 1},
      {.name = "page 6: bits 0 never pass the first try", .app = 6, .bits = 0, .current = "viewer",
       .record_id = "viewer", .messages = {{kPermit2, "viewer"}, {kPermit, "viewer"}}, .copied = "viewer"},
  };

  const int32_t me = static_cast<int32_t>(::getpid());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LogIn(row.current);
    LibraryData& d = Library::Get().data();
    PutSaved(d.saved_1000, row.saved1000);
    PutSaved(d.saved_1002, row.saved1002);
    d.saved_1000_pid = 0;
    d.saved_1002_pid = 0;
    d.flag_1001 = row.flag1001 ? 1 : 0;
    host_.messages.clear();
    host_.confirmations.assign(row.answers.begin(), row.answers.end());
    host_.confirm_runs = 0;
    host_.timed_messages_work = row.messages_work;

    KL_PRIVILEGE_RECORD_64 r = Record(row.record_id, "pw");
    EXPECT_EQ(Code(CheckOptionDlg_64(row.app, row.caller_kind, row.bits, 1, &r, 0, row.retries, 0, 0, 0, 0)),
              row.result);

    EXPECT_EQ(Shown(), Expected(row.messages));
    EXPECT_EQ(FieldView(r.id), row.copied ? row.copied : row.record_id);
    EXPECT_EQ(SavedId(d.saved_1000), row.after1000);
    EXPECT_EQ(SavedId(d.saved_1002), row.after1002);
    EXPECT_EQ(Value(d.saved_1000_pid), row.own1000 ? me : 0);
    EXPECT_EQ(Value(d.saved_1002_pid), row.own1002 ? me : 0);
    EXPECT_EQ(host_.confirm_runs, row.dialog_runs);
  }
}

TEST_F(OptionTest, CopiedRecordIsTheGrantingAccountsPage) {
  LogIn("viewer");
  KL_PRIVILEGE_RECORD_64 r = Record("caller", "x");
  ASSERT_EQ(Code(CheckOptionDlg_64(3, 0, 0x1, 1, &r, 0, 0, 0, 0, 0, 0)), PW_ERROR_OK);
  EXPECT_STREQ(r.password, "pw");
  EXPECT_EQ(Value(r.privilege.camera_mask), 0x1u);
  EXPECT_EQ(Value(r.privilege.fn), 0x0023);
  KL_PRIVILEGE_RECORD_64 saved;
  std::memcpy(&saved, Library::Get().data().saved_1000, sizeof saved);
  EXPECT_EQ(std::memcmp(&saved, &r, sizeof r), 0);
}

TEST_F(OptionTest, DialogGetsTextListedIdsAndOptionsInLayoutZero) {
  CMyButler& store = Library::Get().butler();
  ASSERT_EQ(StoreResult::kOk, store.WithStore([](StoreBlock& block, StoreLists&) {
    for (int32_t i = 0; i <= block.header.last_index; ++i) {
      block.records[i].list_flags = FieldView(block.records[i].id) == "power" ? 1 : 0;
    }
  }));
  host_.confirmations = {As("power")};
  KL_PRIVILEGE_RECORD_16 r{};
  EXPECT_EQ(Code(CheckOptionDlgEx(1, 0, 0x1, "Delete the clip?", &r, 0, 0, 77, 4, 5, 0)), PW_ERROR_OK);
  ASSERT_EQ(host_.confirm_requests.size(), 1u);
  const ConfirmRequest& req = host_.confirm_requests[0];
  EXPECT_EQ(req.text, "Delete the clip?");
  EXPECT_EQ(req.ids, std::vector<std::string>{"power"});
  EXPECT_EQ(req.parent, 77u);
  EXPECT_EQ(req.option_a, 4);
  EXPECT_EQ(req.option_b, 5);
  EXPECT_STREQ(r.id, "power");
  EXPECT_EQ(Value(r.fn), 0xFFFF);
  EXPECT_EQ(Value(r.camera_mask), 0x1);
}

TEST_F(OptionTest, BadArgumentsAndNoHost) {
  KL_PRIVILEGE_RECORD_64 r{};
  EXPECT_EQ(Code(CheckOptionDlg_64(1, 0, 0, 2, &r, 0, 0, 0, 0, 0, 0)), PW_ERROR_PARAM);
  EXPECT_EQ(Code(CheckOptionDlg_64(999, 0, 0, 1, &r, 0, 0, 0, 0, 0, 0)), PW_ERROR_PARAM);
  EXPECT_EQ(Code(CheckOptionDlg_64(13, 0, 0, 1, &r, 0, 0, 0, 0, 0, 0)), PW_ERROR_PARAM);
  // Without a record nothing is copied, and the flow still runs.
  LogIn("viewer");
  EXPECT_EQ(Code(CheckOptionDlg_64(3, 0, 0x1, 1, nullptr, 0, 0, 0, 0, 0, 0)), PW_ERROR_OK);
  EXPECT_EQ(SavedId(Library::Get().data().saved_1000), "viewer");
  // No dialog host: the confirmation counts as cancelled.
  SetDialogHost(nullptr);
  EXPECT_EQ(Code(CheckOptionDlg_64(1, 0, 0x8, 1, &r, 0, 0, 0, 0, 0, 0)), PW_ERROR_CANCEL);
  EXPECT_EQ(Code(CheckOptionDlg_64(1, 2011, 0x1, 1, &r, 0, 0, 0, 0, 0, 0)), 0xEF);
}

// With only "Guest" in the store.
class OptionFirstRunTest : public LibraryTest {};

TEST_F(OptionFirstRunTest, OnlyGuest) {
  ASSERT_EQ(InitialPassword(), 1);
  struct Case {
    int app;
    uint16_t result;
    bool all_rights;
  } cases[] = {
      {10, PW_ERROR_OK, false},          {1007, PW_ERROR_OK, true},         {1001, PW_ERROR_OK, true},
      {1002, PW_ERROR_OK, true},         {1003, PW_ERROR_OK, true},         {3, PW_ERROR_NO_ACCOUNT, false},
      {1, PW_ERROR_NO_ACCOUNT, false},   {1000, PW_ERROR_NO_ACCOUNT, false}, {1004, PW_ERROR_NO_ACCOUNT, false},
      {1005, PW_ERROR_NO_ACCOUNT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app);
    KL_PRIVILEGE_RECORD_64 r = Record("caller", "x");
    r.privilege.audio_mask = 5;
    EXPECT_EQ(Code(CheckOptionDlg_64(c.app, 0, 0x1, 1, &r, 0, 0, 0, 0, 0, 0)), c.result);
    EXPECT_EQ(Value(r.privilege.camera_mask), c.all_rights ? ~uint64_t{0} : 0u);
    EXPECT_EQ(Value(r.privilege.fn), c.all_rights ? 0xFFFF : 0);
    EXPECT_EQ(Value(r.privilege.audio_mask), 5u);
    EXPECT_STREQ(r.id, "caller");
  }
  EXPECT_EQ(host_.confirm_dialogs_created, 0);
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(OptionFirstRunTest, SafeModeServesOnly1007) {
  std::ofstream(temp_.root().Path("safe-mode")).put('\n');
  EXPECT_EQ(InitialPassword(), 0);
  KL_PRIVILEGE_RECORD_64 r = Record("caller", "x");
  EXPECT_EQ(Code(CheckOptionDlg_64(3, 0, 0, 1, &r, 0, 0, 0, 0, 0, 0)), PW_ERROR_SAFE_MODE);
  EXPECT_STREQ(r.id, "caller");
  // 1007: the record is cleared and the token decides; no token file chosen.
  KL_PRIVILEGE_RECORD_16 r16;
  std::memset(&r16, 0x55, sizeof r16);
  EXPECT_EQ(Code(CheckOptionDlg(1007, 0, 0, &r16, 0, 0, 0, 0, 0, 0)), 0xFFFF);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, Text("IDS_TOKEN_ERR_FIND"));
  const KL_PRIVILEGE_RECORD_16 zero{};
  EXPECT_EQ(std::memcmp(&r16, &zero, sizeof r16), 0);
  EXPECT_EQ(host_.confirm_dialogs_created, 0);
}

TEST_F(OptionTest, SavedRecordsGoWithTheProcessThatWroteThem) {
  LogIn("viewer");  // the current user is shared by every process
  // The peer writes saved record 1000 and unloads: its record goes.
  EXPECT_EQ(Peer::Run({"check-option", "1000", "1"}), "0");
  EXPECT_EQ(SavedId(Library::Get().data().saved_1000), "");

  // Ours stays while the peer turns it into saved record 1002 and unloads,
  // which clears the record the peer wrote.
  ASSERT_EQ(Code(CheckOptionDlg_64(1000, 0, 0x1, 1, nullptr, 0, 0, 0, 0, 0, 0)), PW_ERROR_OK);
  EXPECT_EQ(Peer::Run({"check-option", "1002", "1"}), "0");
  EXPECT_EQ(SavedId(Library::Get().data().saved_1000), "viewer");
  EXPECT_EQ(SavedId(Library::Get().data().saved_1002), "");

  // A record the peer wrote without claiming it (1004) stays too.
  ASSERT_EQ(Code(CheckOptionDlg_64(1001, 0, 0x1, 1, nullptr, 0, 0, 0, 0, 0, 0)), PW_ERROR_OK);
  Library::Get().data().saved_1000[0] = 0;
  EXPECT_EQ(Peer::Run({"check-option", "1004", "1"}), "0");
  EXPECT_EQ(SavedId(Library::Get().data().saved_1000), "viewer");

  // When we unload, what we wrote goes.
  ASSERT_EQ(SavedId(Library::Get().data().saved_1002), "viewer");
  Library::Get().Shutdown();
  ASSERT_EQ(InitialPassword(), 1);
  EXPECT_EQ(SavedId(Library::Get().data().saved_1002), "");
}

}  // namespace
}  // namespace kex::keyledger::testing
