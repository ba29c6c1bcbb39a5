// The registry probe: can this process read the machine hive, and can it
// create keys there?
#include "keyledger/store/registry_copy.h"

namespace kex::keyledger {
namespace {

constexpr char kTestWriteKey[] = "Software\\Microsoft\\DataCode\\TestWrite";
constexpr int kReadable = 1 << 0;
constexpr int kWritable = 1 << 1;

}  // namespace

int ProbeRegistry(platform::Registry& hklm) {
  int result = 0;
  // Reading the hive's root key stands for reading a well-known system value.
  if (hklm.ValueNames("").ok() && hklm.SubkeyNames("").ok()) result |= kReadable;
  Result<bool> created = hklm.CreateKey(kTestWriteKey);
  if (created.ok()) {
    result |= kWritable;
    (void)hklm.DeleteKey(kTestWriteKey);
  }
  return result;
}

}  // namespace kex::keyledger
