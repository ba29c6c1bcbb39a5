// The two records of a router port mapping: the request the console fills
// (which server port to open on the router, toward which local address, under
// which description) and the answer the control object fills in return.
// Both are 8804 bytes, packed, little-endian, texts NUL-terminated in their
// fields.
//
// Thread-safety: the functions are pure and safe from any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace kex::gatekeep::natgate {

inline constexpr std::size_t kPortMappingRecordSize = 8804;

// The only request kind there is: map a TCP port.
inline constexpr int32_t kAddTcpMapping = 1;
// The owner name every request carries.
inline constexpr std::string_view kMappingOwnerName = "Gatesvc";
// The description shown in the router's mapping table: language key, string
// number and built-in English text.
inline constexpr std::string_view kRouterNoteKey = "IDS_ROUTER_NOTE";
inline constexpr int kRouterNoteStringId = 2109;
inline constexpr std::string_view kRouterNoteText = "Gatekeep Command Port";

#pragma pack(push, 1)
struct PortMappingRequest {
  int32_t kind;            // kAddTcpMapping
  int32_t external_port;   // port opened on the router, 1-65535
  int32_t internal_port;   // port of this machine it leads to, 1-65535
  uint8_t zero1[4];
  char name[8];            // kMappingOwnerName; informational, never sent
  char local_address[35];  // dotted IPv4 address of this machine
  uint8_t zero2[44];
  char description[64];    // shown by the router; UTF-8 without control characters
  uint8_t zero3[8637];
};

// How a mapping attempt ended (PortMappingAnswer::result).
enum class MappingResult : int32_t {
  kMapped = 0,            // the router accepted the mapping
  kBadRequest = 1,        // the request record was refused; nothing was sent
  kNoGateway = 2,         // no UPnP internet gateway was found
  kRefusedByGateway = 3,  // the router answered with a UPnP error (upnp_error)
  kNoAnswer = 4,          // the router did not answer, or not in a form we read
};

struct PortMappingAnswer {
  int32_t result;             // a MappingResult
  int32_t upnp_error;         // the router's UPnP error code (e.g. 718), else 0
  int32_t external_port;      // on kMapped: the port opened on the router
  int32_t internal_port;      // on kMapped: the port it leads to
  char external_address[64];  // on kMapped: the router's public address when it
                              // told us, else empty
  char message[512];          // empty on kMapped, else what failed
  uint8_t zero[8212];
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "records are stored little-endian");
static_assert(sizeof(PortMappingRequest) == kPortMappingRecordSize);
static_assert(offsetof(PortMappingRequest, kind) == 0);
static_assert(offsetof(PortMappingRequest, external_port) == 4);
static_assert(offsetof(PortMappingRequest, internal_port) == 8);
static_assert(offsetof(PortMappingRequest, name) == 16);
static_assert(offsetof(PortMappingRequest, local_address) == 24);
static_assert(offsetof(PortMappingRequest, description) == 103);
static_assert(offsetof(PortMappingRequest, zero3) == 167);

static_assert(sizeof(PortMappingAnswer) == kPortMappingRecordSize);
static_assert(offsetof(PortMappingAnswer, result) == 0);
static_assert(offsetof(PortMappingAnswer, upnp_error) == 4);
static_assert(offsetof(PortMappingAnswer, external_port) == 8);
static_assert(offsetof(PortMappingAnswer, internal_port) == 12);
static_assert(offsetof(PortMappingAnswer, external_address) == 16);
static_assert(offsetof(PortMappingAnswer, message) == 80);
static_assert(offsetof(PortMappingAnswer, zero) == 592);

// The request of the console: `port` on the router to `port` on
// `local_address`, under `description` (the language text of
// kRouterNoteKey). Texts longer than their fields are cut at a character
// boundary; everything else is zero. The record is not checked here:
// ValidatePortMappingRequest says whether it will be accepted.
PortMappingRequest MakePortMappingRequest(int32_t port, std::string_view local_address,
                                          std::string_view description = kRouterNoteText);

// The checks made before anything is sent: kind is kAddTcpMapping, both ports
// are 1-65535, every text field is NUL-terminated inside its field, the local
// address is a dotted IPv4 address (four decimal parts 0-255, no leading
// zeros), and the description is valid UTF-8 without control characters.
// InvalidArgument naming the first failed check.
Status ValidatePortMappingRequest(const PortMappingRequest& request);

// True for "a.b.c.d" with four decimal parts 0-255 written without leading
// zeros, and nothing else.
bool IsDottedIPv4(std::string_view text);

}  // namespace kex::gatekeep::natgate
