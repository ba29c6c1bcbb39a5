#include "gatekeep/directory/directory_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_util.h"
#include "platform/testing/child_process.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace kex::gatekeep {
namespace {

namespace fs = std::filesystem;
using platform::text::CopyToField;

PASS_GRUOP_INFO Area(std::string_view name, uint32_t item, uint32_t parent = 0, uint8_t type = 0) {
  PASS_GRUOP_INFO rec{};
  CopyToField(rec.name, name);
  rec.treeItem = item;
  rec.parentItem = parent;
  rec.areaType = type;
  return rec;
}

PASS_CLIENT_INFO Client(std::string_view name, uint32_t item, int16_t online = 0) {
  PASS_CLIENT_INFO rec = MakeClientRecord({2026, 12, 6, 12, 23, 15, 30, 250});
  CopyToField(rec.name, name);
  CopyToField(rec.loginIP, "192.0.2.7");
  CopyToField(rec.address, "Dock 4\r\nPier 2");
  rec.treeItem = item;
  rec.parentItem = 0x1234;
  rec.clientType = kClientEmapServer;
  rec.online = online;
  rec.linkHandle = online ? 9 : 0;
  rec.commandPort = 5000;
  rec.mobileStreamPort = 5004;
  return rec;
}

// The plain bytes of a data file.
struct PlainFile {
  DirectoryFileHeader header{};
  std::vector<PASS_GRUOP_INFO> areas;
  std::vector<PASS_CLIENT_INFO> clients;

  explicit PlainFile(std::string_view signature = kDirectorySignature, uint32_t version = 1) {
    CopyToField(header.signature, signature);
    header.version = version;
  }
  // Bytes with the counts of the records given, unless set otherwise.
  std::string Bytes(std::optional<uint32_t> area_count = std::nullopt,
                    std::optional<uint32_t> client_count = std::nullopt) const {
    DirectoryFileHeader h = header;
    h.areaCount = area_count.value_or(static_cast<uint32_t>(areas.size()));
    h.clientCount = client_count.value_or(static_cast<uint32_t>(clients.size()));
    std::string out(reinterpret_cast<const char*>(&h), sizeof h);
    out.append(reinterpret_cast<const char*>(areas.data()), areas.size() * sizeof(PASS_GRUOP_INFO));
    out.append(reinterpret_cast<const char*>(clients.data()), clients.size() * sizeof(PASS_CLIENT_INFO));
    return out;
  }
};

class DirectoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = DirectoryFile::Create(root_.path(), CipherKeys());
    ASSERT_TRUE(file.ok()) << file.status().ToString();
    file_.emplace(std::move(file).value());
  }

  // Enciphers `plain` (padded with zeros to whole cipher blocks, then cut back
  // to its length) and writes it as the data file.
  void WriteEnciphered(const std::string& plain) {
    std::string data = plain;
    data.resize((plain.size() + 31) / 32 * 32, '\0');
    auto cipher = CipherKeys().MakeDirectoryCipher();
    ASSERT_TRUE(cipher.ok());
    ASSERT_TRUE(cipher->EncryptInPlace({reinterpret_cast<std::uint8_t*>(data.data()), data.size()}).ok());
    data.resize(plain.size());
    WriteRaw(data);
  }
  void WriteRaw(const std::string& data) { ASSERT_TRUE(platform::WriteFileAtomic(file_->path(), data).ok()); }
  std::string ReadRaw() {
    auto data = platform::ReadFile(file_->path());
    EXPECT_TRUE(data.ok()) << data.status().ToString();
    return data.ok() ? *data : std::string();
  }
  std::string Decipher(std::string data) {
    auto cipher = CipherKeys().MakeDirectoryCipher();
    EXPECT_TRUE(cipher.ok());
    EXPECT_TRUE(cipher->DecryptInPlace({reinterpret_cast<std::uint8_t*>(data.data()), data.size()}).ok());
    return data;
  }
  // Tables that already hold one area and one client.
  void Prefill() {
    ASSERT_EQ(areas_.Add(Area("Before", 1)), TableResult::kOk);
    ASSERT_EQ(clients_.Add(Client("Before", 2)), TableResult::kOk);
  }
  bool StillPrefilled() const {
    return areas_.size() == 1 && areas_.Find("before") && clients_.size() == 1 && clients_.Find("before");
  }

  testing::TempRoot root_;
  std::optional<DirectoryFile> file_;
  AreaTable areas_;
  ClientTable clients_;
};

