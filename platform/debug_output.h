// Diagnostics that the programs write "to the debugger output": texts meant
// for developers, never for users. By default they go to standard error when
// the environment variable KEX_DEBUG is set to anything but "" or "0", and are
// dropped otherwise. Tests install a sink to see them.
//
// Thread-safety: every function here may be called from any thread.
#pragma once

#include <functional>
#include <string_view>

namespace kex::platform {

using DebugSink = std::function<void(std::string_view text)>;

// Writes `text` as it stands (callers add their own line feed).
void DebugOutput(std::string_view text);

// Replaces the sink; an empty sink restores the default. Returns the previous.
DebugSink SetDebugOutputSink(DebugSink sink);

}  // namespace kex::platform
