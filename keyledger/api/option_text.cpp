#include "keyledger/api/option_text.h"

#include "platform/text.h"

namespace kex::keyledger {

std::string FormatWithId(std::string_view format, std::string_view id) {
  return platform::text::SubstituteArgs(format, {id}, /*keep_surplus=*/true);
}

}  // namespace kex::keyledger