TEST_F(DirectoryFileTest, HeaderChecks) {
  PlainFile lower("pass addressbook");
  lower.areas = {Area("North", 10)};
  PlainFile version0(kDirectorySignature, 0);
  PlainFile version2(kDirectorySignature, 2);
  version2.areas = {Area("North", 10)};
  PlainFile foreign("Pass AddressBoox");
  const std::string header_only = PlainFile().Bytes();

  struct Case {
    const char* what;
    std::string plain;
    int64_t expected;
    bool tables_replaced;
  };
  const Case cases[] = {
      {"lower-case signature", lower.Bytes(), 64 + 128, true},
      {"version 0", version0.Bytes(), 64, true},
      {"version 2", version2.Bytes(), kLoadVersionTooNew, false},
      {"foreign signature", foreign.Bytes(), kLoadBadSignature, false},
      {"header only, counts 0", header_only, 64, true},
      {"63 bytes", header_only.substr(0, 63), kLoadTooShort, false},
      {"1 byte", header_only.substr(0, 1), kLoadTooShort, false},
      {"empty", std::string(), kLoadNoFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    areas_.ReplaceAll(KeyedRecords<PASS_GRUOP_INFO>(1));
    clients_.ReplaceAll(KeyedRecords<PASS_CLIENT_INFO>(1));
    Prefill();
    WriteEnciphered(c.plain);
    EXPECT_EQ(file_->LoadDirectory(areas_, clients_), c.expected);
    EXPECT_EQ(StillPrefilled(), !c.tables_replaced);
  }
}

TEST_F(DirectoryFileTest, MissingFileLoadsNothing) {
  Prefill();
  EXPECT_EQ(file_->LoadDirectory(areas_, clients_), kLoadNoFile);
  EXPECT_TRUE(StillPrefilled());
}

TEST_F(DirectoryFileTest, UnreadableFileIsAReadError) {
  // A folder in place of the file opens but cannot be read.
  fs::create_directory(file_->path());
  Prefill();
  EXPECT_EQ(file_->LoadDirectory(areas_, clients_), kLoadReadError);
  EXPECT_TRUE(StillPrefilled());
}

TEST_F(DirectoryFileTest, KeySettingIsUsed) {
  PlainFile plain;
  WriteEnciphered(plain.Bytes());
  std::ofstream(root_.path() / "ciphers.ini") << "[Ciphers]\nDirectoryKey=" << std::string(64, 'a') << "\n";
  auto keys = CipherKeys::Load(root_.root());
  ASSERT_TRUE(keys.ok()) << keys.status().ToString();
  auto other = DirectoryFile::Create(root_.path(), *keys);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->LoadDirectory(areas_, clients_), kLoadBadSignature);
}

