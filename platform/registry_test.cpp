#include "platform/registry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/child_process.h"
#include "platform/testing/temp_root.h"

namespace kex::platform {
namespace {

using testing::ChildProcess;

class RegistryTest : public ::testing::Test {
 protected:
  std::unique_ptr<Registry> Open(Hive hive = Hive::kLocalMachine) {
    Result<std::unique_ptr<Registry>> r = Registry::Open(temp_.root(), hive);
    EXPECT_TRUE(r.ok()) << r.status().ToString();
    return r.ok() ? std::move(r).value() : nullptr;
  }
  testing::TempRoot temp_;
};

TEST_F(RegistryTest, KeyPathsIgnoreCaseSeparatorsAndTheWow64View) {
  auto reg = Open();
  Result<bool> created = reg->CreateKey("Software\\Microsoft\\Authentication");
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(*created);
  EXPECT_FALSE(*reg->CreateKey("software/microsoft/authentication"));
  const char* same[] = {"SOFTWARE\\MICROSOFT\\AUTHENTICATION", "Software/Microsoft/Authentication",
                        "Software\\\\Microsoft\\Authentication\\", "Software\\Wow6432Node\\Microsoft\\Authentication",
                        "\\Software\\WOW6432NODE\\Microsoft\\Authentication"};
  ASSERT_TRUE(reg->SetDword("Software\\Microsoft\\Authentication", "Port", 3663).ok());
  for (const char* path : same) {
    EXPECT_TRUE(*reg->KeyExists(path)) << path;
    Result<uint32_t> port = reg->QueryDword(path, "PORT");
    ASSERT_TRUE(port.ok()) << path;
    EXPECT_EQ(*port, 3663u);
  }
  EXPECT_FALSE(*reg->KeyExists("Software\\Microsoft\\Authenticatio"));
  Result<std::vector<std::string>> subkeys = reg->SubkeyNames("software");
  ASSERT_TRUE(subkeys.ok());
  EXPECT_EQ(*subkeys, std::vector<std::string>{"Microsoft"});
}

TEST_F(RegistryTest, TypedValues) {
  auto reg = Open();
  const char* key = "Software\\Microsoft\\RemoteData";
  ASSERT_TRUE(reg->CreateKey(key).ok());
  const std::string blob("\x00\x01\xFF\x00", 4);
  ASSERT_TRUE(reg->SetBinary(key, "RADData", blob).ok());
  ASSERT_TRUE(reg->SetString(key, "LogPath", "/var/log/kex").ok());
  ASSERT_TRUE(reg->SetDword(key, "Version", 0x12345678).ok());

  EXPECT_EQ(*reg->QueryBinary(key, "raddata"), blob);
  EXPECT_EQ(*reg->QueryString(key, "LogPath"), "/var/log/kex");
  EXPECT_EQ(*reg->QueryDword(key, "Version"), 0x12345678u);
  const RegistryValue raw = *reg->QueryValue(key, "LogPath");
  EXPECT_EQ(raw.type, ValueType::kString);
  EXPECT_EQ(raw.data, std::string("/var/log/kex\0", 13));
  const auto info = *reg->QueryValueInfo(key, "Version");
  EXPECT_EQ(info.first, ValueType::kDword);
  EXPECT_EQ(info.second, 4u);

  EXPECT_EQ(reg->QueryDword(key, "LogPath").status().code(), Status::Code::kWrongType);
  EXPECT_EQ(reg->QueryString(key, "RADData").status().code(), Status::Code::kWrongType);
  EXPECT_EQ(reg->QueryBinary(key, "Version").status().code(), Status::Code::kWrongType);
  EXPECT_EQ(reg->SetValue(key, "Bad", ValueType::kDword, "abc").code(), Status::Code::kInvalidArgument);
  EXPECT_TRUE(reg->QueryValue(key, "Missing").status().IsNotFound());
  EXPECT_TRUE(reg->QueryValue("No\\Such\\Key", "x").status().IsNotFound());
  EXPECT_TRUE(reg->SetDword("No\\Such\\Key", "x", 1).IsNotFound());
}

TEST_F(RegistryTest, ValueNamesKeepTheOrderOfFirstCreation) {
  auto reg = Open();
  ASSERT_TRUE(reg->CreateKey("K").ok());
  for (const char* name : {"c", "a", "b"}) ASSERT_TRUE(reg->SetDword("K", name, 1).ok());
  ASSERT_TRUE(reg->SetString("K", "A", "rewritten").ok());  // same value, other case
  ASSERT_TRUE(reg->DeleteValue("K", "c").ok());
  ASSERT_TRUE(reg->SetDword("K", "c", 2).ok());
  EXPECT_EQ(*reg->ValueNames("K"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(*reg->QueryString("K", "a"), "rewritten");
  EXPECT_TRUE(reg->DeleteValue("K", "zzz").IsNotFound());
}

TEST_F(RegistryTest, DeleteKeyTakesSubkeysAndValues) {
  auto reg = Open();
  ASSERT_TRUE(reg->CreateKey("A\\B\\C").ok());
  ASSERT_TRUE(reg->SetDword("A\\B\\C", "v", 1).ok());
  ASSERT_TRUE(reg->SetDword("A", "keep", 1).ok());
  ASSERT_TRUE(reg->DeleteKey("a\\b").ok());
  EXPECT_FALSE(*reg->KeyExists("A\\B"));
  EXPECT_FALSE(*reg->KeyExists("A\\B\\C"));
  EXPECT_TRUE(*reg->KeyExists("A"));
  ASSERT_TRUE(reg->CreateKey("A\\B\\C").ok());  // a new, empty key
  EXPECT_TRUE(reg->ValueNames("A\\B\\C")->empty());
  EXPECT_TRUE(reg->DeleteKey("A\\B\\X").IsNotFound());
  EXPECT_FALSE(reg->DeleteKey("").ok());
}

TEST_F(RegistryTest, HivesAreSeparate) {
  auto machine = Open(Hive::kLocalMachine);
  auto user = Open(Hive::kCurrentUser);
  ASSERT_TRUE(user->CreateKey("Software\\Ledgerview").ok());
  ASSERT_TRUE(user->SetDword("Software\\Ledgerview", "hLedgerview", 7).ok());
  EXPECT_FALSE(*machine->KeyExists("Software\\Ledgerview"));
}

TEST_F(RegistryTest, TransactionsCommitOrRollBackWhole) {
  auto writer = Open();
  auto reader = Open();  // another connection, as another process would have
  ASSERT_TRUE(writer->CreateKey("Store").ok());
  {
    Result<Registry::Transaction> txn = writer->Begin();
    ASSERT_TRUE(txn.ok());
    ASSERT_TRUE(writer->SetBinary("Store", "RADData0", "a").ok());
    ASSERT_TRUE(writer->SetBinary("Store", "RADData1", "b").ok());
    EXPECT_TRUE(reader->QueryBinary("Store", "RADData0").status().IsNotFound());  // not yet
    EXPECT_EQ(writer->Begin().status().code(), Status::Code::kInvalidArgument);   // no nesting
    ASSERT_TRUE(txn->Commit().ok());
  }
  EXPECT_EQ(*reader->QueryBinary("Store", "RADData1"), "b");
  {
    Result<Registry::Transaction> txn = writer->Begin();
    ASSERT_TRUE(txn.ok());
    ASSERT_TRUE(writer->SetBinary("Store", "RADData0", "changed").ok());
    ASSERT_TRUE(writer->DeleteValue("Store", "RADData1").ok());
  }  // dropped without Commit
  EXPECT_EQ(*reader->QueryBinary("Store", "RADData0"), "a");
  EXPECT_EQ(*reader->QueryBinary("Store", "RADData1"), "b");
}

TEST_F(RegistryTest, AWriterKilledMidSaveLeavesOneWholeCopy) {
  constexpr int kValues = 300;
  {
    auto reg = Open();
    ASSERT_TRUE(reg->CreateKey("Software\\Microsoft\\RemoteData").ok());
  }
  // The child saves generation after generation, each in one transaction;
  // the parent kills it at some point in the middle of one.
  ChildProcess child = ChildProcess::Start([&](ChildProcess& self) {
    Result<std::unique_ptr<Registry>> reg = Registry::Open(temp_.root(), Hive::kLocalMachine);
    if (!reg.ok()) return 1;
    for (uint32_t gen = 1;; ++gen) {
      Result<Registry::Transaction> txn = (*reg)->Begin();
      if (!txn.ok()) return 2;
      for (int i = 0; i < kValues; ++i) {
        if (!(*reg)->SetDword("Software\\Microsoft\\RemoteData", "chunk" + std::to_string(i), gen).ok()) return 3;
        if (gen == 3 && i == kValues / 2) self.Signal();  // killed around here
      }
      if (!txn->Commit().ok()) return 4;
    }
  });
  ASSERT_TRUE(child.WaitSignal());
  child.Kill();
  ASSERT_EQ(child.Wait(), 128 + 9);

  auto reg = Open();
  Result<std::vector<std::string>> names = reg->ValueNames("Software\\Microsoft\\RemoteData");
  ASSERT_TRUE(names.ok());
  ASSERT_EQ(names->size(), static_cast<std::size_t>(kValues));
  const uint32_t gen = *reg->QueryDword("Software\\Microsoft\\RemoteData", "chunk0");
  EXPECT_GE(gen, 2u);
  for (int i = 0; i < kValues; ++i) {
    EXPECT_EQ(*reg->QueryDword("Software\\Microsoft\\RemoteData", "chunk" + std::to_string(i)), gen) << i;
  }
  // The hive is still writable: the dead writer's lock is gone.
  EXPECT_TRUE(reg->SetDword("Software\\Microsoft\\RemoteData", "after", 1).ok());
}

TEST_F(RegistryTest, ProcessesWritingAtOnceLoseNothing) {
  constexpr int kWriters = 3;
  constexpr int kRounds = 40;
  {
    auto reg = Open();
    ASSERT_TRUE(reg->CreateKey("Counters").ok());
    ASSERT_TRUE(reg->SetDword("Counters", "total", 0).ok());
  }
  std::vector<ChildProcess> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(ChildProcess::Start([&, w](ChildProcess&) {
      Result<std::unique_ptr<Registry>> reg = Registry::Open(temp_.root(), Hive::kLocalMachine);
      if (!reg.ok()) return 1;
      for (int i = 0; i < kRounds; ++i) {
        // Read-modify-write inside a transaction: no increment may get lost.
        Result<Registry::Transaction> txn = (*reg)->Begin();
        if (!txn.ok()) return 2;
        Result<uint32_t> total = (*reg)->QueryDword("Counters", "total");
        if (!total.ok()) return 3;
        if (!(*reg)->SetDword("Counters", "total", *total + 1).ok()) return 4;
        if (!(*reg)->SetDword("Counters", "w" + std::to_string(w), static_cast<uint32_t>(i + 1)).ok()) return 5;
        if (!txn->Commit().ok()) return 6;
      }
      return 0;
    }));
  }
  for (ChildProcess& c : children) EXPECT_EQ(c.Wait(std::chrono::seconds(60)), 0);
  auto reg = Open();
  EXPECT_EQ(*reg->QueryDword("Counters", "total"), static_cast<uint32_t>(kWriters * kRounds));
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(*reg->QueryDword("Counters", "w" + std::to_string(w)), static_cast<uint32_t>(kRounds));
  }
}

TEST_F(RegistryTest, AFileThatIsNotAHiveIsReportedAsCorrupt) {
  const auto path = temp_.path() / "bad.db";
  std::ofstream(path) << std::string(4096, 'x');
  Result<std::unique_ptr<Registry>> reg = Registry::OpenFile(path);
  ASSERT_FALSE(reg.ok());
  EXPECT_EQ(reg.status().code(), Status::Code::kCorruption) << reg.status().ToString();
}

}  // namespace
}  // namespace kex::platform
