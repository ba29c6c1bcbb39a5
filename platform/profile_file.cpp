#include "platform/profile_file.h"

#include <cstdlib>
#include <optional>

#include "platform/file_util.h"
#include "platform/text.h"

namespace kex::platform {
namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The file as lines (line feeds removed; a trailing CR stays with its line and
// is trimmed away when parsed).
struct Lines {
  std::vector<std::string> lines;
  bool crlf = false;
};

Lines Split(const std::string& data) {
  Lines out;
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      out.crlf = true;
    }
    out.lines.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
  line = Trim(line);
  return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// "key=value" → key and value, trimmed.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
  if (IsComment(line) || SectionName(line)) return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::make_pair(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
}

// Line range [begin, end) of the first section named `section` (header line
// excluded), or nullopt.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const Lines& l,
                                                               std::string_view section) {
  for (std::size_t i = 0; i < l.lines.size(); ++i) {
    const auto name = SectionName(l.lines[i]);
    if (!name || !text::EqualsIgnoreCase(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < l.lines.size() && !SectionName(l.lines[end])) ++end;
    return std::make_pair(i + 1, end);
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const Lines& l, std::pair<std::size_t, std::size_t> range,
                                   std::string_view key) {
  for (std::size_t i = range.first; i < range.second; ++i) {
    const auto kv = KeyValue(l.lines[i]);
    if (kv && text::EqualsIgnoreCase(kv->first, key)) return i;
  }
  return std::nullopt;
}

std::string Join(const Lines& l) {
  std::string out;
  const char* eol = l.crlf ? "\r\n" : "\n";
  for (const std::string& line : l.lines) {
    out += line;
    out += eol;
  }
  return out;
}

Status CheckName(std::string_view what, std::string_view name, std::string_view forbidden) {
  if (name.empty() || name.find_first_of(forbidden) != std::string_view::npos ||
      Trim(name).size() != name.size()) {
    return Status::InvalidArgument(std::string("bad profile ") + std::string(what) + " name \"" +
                                   std::string(name) + "\"");
  }
  return Status::Ok();
}

}  // namespace

ProfileFile::ProfileFile(std::filesystem::path path, mode_t mode)
    : path_(std::move(path)), mode_(mode) {}

bool ProfileFile::Exists() const {
  std::error_code ec;
  return std::filesystem::is_regular_file(path_, ec);
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view def) const {
  Result<std::string> data = ReadFile(path_);
  if (!data.ok()) return std::string(def);
  const Lines l = Split(*data);
  const auto range = FindSection(l, section);
  if (!range) return std::string(def);
  const auto line = FindKey(l, *range, key);
  if (!line) return std::string(def);
  std::string_view value = KeyValue(l.lines[*line])->second;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int def) const {
  const std::string value = GetString(section, key, "");
  std::size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  if (i >= value.size() || value[i] < '0' || value[i] > '9') return def;
  long long v = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    v = v * 10 + (value[i] - '0');
    if (v > 0xFFFFFFFFLL) v = 0xFFFFFFFFLL;  // saturate; wraps below like a 32-bit value
  }
  if (negative) v = -v;
  return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

std::vector<std::string> ProfileFile::SectionNames() const {
  std::vector<std::string> out;
  Result<std::string> data = ReadFile(path_);
  if (!data.ok()) return out;
  for (const std::string& line : Split(*data).lines) {
    if (const auto name = SectionName(line)) out.emplace_back(*name);
  }
  return out;
}

std::vector<std::string> ProfileFile::KeyNames(std::string_view section) const {
  std::vector<std::string> out;
  Result<std::string> data = ReadFile(path_);
  if (!data.ok()) return out;
  const Lines l = Split(*data);
  const auto range = FindSection(l, section);
  if (!range) return out;
  for (std::size_t i = range->first; i < range->second; ++i) {
    if (const auto kv = KeyValue(l.lines[i])) out.emplace_back(kv->first);
  }
  return out;
}

Status ProfileFile::WriteString(std::string_view section, std::string_view key,
                                std::string_view value) {
  KEX_RETURN_IF_ERROR(CheckName("section", section, "[]\r\n"));
  KEX_RETURN_IF_ERROR(CheckName("key", key, "=[\r\n"));
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    return Status::InvalidArgument("a profile value must not contain a line break");
  }
  Result<std::string> data = ReadFile(path_);
  if (!data.ok() && !data.status().IsNotFound()) return data.status();
  Lines l = data.ok() ? Split(*data) : Lines{};
  const std::string line = std::string(key) + "=" + std::string(value);
  if (const auto range = FindSection(l, section)) {
    if (const auto at = FindKey(l, *range, key)) {
      l.lines[*at] = line;
    } else {
      std::size_t insert = range->second;
      while (insert > range->first && Trim(l.lines[insert - 1]).empty()) --insert;
      l.lines.insert(l.lines.begin() + static_cast<std::ptrdiff_t>(insert), line);
    }
  } else {
    std::string header = "[";
    header.append(section).append("]");
    l.lines.push_back(std::move(header));
    l.lines.push_back(line);
  }
  return WriteFileAtomic(path_, Join(l), mode_);
}

Status ProfileFile::WriteInt(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

Status ProfileFile::DeleteKey(std::string_view section, std::string_view key) {
  Result<std::string> data = ReadFile(path_);
  if (!data.ok()) return data.status().IsNotFound() ? Status::Ok() : data.status();
  Lines l = Split(*data);
  const auto range = FindSection(l, section);
  if (!range) return Status::Ok();
  const auto at = FindKey(l, *range, key);
  if (!at) return Status::Ok();
  l.lines.erase(l.lines.begin() + static_cast<std::ptrdiff_t>(*at));
  return WriteFileAtomic(path_, Join(l), mode_);
}

Status ProfileFile::DeleteSection(std::string_view section) {
  Result<std::string> data = ReadFile(path_);
  if (!data.ok()) return data.status().IsNotFound() ? Status::Ok() : data.status();
  Lines l = Split(*data);
  const auto range = FindSection(l, section);
  if (!range) return Status::Ok();
  l.lines.erase(l.lines.begin() + static_cast<std::ptrdiff_t>(range->first - 1),
                l.lines.begin() + static_cast<std::ptrdiff_t>(range->second));
  return WriteFileAtomic(path_, Join(l), mode_);
}

}  // namespace kex::platform
