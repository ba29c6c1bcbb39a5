// The account setup window's export: its entry conditions, what OK and
// Cancel leave in the store, and that it blocks nobody while it is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "keyledger/api/api_test_support.h"
#include "keyledger/api/setup_window.h"
#include "keyledger/api/testing/peer.h"
#include "keyledger/dialogs/password_setup_session.h"
#include "keyledger/dialogs/test_setup.h"
#include "keyledger/store/block_access.h"
#include "platform/named_event.h"

namespace kex::keyledger::testing {
namespace {

using dialogs::PasswordSetupSession;
using dialogs::SetupNode;

// Answers every question with Cancel.
class NoQuestions : public dialogs::SetupQuestions {
 public:
  bool Confirm(const dialogs::DialogMessage&) override { return true; }
  void Tell(const dialogs::DialogMessage&) override {}
  std::optional<std::string> RecheckPassword(const std::string&) override { return std::nullopt; }
  std::optional<dialogs::NewAccountInput> RunNewAccount(dialogs::NewAccountModel&) override { return added; }
  std::optional<dialogs::PasswordChangeInput> RunChangePassword(const std::string&, bool) override {
    return std::nullopt;
  }
  std::optional<std::string> RunFind() override { return std::nullopt; }
  bool RunValidGroupList(dialogs::ValidGroupListModel&) override { return false; }
  std::optional<dialogs::NewAccountInput> added;
};

class PasswordSetupTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    InitWithSupervisor();
    AddAccount("operator", "op-pw", kLevelUser);
    AddAccount("viewer", "view-pw", kLevelUser);
    Result<platform::NamedEvent> server = platform::NamedEvent::Create(
        temp_.root(), kServerRunningEventName, platform::NamedEvent::ResetMode::kManual, true);
    ASSERT_TRUE(server.ok());
    server_.emplace(std::move(*server));
  }

  // Runs `edit` on a session over the window's request; OK when it returns true.
  void Window(std::function<bool(PasswordSetupSession&)> edit) {
    host_.password_setup = [this, edit](const PasswordSetupRequest& request) {
      busy_while_open_ = Library::Get().butler().busy();
      PasswordSetupSession session(std::move(*request.snapshot), *request.backend, sheet_,
                                   [](std::string_view) { return std::string(); });
      if (!edit(session)) return false;
      return session.Ok().done;
    };
  }

  // Every file of the stored copy, by path (SQLite's shared-memory index,
  // which readers write too, aside).
  std::map<std::string, std::string> StoredCopy() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(temp_.path() / "registry")) {
      if (!e.is_regular_file() || e.path().string().ends_with("-shm")) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      files[e.path().string()] = bytes.str();
    }
    return files;
  }

  std::vector<AccountRecord> Records() {
    std::vector<AccountRecord> out;
    (void)Library::Get().butler().ReadStore([&](const StoreBlock& b, const StoreLists&) {
      out.assign(b.records, b.records + LastIndex(b.header) + 1);
    });
    return out;
  }

  static int IndexOf(const PasswordSetupSession& s, std::string_view id) {
    for (int i = 0; i < s.account_count(); ++i) {
      if (s.IdOf(i) == id) return i;
    }
    return -1;
  }

  std::optional<platform::NamedEvent> server_;
  dialogs::testing::BufferSheet sheet_;
  bool busy_while_open_ = false;
};

TEST_F(PasswordSetupTest, WithoutTheServerTheWindowDoesNotOpen) {
  server_->Reset();
  Window([](PasswordSetupSession&) { return true; });
  EXPECT_EQ(Code(ShowPassSetDlg(0)), PW_ERROR_NO_SERVER);
  EXPECT_EQ(host_.password_setup_runs, 0);
  ASSERT_FALSE(host_.messages.empty());
  EXPECT_EQ(host_.messages.back().text, "Need Run Gatekeep.exe");
}

TEST_F(PasswordSetupTest, CancelAfterManyEditsLeavesTheStoredCopyAsItWas) {
  const std::map<std::string, std::string> before = StoredCopy();
  const std::vector<AccountRecord> records = Records();
  NoQuestions q;
  q.added = dialogs::NewAccountInput{"newbie", "Strong-pass1", "", kLevelUser, kDvrModeAll, 0};
  Window([&](PasswordSetupSession& s) {
    EXPECT_TRUE(s.Select(s.NodeOf(IndexOf(s, "operator"))).done);
    s.set_id("renamed");
    s.SetExpire(true);
    s.set_expire_days("30");
    sheet_.sets_[0].camera_mask = 0xF;
    EXPECT_TRUE(s.Select(s.NodeOf(IndexOf(s, "viewer"))).done);
    EXPECT_TRUE(s.Remove(q).done);
    EXPECT_TRUE(s.New(q).done);
    s.SetCaseSensitive(true);
    EXPECT_FALSE(s.Changes().empty());
    return false;  // Cancel
  });
  EXPECT_EQ(Code(ShowPassSetDlg(0)), KL_WINDOW_CANCEL);
  EXPECT_TRUE(busy_while_open_);
  EXPECT_FALSE(Library::Get().butler().busy());
  EXPECT_FALSE(Library::Get().butler().dirty());  // an unload would save a dirty store
  const std::map<std::string, std::string> stored = StoredCopy();
  for (const auto& [path, bytes] : stored) {
    EXPECT_TRUE(before.count(path) && before.at(path) == bytes) << path << " " << bytes.size();
  }
  EXPECT_EQ(stored.size(), before.size());
  const std::vector<AccountRecord> after = Records();
  ASSERT_EQ(after.size(), records.size());
  EXPECT_EQ(std::memcmp(after.data(), records.data(), records.size() * sizeof(AccountRecord)), 0);
}

