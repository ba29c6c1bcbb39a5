// Two processes that read the DVR list, the groups and the profiles before
// the other one changed them: whatever one saves, the other's changes stay.
#include <sstream>

#include "keyledger/api/api_test_support.h"
#include "keyledger/api/testing/peer.h"

namespace kex::keyledger::testing {
namespace {

class SharedListsTest : public LibraryTest {
 protected:
  // This process's counterparts of the peer's script lines.
  static uint16_t AddDvr(const char* name) {
    KL_DVR_COMMAND c{};
    c.command = 1;
    c.kind = 1;
    c.name = name;
    return Code(DVRClientFt(&c));
  }
  static uint16_t AddRestricted(const std::string& id, const std::string& password, const char* dvr) {
    AccountInfo info;
    info.id = id;
    info.password = password;
    info.level = kLevelUser;
    info.pages.assign(kPagesInUse, PrivilegeSet{});
    info.dvr_mode = kDvrModeOne;
    info.dvr_number = GetDVRID_S(dvr, 1);
    return ToResultCode(Library::Get().butler().AddAccount(info));
  }
  static uint16_t Passwd(const std::string& id, const std::string& old_pw, const std::string& new_pw) {
    KL_CHANGE_PASSWORD_REQUEST r{};
    r.change_mask = KL_CHANGE_NEW_PASSWORD;
    platform::text::CopyToField(r.id, id);
    platform::text::CopyToField(r.old_password, old_pw);
    platform::text::CopyToField(r.new_password, new_pw);
    return Code(ChangePassWD(0, r));
  }
  // A script line run in this process.
  static uint16_t RunHere(const std::string& line) {
    std::istringstream words(line);
    std::string verb, a, b, c;
    words >> verb >> a >> b >> c;
    if (verb == "dvr-add") return AddDvr(a.c_str());
    if (verb == "account-add") return AddRestricted(a, b, c.c_str());
    return Passwd(a, b, c);
  }
};

TEST_F(SharedListsTest, ListsAnotherProcessSavedSurviveThisProcesssSave) {
  enum class Who { kHere, kPeer };
  struct Step {
    Who who;
    std::string line;  // a script line of the peer
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<const char*> dvrs;  // in the stored list afterwards
    const char* bobs_dvr;           // the one DVR "bob" may use
  };
  const Case cases[] = {
      {"the peer adds, this process saves",
       {{Who::kPeer, "dvr-add dvrX"}, {Who::kPeer, "account-add bob pw dvrX"}, {Who::kHere, "passwd admin secret new"}},
       {"dvrX"},
       "dvrX"},
      {"this process adds, the peer saves",
       {{Who::kHere, "dvr-add dvrX"}, {Who::kHere, "account-add bob pw dvrX"}, {Who::kPeer, "passwd admin secret new"}},
       {"dvrX"},
       "dvrX"},
      {"both add in turn",
       {{Who::kHere, "dvr-add dvr1"}, {Who::kPeer, "dvr-add dvr2"}, {Who::kHere, "dvr-add dvr3"},
        {Who::kPeer, "account-add bob pw dvr1"}, {Who::kHere, "passwd admin secret new"}},
       {"dvr1", "dvr2", "dvr3"},
       "dvr1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kex::testing::TempRoot root;
    ::setenv("KEX_ROOT", root.path().c_str(), 1);
    InitWithSupervisor();  // this process reads the lists now
    {
      Peer peer({"script"});
      ASSERT_EQ(peer.ReadLine(), "ready");  // and the peer now
      for (const Step& step : c.steps) {
        SCOPED_TRACE(step.line);
        if (step.who == Who::kPeer) {
          peer.WriteLine(step.line);
          EXPECT_EQ(peer.ReadLine(), "0");
          continue;
        }
        EXPECT_EQ(RunHere(step.line), PW_ERROR_OK);
      }
      peer.WriteLine("quit");
      EXPECT_EQ(peer.Wait(), 0);
    }
    Library::Get().Shutdown();

    // A fresh start reads the stored copy alone.
    ASSERT_EQ(InitialPassword(), 1);
    for (const char* dvr : c.dvrs) EXPECT_GE(GetDVRID_S(dvr, 1), 0) << dvr;
    const int32_t bobs_dvr = GetDVRID_S(c.bobs_dvr, 1);
    EXPECT_EQ(Code(IsIDVaild("bob")), PW_ERROR_DISABLED);  // still restricted
    EXPECT_EQ(Code(IsIDVaild_S("bob", bobs_dvr)), PW_ERROR_OK);
    KL_PRIVILEGE_RECORD_64 r = Record("admin", "new");
    EXPECT_EQ(Code(Login_64(1, 0, 1, &r, 0)), PW_ERROR_OK);
    Library::Get().Shutdown();
  }
}

}  // namespace
}  // namespace kex::keyledger::testing
