// The crash report: the text that the fatal-signal handler (crash_handler.h)
// appends to the monthly crash log, and the small readers it needs.
//
// Everything here is async-signal-safe, so the handler may call it while the
// process is in any state: nothing allocates, takes a lock or uses stdio, and
// the only system calls are open, read, close and stat.
//
// Thread-safety: the functions touch only their arguments and the files they
// name; call them from any thread, handlers included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kex::platform::crash {

struct CivilTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The proleptic Gregorian date and time `seconds` after 1970-01-01 00:00:00
// (before it when negative). Add the UTC offset first for local time.
CivilTime CivilFromEpoch(int64_t seconds);

// A text built in a caller's fixed buffer. What does not fit is dropped
// (truncated() tells); the text always ends in a NUL.
class FixedText {
 public:
  // REQUIRES: capacity >= 1. The buffer stays the caller's.
  FixedText(char* buffer, std::size_t capacity);

  FixedText& Add(const char* s);  // s may be nullptr (adds nothing)
  FixedText& Add(const char* s, std::size_t n);
  // Decimal, zero-padded to at least `width` digits.
  FixedText& Dec(uint64_t value, int width = 0);
  // Upper-case hexadecimal, zero-padded to at least `width` digits.
  FixedText& Hex(uint64_t value, int width = 0);
  // "%04d/%02d/%02d-%02d:%02d:%02d"
  FixedText& Date(const CivilTime& t);

  const char* data() const { return buffer_; }
  std::size_t size() const { return size_; }
  bool truncated() const { return truncated_; }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
  bool truncated_ = false;
};

// The longest module path kept (longer ones are cut).
inline constexpr std::size_t kMaxModulePath = 4096;

struct ModuleInfo {
  uintptr_t start = 0;  // lowest address of the file's mappings
  uintptr_t end = 0;    // one past the highest
  char path[kMaxModulePath] = {};
};

// Looks `address` up in a memory map in the format of /proc/<pid>/maps. True
// when a mapping of a file holds it; `*module` then names the file, and its
// range spans every mapping of that file (same path and inode). False for
// anonymous memory ([heap], [stack], [vdso], ...), unmapped addresses and an
// unreadable map.
bool FindModule(const char* maps_path, uintptr_t address, ModuleInfo* module);

// The integer value of `key` in `section` of an ini file, read by the rules
// of ProfileFile::GetInt (names without regard to ASCII case, first section of
// that name, first key in it, quotes and blanks dropped, leading sign and
// digits), or `def` when the file, section or key is missing or holds no
// digits. Lines longer than 4095 bytes are read as their first 4095 bytes.
int ReadProfileInt(const char* path, const char* section, const char* key, int def);

// What one report says.
struct ReportFields {
  CivilTime time;               // when the signal arrived, local time
  int millisecond = 0;
  const char* program = "";     // the program file
  CivilTime start_time;         // when the process started, local time
  const char* module = nullptr; // the file that holds `address`; nullptr: none
  CivilTime module_built;       // the module file's modification time (zeros: unknown)
  uintptr_t module_start = 0;   // the module's range (zeros without a module)
  uintptr_t module_end = 0;
  uint32_t code = 0;            // see crash_handler.h for the meaning on Linux
  uint32_t flags = 0;
  uintptr_t address = 0;
  uint32_t parameter_count = 0;
};

// Writes the report into `buffer`, from "DUMP(1.0.0.1)-..." to the closing
// blank line, every line ending in CR LF. Returns its length (without the
// NUL); a report that does not fit is cut.
std::size_t FormatReport(const ReportFields& fields, char* buffer, std::size_t capacity);

}  // namespace kex::platform::crash
