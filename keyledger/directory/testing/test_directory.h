// Test support: the content of a test directory (groups, users, service
// accounts) and its LDIF text for slapadd.
//
// Layout under kSuffix: ou=Users (users), ou=Groups (groups), ou=Service
// (the accounts the synchronisation binds with: "svc", and "svc-limited",
// whom the server limits to 100 results). Users carry memberOf and groups
// member, consistently. Passwords are stored as typed (test data only).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kex::keyledger::directory::testing {

inline constexpr std::string_view kSuffix = "dc=kex,dc=test";
inline constexpr std::string_view kUsersBase = "ou=Users,dc=kex,dc=test";
inline constexpr std::string_view kGroupsBase = "ou=Groups,dc=kex,dc=test";
inline constexpr std::string_view kServiceDn = "cn=svc,ou=Service,dc=kex,dc=test";
inline constexpr std::string_view kLimitedServiceDn = "cn=svc-limited,ou=Service,dc=kex,dc=test";
inline constexpr std::string_view kServicePassword = "svc-pass";
inline constexpr std::string_view kRootDn = "cn=admin,dc=kex,dc=test";
inline constexpr std::string_view kRootPassword = "admin-pass";

using GuidBytes = std::array<uint8_t, 16>;

struct TestGroup {
  std::string cn;
  GuidBytes guid{};
};

struct TestUser {
  std::string cn;            // the RDN value under ou=Users (plain text)
  std::string account_name;  // sAMAccountName, may hold any text
  GuidBytes guid{};
  std::string password;
  bool disabled = false;     // userAccountControl 0x202 instead of 0x200
  std::vector<std::string> groups;  // cn of each group
};

struct TestDirectory {
  std::vector<TestGroup> groups;
  std::vector<TestUser> users;
};

std::string GroupDn(std::string_view cn);
std::string UserDn(std::string_view cn);

// A GUID made from a number and a tag byte; tag 0x28 gives bytes that need
// escaping in filters ("(").
GuidBytes TestGuid(uint32_t n, uint8_t tag = 0x11);

// The whole directory as LDIF, base entries and service accounts included.
std::string DirectoryLdif(const TestDirectory& directory);

std::string Base64(std::string_view bytes);

}  // namespace kex::keyledger::directory::testing
