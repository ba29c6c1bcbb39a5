#include "platform/crash_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kex::platform::crash {
namespace {

// A run of bytes inside a line buffer.
struct Span {
  const char* p;
  std::size_t n;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Span Trim(Span s) {
  while (s.n > 0 && IsBlank(s.p[0])) ++s.p, --s.n;
  while (s.n > 0 && IsBlank(s.p[s.n - 1])) --s.n;
  return s;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(Span a, const char* b) {
  std::size_t i = 0;
  for (; i < a.n; ++i) {
    if (b[i] == '\0' || LowerAscii(a.p[i]) != LowerAscii(b[i])) return false;
  }
  return b[i] == '\0';
}

// Reads a file line by line through a fixed chunk buffer.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its line feed, cut to capacity - 1 bytes and
  // NUL-terminated. False at the end of the file.
  bool Next(char* line, std::size_t capacity, std::size_t* length) {
    std::size_t n = 0;
    bool any = false;
    for (;;) {
      if (pos_ == len_) {
        if (eof_) break;
        const ssize_t r = ::read(fd_, chunk_, sizeof chunk_);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          eof_ = true;
          break;
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(r);
      }
      any = true;
      const char c = chunk_[pos_++];
      if (c == '\n') break;
      if (n + 1 < capacity) line[n++] = c;
    }
    line[n] = '\0';
    *length = n;
    return any;
  }

 private:
  int fd_;
  char chunk_[4096];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
};

class Fd {
 public:
  explicit Fd(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The value of a profile integer, as ProfileFile::GetInt reads it.
int ParseProfileInt(Span value, int def) {
  if (value.n >= 2 && (value.p[0] == '"' || value.p[0] == '\'') && value.p[value.n - 1] == value.p[0]) {
    value = Span{value.p + 1, value.n - 2};
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < value.n && (value.p[i] == '-' || value.p[i] == '+')) negative = value.p[i++] == '-';
  if (i >= value.n || value.p[i] < '0' || value.p[i] > '9') return def;
  int64_t v = 0;
  for (; i < value.n && value.p[i] >= '0' && value.p[i] <= '9'; ++i) {
    v = v * 10 + (value.p[i] - '0');
    if (v > 0xFFFFFFFFLL) v = 0xFFFFFFFFLL;
  }
  if (negative) v = -v;
  return static_cast<int>(static_cast<uint32_t>(v));
}

// "[name]" (blanks around the line and the name allowed) → name.
bool SectionName(Span line, Span* name) {
  if (line.n == 0 || line.p[0] != '[') return false;
  for (std::size_t i = 1; i < line.n; ++i) {
    if (line.p[i] == ']') {
      *name = Trim(Span{line.p + 1, i - 1});
      return true;
    }
  }
  return false;
}

struct MapLine {
  uintptr_t start = 0;
  uintptr_t end = 0;
  uint64_t inode = 0;
  Span path{"", 0};
};

bool ParseHex(const char*& p, const char* end, uint64_t* out) {
  uint64_t v = 0;
  const char* begin = p;
  for (; p < end; ++p) {
    const char c = *p;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  *out = v;
  return p != begin;
}

void SkipField(const char*& p, const char* end) {
  while (p < end && *p != ' ') ++p;
  while (p < end && *p == ' ') ++p;
}

// "start-end perms offset dev inode   path"
bool ParseMapLine(Span line, MapLine* out) {
  const char* p = line.p;
  const char* end = line.p + line.n;
  uint64_t start;
  uint64_t stop;
  if (!ParseHex(p, end, &start) || p == end || *p++ != '-' || !ParseHex(p, end, &stop)) return false;
  while (p < end && *p == ' ') ++p;
  SkipField(p, end);  // perms
  SkipField(p, end);  // offset
  SkipField(p, end);  // device
  uint64_t inode = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) inode = inode * 10 + static_cast<uint64_t>(*p - '0');
  while (p < end && *p == ' ') ++p;
  out->start = static_cast<uintptr_t>(start);
  out->end = static_cast<uintptr_t>(stop);
  out->inode = inode;
  out->path = Span{p, static_cast<std::size_t>(end - p)};
  return true;
}

bool SameBytes(Span a, const char* b, std::size_t bn) {
  if (a.n != bn) return false;
  for (std::size_t i = 0; i < bn; ++i) {
    if (a.p[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

CivilTime CivilFromEpoch(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days to civil date by 400-year eras that start on 1 March, so the leap
  // day is the last day of its year.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  CivilTime t;
  t.year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

FixedText::FixedText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {
  buffer_[0] = '\0';
}

FixedText& FixedText::Add(const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (size_ + 1 >= capacity_) {
      truncated_ = true;
      break;
    }
    buffer_[size_++] = s[i];
  }
  buffer_[size_] = '\0';
  return *this;
}

FixedText& FixedText::Add(const char* s) {
  if (s == nullptr) return *this;
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return Add(s, n);
}

FixedText& FixedText::Dec(uint64_t value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < width && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
  char out[24];
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return Add(out, static_cast<std::size_t>(n));
}

FixedText& FixedText::Hex(uint64_t value, int width) {
  static const char kDigits[] = "0123456789ABCDEF";
  char digits[24];
  int n = 0;
  do {
    digits[n++] = kDigits[value & 15];
    value >>= 4;
  } while (value != 0);
  while (n < width && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
  char out[24];
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return Add(out, static_cast<std::size_t>(n));
}

FixedText& FixedText::Date(const CivilTime& t) {
  const auto u = [](int v) { return static_cast<uint64_t>(v < 0 ? 0 : v); };
  return Dec(u(t.year), 4).Add("/").Dec(u(t.month), 2).Add("/").Dec(u(t.day), 2).Add("-")
      .Dec(u(t.hour), 2).Add(":").Dec(u(t.minute), 2).Add(":").Dec(u(t.second), 2);
}

bool FindModule(const char* maps_path, uintptr_t address, ModuleInfo* module) {
  char line[kMaxModulePath + 256];
  std::size_t n;
  uint64_t inode = 0;
  std::size_t path_len = 0;
  bool cut = false;
  bool found = false;
  {
    Fd fd(maps_path);
    if (fd.get() < 0) return false;
    LineReader reader(fd.get());
    MapLine m;
    while (reader.Next(line, sizeof line, &n)) {
      if (!ParseMapLine(Span{line, n}, &m) || address < m.start || address >= m.end) continue;
      if (m.path.n == 0 || m.path.p[0] != '/') return false;  // anonymous or special
      cut = m.path.n >= kMaxModulePath;
      path_len = cut ? kMaxModulePath - 1 : m.path.n;
      for (std::size_t i = 0; i < path_len; ++i) module->path[i] = m.path.p[i];
      module->path[path_len] = '\0';
      inode = m.inode;
      module->start = m.start;
      module->end = m.end;
      found = true;
      break;
    }
  }
  if (!found) return false;

  // The file's other mappings widen the range.
  Fd fd(maps_path);
  if (fd.get() < 0) return true;
  LineReader reader(fd.get());
  MapLine m;
  while (reader.Next(line, sizeof line, &n)) {
    if (!ParseMapLine(Span{line, n}, &m) || m.inode != inode) continue;
    // A cut path is compared as far as it was kept.
    if (cut ? m.path.n < path_len : m.path.n != path_len) continue;
    if (!SameBytes(Span{m.path.p, path_len}, module->path, path_len)) continue;
    if (m.start < module->start) module->start = m.start;
    if (m.end > module->end) module->end = m.end;
  }
  return true;
}

int ReadProfileInt(const char* path, const char* section, const char* key, int def) {
  Fd fd(path);
  if (fd.get() < 0) return def;
  LineReader reader(fd.get());
  char line[4096];
  std::size_t n;
  bool inside = false;
  while (reader.Next(line, sizeof line, &n)) {
    const Span s = Trim(Span{line, n});
    Span name;
    if (SectionName(s, &name)) {
      if (inside) return def;  // only the first section of that name counts
      inside = EqualsIgnoreCase(name, section);
      continue;
    }
    if (!inside || s.n == 0 || s.p[0] == ';' || s.p[0] == '#') continue;
    std::size_t eq = 0;
    while (eq < s.n && s.p[eq] != '=') ++eq;
    if (eq == s.n || !EqualsIgnoreCase(Trim(Span{s.p, eq}), key)) continue;
    return ParseProfileInt(Trim(Span{s.p + eq + 1, s.n - eq - 1}), def);
  }
  return def;
}

std::size_t FormatReport(const ReportFields& f, char* buffer, std::size_t capacity) {
  constexpr int kPointerDigits = static_cast<int>(sizeof(uintptr_t) * 2);
  const auto ms = static_cast<uint64_t>(f.millisecond < 0 ? 0 : f.millisecond);
  FixedText t(buffer, capacity);
  t.Add("DUMP(1.0.0.1)-").Date(f.time).Add(".").Dec(ms, 3).Add("\r\n");
  t.Add("ModuleName:").Add(f.program).Add("\r\n");
  t.Add("StartTime-").Date(f.start_time).Add("\r\n");
  if (f.module != nullptr) {
    t.Add("ModuleLibrary:").Add(f.module).Add("\r\n");
    t.Add("MapBuilt:").Date(f.module_built).Add("\r\n");
  } else {
    t.Add("ModuleLibrary:Unknown File\r\n");
  }
  t.Add("Adress:0x").Hex(f.module_start, kPointerDigits).Add("-0x").Hex(f.module_end, kPointerDigits).Add("\r\n");
  t.Add("ExceptionCode:0x").Hex(f.code).Add("\r\n");
  t.Add("ExceptionFlags:0x").Hex(f.flags).Add("\r\n");
  t.Add("ExceptionAddress:0x").Hex(f.address, kPointerDigits).Add("\r\n");
  t.Add("NumberParameters:0x").Hex(f.parameter_count).Add("\r\n");
  t.Add("\r\n");
  return t.size();
}

}  // namespace kex::platform::crash
