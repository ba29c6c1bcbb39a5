#include "platform/autostart_entry.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/file_util.h"
#include "platform/text.h"

namespace kex::platform {
namespace {

// Characters that make an argument of an Exec line need quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

bool NeedsQuotes(std::string_view arg) {
  return arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
}

// One argument for the Exec line, before the string escaping.
std::string QuoteArgument(std::string_view arg, bool always) {
  std::string out;
  const bool quoted = always || NeedsQuotes(arg);
  if (quoted) out.push_back('"');
  for (const char c : arg) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
    out.push_back(c);
  }
  if (quoted) out.push_back('"');
  return out;
}

// The escaping of values of type string.
std::string EscapeString(std::string_view s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
  return out;
}

Status CheckText(std::string_view what, std::string_view s) {
  if (!text::IsValidUtf8(s)) return Status::InvalidArgument(std::string(what) + " is not UTF-8");
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F) {
      return Status::InvalidArgument(std::string(what) + " holds a control character");
    }
  }
  return Status::Ok();
}

}  // namespace

std::filesystem::path AutostartEntry::DefaultFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return std::filesystem::path(config) / "autostart";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr && *home != '\0' ? home : "/") / ".config" / "autostart";
}

AutostartEntry::AutostartEntry(std::filesystem::path folder, std::string file_name)
    : folder_(std::move(folder)), file_name_(std::move(file_name)) {}

std::string DesktopExecValue(const std::filesystem::path& program,
                             const std::vector<std::string>& arguments) {
  std::string line = QuoteArgument(program.string(), /*always=*/true);
  for (const std::string& arg : arguments) {
    line.push_back(' ');
    line += QuoteArgument(arg, /*always=*/false);
  }
  return EscapeString(line);
}

Status AutostartEntry::Install(std::string_view name, const std::filesystem::path& program,
                               const std::vector<std::string>& arguments) const {
  KEX_RETURN_IF_ERROR(CheckText("the autostart name", name));
  KEX_RETURN_IF_ERROR(CheckText("the program path", program.string()));
  for (const std::string& arg : arguments) KEX_RETURN_IF_ERROR(CheckText("an argument", arg));
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return Status::IoError("create " + folder_.string() + ": " + ec.message());
  const std::string data = "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=" + EscapeString(name) + "\n"
                           "Exec=" + DesktopExecValue(program, arguments) + "\n"
                           "Terminal=false\n";
  return WriteFileAtomic(path(), data, 0600);
}

Status AutostartEntry::Remove() const {
  std::error_code ec;
  std::filesystem::remove(path(), ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return Status::IoError("remove " + path().string() + ": " + ec.message());
  }
  return Status::Ok();
}

}  // namespace kex::platform