// Headers that promise more records than the file holds, and files longer
// than their records.
TEST_F(DirectoryFileTest, OnlyWholeRecordsInsideTheFileAreRead) {
  PlainFile plain;
  plain.areas = {Area("A1", 1), Area("A2", 2), Area("A3", 3)};
  plain.clients = {Client("C1", 11), Client("C2", 12), Client("C3", 13)};
  const std::string full = plain.Bytes();
  const std::size_t clients_at = 64 + 3 * 128;

  struct Case {
    const char* what;
    std::string plain;
    std::size_t areas;
    std::optional<std::size_t> clients;  // nullopt: client table left as it was
  };
  const Case cases[] = {
      {"whole file", full, 3, 3},
      {"ends inside the second area", full.substr(0, 64 + 128 + 100), 1, std::nullopt},
      {"ends after two areas", full.substr(0, 64 + 2 * 128), 2, std::nullopt},
      {"ends inside the third client", full.substr(0, clients_at + 2 * 512 + 511), 3, 2},
      {"ends right after the areas", full.substr(0, clients_at), 3, 0},
      {"counts far above the records", plain.Bytes(0xFFFFFFFFu, 0xFFFFFFFFu).substr(0, 64 + 2 * 128), 2,
       std::nullopt},
      {"trailing bytes after the records", full + std::string(1000, '\x5a'), 3, 3},
      {"fewer records promised than present", plain.Bytes(1, 1), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    areas_.ReplaceAll(KeyedRecords<PASS_GRUOP_INFO>(1));
    clients_.ReplaceAll(KeyedRecords<PASS_CLIENT_INFO>(1));
    Prefill();
    WriteEnciphered(c.plain);
    EXPECT_EQ(file_->LoadDirectory(areas_, clients_), static_cast<int64_t>(c.plain.size()));
    EXPECT_EQ(areas_.size(), c.areas);
    EXPECT_FALSE(areas_.Find("before"));
    EXPECT_EQ(areas_.Find("a1").has_value(), c.areas >= 1);
    if (c.clients) {
      EXPECT_EQ(clients_.size(), *c.clients);
      EXPECT_FALSE(clients_.Find("before"));
    } else {
      EXPECT_TRUE(clients_.Find("before"));
      EXPECT_EQ(clients_.size(), 1u);
    }
  }
}

TEST_F(DirectoryFileTest, LaterRecordWinsAndClientsLoadOffline) {
  PlainFile plain;
  plain.areas = {Area("Harbour", 1), Area("HARBOUR", 2)};
  plain.clients = {Client("Gate", 11, 1), Client("gate", 12, 1), Client("Other", 13, 1)};
  WriteEnciphered(plain.Bytes());
  ASSERT_GT(file_->LoadDirectory(areas_, clients_), 0);

  ASSERT_EQ(areas_.size(), 1u);
  EXPECT_EQ(areas_.Find("harbour")->treeItem, 2u);
  EXPECT_EQ(RecordName(*areas_.Find("harbour")), "HARBOUR");
  ASSERT_EQ(clients_.size(), 2u);
  const auto gate = clients_.Find("GATE");
  EXPECT_EQ(gate->treeItem, 12u);
  EXPECT_EQ(RecordName(*gate), "gate");
  for (const PASS_CLIENT_INFO& c : clients_.Snapshot()) {
    EXPECT_EQ(c.online, 0) << RecordName(c);
    EXPECT_EQ(c.linkHandle, 9u) << "only the online flag is reset on reading";
  }
}

TEST_F(DirectoryFileTest, AreaWhoseParentIsGoneIsKept) {
  PlainFile plain;
  plain.areas = {Area("Top", 100), Area("Orphan", 200, /*parent=*/999)};
  WriteEnciphered(plain.Bytes());
  ASSERT_GT(file_->LoadDirectory(areas_, clients_), 0);
  const auto orphan = areas_.Find("orphan");
  ASSERT_TRUE(orphan.has_value());
  EXPECT_EQ(orphan->parentItem, 999u);
  EXPECT_EQ(orphan->treeItem, 200u);
}

TEST_F(DirectoryFileTest, ReadingStopsTakingRecordsAtTheLimits) {
  struct Case {
    const char* what;
    std::size_t areas;
    std::size_t clients;
  };
  const Case cases[] = {
      {"areas over the limit", AreaTable::kMaxAreas + 5, 1},
      {"clients over the limit", 1, ClientTable::kMaxClients + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlainFile plain;
    for (std::size_t i = 0; i < c.areas; ++i) plain.areas.push_back(Area("a" + std::to_string(i), 1));
    for (std::size_t i = 0; i < c.clients; ++i) plain.clients.push_back(Client("c" + std::to_string(i), 1));
    WriteEnciphered(plain.Bytes());
    ASSERT_GT(file_->LoadDirectory(areas_, clients_), 0);
    EXPECT_EQ(areas_.size(), std::min(c.areas, AreaTable::kMaxAreas));
    EXPECT_EQ(clients_.size(), std::min(c.clients, ClientTable::kMaxClients));
    // The records past the limit are the ones left out, and the client
    // records are still found after the skipped areas.
    EXPECT_TRUE(areas_.Find("a0").has_value());
    EXPECT_EQ(areas_.Find("a" + std::to_string(c.areas - 1)).has_value(), c.areas <= AreaTable::kMaxAreas);
    EXPECT_TRUE(clients_.Find("c0").has_value());
    EXPECT_EQ(clients_.Find("c" + std::to_string(c.clients - 1)).has_value(),
              c.clients <= ClientTable::kMaxClients);
  }
}

TEST_F(DirectoryFileTest, SaveThenLoadGivesTheSameBytes) {
  PlainFile plain;
  plain.areas = {Area("Harbour", 0x00010203, 0, kClientEmapServer)};
  plain.clients = {Client("Gate", 0x0A0B0C0D)};
  plain.areas[0].reserved2[82] = 0x77;  // reserved bytes travel unchanged
  plain.clients[0].reserved3[91] = 0x66;
  const std::string original = plain.Bytes();
  WriteEnciphered(original);
  const std::string enciphered = ReadRaw();

  ASSERT_EQ(file_->LoadDirectory(areas_, clients_), static_cast<int64_t>(original.size()));
  ASSERT_TRUE(file_->SaveDirectory(areas_, clients_).ok());
  EXPECT_EQ(ReadRaw(), enciphered);
  EXPECT_EQ(Decipher(ReadRaw()), original);
}

TEST_F(DirectoryFileTest, SaveWritesEveryRecordOnce) {
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(areas_.Add(Area("area " + std::to_string(i), 100 + i, i ? 100 : 0)), TableResult::kOk);
    ASSERT_EQ(clients_.Add(Client("client " + std::to_string(i), 500 + i)), TableResult::kOk);
  }
  ASSERT_TRUE(file_->SaveDirectory(areas_, clients_).ok());
  const std::string plain = Decipher(ReadRaw());
  ASSERT_EQ(plain.size(), 64u + 40 * 128 + 40 * 512);
  DirectoryFileHeader header;
  std::memcpy(&header, plain.data(), sizeof header);
  EXPECT_EQ(std::string(header.signature, 32), std::string("Pass AddressBook") + std::string(16, '\0'));
  EXPECT_EQ(header.version, 1u);
  EXPECT_EQ(header.areaCount, 40u);
  EXPECT_EQ(header.clientCount, 40u);
  EXPECT_EQ(header.reserved1, 0u);
  EXPECT_TRUE(std::all_of(std::begin(header.reserved2), std::end(header.reserved2),
                          [](uint8_t b) { return b == 0; }));

  AreaTable areas;
  ClientTable clients;
  ASSERT_EQ(file_->LoadDirectory(areas, clients), static_cast<int64_t>(plain.size()));
  for (const PASS_GRUOP_INFO& a : areas_.Snapshot()) {
    const auto b = areas.Find(RecordName(a));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(std::memcmp(&a, &*b, sizeof a), 0) << RecordName(a);
  }
  for (const PASS_CLIENT_INFO& a : clients_.Snapshot()) {
    const auto b = clients.Find(RecordName(a));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(std::memcmp(&a, &*b, sizeof a), 0) << RecordName(a);
  }
}

TEST_F(DirectoryFileTest, SaveIntoAMissingFolderFails) {
  auto file = DirectoryFile::Create(root_.path() / "no such folder", CipherKeys());
  ASSERT_TRUE(file.ok());
  EXPECT_FALSE(file->SaveDirectory(areas_, clients_).ok());
}

// A save that fails or dies half-way through writing leaves the previous file
// loadable and whole.
TEST_F(DirectoryFileTest, InterruptedSaveKeepsThePreviousFile) {
  ASSERT_EQ(areas_.Add(Area("Old area", 1)), TableResult::kOk);
  ASSERT_EQ(clients_.Add(Client("Old client", 2)), TableResult::kOk);
  ASSERT_TRUE(file_->SaveDirectory(areas_, clients_).ok());
  const std::string previous = ReadRaw();

  // Enough new records that the write runs past the file-size limit set in
  // the child.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(clients_.Add(Client("new " + std::to_string(i), 3)), TableResult::kOk);
  }

  struct Case {
    const char* what;
    bool survive_write_error;  // else the child dies on the signal mid-write
    int expected_exit;
  };
  const Case cases[] = {
      {"write fails", true, 0},
      {"killed while writing", false, 128 + SIGXFSZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto child = testing::ChildProcess::Start([&](testing::ChildProcess&) {
      if (c.survive_write_error) ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      return file_->SaveDirectory(areas_, clients_).ok() ? 1 : 0;
    });
    EXPECT_EQ(child.Wait(), c.expected_exit);
    EXPECT_EQ(ReadRaw(), previous);
    AreaTable areas;
    ClientTable clients;
    EXPECT_EQ(file_->LoadDirectory(areas, clients), static_cast<int64_t>(previous.size()));
    EXPECT_EQ(clients.size(), 1u);
    EXPECT_TRUE(clients.Find("old client").has_value());
  }
  // The failed (not killed) save removed its temporary file.
  int leftovers = 0;
  for (const auto& entry : fs::directory_iterator(root_.path())) {
    if (entry.path().filename().string().rfind(std::string(kDirectoryFileName) + ".tmp.", 0) == 0)
      ++leftovers;
  }
  EXPECT_LE(leftovers, 1) << "only the killed save may leave its temporary file";
}

}  // namespace
}  // namespace kex::gatekeep
