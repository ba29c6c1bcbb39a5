// Shared fixture of the settings tests: a private data root with its machine
// hive, the built-in cipher keys and a clock that stands still.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "common/cipher/cipher_keys.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/testing/temp_root.h"

namespace kex::gatekeep {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto reg = platform::Registry::Open(temp_.root(), platform::Hive::kLocalMachine);
    ASSERT_TRUE(reg.ok()) << reg.status().ToString();
    hklm_ = std::move(*reg);
  }

  // A new registry-record cipher with its chain value at the start.
  BoundCipher FreshCipher() {
    auto c = CipherKeys().MakeRegistryRecordCipher();
    EXPECT_TRUE(c.ok()) << c.status().ToString();
    return std::move(*c);
  }

  kex::testing::TempRoot temp_;
  std::unique_ptr<platform::Registry> hklm_;
  platform::FakeClock clock_{std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000))};
};

}  // namespace kex::gatekeep
