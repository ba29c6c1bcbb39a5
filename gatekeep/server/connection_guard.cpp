#include "gatekeep/server/connection_guard.h"

#include <charconv>

namespace kex::gatekeep::server {

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  uint32_t value = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    unsigned octet = 0;
    auto [next, ec] = std::from_chars(p, end, octet);
    if (ec != std::errc() || next == p || next - p > 3 || octet > 255) return std::nullopt;
    value = (value << 8) | octet;
    p = next;
  }
  if (p != end) return std::nullopt;
  return value;
}

bool WhiteListAdmits(const std::vector<IpRange>& ranges, std::string_view address) {
  const std::optional<uint32_t> ip = ParseIpv4(address);
  if (!ip) return false;
  for (const IpRange& r : ranges) {
    if (r.last == 0 ? *ip == r.first : (*ip >= r.first && *ip <= r.last)) return true;
  }
  return false;
}

bool DosCounters::Admit(const std::string& address) {
  std::lock_guard<std::mutex> lock(mu_);
  auto [it, inserted] = counters_.emplace(address, 0);
  if (inserted) return true;
  uint16_t counter = it->second;
  if (counter < 6) it->second = ++counter;
  return counter <= 4;
}

void DosCounters::Decay() {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = counters_.begin(); it != counters_.end();) {
    if (it->second <= 1) {
      it = counters_.erase(it);
    } else {
      --it->second;
      ++it;
    }
  }
}

void DosCounters::Forget(const std::string& address) {
  std::lock_guard<std::mutex> lock(mu_);
  counters_.erase(address);
}

void DosCounters::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  counters_.clear();
}

std::optional<uint16_t> DosCounters::CounterOf(const std::string& address) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = counters_.find(address);
  if (it == counters_.end()) return std::nullopt;
  return it->second;
}

}  // namespace kex::gatekeep::server
