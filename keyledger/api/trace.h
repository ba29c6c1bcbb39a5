// The account library's trace: while the switch "Enable Export" of section
// [Keyledger] in "KexPassDebug.ini" (data root) is on, trace texts are
// appended, each followed by CR LF, to a 1000-byte buffer shared by every
// process; a flush writes the buffer to
// <root>/temp/KexPassDebug/KexPassDebug<n>.txt, n being "Export Times",
// which then grows by one. When "Export Times" has reached "AllTimes"
// (default 10) nothing is written: "Export Times" and "Enable Export" go back
// to 0, which turns tracing off at the next reload.
//
// Trace texts never carry a password.
//
// Thread-safety: safe from any thread of any process. The buffer has its own
// leaf lock (a named mutex taken with no other lock taken inside it), so the
// store may trace while it holds the store and registry mutexes.
#pragma once

#include <optional>
#include <string_view>

#include "keyledger/api/library_data.h"
#include "platform/data_root.h"
#include "platform/named_mutex.h"

namespace kex::keyledger {

inline constexpr char kTraceIniName[] = "KexPassDebug.ini";
inline constexpr char kTraceMutexName[] = "Kex_PW_RC_Remote_Trace_Mutex";

class Trace {
 public:
  // `data` must outlive the Trace.
  Trace(platform::DataRoot root, LibraryData* data);

  // Reads "Enable Export" from the ini and stores it as the switch.
  void ReloadSwitch();
  bool enabled() const;

  // Appends `text` + CR LF when tracing is on. A text that does not fit
  // behind what the buffer holds flushes it first; a text longer than the
  // whole buffer is cut.
  void Add(std::string_view text);
  // Add, then flush.
  void AddAndFlush(std::string_view text);
  void Flush();

 private:
  void FlushLocked();

  platform::DataRoot root_;
  LibraryData* data_;
  std::optional<platform::NamedMutex> mutex_;  // null when it cannot be made: no tracing
};

}  // namespace kex::keyledger
