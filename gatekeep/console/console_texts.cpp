/*
 * Builds the range message by filling kRange's two placeholders with the bounds as decimal text.
 */
#include "gatekeep/console/console_texts.h"

namespace kex::gatekeep::console {

std::string RangeText(const TextLookup& lookup, int low, int high) {
  const std::string lo = std::to_string(low);
  const std::string hi = std::to_string(high);
  return Text(lookup, texts::kRange, {lo, hi});
}

}  // namespace kex::gatekeep::console
