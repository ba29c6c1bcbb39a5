#include "gatekeep/natgate/upnp_control.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gatekeep/natgate/fake_gateway.h"
#include "platform/text.h"

namespace kex::gatekeep::natgate {
namespace {

using platform::text::FieldView;
using Reply = FakeGateway::MappingReply;

constexpr const char* kNotAGateway =
    "<?xml version=\"1.0\"?>"
    "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
    "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
    "<serviceList><service>"
    "<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>"
    "<controlURL>/ctl/ContentDir</controlURL>"
    "</service></serviceList>"
    "</device></root>";

// A loopback URL where nothing listens: a port that was free a moment ago.
std::string DeadUrl() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/rootDesc.xml";
}

PortMappingAnswer ZeroedAnswer() {
  PortMappingAnswer answer;
  std::memset(&answer, 0, sizeof(answer));
  return answer;
}

class NatgateControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = FakeGateway::Start();
    ASSERT_TRUE(started.ok()) << started.status().ToString();
    gateway_ = std::move(started).value();
  }

  std::unique_ptr<UPnPControl> Control(UPnPOptions options) {
    auto control = UPnPControl::Create(std::move(options));
    EXPECT_TRUE(control.ok()) << control.status().ToString();
    return control.ok() ? std::move(control).value() : nullptr;
  }
  std::unique_ptr<UPnPControl> ControlOfFake() {
    UPnPOptions options;
    options.root_description_url = gateway_->RootDescriptionUrl();
    return Control(std::move(options));
  }

  std::unique_ptr<FakeGateway> gateway_;
};

// The SOAP body of the last AddPortMapping the gateway saw, parsed.
pugi::xml_document LastMappingBody(const FakeGateway& gateway) {
  pugi::xml_document doc;
  std::vector<FakeGateway::Request> sent = gateway.Actions("AddPortMapping");
  if (sent.empty()) {
    ADD_FAILURE() << "the gateway saw no AddPortMapping";
    return doc;
  }
  pugi::xml_parse_result parsed = doc.load_string(sent.back().body.c_str());
  EXPECT_TRUE(parsed) << parsed.description() << "\n" << sent.back().body;
  return doc;
}

std::string Argument(const pugi::xml_document& body, const char* name) {
  pugi::xpath_node_set nodes = body.select_nodes((std::string("//") + name).c_str());
  EXPECT_EQ(nodes.size(), 1u) << name;
  return nodes.empty() ? std::string() : nodes.first().node().child_value();
}

TEST_F(NatgateControlTest, MapsThePortThroughTheGateway) {
  auto control = ControlOfFake();
  ASSERT_TRUE(control);
  EXPECT_TRUE(control->IsSupported());
  Result<std::string> local = control->LocalAddress();
  ASSERT_TRUE(local.ok()) << local.status().ToString();
  EXPECT_EQ(*local, "127.0.0.1");

  PortMappingRequest request = MakePortMappingRequest(3663, *local);
  request.internal_port = 3700;  // unequal, so a swap shows
  PortMappingAnswer answer = ZeroedAnswer();
  Status status = control->AddPortMapping(request, &answer);
  ASSERT_TRUE(status.ok()) << status.ToString();

  EXPECT_EQ(answer.result, static_cast<int32_t>(MappingResult::kMapped));
  EXPECT_EQ(answer.upnp_error, 0);
  EXPECT_EQ(answer.external_port, 3663);
  EXPECT_EQ(answer.internal_port, 3700);
  EXPECT_EQ(FieldView(answer.external_address), FakeGateway::kExternalAddress);
  EXPECT_EQ(FieldView(answer.message), "");

  ASSERT_EQ(gateway_->Actions("AddPortMapping").size(), 1u);
  pugi::xml_document body = LastMappingBody(*gateway_);
  EXPECT_EQ(Argument(body, "NewExternalPort"), "3663");
  EXPECT_EQ(Argument(body, "NewInternalPort"), "3700");
  EXPECT_EQ(Argument(body, "NewInternalClient"), "127.0.0.1");
  EXPECT_EQ(Argument(body, "NewProtocol"), "TCP");
  EXPECT_EQ(Argument(body, "NewPortMappingDescription"), "Gatekeep Command Port");
  EXPECT_EQ(Argument(body, "NewEnabled"), "1");
  EXPECT_EQ(Argument(body, "NewLeaseDuration"), "0");
}

