// The IP white list file "ASIPList.dat" in the program folder: a text of
// entries, each the first address as a 32-bit number in host byte order
// written as ten zero-padded digits, immediately followed by the count
// (last - first, modulo 2^32) in decimal, then one space. Example: the range
// 10.0.0.1-10.0.0.255 is "0167772161254 ".
//
// Reading follows the scanf format "%10u%u " (blanks may precede each number;
// the first number takes at most ten digits). A malformed file is not taken
// as a whole nor thrown away: the entries before the first malformed one are
// returned together with an InvalidArgument that names the entry and the
// byte where it went wrong.
//
// Thread-safety: pure functions and whole-file I/O; see file_util.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_root.h"
#include "platform/status.h"

namespace kex::gatekeep {

inline constexpr std::string_view kWhiteListFileName = "ASIPList.dat";

// A range of addresses, both ends included. `last` 0 stands for `first`
// alone.
struct IpRange {
  uint32_t first = 0;
  uint32_t last = 0;

  bool operator==(const IpRange&) const = default;
};

struct WhiteList {
  std::vector<IpRange> ranges;  // the entries read, in file order
  Status status;                // Ok, or what was wrong at the first malformed entry
};

// Parses the text of the file.
WhiteList ParseWhiteList(std::string_view text);
// The text of the file for `ranges`.
std::string FormatWhiteList(const std::vector<IpRange>& ranges);

// Reads the file at `path`. A missing file is an empty list; a file that
// cannot be read gives an empty list and its error.
WhiteList ReadWhiteList(const std::filesystem::path& path);
// Replaces the file at `path` (crash-safe) with the root's file mode and group.
Status WriteWhiteList(const platform::DataRoot& root, const std::filesystem::path& path,
                      const std::vector<IpRange>& ranges);

// The dotted IPv4 address `text` ("10.0.0.1") as a 32-bit number in host
// order; nullopt for anything else (IPv6 addresses included).
std::optional<uint32_t> ParseIpv4(std::string_view text);
// The dotted text of a 32-bit address in host order.
std::string Ipv4Text(uint32_t address);

// kWhiteListFileName in the program folder `root`.
std::filesystem::path WhiteListPath(const platform::DataRoot& root);

}  // namespace kex::gatekeep