TEST_F(PasswordSetupTest, OkWritesOnlyTheChangedRecord) {
  const std::vector<AccountRecord> before = Records();
  Window([&](PasswordSetupSession& s) {
    EXPECT_TRUE(s.Select(s.NodeOf(IndexOf(s, "viewer"))).done);
    sheet_.sets_[2].camera_mask = 0xF;  // Replay, cameras 1-4
    return true;
  });
  EXPECT_EQ(Code(ShowPassSetDlg(0)), KL_WINDOW_OK);
  const std::vector<AccountRecord> after = Records();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    const bool changed = std::memcmp(&after[i], &before[i], sizeof(AccountRecord)) != 0;
    EXPECT_EQ(changed, IdOf(before[i]) == "viewer") << IdOf(before[i]);
  }
  const auto viewer = std::find_if(after.begin(), after.end(), [](const AccountRecord& r) { return IdOf(r) == "viewer"; });
  ASSERT_NE(viewer, after.end());
  EXPECT_EQ(Value(viewer->pages[2].camera_mask), 0xFu);
}

TEST_F(PasswordSetupTest, TheLoggedInAccountStaysLoggedInUnderItsNewId) {
  Window([&](PasswordSetupSession& s) {
    EXPECT_TRUE(s.Select(s.NodeOf(IndexOf(s, "admin"))).done);
    s.set_id("chief");
    return true;
  });
  EXPECT_EQ(Code(ShowPassSetDlg(0)), KL_WINDOW_OK);
  KL_PRIVILEGE_RECORD_64 cur{};
  ASSERT_EQ(GetCurUser_64(1, 0, 1, &cur, 0, 0), 1);
  EXPECT_STREQ(cur.id, "chief");
  EXPECT_EQ(Peer::Run({"login", "chief", "secret"}), "0");
  EXPECT_NE(Peer::Run({"login", "admin", "secret"}), "0");
}

// The window holds no store mutex while it is open: another process logs
// in meanwhile, and its last-use date survives the window's OK.
TEST_F(PasswordSetupTest, AnotherProcessLogsInWhileTheWindowIsOpen) {
  Window([&](PasswordSetupSession& s) {
    EXPECT_TRUE(s.Select(s.NodeOf(IndexOf(s, "operator"))).done);
    s.SetForceChange(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Peer::Run({"login", "operator", "op-pw"}), "0");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    return true;
  });
  EXPECT_EQ(Code(ShowPassSetDlg(0)), KL_WINDOW_OK);
  const std::vector<AccountRecord> after = Records();
  const auto it = std::find_if(after.begin(), after.end(), [](const AccountRecord& r) { return IdOf(r) == "operator"; });
  ASSERT_NE(it, after.end());
  EXPECT_NE(it->last_use.year, 0xFFFF);  // written by the other process's login
  EXPECT_NE(it->flags & kFlagMustChange, 0u);
}

// The cancel event is reset while a window is open and set when it closes.
TEST_F(PasswordSetupTest, ClosingTheWindowSetsTheCancelEvent) {
  Result<platform::NamedEvent> cancel = platform::NamedEvent::Create(
      temp_.root(), kSetupCancelEventName, platform::NamedEvent::ResetMode::kManual, true);
  ASSERT_TRUE(cancel.ok());
  platform::WaitResult while_open = platform::WaitResult::kSignaled;
  Window([&](PasswordSetupSession&) {
    while_open = cancel->Wait(std::chrono::milliseconds(0));
    return false;
  });
  EXPECT_EQ(Code(ShowPassSetDlg(0)), KL_WINDOW_CANCEL);
  EXPECT_EQ(while_open, platform::WaitResult::kTimedOut);
  EXPECT_EQ(cancel->Wait(std::chrono::milliseconds(0)), platform::WaitResult::kSignaled);
}

TEST_F(PasswordSetupTest, TheValidGroupListAloneStoresItsEditsOnOk) {
  CMyButler& store = Library::Get().butler();
  ASSERT_EQ(store.AddDvr("D1"), StoreResult::kOk);
  ASSERT_EQ(store.AddDvr("D2"), StoreResult::kOk);
  const int32_t d2 = store.FindDvrNumber("D2");
  EXPECT_EQ(Code(DVRID_SETDLG_DoModal(0)), KL_WINDOW_CANCEL);
  ASSERT_EQ(host_.valid_group_requests.size(), 1u);
  EXPECT_EQ(host_.valid_group_requests[0].dvrs.size(), 2u);
  EXPECT_FALSE(host_.valid_group_requests[0].read_only);

  DvrListOp add;
  add.kind = DvrListOp::Kind::kAddGroup;
  add.number = 0;
  add.name = "Lobby";
  add.members = {d2};
  host_.valid_group_list = std::vector<DvrListOp>{add};
  EXPECT_EQ(Code(DVRID_SETDLG_DoModal(0)), KL_WINDOW_OK);
  std::vector<DvrGroup> groups;
  (void)store.ReadStore([&](const StoreBlock&, const StoreLists& lists) { groups = lists.groups; });
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "Lobby");
  EXPECT_EQ(groups[0].members, std::vector<int32_t>{d2});
}

}  // namespace
}  // namespace kex::keyledger::testing
