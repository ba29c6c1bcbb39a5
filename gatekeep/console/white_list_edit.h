// WhiteListEdit: the rules of the "IP White List" dialog that Server Setup
// opens next to "Enable IP White List": the entries of "ASIPList.dat" as rows
// (number, first address, last address; a single address has no last one),
// and Add, Modify and Delete. An entry is typed as dotted IPv4 addresses; the
// last one may be left empty for a single address and otherwise must not be
// lower than the first. Server Setup's OK writes the list when it changed.
//
// Thread-safety: a value type of the console thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gatekeep/console/console_texts.h"
#include "gatekeep/console/console_ui.h"
#include "gatekeep/settings/ip_white_list.h"

namespace kex::gatekeep::console {

class WhiteListEdit {
 public:
  enum Control : int { kFirst = 1, kLast = 2 };

  WhiteListEdit(std::vector<IpRange> ranges, TextLookup lookup);

  // Rows of (number "%2d", first address, last address or "").
  std::vector<std::vector<std::string>> Rows() const;
  // Adds or replaces an entry; the refusal when the texts are not an entry
  // or `index` is out of range (then nothing changes).
  DialogCheck Add(std::string_view first, std::string_view last);
  DialogCheck Modify(std::size_t index, std::string_view first, std::string_view last);
  bool Delete(std::size_t index);

  const std::vector<IpRange>& ranges() const { return ranges_; }
  bool changed() const { return ranges_ != opened_; }

 private:
  DialogCheck Check(std::string_view first, std::string_view last, IpRange& out) const;

  std::vector<IpRange> opened_;
  std::vector<IpRange> ranges_;
  TextLookup lookup_;
};

}  // namespace kex::gatekeep::console
