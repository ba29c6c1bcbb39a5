/*
 * Checks the request record against a byte image built by hand, then drives
 * ValidatePortMappingRequest through a table of accepted and refused records. The image is written
 * with little-endian helpers at the offsets the header asserts. A change in the layout, or in
 * MakePortMappingRequest's defaults, therefore shows up as a byte mismatch. Each table case starts
 * from a valid console request and changes one thing, so the check that fails is the one the case
 * is about.
 */
#include "gatekeep/natgate/port_mapping_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kex::gatekeep::natgate {
namespace {

// Writes the lowest byte first: 3663 (0x0E4F) becomes 4F 0E 00 00.
void PutInt32(std::vector<uint8_t>& image, std::size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Only the text's bytes are copied, with no NUL. The zero-filled image supplies the terminator as
// long as the text is shorter than its field.
void PutText(std::vector<uint8_t>& image, std::size_t offset, std::string_view text) {
  std::memcpy(image.data() + offset, text.data(), text.size());
}

// The offsets 0, 4, 8, 16, 24 and 103 are those of the header's static_asserts. "Gatesvc" is 7
// bytes plus a NUL, exactly filling its 8-byte field.
TEST(NatgateRecordTest, RequestOfTheConsoleByteForByte) {
  std::vector<uint8_t> expected(kPortMappingRecordSize, 0);
  PutInt32(expected, 0, 1);
  PutInt32(expected, 4, 3663);
  PutInt32(expected, 8, 3663);
  PutText(expected, 16, "Gatesvc");
  PutText(expected, 24, "192.168.1.20");
  PutText(expected, 103, "Gatekeep Command Port");

  // The description argument is left out, so the default built-in English note is used.
  PortMappingRequest request = MakePortMappingRequest(3663, "192.168.1.20");
  std::vector<uint8_t> actual(kPortMappingRecordSize);
  std::memcpy(actual.data(), &request, sizeof(request));
  EXPECT_EQ(actual, expected);
  EXPECT_TRUE(ValidatePortMappingRequest(request).ok());
}

TEST(NatgateRecordTest, ValidationRefusesWhatMustNotBeSent) {
  struct Case {
    const char* what;
    std::function<void(PortMappingRequest&)> change;
    const char* refusal;  // a word of the message; nullptr = accepted
  };
  // Both helpers clear the whole field before copying, so a shorter text leaves no bytes of the
  // default value behind.
  auto address = [](std::string text) {
    return [text](PortMappingRequest& r) {
      std::memset(r.local_address, 0, sizeof(r.local_address));
      std::memcpy(r.local_address, text.data(), text.size());
    };
  };
  auto description = [](std::string text) {
    return [text](PortMappingRequest& r) {
      std::memset(r.description, 0, sizeof(r.description));
      std::memcpy(r.description, text.data(), text.size());
    };
  };
  // A refusal entry is a word the message must contain, not the whole message. For example,
  // "unterminated description" only needs "description" to appear in the text.
  const Case cases[] = {
      {"lowest ports", [](PortMappingRequest& r) { r.external_port = r.internal_port = 1; },
       nullptr},
      {"highest ports", [](PortMappingRequest& r) { r.external_port = r.internal_port = 65535; },
       nullptr},
      {"markup in the description (escaped when sent)", description("<b>Cams</b> & \"x\""),
       nullptr},
      {"description filling its field", description(std::string(63, 'd')), nullptr},
      {"empty description", description(""), nullptr},
      {"non-ASCII description", description("Caméras"), nullptr},
      {"address 255.255.255.255", address("255.255.255.255"), nullptr},

      {"kind 0", [](PortMappingRequest& r) { r.kind = 0; }, "kind"},
      {"kind 2", [](PortMappingRequest& r) { r.kind = 2; }, "kind"},
      {"external port 0", [](PortMappingRequest& r) { r.external_port = 0; }, "external port"},
      {"external port 65536", [](PortMappingRequest& r) { r.external_port = 65536; },
       "external port"},
      {"internal port -1", [](PortMappingRequest& r) { r.internal_port = -1; }, "internal port"},
      {"internal port 65536", [](PortMappingRequest& r) { r.internal_port = 65536; },
       "internal port"},
      {"unterminated name", [](PortMappingRequest& r) { std::memset(r.name, 'n', sizeof(r.name)); },
       "name"},
      {"unterminated address",
       [](PortMappingRequest& r) { std::memset(r.local_address, '1', sizeof(r.local_address)); },
       "local address"},
      {"unterminated description",
       [](PortMappingRequest& r) { std::memset(r.description, 'd', sizeof(r.description)); },
       "description"},
      {"empty address", address(""), "local address"},
      {"host name", address("gateway.local"), "local address"},
      {"three parts", address("192.168.1"), "local address"},
      {"five parts", address("192.168.1.2.3"), "local address"},
      {"part above 255", address("192.168.1.256"), "local address"},
      {"leading zero", address("192.168.01.2"), "local address"},
      {"empty part", address("192..1.2"), "local address"},
      {"trailing space", address("192.168.1.2 "), "local address"},
      {"IPv6", address("::1"), "local address"},
      {"line feed in description", description("Gatekeep\nPort"), "control character"},
      {"DEL in description", description("Gatekeep\x7fPort"), "control character"},
      {"invalid UTF-8 in description", description("Gatekeep \xff Port"), "UTF-8"},
  };
  // A fresh request is built for each case, so the cases do not affect one another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PortMappingRequest request = MakePortMappingRequest(3663, "192.168.1.20");
    c.change(request);
    Status status = ValidatePortMappingRequest(request);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(status.ok()) << status.ToString();
    } else {
      EXPECT_EQ(status.code(), Status::Code::kInvalidArgument);
      // find() is used rather than equality, so the messages can be reworded as long as the key
      // word stays.
      EXPECT_NE(status.message().find(c.refusal), std::string::npos) << status.message();
    }
  }
}

}  // namespace
}  // namespace kex::gatekeep::natgate
