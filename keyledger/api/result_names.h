// Names of the result codes, for tools and traces.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kex::keyledger {

// "PW_ERROR_PASSWORD" for 0xFFFE; "PW_ERROR_UNKNOWN" for a code without a name.
std::string_view ResultName(uint16_t code);

}  // namespace kex::keyledger
