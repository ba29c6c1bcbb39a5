#include "gatekeep/app/control_protocol.h"

#include <cstdio>

#include "platform/local_socket.h"

namespace kex::gatekeep::control {

std::filesystem::path SocketPath(const platform::DataRoot& root) {
  return root.Path(kSocketFolder) / std::string(kSocketName);
}

Result<std::string> EncodeRequest(const Fields& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    if (key.empty() || key.find_first_of("=\n\r") != std::string::npos ||
        value.find_first_of("\n\r") != std::string::npos) {
      return Status::InvalidArgument("a request field may not hold a line break: " + key);
    }
    out += key;
    out += '=';
    out += value;
    out += '\n';
  }
  return out;
}

Result<Fields> DecodeRequest(std::string_view text) {
  Fields fields;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      return Status::InvalidArgument("malformed request line: " + std::string(line));
    }
    fields.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  if (fields.empty() || fields.front().first != "command") return Status::InvalidArgument("the request names no command");
  return fields;
}

std::string EncodeReply(const Reply& reply) { return std::to_string(reply.status) + "\n" + reply.body; }

Result<Reply> DecodeReply(std::string_view text) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos || end == 0 || end > 3) return Status::Corruption("malformed reply from the server");
  Reply reply;
  for (char c : text.substr(0, end)) {
    if (c < '0' || c > '9') return Status::Corruption("malformed reply from the server");
    reply.status = reply.status * 10 + (c - '0');
  }
  reply.body = std::string(text.substr(end + 1));
  return reply;
}

std::optional<std::string> Get(const Fields& fields, std::string_view key) {
  for (const auto& [k, v] : fields) {
    if (k == key) return v;
  }
  return std::nullopt;
}

Result<Reply> Call(const platform::DataRoot& root, const Fields& request, std::chrono::milliseconds timeout) {
  Result<std::string> text = EncodeRequest(request);
  if (!text.ok()) return text.status();
  Result<std::string> answer = platform::LocalRequest(SocketPath(root), *text, timeout);
  if (!answer.ok()) return answer.status();
  return DecodeReply(*answer);
}

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace kex::gatekeep::control