// The description reaches the router as the text it is, whatever markup it
// holds: escaped once, never interpreted, never escaped twice.
TEST_F(NatgateControlTest, DescriptionMarkupReachesTheGatewayAsText) {
  const char* descriptions[] = {
      "Cams & <Doors>",
      "\"Front\" 'gate'",
      "<NewInternalClient>10.6.6.6</NewInternalClient>",
      "</NewPortMappingDescription><x>",
      "Already &amp; escaped",
      "Caméras ]]> <!-- -->",
  };
  auto control = ControlOfFake();
  ASSERT_TRUE(control);
  for (const char* description : descriptions) {
    SCOPED_TRACE(description);
    PortMappingAnswer answer = ZeroedAnswer();
    ASSERT_TRUE(
        control->AddPortMapping(MakePortMappingRequest(3663, "127.0.0.1", description), &answer)
            .ok());
    pugi::xml_document body = LastMappingBody(*gateway_);
    EXPECT_EQ(Argument(body, "NewPortMappingDescription"), description);
    EXPECT_EQ(Argument(body, "NewInternalClient"), "127.0.0.1");
  }
}

TEST_F(NatgateControlTest, GatewayFailuresLandInTheAnswer) {
  struct Case {
    Reply reply;
    Status::Code code;
    MappingResult result;
    int32_t upnp_error;
    std::vector<std::string> named;  // words the message must hold
  };
  const Case cases[] = {
      {Reply::kConflict, Status::Code::kAlreadyExists, MappingResult::kRefusedByGateway, 718,
       {"718", "ConflictInMappingEntry", "3663"}},
      {Reply::kHangUp, Status::Code::kIoError, MappingResult::kNoAnswer, 0,
       {"no usable answer", "3663"}},
  };
  auto control = ControlOfFake();
  ASSERT_TRUE(control);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named.front());
    gateway_->SetMappingReply(c.reply);
    PortMappingAnswer answer = ZeroedAnswer();
    Status status = control->AddPortMapping(MakePortMappingRequest(3663, "127.0.0.1"), &answer);
    EXPECT_EQ(status.code(), c.code) << status.ToString();
    for (const std::string& word : c.named) {
      EXPECT_NE(status.message().find(word), std::string::npos) << status.message();
    }
    EXPECT_EQ(answer.result, static_cast<int32_t>(c.result));
    EXPECT_EQ(answer.upnp_error, c.upnp_error);
    EXPECT_EQ(answer.external_port, 0);
    EXPECT_EQ(FieldView(answer.external_address), "");
    EXPECT_EQ(FieldView(answer.message), status.message());
  }
}

