// Test support: a UPnP internet gateway on 127.0.0.1. One thread serves
// HTTP/1.1, one request per connection: GET of the root description (an
// InternetGatewayDevice with a WANIPConnection service whose control URL is
// this server) and SOAP POSTs of GetStatusInfo, GetExternalIPAddress and
// AddPortMapping. Every request is recorded.
//
// Thread-safety: the methods are safe from any thread; the server thread
// reads the settings under the same lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/status.h"

namespace kex::gatekeep::natgate {

class FakeGateway {
 public:
  // How AddPortMapping is answered.
  enum class MappingReply {
    kAccept,    // an empty AddPortMappingResponse
    kConflict,  // a SOAP fault with UPnP error 718 ConflictInMappingEntry
    kHangUp,    // the connection is closed without an answer
  };

  struct Request {
    std::string method;       // "GET" or "POST"
    std::string path;
    std::string soap_action;  // the action after '#', e.g. "AddPortMapping"
    std::string body;
  };

  static constexpr std::string_view kExternalAddress = "203.0.113.7";

  // Binds 127.0.0.1 port 0 and starts serving.
  static Result<std::unique_ptr<FakeGateway>> Start();
  ~FakeGateway();
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  std::string RootDescriptionUrl() const;
  void SetMappingReply(MappingReply reply);
  // Serves `xml` as the root description instead of the gateway's.
  void SetRootDescription(std::string xml);

  std::vector<Request> Requests() const;
  // The recorded SOAP requests of `action`.
  std::vector<Request> Actions(std::string_view action) const;

 private:
  FakeGateway(int listen_fd, int wake_read, int wake_write, int port);
  void Serve();
  void ServeConnection(int fd);
  bool ReadRequest(int fd, Request* request);
  std::string Reply(const Request& request);

  const int listen_fd_;
  const int wake_read_;
  const int wake_write_;
  const int port_;
  mutable std::mutex mutex_;
  MappingReply mapping_reply_ = MappingReply::kAccept;  // guarded by mutex_
  std::string root_description_;                       // guarded by mutex_
  std::vector<Request> requests_;                       // guarded by mutex_
  std::thread thread_;
};

}  // namespace kex::gatekeep::natgate
