// The UPnP control: finds the internet gateway (the router) of this machine's
// network and asks it to map a TCP port to this machine, so that clients
// outside the network reach the server.
//
// The gateway is found with an SSDP search on the local network, or read
// directly from a known root-description URL. It is looked for on the first
// call that needs it and remembered for the life of the object; while none
// has been found, every such call searches again.
//
// Time: an SSDP search waits for answers for the discovery bound of the
// options, at least one second (the search's answer delay is given in whole
// seconds); each HTTP exchange with a gateway is bounded by the socket
// time-outs of the UPnP library (a few seconds). A missing gateway is
// reported as a failure once the search has waited its bound.
//
// Thread-safety: not thread-safe; one thread uses an object at a time. Every
// call that talks to the gateway blocks the calling thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "gatekeep/natgate/port_mapping_record.h"
#include "platform/status.h"

namespace kex::gatekeep::natgate {

struct UPnPOptions {
  // How long an SSDP search waits for gateways to answer (1 ms - 60 s).
  std::chrono::milliseconds discovery_timeout{2000};
  // "http://..." of the gateway's root description; when set, no SSDP search
  // is made and this gateway is used.
  std::string root_description_url;
  // The interface the SSDP search goes out on: a dotted IPv4 address of this
  // machine or an interface name. Empty: the system's choice.
  std::string multicast_interface;
};

class UPnPControl {
 public:
  // Checks the options (InvalidArgument naming the first bad one); does not
  // talk to the network.
  static Result<std::unique_ptr<UPnPControl>> Create(UPnPOptions options);
  ~UPnPControl();
  UPnPControl(const UPnPControl&) = delete;
  UPnPControl& operator=(const UPnPControl&) = delete;

  // Finds the gateway unless it is known already. NotFound when no gateway
  // answered, none could be read from the root-description URL, or what was
  // found offers no WAN IP or PPP connection service; IoError when the search
  // could not be sent.
  Status FindGateway();
  // Whether FindGateway succeeds: the console enables its "map the port on
  // the router" button with it.
  bool IsSupported() { return FindGateway().ok(); }

  // This machine's IPv4 address on the way to the gateway (what the request
  // record's local address should hold). Finds the gateway first; NotFound
  // when that fails or the connection to it was not over IPv4.
  Result<std::string> LocalAddress();

  // Asks the gateway to map TCP request.external_port to
  // request.local_address:request.internal_port under request.description,
  // with no lease time limit. REQUIRES: answer != nullptr.
  // The answer is always filled (see PortMappingAnswer). Failures:
  //   InvalidArgument - ValidatePortMappingRequest refused the request; nothing
  //                     was sent, not even a search
  //   NotFound        - no gateway (FindGateway)
  //   AlreadyExists   - UPnP error 718: the router maps that port already
  //   IoError         - any other UPnP error, or no usable answer
  // A UPnP error's message names its code and its standard name.
  Status AddPortMapping(const PortMappingRequest& request, PortMappingAnswer* answer);

 private:
  struct Gateway;
  explicit UPnPControl(UPnPOptions options);

  UPnPOptions options_;
  std::unique_ptr<Gateway> gateway_;  // null until found
};

}  // namespace kex::gatekeep::natgate
