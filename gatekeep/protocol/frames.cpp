/*
 * Builds the server's default PASS_DATA: all 512 bytes are zeroed, then both times, result -7,
 * version 8300 and dvrId -1 are set.
 */
#include "gatekeep/protocol/frames.h"

#include <cstring>

namespace kex::gatekeep::protocol {

PassData MakePassData(const platform::SystemTime& now) {
  PassData frame;
  std::memset(&frame, 0, sizeof(frame));
  frame.time = now;
  frame.result = kResultFailure;
  frame.version = kServerVersion;
  frame.dvrId = -1;
  frame.time2 = now;
  return frame;
}

}  // namespace kex::gatekeep::protocol
