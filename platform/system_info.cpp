#include "platform/system_info.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/file_util.h"

namespace kex::platform {

bool IsSafeMode(const DataRoot& root) {
  const char* v = std::getenv("KEX_SAFE_MODE");
  if (v != nullptr && std::strcmp(v, "1") == 0) return true;
  std::error_code ec;
  return std::filesystem::exists(root.Path("safe-mode"), ec);
}

Result<std::string> GuidFromMachineId(std::string_view id) {
  while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.remove_suffix(1);
  std::string hex;
  if (id.size() == 38 && id.front() == '{' && id.back() == '}') {
    const std::string_view body = id.substr(1, 36);
    for (std::size_t i = 0; i < body.size(); ++i) {
      const bool dash_here = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash_here != (body[i] == '-')) return Status::InvalidArgument("malformed GUID text");
      if (!dash_here) hex.push_back(body[i]);
    }
  } else if (id.size() == 32) {
    hex = std::string(id);
  } else {
    return Status::InvalidArgument("a machine id has 32 hex digits");
  }
  for (char& c : hex) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return Status::InvalidArgument("a machine id has only hex digits");
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20) + "}";
}

Result<std::string> HardwareProfileGuid(const DataRoot& root) {
  for (const std::filesystem::path& p : {root.Path("machine-id"), std::filesystem::path("/etc/machine-id"),
                                         std::filesystem::path("/var/lib/dbus/machine-id")}) {
    Result<std::string> data = ReadFile(p);
    if (!data.ok()) {
      if (data.status().IsNotFound()) continue;
      return data.status();
    }
    Result<std::string> guid = GuidFromMachineId(*data);
    if (!guid.ok()) return Status::Corruption(p.string() + ": " + guid.status().message());
    return guid;
  }
  return Status::NotFound("this machine has no machine id (/etc/machine-id)");
}

}  // namespace kex::platform
