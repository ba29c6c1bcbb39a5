// The admission rules of new connections: the IP white list and the DoS
// check (a connection counter per address that decays every 30 seconds).
//
// Thread-safety: DosCounters is safe from any thread (the counter lock); the
// white list function is pure.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gatekeep/settings/ip_white_list.h"

namespace kex::gatekeep::server {

using gatekeep::ParseIpv4;

// Whether `address` matches an entry: from first to last inclusive, or the
// first address alone when last is 0. Addresses that are not IPv4 match none.
bool WhiteListAdmits(const std::vector<IpRange>& ranges, std::string_view address);

class DosCounters {
 public:
  // The sixth connection from one address within the decay window is
  // refused: a new address starts at 0, a known one counts up to 6, and a
  // counter above 4 refuses.
  bool Admit(const std::string& address);
  // A counter of 0 or 1 goes, any other counts down by one.
  void Decay();
  // A successful login forgets its address.
  void Forget(const std::string& address);
  void Clear();
  std::optional<uint16_t> CounterOf(const std::string& address) const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, uint16_t> counters_;  // GUARDED_BY(mu_)
};

}  // namespace kex::gatekeep::server
