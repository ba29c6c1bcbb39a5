/*
 * Implements the two admission checks for new connections: a pure match of an IPv4 address against
 * the white-list ranges, and DosCounters, a per-address map guarded by mu_. Admit counts
 * connections, Decay wears the counters down, and Forget or Clear drop them.
 */
#include "gatekeep/server/connection_guard.h"

namespace kex::gatekeep::server {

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
  // First sight of an address stores 0 and admits it. Later calls count 1, 2, 3, 4 (admitted) and
  // then 5 (refused), so the sixth connection is the first refused.
  auto [it, inserted] = counters_.emplace(address, 0);
  if (inserted) return true;
  uint16_t counter = it->second;
  // The counter stops at 6, which bounds the number of Decay rounds an address stays refused.
  if (counter < 6) it->second = ++counter;
  return counter <= 4;
}

void DosCounters::Decay() {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = counters_.begin(); it != counters_.end();) {
    // Erasing at 1 or below keeps the map from holding idle addresses.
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
