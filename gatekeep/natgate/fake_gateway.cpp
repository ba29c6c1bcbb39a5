/*
 * Runs a small HTTP server on a kernel-chosen loopback port that answers like a UPnP internet
 * gateway: it serves a root description naming a WANIPConnection service and answers that
 * service's SOAP actions. Start opens the listening socket and a wake pipe, and the constructor
 * starts one thread running Serve. That thread handles one connection at a time: ReadRequest
 * gathers the head and body, the request is recorded, and Reply builds the answer. The mapping
 * reply, the description and the request log are shared with the owner under mutex_. The
 * destructor writes to the wake pipe, which ends both Serve's wait and any read in progress, then
 * joins the thread and closes the descriptors.
 */
#include "gatekeep/natgate/fake_gateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "platform/text.h"

namespace kex::gatekeep::natgate {
namespace {

// The same service type as the serviceType in kGatewayDescription; every SOAP response uses it as
// its namespace.
constexpr std::string_view kService = "urn:schemas-upnp-org:service:WANIPConnection:1";
// A connection that has sent more than this without completing its request is dropped without an
// answer.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

// Three nested devices (gateway, WAN, WAN connection) holding the one service whose control URL
// Reply accepts POSTs on.
constexpr std::string_view kGatewayDescription =
    "<?xml version=\"1.0\"?>\r\n"
    "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
    "<device>"
    "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
    "<friendlyName>Loopback gateway</friendlyName>"
    "<deviceList><device>"
    "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
    "<deviceList><device>"
    "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
    "<serviceList><service>"
    "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
    "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
    "<controlURL>/ctl/IPConn</controlURL>"
    "<eventSubURL>/evt/IPConn</eventSubURL>"
    "<SCPDURL>/WANIPCn.xml</SCPDURL>"
    "</service></serviceList>"
    "</device></deviceList>"
    "</device></deviceList>"
    "</device>"
    "</root>\r\n";

std::string SoapEnvelope(std::string_view inner) {
  std::string out =
      "<?xml version=\"1.0\"?>\r\n"
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
  out += inner;
  out += "</s:Body></s:Envelope>\r\n";
  return out;
}

// The response element is named after the action plus "Response"; e.g. GetStatusInfo gives
// <u:GetStatusInfoResponse ...>.
std::string SoapResponse(std::string_view action, std::string_view values) {
  std::string inner = "<u:" + std::string(action) + "Response xmlns:u=\"" + std::string(kService) +
                      "\">" + std::string(values) + "</u:" + std::string(action) + "Response>";
  return SoapEnvelope(inner);
}

// Puts a UPnP error into a SOAP fault; the numeric code goes in errorCode, e.g. 718 or 401 from
// Reply.
std::string SoapFault(int code, std::string_view description) {
  return SoapEnvelope(
      "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
      "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
      std::to_string(code) + "</errorCode><errorDescription>" + std::string(description) +
      "</errorDescription></UPnPError></detail></s:Fault>");
}

// "Connection: close" matches the server, which closes each connection after one answer;
// Content-Length counts the body's bytes.
std::string HttpResponse(std::string_view status, std::string_view body) {
  return "HTTP/1.1 " + std::string(status) +
         "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

void SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL keeps a peer that closed early from raising SIGPIPE in the process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // Gives up quietly on an error or a zero-byte send; the caller closes the connection either
    // way.
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The value of header `name` (case-insensitive) in `head`, trimmed.
std::string HeaderValue(std::string_view head, std::string_view name) {
  std::size_t pos = 0;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    // The first matching line wins, and names compare without case, so "content-length" matches
    // too.
    if (colon != std::string_view::npos &&
        platform::text::EqualsIgnoreCase(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      // Only spaces are trimmed, not tabs; e.g. "Content-Length:  42 " gives "42".
      return std::string(value);
    }
    // Steps over the CRLF; after the last line pos passes the size and the loop ends.
    pos = end + 2;
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<FakeGateway>> FakeGateway::Start() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::FromErrno("socket", errno);
  // The zeroed address has port 0, so bind lets the kernel choose a free port, and getsockname
  // reads that port back into address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // Connections are served one at a time, so the others wait in this backlog of 8.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    int err = errno;
    ::close(fd);
    return Status::FromErrno("bind/listen on 127.0.0.1", err);
  }
  // The wake pipe lets the destructor interrupt the serving thread's poll calls.
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(fd);
    return Status::FromErrno("pipe2", err);
  }
  return std::unique_ptr<FakeGateway>(
      new FakeGateway(fd, wake[0], wake[1], ntohs(address.sin_port)));
}

FakeGateway::FakeGateway(int listen_fd, int wake_read, int wake_write, int port)
    : listen_fd_(listen_fd),
      wake_read_(wake_read),
      wake_write_(wake_write),
      port_(port),
      root_description_(kGatewayDescription) {
  // Started in the body, after every member has been initialised, so Serve never sees an unset
  // field.
  thread_ = std::thread([this] { Serve(); });
}

FakeGateway::~FakeGateway() {
  // Nothing ever reads the pipe, so one byte keeps it readable, and every later poll in Serve or
  // ReadRequest returns at once.
  char byte = 1;
  while (::write(wake_write_, &byte, 1) < 0 && errno == EINTR) {
  }
  // Joins before closing, so the thread never polls a descriptor that is already closed.
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_read_);
  ::close(wake_write_);
}

std::string FakeGateway::RootDescriptionUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/rootDesc.xml";
}

void FakeGateway::SetMappingReply(MappingReply reply) {
  std::lock_guard lock(mutex_);
  mapping_reply_ = reply;
}

