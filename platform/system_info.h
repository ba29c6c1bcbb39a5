// Facts about the machine that the suite asks for.
#pragma once

#include <string>

#include "platform/data_root.h"
#include "platform/status.h"

namespace kex::platform {

// True when the machine runs in safe mode: the environment variable
// KEX_SAFE_MODE is "1", or the data root holds a file named "safe-mode".
bool IsSafeMode(const DataRoot& root);

// The hardware-profile GUID of the machine as text,
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case, made from the 32 hex
// digits of /etc/machine-id (or /var/lib/dbus/machine-id). A file
// "machine-id" in the data root, holding 32
// hex digits or a GUID in that form, overrides it (tests, cloned machines).
// Corruption when the identity is malformed, NotFound when there is none.
Result<std::string> HardwareProfileGuid(const DataRoot& root);

// The GUID text of 32 hex digits (dashes and braces are allowed in the input
// where a GUID has them). InvalidArgument for anything else.
Result<std::string> GuidFromMachineId(std::string_view id);

}  // namespace kex::platform