TEST_F(NatgateControlTest, BadRequestsAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    std::function<void(PortMappingRequest&)> change;
  };
  const Case cases[] = {
      {"kind 2", [](PortMappingRequest& r) { r.kind = 2; }},
      {"external port 0", [](PortMappingRequest& r) { r.external_port = 0; }},
      {"internal port 65536", [](PortMappingRequest& r) { r.internal_port = 65536; }},
      {"host name as address", [](PortMappingRequest& r) {
         std::strcpy(r.local_address, "gateway.lan");
       }},
      {"unterminated description",
       [](PortMappingRequest& r) { std::memset(r.description, 'd', sizeof(r.description)); }},
      {"line feed in description", [](PortMappingRequest& r) {
         std::strcpy(r.description, "Gatekeep\r\nPort");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto control = ControlOfFake();  // fresh: no gateway known yet
    ASSERT_TRUE(control);
    PortMappingRequest request = MakePortMappingRequest(3663, "127.0.0.1");
    c.change(request);
    PortMappingAnswer answer = ZeroedAnswer();
    Status status = control->AddPortMapping(request, &answer);
    EXPECT_EQ(status.code(), Status::Code::kInvalidArgument) << status.ToString();
    EXPECT_EQ(answer.result, static_cast<int32_t>(MappingResult::kBadRequest));
    EXPECT_EQ(FieldView(answer.message), status.message());
    EXPECT_TRUE(gateway_->Requests().empty());
  }
}

TEST_F(NatgateControlTest, MissingGatewayIsAFailure) {
  struct Case {
    const char* what;
    std::function<UPnPOptions()> options;
  };
  const Case cases[] = {
      {"nothing listens at the URL",
       [] {
         UPnPOptions o;
         o.root_description_url = DeadUrl();
         return o;
       }},
      {"the URL serves no description",
       [this] {
         UPnPOptions o;
         o.root_description_url = gateway_->RootDescriptionUrl() + ".missing";
         return o;
       }},
      {"the device is no gateway",
       [this] {
         gateway_->SetRootDescription(kNotAGateway);
         UPnPOptions o;
         o.root_description_url = gateway_->RootDescriptionUrl();
         return o;
       }},
      // Searching on loopback only: no gateway can answer.
      {"SSDP search with a short bound",
       [] {
         UPnPOptions o;
         o.discovery_timeout = std::chrono::milliseconds(200);
         o.multicast_interface = "127.0.0.1";
         return o;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto control = Control(c.options());
    ASSERT_TRUE(control);
    Status found = control->FindGateway();
    EXPECT_FALSE(found.ok());
    EXPECT_FALSE(found.message().empty());
    EXPECT_FALSE(control->LocalAddress().ok());
    PortMappingAnswer answer = ZeroedAnswer();
    EXPECT_FALSE(control->AddPortMapping(MakePortMappingRequest(3663, "127.0.0.1"), &answer).ok());
    EXPECT_EQ(answer.result, static_cast<int32_t>(MappingResult::kNoGateway));
  }
  EXPECT_TRUE(gateway_->Actions("AddPortMapping").empty());
}

TEST(NatgateOptionsTest, CreateChecksTheOptions) {
  struct Case {
    const char* what;
    std::function<void(UPnPOptions&)> change;
    bool accepted;
  };
  const Case cases[] = {
      {"defaults", [](UPnPOptions&) {}, true},
      {"interface by name", [](UPnPOptions& o) { o.multicast_interface = "lo"; }, true},
      {"interface by address", [](UPnPOptions& o) { o.multicast_interface = "127.0.0.1"; }, true},
      {"zero bound", [](UPnPOptions& o) { o.discovery_timeout = std::chrono::milliseconds(0); },
       false},
      {"bound over a minute",
       [](UPnPOptions& o) { o.discovery_timeout = std::chrono::milliseconds(60'001); }, false},
      {"not http", [](UPnPOptions& o) { o.root_description_url = "https://gw/rootDesc.xml"; },
       false},
      {"no host", [](UPnPOptions& o) { o.root_description_url = "http://"; }, false},
      {"space in URL", [](UPnPOptions& o) { o.root_description_url = "http://gw/root desc.xml"; },
       false},
      {"unknown interface", [](UPnPOptions& o) { o.multicast_interface = "no-such-if0"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UPnPOptions options;
    c.change(options);
    auto control = UPnPControl::Create(options);
    EXPECT_EQ(control.ok(), c.accepted) << control.status().ToString();
    if (!c.accepted) {
      EXPECT_EQ(control.status().code(), Status::Code::kInvalidArgument);
    }
  }
}

}  // namespace
}  // namespace kex::gatekeep::natgate
