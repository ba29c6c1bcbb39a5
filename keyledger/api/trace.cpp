#include "keyledger/api/trace.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/debug_output.h"
#include "platform/file_util.h"
#include "platform/profile_file.h"

namespace kex::keyledger {
namespace {

constexpr char kSection[] = "Keyledger";

class Locked {
 public:
  explicit Locked(std::optional<platform::NamedMutex>& m) : m_(m) {
    if (!m_.has_value()) return;
    const platform::WaitResult r = m_->Lock();
    // An abandoned trace lock only means a process died mid-append: the
    // buffer length is checked before every use, so go on.
    ok_ = r == platform::WaitResult::kSignaled || r == platform::WaitResult::kAbandoned;
  }
  ~Locked() {
    if (ok_) (void)m_->Unlock();
  }
  bool ok() const { return ok_; }

 private:
  std::optional<platform::NamedMutex>& m_;
  bool ok_ = false;
};

}  // namespace

Trace::Trace(platform::DataRoot root, LibraryData* data) : root_(std::move(root)), data_(data) {
  Result<platform::NamedMutex> m = platform::NamedMutex::Create(root_, kTraceMutexName);
  if (m.ok()) mutex_.emplace(std::move(m).value());
}

void Trace::ReloadSwitch() {
  const platform::ProfileFile ini(root_.Path(kTraceIniName), root_.file_mode());
  const bool on = ini.GetInt(kSection, "Enable Export", 0) != 0;
  Locked lock(mutex_);
  if (lock.ok()) data_->trace_enabled = on ? 1 : 0;
}

bool Trace::enabled() const { return data_->trace_enabled != 0; }

void Trace::Add(std::string_view text) {
  Locked lock(mutex_);
  if (!lock.ok() || data_->trace_enabled == 0) return;
  constexpr std::size_t kRoom = kTraceBufferSize;
  if (text.size() + 2 > kRoom) text = text.substr(0, kRoom - 2);
  if (data_->trace_length + text.size() + 2 > kRoom) FlushLocked();
  char* end = data_->trace + data_->trace_length;
  std::memcpy(end, text.data(), text.size());
  end[text.size()] = '\r';
  end[text.size() + 1] = '\n';
  data_->trace_length += static_cast<uint32_t>(text.size() + 2);
}

void Trace::AddAndFlush(std::string_view text) {
  Add(text);
  Flush();
}

void Trace::Flush() {
  Locked lock(mutex_);
  if (lock.ok()) FlushLocked();
}

void Trace::FlushLocked() {
  if (data_->trace_length == 0) return;
  const std::string_view content(data_->trace, std::min<std::size_t>(data_->trace_length, kTraceBufferSize));
  data_->trace_length = 0;
  platform::ProfileFile ini(root_.Path(kTraceIniName), root_.file_mode());
  const int times = ini.GetInt(kSection, "Export Times", 0);
  const int all = ini.GetInt(kSection, "AllTimes", 10);
  if (times >= all) {
    (void)ini.WriteInt(kSection, "Export Times", 0);
    (void)ini.WriteInt(kSection, "Enable Export", 0);
    return;
  }
  Result<std::filesystem::path> dir = root_.EnsureDir("temp/KexPassDebug");
  if (!dir.ok()) {
    platform::DebugOutput("Can't get Temp path\n");
    return;
  }
  const auto file = *dir / ("KexPassDebug" + std::to_string(times) + ".txt");
  const Status s = platform::WriteFileAtomic(file, content, root_.file_mode(), root_.shared_group());
  if (!s.ok()) platform::DebugOutput("trace flush failed: " + s.ToString() + "\n");
  (void)ini.WriteInt(kSection, "Export Times", times + 1);
}

}  // namespace kex::keyledger
