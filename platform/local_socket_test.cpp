#include "platform/local_socket.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/temp_root.h"

namespace kex::platform {
namespace {

using namespace std::chrono_literals;

TEST(LocalSocketTest, RequestsAreAnsweredAndOversizedOnesRefused) {
  kex::testing::TempRoot temp;
  const std::filesystem::path path = temp.path() / "ctl.sock";
  // A stale socket file left by a process that died is replaced.
  std::ofstream(path) << "stale";
  auto server = LocalServer::Start(
      path, [](const std::string& request) { return "echo:" + request; }, std::nullopt, /*max_request=*/16);
  ASSERT_TRUE(server.ok()) << server.status().ToString();
  EXPECT_EQ((std::filesystem::status(path).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  Result<std::string> reply = LocalRequest(path, "status\n", 2s);
  ASSERT_TRUE(reply.ok()) << reply.status().ToString();
  EXPECT_EQ(*reply, "echo:status\n");
  EXPECT_FALSE(LocalRequest(path, std::string(17, 'x'), 2s).ok());
  EXPECT_EQ(*LocalRequest(path, "", 2s), "echo:");  // the server still serves

  server->reset();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(LocalRequest(path, "status\n", 2s).status().IsNotFound());
}

}  // namespace
}  // namespace kex::platform
