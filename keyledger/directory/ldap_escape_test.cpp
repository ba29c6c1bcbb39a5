/*
 * Tests the escaping functions with tables of cases. EscapeDnValue is also checked by a round
 * trip: each escaped value is placed in a two-RDN DN, split again with Rdns, and unescaped with
 * RdnValue. The result must be the original value, and RdnValue refuses any special character that
 * was left bare. NormalizeDn is tested both for the spellings it must equate and for DNs of
 * different objects it must keep apart.
 */
#include "keyledger/directory/ldap_escape.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/hex.h"

namespace kex::keyledger::directory {
namespace {

using namespace std::string_literals;

TEST(LdapEscapeTest, FilterValue) {
  struct Case {
    std::string value;
    std::string escaped;
  };
  // "*)(uid=*" must become one literal value: every '*', '(' and ')' turns into hex. A user typing
  // "\2a" gets "\5c2a", which the server reads as a backslash followed by the text "2a".
  const Case cases[] = {
      {"*)(uid=*", "\\2a\\29\\28uid=\\2a"},
      {"a\\b", "a\\5cb"},
      {"nul\0inside"s, "nul\\00inside"},
      {"J\xC3\xBCrgen", "J\xC3\xBCrgen"},  // UTF-8 stays as it is
      {"\\2a", "\\5c2a"},                  // an escape typed by the user stays text
      {"", ""},
      {"plain name.with-dots_and=equals", "plain name.with-dots_and=equals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(EscapeFilterValue(c.value), c.escaped);
  }
}

TEST(LdapEscapeTest, FilterBytesEscapeEveryByte) {
  // 0x41 ('A') is escaped too, so printable bytes are not exempt.
  const std::vector<uint8_t> bytes = {0x00, 0x28, 0x29, 0x2a, 0x5c, 0xff, 0x41};
  EXPECT_EQ(EscapeFilterBytes(bytes), "\\00\\28\\29\\2a\\5c\\ff\\41");
  // An empty span gives an empty string.
  EXPECT_EQ(EscapeFilterBytes({}), "");
}

// Splits a DN at its unescaped commas.
std::vector<std::string> Rdns(std::string_view dn) {
  // Starts with one empty RDN, so a DN without commas gives one element. A backslash pair such as
  // "\," is copied whole, so its comma does not split the DN.
  std::vector<std::string> rdns(1);
  for (std::size_t i = 0; i < dn.size(); ++i) {
    if (dn[i] == '\\' && i + 1 < dn.size()) {
      rdns.back() += dn.substr(i, 2);
      ++i;
    } else if (dn[i] == ',') {
      rdns.emplace_back();
    } else {
      rdns.back() += dn[i];
    }
  }
  return rdns;
}

// The value of an "attr=value" RDN with its escapes undone; nullopt when the
// RDN has another unescaped '=' or a character RFC 4514 wants escaped.
std::optional<std::string> RdnValue(std::string_view rdn) {
  // The first '=' splits the type from the value, and any later bare '=' is refused in the loop
  // below.
  const std::size_t eq = rdn.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view v = rdn.substr(eq + 1);
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '\\') {
      if (i + 1 >= v.size()) return std::nullopt;
      const int high = platform::HexDigitValue(v[i + 1]);
      const int low = i + 2 < v.size() ? platform::HexDigitValue(v[i + 2]) : -1;
      // A backslash and two hex digits form one byte ("\00" gives NUL). Otherwise the backslash
      // escapes the single next character ("\," gives ','). A backslash at the end of the value is
      // refused at the check above.
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high << 4 | low);
        i += 2;
      } else {
        out += v[++i];
      }
      continue;
    }
    // A bare special character or NUL means EscapeDnValue left it unescaped, so the round trip
    // fails.
    if (std::string_view(",+\"<>;=\\").find(c) != std::string_view::npos || c == '\0') return std::nullopt;
    // The same holds for a bare leading space or '#' and for a bare trailing space.
    if ((i == 0 && (c == ' ' || c == '#')) || (i + 1 == v.size() && c == ' ')) return std::nullopt;
    out += c;
  }
  return out;
}

TEST(LdapEscapeTest, DnValueStaysOneValueOfOneRdn) {
  struct Case {
    std::string value;
    std::string escaped;
  };
  const Case cases[] = {
      {"Smith, John", "Smith\\, John"},
      {"#1 fan", "\\#1 fan"},
      {"a#b", "a#b"},
      {" lead", "\\ lead"},
      {"trail ", "trail\\ "},
      {" ", "\\ "},
      {"a b", "a b"},
      {"x+y\"z<w>v;u=t\\s", "x\\+y\\\"z\\<w\\>v\\;u\\=t\\\\s"},
      {"nul\0"s, "nul\\00"},
      {"cn=admin,dc=kex", "cn\\=admin\\,dc\\=kex"},
      {"J\xC3\xBCrgen", "J\xC3\xBCrgen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string escaped = EscapeDnValue(c.value);
    EXPECT_EQ(escaped, c.escaped);
    // Requiring exactly two RDNs shows that no comma from the value split the DN.
    const std::vector<std::string> rdns = Rdns("cn=" + escaped + ",dc=test");
    ASSERT_EQ(rdns.size(), 2u);
    EXPECT_EQ(RdnValue(rdns[0]), c.value);
  }
}

TEST(LdapEscapeTest, NormalizeDn) {
  struct Case {
    std::string dn;
    std::string normal;
  };
  // Spaces inside a value stay ("night shift"), escaped spaces at either edge stay, a hex escape
  // is only lower-cased, and letters outside ASCII keep their case.
  const Case cases[] = {
      {"CN=Operators,OU=Groups,DC=Kex,DC=Test", "cn=operators,ou=groups,dc=kex,dc=test"},
      {"cn = Operators , ou=Groups ,  dc=kex", "cn=operators,ou=groups,dc=kex"},
      {"  cn=a  ", "cn=a"},
      {"cn=Night Shift,dc=x", "cn=night shift,dc=x"},  // a space inside a value counts
      {"cn=Smith\\, John,dc=x", "cn=smith\\, john,dc=x"},
      {"cn=a\\ ,dc=x", "cn=a\\ ,dc=x"},  // escaped trailing space kept
      {"cn=\\ a,dc=x", "cn=\\ a,dc=x"},  // escaped leading space kept
      {"cn=A\\2C B,dc=x", "cn=a\\2c b,dc=x"},
      {"cn=A + sn=B,dc=x", "cn=a+sn=b,dc=x"},
      {"cn=a=b,dc=x", "cn=a=b,dc=x"},
      {"CN=J\xC3\x9CRGEN", "cn=j\xC3\x9Crgen"},  // letters outside ASCII keep their case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dn);
    EXPECT_EQ(NormalizeDn(c.dn), c.normal);
  }
}

TEST(LdapEscapeTest, NormalizedDnsOfDifferentObjectsStayApart) {
  // Each pair differs in something NormalizeDn must keep: a space inside a value, an escaped
  // against a bare comma, an escaped trailing space, or an extra RDN.
  const std::pair<const char*, const char*> pairs[] = {
      {"cn=Night Shift,dc=x", "cn=NightShift,dc=x"},
      {"cn=a\\,b,dc=x", "cn=a,b=,dc=x"},
      {"cn=a\\ ,dc=x", "cn=a,dc=x"},
      {"cn=a,ou=b,dc=x", "cn=a,dc=x"},
  };
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(std::string(a) + " / " + b);
    EXPECT_NE(NormalizeDn(a), NormalizeDn(b));
  }
}

}  // namespace
}  // namespace kex::keyledger::directory