void FakeGateway::SetRootDescription(std::string xml) {
  std::lock_guard lock(mutex_);
  root_description_ = std::move(xml);
}

std::vector<FakeGateway::Request> FakeGateway::Requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so callers can read it while the server thread keeps
  // appending.
  return requests_;
}

std::vector<FakeGateway::Request> FakeGateway::Actions(std::string_view action) const {
  std::vector<Request> out;
  // Loops over the temporary copy that Requests returns, so moving its elements out leaves
  // requests_ untouched.
  for (Request& r : Requests()) {
    if (r.soap_action == action) out.push_back(std::move(r));
  }
  return out;
}

void FakeGateway::Serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake byte takes priority over a waiting connection, so shutdown begins even when a
    // client is queued.
    if (fds[1].revents != 0) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept just goes back to waiting.
    if (fd < 0) continue;
    // Handled inline, so a slow client holds back the next one until it finishes or shutdown wakes
    // the read.
    ServeConnection(fd);
    ::close(fd);
  }
}

void FakeGateway::ServeConnection(int fd) {
  Request request;
  // An incomplete or malformed request is neither recorded nor answered.
  if (!ReadRequest(fd, &request)) return;
  {
    std::lock_guard lock(mutex_);
    // Recorded before replying, so a test sees the request even when the reply is a hang-up.
    requests_.push_back(request);
  }
  std::string reply = Reply(request);
  if (!reply.empty()) SendAll(fd, reply);
}

// Reads one request; false when the peer or the owner gave up first.
bool FakeGateway::ReadRequest(int fd, Request* request) {
  std::string data;
  std::size_t head_end = std::string::npos;
  std::size_t body_size = 0;
  while (true) {
    if (head_end == std::string::npos) {
      // Searches for the end of the head only until it is found, and reads Content-Length from the
      // head once.
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::string length = HeaderValue(std::string_view(data).substr(0, head_end),
                                         "Content-Length");
        // A missing or non-numeric Content-Length means no body, so a GET with no such header
        // needs only its head.
        if (std::from_chars(length.data(), length.data() + length.size(), body_size).ec !=
            std::errc()) {
          body_size = 0;
        }
      }
    }
    // Complete once the head, the 4 bytes of the blank line and body_size bytes are in; e.g.
    // head_end 100 and length 50 need 154 bytes.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + body_size) break;
    if (data.size() > kMaxRequestBytes) return false;

    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Shutdown was requested while waiting for the peer.
    if (fds[1].revents != 0) return false;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
  }

  std::string_view head = std::string_view(data).substr(0, head_end);
  // The request line must be "METHOD PATH VERSION": without two spaces the request is dropped.
  std::string_view line = head.substr(0, head.find("\r\n"));
  std::size_t space1 = line.find(' ');
  std::size_t space2 = line.find(' ', space1 + 1);
  if (space1 == std::string_view::npos || space2 == std::string_view::npos) return false;
  request->method = line.substr(0, space1);
  request->path = line.substr(space1 + 1, space2 - space1 - 1);
  // Keeps what follows the last '#' and drops a closing quote; e.g. "\"urn:...:1#AddPortMapping\""
  // gives AddPortMapping. Without a '#', soap_action stays empty.
  std::string action = HeaderValue(head, "SOAPAction");
  std::size_t hash = action.rfind('#');
  if (hash != std::string::npos) {
    action.erase(0, hash + 1);
    if (!action.empty() && action.back() == '"') action.pop_back();
    request->soap_action = action;
  }
  // data holds at least body_size bytes past the head, and any extra bytes the client sent are
  // ignored.
  request->body = data.substr(head_end + 4, body_size);
  return true;
}

// The whole HTTP answer; empty means: close without answering.
std::string FakeGateway::Reply(const Request& request) {
  // Held for the whole reply, because the reply reads root_description_ and mapping_reply_, which
  // the owner may change at any time.
  std::lock_guard lock(mutex_);
  if (request.method == "GET") {
    if (request.path == "/rootDesc.xml") return HttpResponse("200 OK", root_description_);
    return HttpResponse("404 Not Found", "");
  }
  // Only POSTs to the control URL named in the description reach the actions.
  if (request.method != "POST" || request.path != "/ctl/IPConn") {
    return HttpResponse("404 Not Found", "");
  }
  const std::string& action = request.soap_action;
  if (action == "GetStatusInfo") {
    return HttpResponse("200 OK",
                        SoapResponse(action,
                                     "<NewConnectionStatus>Connected</NewConnectionStatus>"
                                     "<NewLastConnectionError>ERROR_NONE</NewLastConnectionError>"
                                     "<NewUptime>1000</NewUptime>"));
  }
  if (action == "GetExternalIPAddress") {
    return HttpResponse(
        "200 OK", SoapResponse(action, "<NewExternalIPAddress>" + std::string(kExternalAddress) +
                                           "</NewExternalIPAddress>"));
  }
  if (action == "AddPortMapping") {
    // kHangUp gives an empty reply, which ServeConnection turns into closing the connection
    // without an answer.
    switch (mapping_reply_) {
      case MappingReply::kAccept:
        return HttpResponse("200 OK", SoapResponse(action, ""));
      case MappingReply::kConflict:
        return HttpResponse("500 Internal Server Error", SoapFault(718, "ConflictInMappingEntry"));
      case MappingReply::kHangUp:
        return {};
    }
  }
  // Unknown or missing actions get UPnP fault 401.
  return HttpResponse("500 Internal Server Error", SoapFault(401, "Invalid Action"));
}

}  // namespace kex::gatekeep::natgate
