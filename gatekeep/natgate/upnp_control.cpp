/*
 * Sends a validated port-mapping request to a UPnP internet gateway through miniupnpc. The gateway
 * is found by SSDP discovery or read from a given root-description URL. Create checks the options
 * only. FindGateway caches the gateway's URLs, IGD data and this machine's LAN address in
 * gateway_, and LocalAddress and AddPortMapping call it first. AddPortMapping zeroes and fills the
 * answer record on every path, turning each failure into both a MappingResult and a Status. After
 * a success it asks for the external address as an extra.
 */
#include "gatekeep/natgate/upnp_control.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/text.h"

namespace kex::gatekeep::natgate {
namespace {

using platform::text::CopyToField;
using platform::text::FieldView;

// CheckOptions refuses a longer bound; 60000 ms also fits the int that upnpDiscoverDevices takes.
constexpr std::chrono::milliseconds kMaxDiscoveryTimeout{60'000};
// Only this code is reported as AlreadyExists; every other UPnP error code becomes IoError.
constexpr int kUpnpConflictInMappingEntry = 718;

// Everything a gateway may announce itself as; all are searched for at once
// and answers are collected for one discovery bound.
const char* const kSearchTypes[] = {
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
    "upnp:rootdevice",
    nullptr,
};

// The UPnP library copies argument values into the SOAP body as they stand,
// so text from a request record is escaped here; otherwise a description
// holding markup would rewrite the request.
std::string EscapeXmlText(std::string_view text) {
  // Only ASCII bytes are replaced, so multi-byte UTF-8 passes unchanged. Example: "<b>Cams</b> &
  // \"x\"" becomes "&lt;b&gt;Cams&lt;/b&gt; &amp; &quot;x&quot;". The result can be longer than
  // the 63 bytes the field allows.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// "ConflictInMappingEntry" for 718, the library's own wording for its
// negative codes.
std::string ErrorName(int code) {
  // A null name is replaced, so every error message has text inside its parentheses.
  const char* name = strupnperror(code);
  return name ? name : "unknown error";
}

bool IsPrintableAscii(std::string_view text) {
  for (unsigned char c : text) {
    // A space is refused as well, so a URL holding a space or any non-ASCII byte fails.
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  return true;
}

Status CheckOptions(const UPnPOptions& options) {
  if (options.discovery_timeout < std::chrono::milliseconds(1) ||
      options.discovery_timeout > kMaxDiscoveryTimeout) {
    return Status::InvalidArgument("discovery time bound of " +
                                   std::to_string(options.discovery_timeout.count()) +
                                   " ms is outside 1-60000 ms");
  }
  const std::string& url = options.root_description_url;
  if (!url.empty() && (!url.starts_with("http://") || url.size() == 7 || !IsPrintableAscii(url))) {
    return Status::InvalidArgument("root description URL \"" + url +
                                   "\" is not a plain http:// URL");
  }
  const std::string& interface = options.multicast_interface;
  if (!interface.empty() && !IsDottedIPv4(interface) &&
      (interface.size() >= IF_NAMESIZE || if_nametoindex(interface.c_str()) == 0)) {
    return Status::InvalidArgument("multicast interface \"" + interface +
                                   "\" is neither an IPv4 address nor an interface here");
  }
  return Status::Ok();
}

}  // namespace

// Holds the UPNPUrls, whose strings the destructor frees. Copying is deleted so that freeing
// happens once. urls and data start zeroed before the library fills them.
struct UPnPControl::Gateway {
  UPNPUrls urls{};
  IGDdatas data{};
  std::string lan_address;

  Gateway() = default;
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;
  ~Gateway() { FreeUPNPUrls(&urls); }
};

Result<std::unique_ptr<UPnPControl>> UPnPControl::Create(UPnPOptions options) {
  KEX_RETURN_IF_ERROR(CheckOptions(options));
  return std::unique_ptr<UPnPControl>(new UPnPControl(std::move(options)));
}

UPnPControl::UPnPControl(UPnPOptions options) : options_(std::move(options)) {}

UPnPControl::~UPnPControl() = default;

Status UPnPControl::FindGateway() {
  // Once a gateway is stored, later calls do no network work. After a failure the local Gateway is
  // dropped and gateway_ stays null, so the next call searches again.
  if (gateway_) return Status::Ok();
  auto gateway = std::make_unique<Gateway>();
  char lan_address[64] = {};

  if (!options_.root_description_url.empty()) {
    const std::string& url = options_.root_description_url;
    if (UPNP_GetIGDFromUrl(url.c_str(), &gateway->urls, &gateway->data, lan_address,
                           sizeof(lan_address)) != 1) {
      return Status::NotFound("no gateway description could be read from " + url);
    }
  } else {
    const long long bound_ms = options_.discovery_timeout.count();
    int error = UPNPDISCOVER_SUCCESS;
    const char* interface =
        options_.multicast_interface.empty() ? nullptr : options_.multicast_interface.c_str();
    // The deleter frees the device list on every return. One search asks for all the kSearchTypes
    // (searchalltypes=1), over IPv4, with a multicast TTL of 2.
    std::unique_ptr<UPNPDev, void (*)(UPNPDev*)> devices(
        upnpDiscoverDevices(kSearchTypes, static_cast<int>(bound_ms), interface, nullptr,
                            UPNP_LOCAL_PORT_ANY, /*ipv6=*/0, /*ttl=*/2, &error,
                            /*searchalltypes=*/1),
        &freeUPNPDevlist);
    // A null list with a success code means the search went out but no device answered. A bound of
    // 200 ms is reported as 1000 ms, because the wait lasts at least one second.
    if (!devices) {
      if (error != UPNPDISCOVER_SUCCESS) {
        return Status::IoError("the SSDP search for a gateway could not be made (error " +
                               std::to_string(error) + ")");
      }
      // The search asks for answers within whole seconds, so miniupnpc waits
      // at least one second whatever the bound.
      return Status::NotFound("no UPnP gateway answered within " +
                              std::to_string(std::max(bound_ms, 1000LL)) + " ms");
    }
    int state = UPNP_GetValidIGD(devices.get(), &gateway->urls, &gateway->data, lan_address,
                                 sizeof(lan_address));
    // 1: a connected gateway; 2: a gateway whose WAN side is down, which
    // still takes mappings. 0 and 3: nothing that is a gateway.
    if (state != 1 && state != 2) {
      return Status::NotFound("UPnP devices answered, but none is an internet gateway");
    }
  }

  // Even a valid IGD is only kept if it has a service type and a control URL, since AddPortMapping
  // needs both.
  if (gateway->data.first.servicetype[0] == '\0' || gateway->urls.controlURL == nullptr ||
      gateway->urls.controlURL[0] == '\0') {
    return Status::NotFound("the UPnP device found offers no WAN IP or PPP connection service");
  }
  gateway->lan_address = FieldView(lan_address, sizeof(lan_address));
  // gateway_ is set only after every check passes, so a stored gateway always has a control URL.
  gateway_ = std::move(gateway);
  return Status::Ok();
}

Result<std::string> UPnPControl::LocalAddress() {
  KEX_RETURN_IF_ERROR(FindGateway());
  // The address is the one the library reports for reaching the gateway. Anything that is not
  // dotted IPv4 is refused, because the request record only accepts that form.
  if (!IsDottedIPv4(gateway_->lan_address)) {
    return Status::NotFound("this machine reached the gateway from \"" + gateway_->lan_address +
                            "\", which is not an IPv4 address");
  }
  return gateway_->lan_address;
}

Status UPnPControl::AddPortMapping(const PortMappingRequest& request, PortMappingAnswer* answer) {
  // Zeroing first means any field a path does not set reads as zero or an empty text, including on
  // the early failures.
  std::memset(answer, 0, sizeof(*answer));
  // fail writes the result and the message (CopyToField cuts it to the 512-byte field) and passes
  // the Status through, so each failure is one return.
  auto fail = [answer](MappingResult result, Status status) {
    answer->result = static_cast<int32_t>(result);
    CopyToField(answer->message, status.message());
    return status;
  };

  // Validation comes before FindGateway, so an invalid record triggers no search at all.
  if (Status valid = ValidatePortMappingRequest(request); !valid.ok()) {
    return fail(MappingResult::kBadRequest, std::move(valid));
  }
  if (Status found = FindGateway(); !found.ok()) {
    return fail(MappingResult::kNoGateway, std::move(found));
  }

  const std::string external_port = std::to_string(request.external_port);
  const std::string internal_port = std::to_string(request.internal_port);
  // The address needs no escaping, because validation allows only digits and dots. The description
  // is escaped, because it may hold markup.
  const std::string client(FieldView(request.local_address));
  const std::string description = EscapeXmlText(FieldView(request.description));
  const char* control_url = gateway_->urls.controlURL;
  const char* service = gateway_->data.first.servicetype;

  int code = UPNP_AddPortMapping(control_url, service, external_port.c_str(),
                                 internal_port.c_str(), client.c_str(), description.c_str(),
                                 "TCP", /*remoteHost=*/nullptr, /*leaseDuration=*/"0");
  const std::string what =
      "mapping TCP port " + external_port + " to " + client + ":" + internal_port;
  // Positive codes are UPnP errors sent by the gateway; negative codes are the library's own
  // failures. Example: 718 gives AlreadyExists with "UPnP error 718 (ConflictInMappingEntry)",
  // while 725 gives IoError.
  if (code > 0) {
    answer->upnp_error = code;
    std::string message = "the gateway refused " + what + ": UPnP error " +
                          std::to_string(code) + " (" + ErrorName(code) + ")";
    return fail(MappingResult::kRefusedByGateway, code == kUpnpConflictInMappingEntry
                                                      ? Status::AlreadyExists(std::move(message))
                                                      : Status::IoError(std::move(message)));
  }
  if (code < 0) {
    return fail(MappingResult::kNoAnswer,
                Status::IoError("no usable answer from the gateway to " + what + " (" +
                                ErrorName(code) + ")"));
  }

  answer->result = static_cast<int32_t>(MappingResult::kMapped);
  answer->external_port = request.external_port;
  answer->internal_port = request.internal_port;
  // The public address is a courtesy for the console; the mapping stands
  // without it.
  char external_address[64] = {};
  // A failure here leaves external_address zeroed. Only a dotted IPv4 answer is copied, so the
  // console sees either an address or an empty text.
  if (UPNP_GetExternalIPAddress(control_url, service, external_address) == UPNPCOMMAND_SUCCESS) {
    std::string_view text = FieldView(external_address, sizeof(external_address));
    if (IsDottedIPv4(text)) CopyToField(answer->external_address, text);
  }
  return Status::Ok();
}

}  // namespace kex::gatekeep::natgate
