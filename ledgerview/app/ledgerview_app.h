// The `ledgerview` program: single instance, language, settings, the main
// window and the hand-over to a window that already runs.
//
//   ledgerview [/#Kex#]
// "/#Kex#" opens today's events. The data root is $KEX_ROOT (the default
// root otherwise).
#pragma once

#include <string_view>

namespace kex::ledgerview {

inline constexpr std::string_view kSingleInstanceMutex = "XKexPassLogSingleInstanceMutex";
// The broadcast that asks the running browser's window to come forward.
inline constexpr std::string_view kRaiseMessage = "KexLedgerviewRaiseWindow";
inline constexpr std::string_view kOpenTodayArgument = "/#Kex#";

// Runs the program; returns its exit code.
int RunLedgerview(int argc, char** argv);

}  // namespace kex::ledgerview
