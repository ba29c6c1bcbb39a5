#include "tools/kexreg/kexreg.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/hex.h"
#include "platform/registry.h"

namespace kex::tools {
namespace {

using platform::Registry;
using platform::ValueType;

constexpr const char* kUsage =
    "usage: kexreg [--root DIR] [--user] COMMAND ...\n"
    "  keys KEY | values KEY | get KEY NAME\n"
    "  set KEY NAME (--dword N | --string TEXT | --hex HEX)\n"
    "  delete-value KEY NAME | delete-key KEY\n";

std::optional<uint32_t> ParseDword(const std::string& s) {
  if (s.empty() || s[0] == '-') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);  // decimal or 0x...
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFULL) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::string Describe(const platform::RegistryValue& v) {
  switch (v.type) {
    case ValueType::kDword: {
      uint32_t d = 0;
      for (int i = 3; i >= 0 && v.data.size() == 4; --i) {
        d = (d << 8) | (static_cast<unsigned char>(v.data[static_cast<std::size_t>(i)]));
      }
      return "REG_DWORD " + std::to_string(d);
    }
    case ValueType::kString: {
      const std::size_t nul = v.data.find('\0');
      return "REG_SZ " + v.data.substr(0, nul);
    }
    case ValueType::kBinary:
      return "REG_BINARY " + platform::HexEncode(v.data);
  }
  return "?";
}

int Fail(std::ostream& err, const Status& s) {
  err << "kexreg: " << s.ToString() << "\n";
  return 1;
}

int Usage(std::ostream& err, const std::string& why) {
  err << "kexreg: " << why << "\n" << kUsage;
  return 2;
}

}  // namespace

int RunKexreg(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<std::string> root_dir;
  platform::Hive hive = platform::Hive::kLocalMachine;
  std::size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--root" && i + 1 < args.size()) {
      root_dir = args[++i];
    } else if (args[i] == "--user") {
      hive = platform::Hive::kCurrentUser;
    } else {
      return Usage(err, "unknown option " + args[i]);
    }
  }
  if (i >= args.size()) return Usage(err, "no command");
  const std::string cmd = args[i++];
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());

  const auto need = [&](std::size_t n) { return rest.size() == n; };
  if ((cmd == "keys" || cmd == "values" || cmd == "delete-key") && !need(1)) return Usage(err, cmd + " takes KEY");
  if ((cmd == "get" || cmd == "delete-value") && !need(2)) return Usage(err, cmd + " takes KEY NAME");
  if (cmd == "set" && !need(4)) return Usage(err, "set takes KEY NAME and one typed value");
  if (cmd != "keys" && cmd != "values" && cmd != "delete-key" && cmd != "get" && cmd != "delete-value" &&
      cmd != "set") {
    return Usage(err, "unknown command " + cmd);
  }

  Result<platform::DataRoot> root =
      root_dir ? platform::DataRoot::Open(*root_dir) : platform::DataRoot::OpenDefault();
  if (!root.ok()) return Fail(err, root.status());
  Result<std::unique_ptr<Registry>> opened = Registry::Open(*root, hive);
  if (!opened.ok()) return Fail(err, opened.status());
  Registry& reg = **opened;

  if (cmd == "keys") {
    Result<std::vector<std::string>> names = reg.SubkeyNames(rest[0]);
    if (!names.ok()) return Fail(err, names.status());
    for (const std::string& n : *names) out << n << "\n";
    return 0;
  }
  if (cmd == "values") {
    Result<std::vector<std::string>> names = reg.ValueNames(rest[0]);
    if (!names.ok()) return Fail(err, names.status());
    for (const std::string& n : *names) {
      Result<platform::RegistryValue> v = reg.QueryValue(rest[0], n);
      if (!v.ok()) return Fail(err, v.status());
      out << (n.empty() ? "(default)" : n) << " " << Describe(*v) << "\n";
    }
    return 0;
  }
  if (cmd == "get") {
    Result<platform::RegistryValue> v = reg.QueryValue(rest[0], rest[1]);
    if (!v.ok()) return Fail(err, v.status());
    out << Describe(*v) << "\n";
    return 0;
  }
  if (cmd == "delete-key") {
    const Status s = reg.DeleteKey(rest[0]);
    return s.ok() ? 0 : Fail(err, s);
  }
  if (cmd == "delete-value") {
    const Status s = reg.DeleteValue(rest[0], rest[1]);
    return s.ok() ? 0 : Fail(err, s);
  }
  // set KEY NAME --type VALUE
  const std::string& type = rest[2];
  const std::string& text = rest[3];
  Status s;
  if (type == "--dword") {
    const std::optional<uint32_t> v = ParseDword(text);
    if (!v) return Usage(err, "--dword takes a number from 0 to 4294967295");
    if (Result<bool> k = reg.CreateKey(rest[0]); !k.ok()) return Fail(err, k.status());
    s = reg.SetDword(rest[0], rest[1], *v);
  } else if (type == "--string") {
    if (Result<bool> k = reg.CreateKey(rest[0]); !k.ok()) return Fail(err, k.status());
    s = reg.SetString(rest[0], rest[1], text);
  } else if (type == "--hex") {
    const std::optional<std::vector<std::uint8_t>> bytes = platform::HexDecode(text);
    if (!bytes) return Usage(err, "--hex takes an even number of hex digits");
    if (Result<bool> k = reg.CreateKey(rest[0]); !k.ok()) return Fail(err, k.status());
    s = reg.SetBinary(rest[0], rest[1], std::string(bytes->begin(), bytes->end()));
  } else {
    return Usage(err, "set takes --dword, --string or --hex");
  }
  return s.ok() ? 0 : Fail(err, s);
}

}  // namespace kex::tools
