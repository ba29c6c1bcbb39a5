// Escaping of the values that go into search filters and distinguished names.
//
// Every value that comes from outside (a group DN read from the directory, an
// account ID typed at login, a GUID) reaches a filter or a DN only through
// these functions, so that a value such as "*)(uid=*" stays one value and
// never widens a search.
//
// Thread-safety: pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kex::keyledger::directory {

// A filter assertion value (RFC 4515): '*', '(', ')', '\' and NUL become
// "\2a", "\28", "\29", "\5c" and "\00"; every other byte is kept, so UTF-8
// text stays readable.
std::string EscapeFilterValue(std::string_view value);

// Every byte as "\hh" (lower-case hex): for binary values such as objectGUID.
std::string EscapeFilterBytes(std::span<const uint8_t> bytes);

// An attribute value of a DN (RFC 4514): ',', '+', '"', '\', '<', '>', ';'
// and '=' get a backslash in front, NUL becomes "\00", a leading '#' or space
// and a trailing space get a backslash. Other bytes are kept.
std::string EscapeDnValue(std::string_view value);

// A DN in a form for comparing DNs that the server itself returned (member
// lists, memberOf values, the DNs of groups): ASCII letters lower-cased,
// spaces around '=' and around the ',' and '+' between RDNs removed,
// escapes kept as they are (hex digits of an escape lower-cased too).
//
// Limits: it does not parse DNs. Two spellings of one DN that differ in more
// than case and those spaces compare unequal: "\2C" against "\,", a quoted
// value (the old "cn=\"a,b\"" form), ';' as a separator, attribute OIDs
// against names ("2.5.4.3=x" against "cn=x"), or letters outside ASCII in
// another case. Values compare case-insensitively, which is right for the
// naming attributes of a directory's users and groups but not for an
// attribute with case-exact matching.
std::string NormalizeDn(std::string_view dn);

}  // namespace kex::keyledger::directory
