// The library's own dialogs: libkeyledger-qt.so, loaded on the first dialog
// a process needs (never at load time, so a program that shows no dialog
// never loads Qt), from beside the module that holds the library (or its
// ../lib folder, or $KEX_DIALOG_PLUGIN).
//
// The plugin exports one C function, kDialogPluginEntry, which takes the
// library's DialogServices and their version and returns the plugin's
// DialogHost (owned by the plugin, alive until the process ends), or null
// when it cannot show windows here.
//
// Nothing is loaded, and every dialog cancels with a trace line, when
// KEX_DIALOGS=off, when the plugin is missing or refuses, or when another
// major version of Qt is already in the process.
//
// Thread-safety: PluginDialogHost may be called from any thread; the first
// call loads, later ones answer at once.
#pragma once

#include <string>

#include "keyledger/api/dialog_host.h"
#include "keyledger/dialogs/dialog_services.h"

namespace kex::keyledger {

inline constexpr char kDialogPluginFile[] = "libkeyledger-qt.so";
inline constexpr char kDialogPluginEntry[] = "kex_keyledger_dialog_host";

// The plugin's entry point.
using DialogPluginEntry = DialogHost* (*)(dialogs::DialogServices* services, uint32_t version);

// The dialog host of the plugin, loading it on first need; null (with the
// reason in `*why` and the library's trace) when there is none.
DialogHost* PluginDialogHost(std::string* why = nullptr);

}  // namespace kex::keyledger
