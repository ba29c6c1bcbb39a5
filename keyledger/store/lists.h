// The process-local lists that travel with the shared block: each process
// builds them from the registry copy and writes them back with it.
//
// Thread-safety: none; used by the thread that holds the interface mutex (or
// by a modal dialog while the busy flag is set).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "keyledger/store/layout.h"

namespace kex::keyledger {

// One entry of the DVR list (stcRegDVRUint82). Only in_use, name and number
// are stored; the host information lives in memory only.
struct DvrEntry {
  bool in_use = false;
  std::string name;  // at most 34 bytes, unique without regard to case
  int32_t number = 0;
  std::vector<uint8_t> host_info;
};

// One DVR group (stcMBDVRGroupUint).
struct DvrGroup {
  bool in_use = false;
  std::string name;  // at most 34 bytes
  int32_t number = 0;
  std::vector<int32_t> members;  // DVR numbers, ascending
};

// Profile name (a DVR number in decimal) -> table.
using ProfileMap = std::map<std::string, ProfileTable>;

struct StoreLists {
  std::vector<DvrEntry> dvrs;    // in stored order
  // The DVR name index: positions in `dvrs` of the entries in use, sorted by
  // name without regard to case. Loaders need not fill it: whoever replaces
  // `dvrs` calls RebuildDvrIndex (dvr_list.h).
  std::vector<std::size_t> dvr_index;
  std::vector<DvrGroup> groups;  // in stored order
  std::vector<EmailEntry> emails;
  // Account ID in upper case -> its DVR privilege profiles.
  std::map<std::string, ProfileMap> profiles;
  // MD5 digest of the older image the data was converted from; carried along.
  std::array<uint8_t, 16> digest{};
};

}  // namespace kex::keyledger
