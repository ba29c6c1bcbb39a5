#include "gatekeep/settings/server_info_frame.h"

#include <cstring>

#include "platform/text.h"

namespace kex::gatekeep {

PassServerInfo BuildServerInfo(const FailoverEntries& entries, bool fill) {
  using platform::text::CopyToField;
  PassServerInfo frame;
  std::memset(&frame, 0, sizeof(frame));
  frame.command = kPassServerInfoCommand;
  frame.version = kPassServerInfoVersion;
  if (!fill) return frame;
  for (std::size_t i = 0; i < kFailoverCount; ++i) {
    const FailoverEntry& e = entries[i];
    if (!e.used()) continue;
    frame.port[i] = e.port;
    CopyToField(frame.authorized_id[i], e.authorized_id);
    CopyToField(frame.authorized_password[i], e.authorized_password);
    CopyToField(frame.address[i], e.address);
  }
  return frame;
}

std::array<std::uint8_t, sizeof(PassServerInfo)> ServerInfoBytes(const PassServerInfo& frame) {
  std::array<std::uint8_t, sizeof(PassServerInfo)> bytes;
  std::memcpy(bytes.data(), &frame, sizeof(frame));
  return bytes;
}

}  // namespace kex::gatekeep
