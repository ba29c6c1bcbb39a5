/*
 * Converts the directory settings between structs and the fixed-size byte values "GI", "DBS" and
 * "GM". Each Encode validates first, then writes its fields into a zero-filled buffer at fixed
 * offsets. Each Decode checks the value's size, then reads the fields back. CheckFits keeps every
 * text short enough to leave room for a terminating NUL, and ServerSizeOfLayout's 0 result marks a
 * layout as unknown in both directions. PutLastPass is also public, so the last-pass counters can
 * be rewritten in an already encoded "GI".
 */
#include "keyledger/directory/directory_settings.h"

#include "keyledger/directory/byte_fields.h"

namespace kex::keyledger::directory {
namespace {

// InvalidArgument when `text` cannot be stored in a NUL-terminated field of
// `field_size` bytes.
Status CheckFits(std::string_view what, std::string_view text, std::size_t field_size) {
  // An embedded NUL would end the text early once it is read back from its NUL-terminated field.
  if (text.find('\0') != std::string_view::npos) {
    return Status::InvalidArgument(std::string(what) + " contains a NUL character");
  }
  // One byte is kept for the terminator. With a 256-byte field, 255 bytes fit, and 256 bytes fail
  // with "is 256 bytes long; at most 255 fit".
  if (text.size() >= field_size) {
    return Status::InvalidArgument(std::string(what) + " is " + std::to_string(text.size()) +
                                   " bytes long; at most " + std::to_string(field_size - 1) + " fit");
  }
  return Status::Ok();
}

bool KnownTlsMode(TlsMode mode) {
  return mode == TlsMode::kStartTls || mode == TlsMode::kLdaps || mode == TlsMode::kPlain;
}

}  // namespace

// A return of 0 is the sentinel that ValidateGeneralFields, ValidateServerFields and DecodeGeneral
// use to reject a layout.
std::size_t ServerSizeOfLayout(int32_t layout) {
  switch (layout) {
    case 1:
      return kServerSizeLayout1;
    case 2:
      return kServerSizeLayout2;
    default:
      return 0;
  }
}

Status ValidateGeneralFields(const GeneralBlock& general) {
  if (ServerSizeOfLayout(general.layout) == 0) {
    return Status::InvalidArgument("unknown server-settings layout " + std::to_string(general.layout));
  }
  if (!KnownTlsMode(general.tls)) {
    return Status::InvalidArgument("unknown TLS mode " + std::to_string(static_cast<int>(general.tls)));
  }
  // A negative count or one above kMaxGroupMapEntries is refused.
  if (general.map_count < 0 || general.map_count > kMaxGroupMapEntries) {
    return Status::InvalidArgument("group map entry count " + std::to_string(general.map_count) + " out of range");
  }
  return CheckFits("the CA file path", general.ca_file, kCaFileFieldSize);
}

// Writes the result i32 at 272, the SystemTime right after it, then the four u32 counts in order
// (292 to 307 with a 16-byte time). Bytes outside this range are left as they are, which is why
// `general` must already be full size.
void PutLastPass(std::string& general, const LastPass& last) {
  std::size_t at = kGeneralLastPassAt;
  bytes::PutI32(general, at, last.result);
  bytes::PutSystemTime(general, at + 4, last.when);
  at += 4 + bytes::kSystemTimeSize;
  for (uint32_t count : {last.added, last.updated, last.removed, last.skipped}) {
    bytes::PutU32(general, at, count);
    at += 4;
  }
}

Result<std::string> EncodeGeneral(const GeneralBlock& general) {
  KEX_RETURN_IF_ERROR(ValidateGeneralFields(general));
  // Zero fill makes the reserved bytes and every byte after a text's terminator zero, so the same
  // block always encodes to the same bytes.
  std::string out(kGeneralSize, '\0');
  bytes::PutI32(out, kGeneralLayoutAt, general.layout);
  bytes::PutI32(out, kGeneralMapPresentAt, general.map_present);
  bytes::PutI32(out, kGeneralMapCountAt, general.map_count);
  // The TLS mode takes one byte; bytes 13 to 15 stay zero.
  out[kGeneralTlsAt] = static_cast<char>(general.tls);
  bytes::PutText(out, kGeneralCaFileAt, general.ca_file);
  PutLastPass(out, general.last);
  return out;
}

Result<GeneralBlock> DecodeGeneral(std::string_view in) {
  // The size must be exactly 400; a value one byte short or long is Corruption.
  if (in.size() != kGeneralSize) {
    return Status::Corruption("GI is " + std::to_string(in.size()) + " bytes, not " + std::to_string(kGeneralSize));
  }
  GeneralBlock general;
  general.layout = bytes::GetI32(in, kGeneralLayoutAt);
  general.map_present = bytes::GetI32(in, kGeneralMapPresentAt);
  general.map_count = bytes::GetI32(in, kGeneralMapCountAt);
  // The byte goes through uint8_t so that values above 127 do not sign-extend before the enum
  // cast.
  general.tls = static_cast<TlsMode>(static_cast<uint8_t>(in[kGeneralTlsAt]));
  // Bytes 12.. were reserved for older writers: a byte that names no mode
  // reads as the strict choice rather than failing the settings.
  if (!KnownTlsMode(general.tls)) general.tls = TlsMode::kStartTls;
  general.ca_file = bytes::GetText(in, kGeneralCaFileAt, kCaFileFieldSize);
  std::size_t at = kGeneralLastPassAt;
  general.last.result = bytes::GetI32(in, at);
  general.last.when = bytes::GetSystemTime(in, at + 4);
  at += 4 + bytes::kSystemTimeSize;
  for (uint32_t* count : {&general.last.added, &general.last.updated, &general.last.removed, &general.last.skipped}) {
    *count = bytes::GetU32(in, at);
    at += 4;
  }
  // The path field needs no check: GetText stops within it.
  if (ServerSizeOfLayout(general.layout) == 0 || general.map_count < 0 || general.map_count > kMaxGroupMapEntries) {
    return Status::Corruption("GI holds layout " + std::to_string(general.layout) + " and " +
                              std::to_string(general.map_count) + " group map entries");
  }
  return general;
}

Status ValidateServerFields(const ServerSettings& server, int32_t layout) {
  const std::size_t size = ServerSizeOfLayout(layout);
  // An unknown layout is refused before any text check, since there is no size to write into.
  if (size == 0) return Status::InvalidArgument("unknown server-settings layout " + std::to_string(layout));
  KEX_RETURN_IF_ERROR(CheckFits("the server name", server.server, kServerNameFieldSize));
  KEX_RETURN_IF_ERROR(CheckFits("the user name", server.user, kUserFieldSize));
  KEX_RETURN_IF_ERROR(CheckFits("the users container path", server.users_container, kUsersContainerFieldSize));
  KEX_RETURN_IF_ERROR(CheckFits("the groups container path", server.groups_container, kGroupsContainerFieldSize));
  // Layout 1 is 780 bytes and ends where the container fields would start at 780, so a non-empty
  // path could not be stored.
  if (layout == 1 && (!server.users_container.empty() || !server.groups_container.empty())) {
    return Status::InvalidArgument("server-settings layout 1 has no container paths");
  }
  return Status::Ok();
}

Result<std::string> EncodeServer(const ServerSettings& server, int32_t layout,
                                 std::span<const char, kPasswordFieldSize> sealed_password) {
  KEX_RETURN_IF_ERROR(ValidateServerFields(server, layout));
  // The buffer is sized by layout, so a layout-1 value simply stops before the container offsets
  // that are written below only for layout 2.
  std::string out(ServerSizeOfLayout(layout), '\0');
  bytes::PutI32(out, kServerModeAt, server.directory_mode ? 1 : 0);
  bytes::PutText(out, kServerNameAt, server.server);
  bytes::PutI32(out, kServerPortAt, server.port);
  // The flags are single bytes, 0 or 1, unlike directory_mode, which is a full i32.
  out[kServerCurrentCredentialsAt] = server.current_credentials ? 1 : 0;
  bytes::PutText(out, kServerUserAt, server.user);
  // The 255 sealed bytes are copied as they are, NULs included; server.password is never read.
  out.replace(kServerPasswordAt, kPasswordFieldSize, sealed_password.data(), sealed_password.size());
  out[kServerAutomaticAt] = server.automatic ? 1 : 0;
  // The whole i32 is stored, but the service's interval hook uses only its low byte.
  bytes::PutI32(out, kServerIntervalAt, server.interval_minutes);
  if (layout == 2) {
    bytes::PutText(out, kServerUsersContainerAt, server.users_container);
    bytes::PutText(out, kServerGroupsContainerAt, server.groups_container);
  }
  return out;
}

Result<StoredServer> DecodeServer(std::string_view in) {
  StoredServer stored;
  // The layout is known only from the value's size; "DBS" has no layout field of its own.
  if (in.size() == kServerSizeLayout1) {
    stored.layout = 1;
  } else if (in.size() == kServerSizeLayout2) {
    stored.layout = 2;
  } else {
    return Status::Corruption("DBS is " + std::to_string(in.size()) + " bytes, neither " +
                              std::to_string(kServerSizeLayout1) + " nor " + std::to_string(kServerSizeLayout2));
  }
  ServerSettings& s = stored.settings;
  // Only exactly 1 reads as directory mode; 2 or any other nonzero value reads as off.
  s.directory_mode = bytes::GetI32(in, kServerModeAt) == 1;
  s.server = bytes::GetText(in, kServerNameAt, kServerNameFieldSize);
  s.port = bytes::GetI32(in, kServerPortAt);
  s.current_credentials = in[kServerCurrentCredentialsAt] != 0;
  s.user = bytes::GetText(in, kServerUserAt, kUserFieldSize);
  // The raw sealed bytes go to password_field, and settings.password stays empty.
  in.copy(stored.password_field.data(), kPasswordFieldSize, kServerPasswordAt);
  s.automatic = in[kServerAutomaticAt] != 0;
  s.interval_minutes = bytes::GetI32(in, kServerIntervalAt);
  if (stored.layout == 2) {
    s.users_container = bytes::GetText(in, kServerUsersContainerAt, kUsersContainerFieldSize);
    s.groups_container = bytes::GetText(in, kServerGroupsContainerAt, kGroupsContainerFieldSize);
  }
  return stored;
}

// An empty span gives an empty value. If any entry does not fit, the whole call fails and no
// partial value is returned.
Result<std::string> EncodeGroupMap(std::span<const GroupMapEntry> entries) {
  std::string out(entries.size() * kGroupMapEntrySize, '\0');
  std::size_t at = 0;
  for (const GroupMapEntry& e : entries) {
    KEX_RETURN_IF_ERROR(CheckFits("the group GUID \"" + e.guid_text + "\"", e.guid_text, kGroupGuidFieldSize));
    bytes::PutText(out, at, e.guid_text);
    // The level byte sits right after the 40-byte GUID field at offset 40 of the entry. Its value
    // is not checked.
    out[at + kGroupGuidFieldSize] = static_cast<char>(e.level_code);
    at += kGroupMapEntrySize;
  }
  return out;
}

Result<std::vector<GroupMapEntry>> DecodeGroupMap(std::string_view in) {
  // An empty value is a multiple of 41 and decodes to an empty map.
  if (in.size() % kGroupMapEntrySize != 0) {
    return Status::Corruption("GM is " + std::to_string(in.size()) + " bytes, not a multiple of " +
                              std::to_string(kGroupMapEntrySize));
  }
  std::vector<GroupMapEntry> entries;
  entries.reserve(in.size() / kGroupMapEntrySize);
  for (std::size_t at = 0; at < in.size(); at += kGroupMapEntrySize) {
    // GetText stops at the first NUL within the 40-byte field, so a 38-character GUID text drops
    // its two padding NULs.
    entries.push_back({bytes::GetText(in, at, kGroupGuidFieldSize),
                       static_cast<uint8_t>(in[at + kGroupGuidFieldSize])});
  }
  return entries;
}

}  // namespace kex::keyledger::directory
