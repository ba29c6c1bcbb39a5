// The texts of the option confirmation messages.
#pragma once

#include <string>
#include <string_view>

namespace kex::keyledger {

// Puts `id` in place of the first "%s" of `format` and turns each "%%" into
// one "%"; every other "%" sequence (a second "%s" included) stays as it is.
// Language texts are outside input: they are never handed to printf.
std::string FormatWithId(std::string_view format, std::string_view id);

}  // namespace kex::keyledger
