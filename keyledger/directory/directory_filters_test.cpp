/*
 * Tests the filter builders in two ways: fixed searches are compared with their exact text, and
 * searches built from hostile values are parsed back. AndTerms splits "(&(..)(..))" into terms and
 * rejects nesting, stray parentheses and bad escapes, and Unescaped undoes the \hh escapes.
 * Together they show that an outside value comes back unchanged as the value of a single equality
 * term.
 */
#include "keyledger/directory/directory_filters.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/hex.h"

namespace kex::keyledger::directory {
namespace {

using namespace std::string_literals;

// One term of an AND filter: "(attr<op>value)", the value as written.
struct Term {
  std::string attr, op, value;
};

// The terms of a filter "(&(t1)(t2)...)" whose terms are simple items, or
// nullopt for anything else: another shape, a nested filter, a parenthesis
// inside a term, or a backslash not followed by two hex digits (RFC 4515).
std::optional<std::vector<Term>> AndTerms(std::string_view f) {
  // The shortest form accepted is "(&)", which gives an empty list of terms.
  if (f.size() < 3 || f.substr(0, 2) != "(&" || f.back() != ')') return std::nullopt;
  std::vector<Term> terms;
  std::size_t i = 2;
  // Stops before the last character, since that ')' closes the AND itself.
  while (i < f.size() - 1) {
    if (f[i] != '(') return std::nullopt;
    std::string body;
    for (++i;; ++i) {
      // A term that reaches the final ')' never closed; for "(&(a=b)" the only ')' belongs to the
      // AND, so the result is nullopt.
      if (i >= f.size() - 1) return std::nullopt;
      const char c = f[i];
      if (c == ')') break;
      if (c == '(') return std::nullopt;
      if (c == '\\') {
        // Each backslash must have two hex digits after it; "\2a" passes, while "\" followed by
        // ")" fails.
        if (i + 2 >= f.size() || platform::HexDigitValue(f[i + 1]) < 0 || platform::HexDigitValue(f[i + 2]) < 0) {
          return std::nullopt;
        }
        // The escape is kept as written, three characters, so Term::value is still escaped text; i
        // += 2 plus the loop's ++i steps past it.
        body += f.substr(i, 3);
        i += 2;
        continue;
      }
      body += c;
    }
    ++i;  // past ')'
    const std::size_t eq = body.find('=');
    if (eq == std::string::npos || eq == 0) return std::nullopt;
    // eq == 0 was rejected above, so body[eq - 1] exists; for "modifyTimeStamp>=2025..." the
    // operator is ">=" and the attribute is "modifyTimeStamp".
    const bool two = std::string_view("<>~").find(body[eq - 1]) != std::string_view::npos;
    const std::size_t op_at = two ? eq - 1 : eq;
    terms.push_back({body.substr(0, op_at), body.substr(op_at, eq + 1 - op_at), body.substr(eq + 1)});
  }
  return terms;
}

// An equality value with its escapes undone; nullopt when it holds an
// unescaped '*', which would make the term a presence or substring match.
std::optional<std::string> Unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Expects a value that AndTerms accepted, so every backslash is followed by two hex digits and
    // value[i + 2] is in range.
    if (value[i] == '*') return std::nullopt;
    if (value[i] == '\\') {
      // "\2a" becomes the single byte 0x2a: the first digit shifted up four bits, ORed with the
      // second.
      out += static_cast<char>(platform::HexDigitValue(value[i + 1]) << 4 | platform::HexDigitValue(value[i + 2]));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

// SystemTime: year, month, day of week, day, hour, minute, second, ms.
const TimeWindow kWindow = {{2025, 1, 6, 4, 3, 4, 5, 0}, {2025, 1, 0, 5, 4, 5, 6, 0}};

TEST(DirectoryFiltersTest, FixedSearches) {
  const std::vector<const char*> group_attrs = {"objectGUID", "distinguishedName"};
  const std::vector<const char*> user_attrs = {"objectGUID", "sAMAccountName", "distinguishedName",
                                               "userAccountControl", "memberOf"};
  struct Case {
    const char* what;
    DirectoryQuery query;
    const char* filter;
    std::vector<const char*> attributes;
  };
  const Case cases[] = {
      {"all groups", AllGroupsQuery(), "(&(objectClass=group)(name=*))", group_attrs},
      {"changed groups", ChangedGroupsQuery(kWindow),
       "(&(objectClass=group)(name=*)(modifyTimeStamp>=20250104030405.0Z)(modifyTimeStamp<=20250105040506.0Z))",
       group_attrs},
      {"all users", AllUsersQuery(),
       "(&(objectcategory=person)(objectClass=user)(displayName=*)(userPrincipalName=*))", user_attrs},
      {"changed users", ChangedUsersQuery(kWindow),
       "(&(objectcategory=person)(objectClass=user)(displayName=*)(userPrincipalName=*)"
       "(modifyTimeStamp>=20250104030405.0Z)(modifyTimeStamp<=20250105040506.0Z))",
       user_attrs},
      {"deleted users", DeletedUsersQuery(kWindow),
       "(&(objectClass=user)(isDeleted=TRUE)(modifyTimeStamp>=20250104030405.0Z)"
       "(modifyTimeStamp<=20250105040506.0Z))",
       {"objectGUID"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.query.filter, c.filter);
    EXPECT_EQ(std::vector<const char*>(c.query.attributes.begin(), c.query.attributes.end()), c.attributes);
    // Every fixed filter must also parse as a flat AND, the same shape the hostile-value test
    // relies on.
    EXPECT_TRUE(AndTerms(c.query.filter).has_value());
  }
}

TEST(DirectoryFiltersTest, HostileValuesNeverWidenASearch) {
  // Covers closing parentheses, wildcards, bare and pre-escaped backslashes, an embedded NUL (the
  // s suffix keeps the bytes after it) and an ordinary DN.
  const std::string hostile[] = {
      "*)(uid=*", "admin)(|(cn=*", "*", "x)", "(", "\\", "\\2a", "a\0b"s, "*)(objectClass=*))(&(cn=x",
      "CN=Operators,OU=Groups,DC=kex,DC=test",
  };
  struct Case {
    const char* what;
    std::function<DirectoryQuery(const std::string&)> make;
    std::size_t terms;
    // The value must land in the last term, so a value that split into extra terms would also
    // change the count checked below.
    std::string attr;  // the term that carries the value
    const char* prefix;
  };
  const Case cases[] = {
      {"members of a group", GroupMembersQuery, 3, "memberOf", "(&(objectClass=user)(name=*)(memberOf="},
      {"one user", UserByDnQuery, 1, "distinguishedName", "(&(distinguishedName="},
      {"login lookup", UserByAccountNameQuery, 3, "sAMAccountName",
       "(&(objectcategory=person)(objectClass=user)(sAMAccountName="},
  };
  for (const Case& c : cases) {
    for (const std::string& value : hostile) {
      SCOPED_TRACE(std::string(c.what) + ": " + value);
      const DirectoryQuery q = c.make(value);
      EXPECT_TRUE(q.filter.starts_with(c.prefix)) << q.filter;
      const std::optional<std::vector<Term>> terms = AndTerms(q.filter);
      ASSERT_TRUE(terms.has_value()) << q.filter;
      ASSERT_EQ(terms->size(), c.terms) << q.filter;
      const Term& t = terms->back();
      EXPECT_EQ(t.attr, c.attr);
      EXPECT_EQ(t.op, "=");
      // Getting the input back exactly shows that no character was lost or left unescaped, and
      // that no bare '*' turned the match into a wildcard.
      EXPECT_EQ(Unescaped(t.value), value) << q.filter;
    }
  }
}

TEST(DirectoryFiltersTest, GuidSearchMatchesTheRawBytes) {
  // Each of the 16 bytes must come out as a \hh escape, whatever its value, and unescaping must
  // give back exactly these raw bytes.
  const Guid guid = {0x28, 0x29, 0x2a, 0x5c, 0x00, 0xff, 0x01, 0x02,
                     0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a};
  const DirectoryQuery q = UserByGuidQuery(guid);
  EXPECT_EQ(q.filter,
            "(&(objectClass=user)(objectGUID=\\28\\29\\2a\\5c\\00\\ff\\01\\02\\03\\04\\05\\06\\07\\08\\09\\0a))");
  const std::optional<std::vector<Term>> terms = AndTerms(q.filter);
  ASSERT_TRUE(terms.has_value());
  ASSERT_EQ(terms->size(), 2u);
  EXPECT_EQ(Unescaped(terms->back().value), std::string(guid.begin(), guid.end()));
}

}  // namespace
}  // namespace kex::keyledger::directory
