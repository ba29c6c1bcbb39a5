#include "platform/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace kex::platform {
namespace {

std::mutex g_mu;
DebugSink g_sink;  // GUARDED_BY(g_mu); empty = default sink

bool DefaultSinkEnabled() {
  const char* v = std::getenv("KEX_DEBUG");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

}  // namespace

void DebugOutput(std::string_view text) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_sink) {
    g_sink(text);
    return;
  }
  if (DefaultSinkEnabled()) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

DebugSink SetDebugOutputSink(DebugSink sink) {
  std::lock_guard<std::mutex> lock(g_mu);
  return std::exchange(g_sink, std::move(sink));
}

}  // namespace kex::platform
