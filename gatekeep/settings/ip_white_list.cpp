#include "gatekeep/settings/ip_white_list.h"

#include <charconv>
#include <cstdio>

#include "platform/file_util.h"

namespace kex::gatekeep {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned decimal of at most `max_digits` digits at `*pos`, after
// blanks. Fails on no digit or a value above 2^32 - 1.
bool ReadNumber(std::string_view text, std::size_t* pos, std::size_t max_digits,
                uint32_t* out, std::string* why) {
  while (*pos < text.size() && IsBlank(text[*pos])) ++*pos;
  if (*pos >= text.size()) {
    *why = "the entry ends early";
    return false;
  }
  if (!IsDigit(text[*pos])) {
    *why = "a digit is expected";
    return false;
  }
  uint64_t value = 0;
  std::size_t digits = 0;
  while (*pos < text.size() && digits < max_digits && IsDigit(text[*pos])) {
    value = value * 10 + static_cast<uint64_t>(text[*pos] - '0');
    if (value > UINT32_MAX) {
      *why = "the number is larger than 4294967295";
      return false;
    }
    ++*pos;
    ++digits;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

WhiteList ParseWhiteList(std::string_view text) {
  WhiteList list;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    uint32_t first = 0;
    uint32_t count = 0;
    std::string why;
    if (!ReadNumber(text, &pos, 10, &first, &why) ||
        !ReadNumber(text, &pos, SIZE_MAX, &count, &why)) {
      list.status = Status::InvalidArgument(
          std::string(kWhiteListFileName) + ": entry " + std::to_string(list.ranges.size() + 1) +
          " at byte " + std::to_string(pos) + ": " + why + "; " +
          std::to_string(list.ranges.size()) + " entries before it were read");
      break;
    }
    list.ranges.push_back({first, static_cast<uint32_t>(first + count)});
  }
  return list;
}

std::string FormatWhiteList(const std::vector<IpRange>& ranges) {
  std::string text;
  char buf[32];
  for (const IpRange& r : ranges) {
    const unsigned count = static_cast<uint32_t>(r.last - r.first);
    std::snprintf(buf, sizeof(buf), "%010u%u ", static_cast<unsigned>(r.first), count);
    text += buf;
  }
  return text;
}

WhiteList ReadWhiteList(const std::filesystem::path& path) {
  auto text = platform::ReadFile(path);
  if (!text.ok()) {
    WhiteList list;
    if (!text.status().IsNotFound()) list.status = text.status();
    return list;
  }
  return ParseWhiteList(*text);
}

Status WriteWhiteList(const platform::DataRoot& root, const std::filesystem::path& path,
                      const std::vector<IpRange>& ranges) {
  return platform::WriteFileAtomic(path, FormatWhiteList(ranges), root.file_mode(),
                                   root.shared_group());
}

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  uint32_t value = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    unsigned octet = 0;
    auto [next, ec] = std::from_chars(p, end, octet);
    if (ec != std::errc() || next == p || next - p > 3 || octet > 255) return std::nullopt;
    value = (value << 8) | octet;
    p = next;
  }
  if (p != end) return std::nullopt;
  return value;
}

std::string Ipv4Text(uint32_t address) {
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
         std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

std::filesystem::path WhiteListPath(const platform::DataRoot& root) {
  return root.Path(kWhiteListFileName);
}

}  // namespace kex::gatekeep
