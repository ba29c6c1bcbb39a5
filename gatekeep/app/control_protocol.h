// The server's local control channel: requests and replies as texts over the
// Unix-domain socket "run/gatekeep.sock" of the data root (owner only), and
// the client call that `kexctl server` uses.
//
// A request is lines "key=value" (the first key is "command"); values hold no
// line break. A reply is a first line with the exit status the client ends
// with (0 done, 1 refused, 2 bad request) followed by the body, a JSON
// object.
//
// Thread-safety: pure functions; Call may be used from any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data_root.h"
#include "platform/status.h"

namespace kex::gatekeep::control {

inline constexpr std::string_view kSocketFolder = "run";
inline constexpr std::string_view kSocketName = "gatekeep.sock";

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Reply {
  int status = 0;
  std::string body;
};

std::filesystem::path SocketPath(const platform::DataRoot& root);

// InvalidArgument for an empty key, a key with '=' or a line break in a key
// or value.
Result<std::string> EncodeRequest(const Fields& fields);
Result<Fields> DecodeRequest(std::string_view text);
std::string EncodeReply(const Reply& reply);
Result<Reply> DecodeReply(std::string_view text);

// The value of `key` (the first one), or nullopt.
std::optional<std::string> Get(const Fields& fields, std::string_view key);

// Sends `request` to the server of `root`. NotFound when no server runs.
Result<Reply> Call(const platform::DataRoot& root, const Fields& request,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

// `text` as a JSON string (quotes included).
std::string JsonQuote(std::string_view text);

}  // namespace kex::gatekeep::control
