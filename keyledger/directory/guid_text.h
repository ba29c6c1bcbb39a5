// Directory object GUIDs and their brace text.
//
// A directory hands out objectGUID as 16 raw bytes. Accounts keep it as text
// in their hint field and the group map keys groups by it, in the form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": upper case, the first field the
// bytes 0-3 read as a little-endian u32, the second and third the bytes 4-5
// and 6-7 read as little-endian u16s, the last two fields the bytes 8-15 in
// order (the way Windows prints a GUID).
//
// Thread-safety: pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "keyledger/store/directory_changes.h"

namespace kex::keyledger::directory {

using Guid = std::array<uint8_t, 16>;

// Length of the brace text, braces included.
inline constexpr std::size_t kGuidTextSize = 38;

std::string GuidText(const Guid& guid);

// The GUID of a brace text. Hex digits of either case; the braces and dashes
// are required and the text must be exactly kGuidTextSize characters (no
// spaces around it). nullopt for anything else.
std::optional<Guid> ParseGuidText(std::string_view text);
// The matching test without parsing is the store's IsGuidText
// (keyledger/store/directory_changes.h), which this header brings in.

// The GUID of a raw attribute value; nullopt unless it is exactly 16 bytes.
std::optional<Guid> GuidFromBytes(std::span<const uint8_t> bytes);

}  // namespace kex::keyledger::directory
