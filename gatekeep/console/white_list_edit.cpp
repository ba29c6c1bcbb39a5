#include "gatekeep/console/white_list_edit.h"

#include <cstdio>

#include "gatekeep/console/console_texts.h"

namespace kex::gatekeep::console {
namespace {

std::string_view Trim(std::string_view s) {
  const std::size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

WhiteListEdit::WhiteListEdit(std::vector<IpRange> ranges, TextLookup lookup)
    : opened_(ranges), ranges_(std::move(ranges)), lookup_(std::move(lookup)) {}

std::vector<std::vector<std::string>> WhiteListEdit::Rows() const {
  std::vector<std::vector<std::string>> rows;
  for (const IpRange& r : ranges_) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d", static_cast<int>(rows.size() + 1));
    rows.push_back({number, Ipv4Text(r.first), r.last == 0 ? std::string() : Ipv4Text(r.last)});
  }
  return rows;
}

DialogCheck WhiteListEdit::Check(std::string_view first, std::string_view last, IpRange& out) const {
  first = Trim(first);
  last = Trim(last);
  const std::optional<uint32_t> from = ParseIpv4(first);
  if (!from) return DialogCheck::Fail(Text(lookup_, texts::kWhiteListBadAddress), MessageIcon::kStop, kFirst);
  out = IpRange{*from, 0};
  if (last.empty()) return DialogCheck::Ok();
  const std::optional<uint32_t> to = ParseIpv4(last);
  if (!to) return DialogCheck::Fail(Text(lookup_, texts::kWhiteListBadAddress), MessageIcon::kStop, kLast);
  if (*to < *from) return DialogCheck::Fail(Text(lookup_, texts::kWhiteListBadRange), MessageIcon::kStop, kLast);
  // The file's "last 0" means a single address: a range ending where it
  // starts is one too.
  out.last = *to == *from ? 0 : *to;
  return DialogCheck::Ok();
}

DialogCheck WhiteListEdit::Add(std::string_view first, std::string_view last) {
  IpRange range;
  DialogCheck check = Check(first, last, range);
  if (check.ok) ranges_.push_back(range);
  return check;
}

DialogCheck WhiteListEdit::Modify(std::size_t index, std::string_view first, std::string_view last) {
  IpRange range;
  DialogCheck check = Check(first, last, range);
  if (!check.ok) return check;
  if (index >= ranges_.size()) return DialogCheck::Fail("", MessageIcon::kStop, kFirst);
  ranges_[index] = range;
  return check;
}

bool WhiteListEdit::Delete(std::size_t index) {
  if (index >= ranges_.size()) return false;
  ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

}  // namespace kex::gatekeep::console
