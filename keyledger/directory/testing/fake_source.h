// Test support: a DirectorySource over objects held in memory.
//
// Groups and users carry the time they last changed; a window selects by
// it, as a server selects by modifyTimeStamp. Membership lives in the
// users' member_of (the fake derives member lists from it). `fail` makes
// one kind of read fail, after `fail_after` objects of it were delivered.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "keyledger/directory/directory_source.h"
#include "keyledger/directory/ldap_escape.h"

namespace kex::keyledger::directory::testing {

// Orders times field by field, from year down to milliseconds. Fields outside this tuple do not
// affect the order.
inline bool SystemTimeLess(const platform::SystemTime& a, const platform::SystemTime& b) {
  auto key = [](const platform::SystemTime& t) {
    return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
  };
  return key(a) < key(b);
}

// Both ends are inclusive: a time equal to from or to is inside the window.
inline bool InWindow(const platform::SystemTime& t, const TimeWindow& w) {
  return !SystemTimeLess(t, w.from) && !SystemTimeLess(w.to, t);
}

class FakeSource : public DirectorySource {
 public:
  struct Group {
    DirectoryGroup group;
    platform::SystemTime changed{};
  };
  struct User {
    DirectoryUser user;
    platform::SystemTime changed{};
    bool deleted = false;
  };
  enum class Op { kNone, kOpen, kClock, kGroups, kUsers, kMembers, kUserByDn, kDeleted };

  platform::SystemTime now{2026, 1, 0, 4, 12, 0, 0, 0};  // 2026-01-04 12:00 UTC
  std::vector<Group> groups;
  std::vector<User> users;
  // When fail_after is 0, the failure comes from Step. For the reads, that is after every matching
  // object was delivered; for Open, Clock and UserByDn, it is at once. When fail_after is 2, two
  // objects go through and the third fails.
  Op fail = Op::kNone;
  int fail_after = 0;
  // Only Step increments these counts, so a read that fails mid-way in Deliver is not counted.
  std::map<Op, int> calls;

  Status Open(const DirectorySettings&) override { return Step(Op::kOpen); }
  Result<platform::SystemTime> Clock() override {
    Status s = Step(Op::kClock);
    if (!s.ok()) return s;
    return now;
  }
  Status Groups(const std::optional<TimeWindow>& window,
                const std::function<Status(const DirectoryGroup&)>& on_group) override {
    int delivered = 0;
    for (const Group& g : groups) {
      if (window && !InWindow(g.changed, *window)) continue;
      if (Status s = Deliver(Op::kGroups, delivered); !s.ok()) return s;
      if (Status s = on_group(g.group); !s.ok()) return s;
    }
    return Step(Op::kGroups);
  }
  Status Users(const std::optional<TimeWindow>& window,
               const std::function<Status(const DirectoryUser&)>& on_user) override {
    int delivered = 0;
    for (const User& u : users) {
      // Deleted users are left out here and in MembersOf. They are reported only by DeletedUsers,
      // within its window.
      if (u.deleted || (window && !InWindow(u.changed, *window))) continue;
      if (Status s = Deliver(Op::kUsers, delivered); !s.ok()) return s;
      if (Status s = on_user(u.user); !s.ok()) return s;
    }
    return Step(Op::kUsers);
  }
  Status MembersOf(std::string_view group_dn, const std::function<Status(const std::string&)>& on_member) override {
    int delivered = 0;
    for (const User& u : users) {
      if (u.deleted) continue;
      for (const std::string& g : u.user.member_of) {
        // Both sides are normalised, so texts that differ only in what NormalizeDn evens out still
        // match. A user that lists the same group twice is delivered twice.
        if (NormalizeDn(g) != NormalizeDn(group_dn)) continue;
        if (Status s = Deliver(Op::kMembers, delivered); !s.ok()) return s;
        if (Status s = on_member(u.user.dn); !s.ok()) return s;
      }
    }
    return Step(Op::kMembers);
  }
  Result<std::optional<DirectoryUser>> UserByDn(std::string_view dn) override {
    // Step runs first, so a scripted failure returns before the lookup. An unknown DN gives an
    // empty optional, not an error.
    if (Status s = Step(Op::kUserByDn); !s.ok()) return s;
    for (const User& u : users) {
      if (!u.deleted && NormalizeDn(u.user.dn) == NormalizeDn(dn)) return std::optional<DirectoryUser>(u.user);
    }
    return std::optional<DirectoryUser>();
  }
  Status DeletedUsers(const TimeWindow& window, const std::function<Status(const std::string&)>& on_guid) override {
    int delivered = 0;
    for (const User& u : users) {
      if (!u.deleted || !InWindow(u.changed, window)) continue;
      if (Status s = Deliver(Op::kDeleted, delivered); !s.ok()) return s;
      if (Status s = on_guid(u.user.guid_text); !s.ok()) return s;
    }
    return Step(Op::kDeleted);
  }

  // Matches the GUID text exactly. The returned pointer becomes invalid once users reallocates.
  User* FindUser(std::string_view guid) {
    for (User& u : users) {
      if (u.user.guid_text == guid) return &u;
    }
    return nullptr;
  }

 private:
  Status Step(Op op) {
    ++calls[op];
    if (fail == op && fail_after == 0) return Status::IoError("scripted failure");
    return Status::Ok();
  }
  Status Deliver(Op op, int& delivered) {
    // Fails only when fail_after > 0, after that many objects of this read have already been
    // delivered.
    if (fail == op && delivered >= fail_after && fail_after > 0) return Status::IoError("scripted failure mid-read");
    ++delivered;
    return Status::Ok();
  }
};

}  // namespace kex::keyledger::directory::testing
