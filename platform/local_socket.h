// Local (Unix-domain) stream sockets for a program's control channel: a
// server that listens on a path in the data root and accepts only peers of
// the same user (or root, or the root's shared group), and a client that
// connects to it. Messages are whole texts: the client writes one and shuts
// its side; the server answers with one and closes.
//
// Thread-safety: a LocalServer runs its handler on its own thread, one
// connection at a time; LocalRequest may be called from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/status.h"

namespace kex::platform {

class LocalServer {
 public:
  // Answers one request text with a reply text.
  using Handler = std::function<std::string(const std::string& request)>;

  // Listens on `path` (a stale socket file is replaced; the socket is made
  // 0600, or 0660 with `group`) and serves until destroyed. Requests longer
  // than `max_request` bytes are refused unanswered.
  static Result<std::unique_ptr<LocalServer>> Start(const std::filesystem::path& path, Handler handler,
                                                    std::optional<gid_t> group = std::nullopt,
                                                    std::size_t max_request = 64 * 1024);
  ~LocalServer();  // stops the thread and removes the socket file
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

 private:
  LocalServer(int fd, int stop_fd, std::filesystem::path path, Handler handler, std::optional<gid_t> group,
              std::size_t max_request);
  void Run();
  void Serve(int conn);
  bool PeerAllowed(int conn) const;

  const int fd_;
  const int stop_fd_;
  const std::filesystem::path path_;
  const Handler handler_;
  const std::optional<gid_t> group_;
  const std::size_t max_request_;
  std::thread thread_;
};

// Sends `request` to the server at `path` and returns its reply. NotFound
// when nothing listens there; TimedOut when no reply comes within `timeout`;
// IoError when the server closes without an answer (it refused the request).
Result<std::string> LocalRequest(const std::filesystem::path& path, const std::string& request,
                                 std::chrono::milliseconds timeout);

}  // namespace kex::platform
