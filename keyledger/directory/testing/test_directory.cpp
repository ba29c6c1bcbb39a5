/*
 * Turns a TestDirectory into LDIF text for slapadd: the suffix and three organizational units, the
 * two service accounts, then one entry per group and per user, each ended by a blank line. Line
 * writes each attribute, falling back to base64 ("::") when a value can't be written plain, which
 * keeps binary GUIDs and unusual account names intact. Memberships are given only on users, as
 * group cns; DirectoryLdif writes them as memberOf on each user and gathers them by group cn into
 * each group's member values, so both sides agree.
 */
#include "keyledger/directory/testing/test_directory.h"

#include <openssl/evp.h>

#include <map>

namespace kex::keyledger::directory::testing {
namespace {

// An LDIF line "name: value", or "name:: base64" when the value is not
// plain printable ASCII that LDIF takes as it stands.
void Line(std::string& out, std::string_view name, std::string_view value) {
  // LDIF forbids a plain value that starts with a space, ':' or '<', or that ends with a space;
  // for example " x" is written in base64. An empty value stays plain.
  bool safe = value.empty() || (value.front() != ' ' && value.front() != ':' && value.front() != '<' &&
                                value.back() != ' ');
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    // Control bytes (newline included), DEL and every byte above 0x7e force base64.
    if (u < 0x20 || u >= 0x7f) safe = false;
  }
  out.append(name);
  if (safe) {
    out.append(": ").append(value);
  } else {
    out.append(":: ").append(Base64(value));
  }
  out.push_back('\n');
}

// A view over the GUID's 16 bytes; it stays valid only as long as `g`, which here lives in the
// caller's TestDirectory.
std::string_view Bytes(const GuidBytes& g) {
  return {reinterpret_cast<const char*>(g.data()), g.size()};
}

void ServiceAccount(std::string& out, std::string_view dn, std::string_view cn) {
  Line(out, "dn", dn);
  Line(out, "objectClass", "user");
  Line(out, "cn", cn);
  Line(out, "userPassword", kServicePassword);
  out.push_back('\n');
}

}  // namespace

std::string GroupDn(std::string_view cn) { return "cn=" + std::string(cn) + "," + std::string(kGroupsBase); }
std::string UserDn(std::string_view cn) { return "cn=" + std::string(cn) + "," + std::string(kUsersBase); }

// The first four bytes hold `n` little-endian and each later byte is tag + index, wrapping modulo
// 256; n = 258 with tag 0x11 gives 02 01 00 00, then 0x15 up to 0x20.
GuidBytes TestGuid(uint32_t n, uint8_t tag) {
  GuidBytes g{};
  for (int i = 0; i < 4; ++i) g[i] = static_cast<uint8_t>(n >> (8 * i));
  for (std::size_t i = 4; i < g.size(); ++i) g[i] = static_cast<uint8_t>(tag + i);
  return g;
}

std::string Base64(std::string_view bytes) {
  // Four characters for every three bytes, rounded up, plus one for the NUL that EVP_EncodeBlock
  // writes; a 16-byte GUID needs 4 * 6 + 1 = 25 and gets 24 characters.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // Cutting to the returned length drops the NUL.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string DirectoryLdif(const TestDirectory& directory) {
  std::string out;
  // Hard-coded names; they must stay equal to kSuffix and the bases in the header.
  out += "dn: dc=kex,dc=test\nobjectClass: dcObject\nobjectClass: organization\no: Kex\ndc: kex\n\n";
  for (std::string_view ou : {"Users", "Groups", "Service"}) {
    out += "dn: ou=" + std::string(ou) + ",dc=kex,dc=test\nobjectClass: organizationalUnit\nou: " +
           std::string(ou) + "\n\n";
  }
  ServiceAccount(out, kServiceDn, "svc");
  ServiceAccount(out, kLimitedServiceDn, "svc-limited");

  // Group cn to member DNs, in the order the users list them; indexing a group no user joined
  // gives an empty list.
  std::map<std::string, std::vector<std::string>> members;
  for (const TestUser& u : directory.users) {
    for (const std::string& g : u.groups) members[g].push_back(UserDn(u.cn));
  }
  for (const TestGroup& g : directory.groups) {
    const std::string dn = GroupDn(g.cn);
    Line(out, "dn", dn);
    Line(out, "objectClass", "group");
    Line(out, "cn", g.cn);
    Line(out, "objectGUID", Bytes(g.guid));
    Line(out, "distinguishedName", dn);
    for (const std::string& m : members[g.cn]) Line(out, "member", m);
    out.push_back('\n');
  }
  for (const TestUser& u : directory.users) {
    const std::string dn = UserDn(u.cn);
    Line(out, "dn", dn);
    Line(out, "objectClass", "user");
    Line(out, "cn", u.cn);
    Line(out, "sAMAccountName", u.account_name);
    Line(out, "objectGUID", Bytes(u.guid));
    Line(out, "distinguishedName", dn);
    // 512 for an enabled account, 514 (512 with bit 2 set) for a disabled one.
    Line(out, "userAccountControl", u.disabled ? "514" : "512");
    Line(out, "objectCategory", "person");
    Line(out, "displayName", u.cn);
    Line(out, "userPrincipalName", u.cn + "@kex.test");
    // A user with an empty password gets no userPassword attribute at all.
    if (!u.password.empty()) Line(out, "userPassword", u.password);
    for (const std::string& g : u.groups) Line(out, "memberOf", GroupDn(g));
    out.push_back('\n');
  }
  return out;
}

}  // namespace kex::keyledger::directory::testing
