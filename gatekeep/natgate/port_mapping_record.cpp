/*
 * Builds the console's port-mapping request record and checks it field by field before it is sent.
 * MakePortMappingRequest zeroes the whole packed record, then writes the kind, both ports (the
 * same value) and the three texts. ValidatePortMappingRequest runs its checks in a fixed order and
 * returns on the first failure, so its message names only one problem. IsDottedIPv4 is shared by
 * validation and by the UPnP control, which uses it to tell an IPv4 address from anything else.
 */
#include "gatekeep/natgate/port_mapping_record.h"

#include <cstring>
#include <string>

#include "platform/text.h"

namespace kex::gatekeep::natgate {
namespace {

// Only the field's own bytes are searched, so a field filled to its last byte with text fails even
// if a NUL follows it in memory.
bool IsTerminated(const char* field, std::size_t size) {
  return std::memchr(field, '\0', size) != nullptr;
}

bool ValidPort(int32_t port) { return port >= 1 && port <= 65535; }

// Bytes below 0x20 (tab, line feed and the rest) and DEL count. Bytes of 0x80 and above pass here,
// because UTF-8 is checked separately.
bool HasControlCharacter(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

PortMappingRequest MakePortMappingRequest(int32_t port, std::string_view local_address,
                                          std::string_view description) {
  PortMappingRequest request;
  // Zeroing first makes the padding arrays and the tail of every text field zero, which the
  // byte-for-byte layout of the record requires.
  std::memset(&request, 0, sizeof(request));
  request.kind = kAddTcpMapping;
  request.external_port = port;
  request.internal_port = port;
  platform::text::CopyToField(request.name, kMappingOwnerName);
  platform::text::CopyToField(request.local_address, local_address);
  platform::text::CopyToField(request.description, description);
  return request;
}

Status ValidatePortMappingRequest(const PortMappingRequest& request) {
  if (request.kind != kAddTcpMapping) {
    return Status::InvalidArgument("port mapping request of unknown kind " +
                                   std::to_string(request.kind));
  }
  if (!ValidPort(request.external_port)) {
    return Status::InvalidArgument("external port " + std::to_string(request.external_port) +
                                   " is outside 1-65535");
  }
  if (!ValidPort(request.internal_port)) {
    return Status::InvalidArgument("internal port " + std::to_string(request.internal_port) +
                                   " is outside 1-65535");
  }
  // These termination checks come before FieldView reads the texts, so no read runs past a field.
  if (!IsTerminated(request.name, sizeof(request.name))) {
    return Status::InvalidArgument("the name field of the port mapping request is not terminated");
  }
  if (!IsTerminated(request.local_address, sizeof(request.local_address))) {
    return Status::InvalidArgument(
        "the local address field of the port mapping request is not terminated");
  }
  if (!IsTerminated(request.description, sizeof(request.description))) {
    return Status::InvalidArgument(
        "the description field of the port mapping request is not terminated");
  }
  std::string_view address = platform::text::FieldView(request.local_address);
  if (!IsDottedIPv4(address)) {
    return Status::InvalidArgument("local address \"" + std::string(address) +
                                   "\" is not a dotted IPv4 address");
  }
  std::string_view description = platform::text::FieldView(request.description);
  // UTF-8 is checked before control characters, so "\xff" is reported as invalid UTF-8, not as a
  // control character.
  if (!platform::text::IsValidUtf8(description)) {
    return Status::InvalidArgument("the port mapping description is not valid UTF-8");
  }
  if (HasControlCharacter(description)) {
    return Status::InvalidArgument("the port mapping description holds a control character");
  }
  return Status::Ok();
}

bool IsDottedIPv4(std::string_view text) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    int value = 0;
    // A part takes at most three digits: for "1234.0.0.1" the part reads 123, then '4' is not a
    // '.', so the text is refused.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
      value = value * 10 + (text[i] - '0');
      ++i;
    }
    std::size_t digits = i - start;
    // This refuses an empty part ("192..1.2"), a part over 255 ("256") and a leading zero ("01"),
    // but it allows a lone "0".
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
    if (++parts == 4) return i == text.size();
    if (i == text.size() || text[i] != '.') return false;
    ++i;
  }
}

}  // namespace kex::gatekeep::natgate
