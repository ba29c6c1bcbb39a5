#include "gatekeep/backup/server_backup.h"

#include <gtest/gtest.h>
#include <keyledger/keyledger.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gatekeep/directory/directory_file.h"
#include "keyledger/api/api_test_support.h"
#include "platform/file_util.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace kex::gatekeep {
namespace {

namespace fs = std::filesystem;
using keyledger::testing::Code;

std::vector<uint8_t> Bytes(const fs::path& p) {
  Result<std::string> s = platform::ReadFile(p);
  EXPECT_TRUE(s.ok()) << p << ": " << s.status().ToString();
  if (!s.ok()) return {};
  return {s->begin(), s->end()};
}

void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(platform::WriteFileAtomic(p, std::string(bytes.begin(), bytes.end())).ok()) << p;
}

// A new backup cipher (chain value at the start).
BoundCipher FreshCipher() {
  Result<BoundCipher> c = CipherKeys().MakeBackupCipher();
  EXPECT_TRUE(c.ok());
  return std::move(c).value();
}

std::vector<uint8_t> Encipher(std::vector<uint8_t> plain) {
  EXPECT_TRUE(FreshCipher().EncryptInPlace(plain).ok());
  return plain;
}

std::vector<uint8_t> Decipher(std::vector<uint8_t> data, BoundCipher& cipher) {
  EXPECT_TRUE(cipher.DecryptInPlace(data).ok());
  return data;
}

std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed ^ (i * 13));
  return v;
}

// An account side that returns a fixed part and records what it is given.
class FakePort : public AccountBackupPort {
 public:
  std::vector<uint8_t> part;
  std::optional<Status> export_error;
  bool refuse = false;
  int imports = 0;
  std::vector<uint8_t> received;

  Result<std::vector<uint8_t>> ExportAccounts() override {
    if (export_error) return *export_error;
    return part;
  }
  bool ImportAccounts(std::span<const uint8_t> p) override {
    ++imports;
    received.assign(p.begin(), p.end());
    return !refuse;
  }
};

class ServerBackupTest : public keyledger::testing::LibraryTest {
 protected:
  fs::path folder() const { return temp_.path(); }
  fs::path data_file() const { return folder() / kDirectoryFileName; }

  std::unique_ptr<ServerBackup> Make(AccountBackupPort& port, const fs::path& where) {
    auto b = ServerBackup::Create(where, CipherKeys(), port, clock_);
    EXPECT_TRUE(b.ok()) << b.status().ToString();
    return b.ok() ? std::move(b).value() : nullptr;
  }

  // Saves a directory of one area and one client in `where`.
  static void SaveDirectory(const fs::path& where) {
    auto file = DirectoryFile::Create(where, CipherKeys());
    ASSERT_TRUE(file.ok());
    AreaTable areas;
    ClientTable clients;
    PASS_GRUOP_INFO area{};
    platform::text::CopyToField(area.name, "North Dock");
    area.treeItem = 7;
    ASSERT_EQ(areas.Add(area), TableResult::kOk);
    PASS_CLIENT_INFO client = MakeClientRecord({2026, 1, 4, 11, 8, 0, 0, 0});
    platform::text::CopyToField(client.name, "Gate-Cam-3");
    client.parentItem = 7;
    ASSERT_EQ(clients.Add(client), TableResult::kOk);
    ASSERT_TRUE(file->SaveDirectory(areas, clients).ok());
  }

  // A plain backup with the header edited by `edit`, enciphered.
  static std::vector<uint8_t> Crafted(const std::vector<uint8_t>& dir, const std::vector<uint8_t>& acc,
                                      const std::function<void(BackupFileHeader&)>& edit = {}) {
    BackupFileHeader h = MakeBackupHeader({2026, 3, 1, 2, 9, 0, 0, 0}, static_cast<uint32_t>(dir.size()),
                                          static_cast<uint32_t>(acc.size()));
    if (edit) edit(h);
    return Encipher(BuildPlainBackup(h, dir, acc));
  }

  platform::FakeClock clock_{platform::TimePoint{std::chrono::seconds{1772442000}}};
  kex::testing::TempRoot other_;
};

// Directory bytes and accounts move from one server's data root to another's.
TEST_F(ServerBackupTest, RoundTripBetweenTwoRoots) {
  InitWithSupervisor();
  AddAccount("Clerk", "Pass", keyledger::kLevelUser);
  SaveDirectory(folder());
  const std::vector<uint8_t> directory = Bytes(data_file());

  LibraryAccountPort port;
  std::unique_ptr<ServerBackup> first = Make(port, folder());
  const fs::path backup = other_.path() / "AuthBackup20260302.asb";
  ASSERT_TRUE(first->ExportBackup(data_file(), backup).ok());
  const int64_t length = static_cast<int64_t>(fs::file_size(backup));
  EXPECT_EQ(length % 1024, 0);

  // The second server: a fresh root with no accounts and no directory.
  keyledger::Library::Get().Shutdown();
  ::setenv("KEX_ROOT", other_.path().c_str(), 1);
  ASSERT_EQ(InitialPassword(), 1);
  KL_PRIVILEGE_RECORD_64 before = Record("Clerk", "Pass");
  ASSERT_NE(Code(Login_64(1, 0, 1, &before, 0)), PW_ERROR_OK);

  std::unique_ptr<ServerBackup> second = Make(port, other_.path());
  const fs::path target = other_.path() / kDirectoryFileName;
  ASSERT_EQ(second->ImportBackup(backup), length);
  ASSERT_TRUE(second->FinishImport(true, target).ok());
  EXPECT_EQ(Bytes(target), directory);
  EXPECT_FALSE(fs::exists(second->temporary_path()));

  KL_PRIVILEGE_RECORD_64 after = Record("Clerk", "Pass");
  EXPECT_EQ(Code(Login_64(1, 0, 1, &after, 0)), PW_ERROR_OK);
  auto file = DirectoryFile::Create(other_.path(), CipherKeys());
  ASSERT_TRUE(file.ok());
  AreaTable areas;
  ClientTable clients;
  EXPECT_EQ(file->LoadDirectory(areas, clients), static_cast<int64_t>(directory.size()));
  EXPECT_TRUE(areas.Find("north dock").has_value());
  EXPECT_TRUE(clients.Find("GATE-CAM-3").has_value());
}

// The cipher keeps its chain value between operations: a second export of
// the same data differs only in its first block once deciphered on its own,
// and deciphers exactly when the chain of the first export is carried on.
TEST_F(ServerBackupTest, ChainValueCarriesOverBetweenExports) {
  const std::vector<uint8_t> directory = Pattern(700, 0x5A);
  Write(data_file(), directory);
  FakePort port;
  port.part = Pattern(900, 0xC3);
  std::unique_ptr<ServerBackup> backup = Make(port, folder());
  const fs::path one = folder() / "one.asb";
  const fs::path two = folder() / "two.asb";
  ASSERT_TRUE(backup->ExportBackup(data_file(), one).ok());
  ASSERT_TRUE(backup->ExportBackup(data_file(), two).ok());

  const std::vector<uint8_t> plain = BuildPlainBackup(
      MakeBackupHeader(platform::LocalNow(clock_), 700, 900), directory, port.part);
  BoundCipher fresh = FreshCipher();
  EXPECT_EQ(Decipher(Bytes(one), fresh), plain);
  EXPECT_EQ(Decipher(Bytes(two), fresh), plain) << "chain carried on from the first file";

  BoundCipher alone = FreshCipher();
  const std::vector<uint8_t> second = Decipher(Bytes(two), alone);
  ASSERT_EQ(second.size(), plain.size());
  EXPECT_NE(std::vector<uint8_t>(second.begin(), second.begin() + 32),
            std::vector<uint8_t>(plain.begin(), plain.begin() + 32));
  EXPECT_EQ(std::vector<uint8_t>(second.begin() + 32, second.end()),
            std::vector<uint8_t>(plain.begin() + 32, plain.end()));

  for (const fs::path& p : {one, two}) {
    EXPECT_EQ(backup->ImportBackup(p), static_cast<int64_t>(plain.size())) << p;
    EXPECT_EQ(port.received, port.part);
    EXPECT_EQ(Bytes(backup->temporary_path()), directory);
  }
}

TEST_F(ServerBackupTest, ImportResultCodes) {
  const std::vector<uint8_t> dir = Pattern(96, 0x21);
  const std::vector<uint8_t> acc = Pattern(64, 0x42);
  fs::create_directory(folder() / "a folder");
  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> bytes;  // nullopt: use `path` as it is
    fs::path path;
    bool refuse;
    int64_t expected;
    int imports;
  };
  const Case cases[] = {
      {"missing file", std::nullopt, folder() / "none.asb", false, kImportCannotOpen, 0},
      {"100 bytes", Pattern(100, 1), {}, false, kImportTooShort, 0},
      {"not readable as a file", std::nullopt, folder() / "a folder", false, kImportReadError, 0},
      {"not whole cipher blocks", Pattern(130, 2), {}, false, kImportBadSignature, 0},
      {"foreign file", Pattern(2048, 3), {}, false, kImportBadSignature, 0},
      {"version 2", Crafted(dir, acc, [](BackupFileHeader& h) { h.version = 2; }), {}, false,
       kImportVersionTooNew, 0},
      {"promises more than it holds", Crafted(dir, acc, [](BackupFileHeader& h) { h.accountSize = 4000; }), {},
       false, kImportTruncated, 0},
      {"accounts refused", Crafted(dir, acc), {}, true, kImportAccountsRefused, 1},
      {"lower-case signature",
       Crafted(dir, acc,
               [](BackupFileHeader& h) { platform::text::CopyToField(h.signature, "AUTHENTICATION backup FILE"); }),
       {}, false, 1024, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePort port;
    port.refuse = c.refuse;
    std::unique_ptr<ServerBackup> backup = Make(port, folder());
    fs::path path = c.path;
    if (c.bytes) {
      path = folder() / "case.asb";
      Write(path, *c.bytes);
    }
    EXPECT_EQ(backup->ImportBackup(path), c.expected);
    EXPECT_EQ(port.imports, c.imports);
    if (c.imports > 0) {
      EXPECT_EQ(port.received, acc);
    }
    const bool parsed = c.expected == kImportAccountsRefused || c.expected > 0;
    EXPECT_EQ(fs::exists(backup->temporary_path()), parsed);
    ASSERT_TRUE(backup->FinishImport(false, data_file()).ok());
    EXPECT_FALSE(fs::exists(backup->temporary_path()));
    EXPECT_FALSE(fs::exists(data_file())) << "a failed import installs nothing";
  }
}

TEST_F(ServerBackupTest, TemporaryFileThatCannotBeWrittenGivesMinusFive) {
  FakePort port;
  std::unique_ptr<ServerBackup> backup = Make(port, folder());
  fs::create_directories(backup->temporary_path() / "in the way");
  Write(folder() / "b.asb", Crafted(Pattern(40, 9), Pattern(40, 8)));
  EXPECT_EQ(backup->ImportBackup(folder() / "b.asb"), kImportTemporaryFailed);
  EXPECT_EQ(port.imports, 0);
}

// An empty account library gives an account part of 0 bytes; importing such
// a backup leaves the account library alone. A backup without a directory
// part installs no directory, not even one left over from an earlier import.
TEST_F(ServerBackupTest, EmptyPartsAreSkipped) {
  ASSERT_EQ(InitialPassword(), 1);
  LibraryAccountPort library;
  std::unique_ptr<ServerBackup> exporter = Make(library, folder());
  const std::vector<uint8_t> directory = Pattern(200, 0x77);
  Write(data_file(), directory);
  const fs::path no_accounts = folder() / "no-accounts.asb";
  ASSERT_TRUE(exporter->ExportBackup(data_file(), no_accounts).ok());
  BoundCipher fresh = FreshCipher();
  const std::vector<uint8_t> plain = Decipher(Bytes(no_accounts), fresh);
  const ParsedBackup parsed = ParsePlainBackup(plain);
  ASSERT_EQ(parsed.error, 0);
  EXPECT_EQ(parsed.parts.accounts.size(), 0u);
  EXPECT_EQ(plain.size(), 1024u);

  FakePort port;
  std::unique_ptr<ServerBackup> importer = Make(port, folder());
  EXPECT_EQ(importer->ImportBackup(no_accounts), 1024);
  EXPECT_EQ(port.imports, 0);
  EXPECT_EQ(Bytes(importer->temporary_path()), directory);
  ASSERT_TRUE(importer->FinishImport(false, data_file()).ok());

  Write(importer->temporary_path(), Pattern(64, 0x01));  // left over from a crash
  const fs::path no_directory = folder() / "no-directory.asb";
  Write(no_directory, Crafted({}, Pattern(50, 0x66)));
  EXPECT_EQ(importer->ImportBackup(no_directory), 1024);
  EXPECT_EQ(port.imports, 1);
  ASSERT_TRUE(importer->FinishImport(true, data_file()).ok());
  EXPECT_EQ(Bytes(data_file()), directory);
  EXPECT_FALSE(fs::exists(importer->temporary_path()));
}

// The account library itself refuses an account part that is not its own.
TEST_F(ServerBackupTest, LibraryRefusesForeignAccountPart) {
  InitWithSupervisor();
  LibraryAccountPort library;
  std::unique_ptr<ServerBackup> backup = Make(library, folder());
  Write(folder() / "x.asb", Crafted(Pattern(32, 4), Pattern(300, 5)));
  EXPECT_EQ(backup->ImportBackup(folder() / "x.asb"), kImportAccountsRefused);
  KL_PRIVILEGE_RECORD_64 r = Record("admin", "secret");
  EXPECT_EQ(Code(Login_64(1, 0, 1, &r, 0)), PW_ERROR_OK) << "accounts unchanged";
}

TEST_F(ServerBackupTest, FailedExportLeavesExistingFileWhole) {
  const fs::path target = folder() / "keep.asb";
  const std::vector<uint8_t> old = Pattern(1024, 0xEE);
  Write(target, old);
  FakePort port;
  std::unique_ptr<ServerBackup> backup = Make(port, folder());

  EXPECT_FALSE(backup->ExportBackup(folder() / "missing.dat", target).ok());
  EXPECT_EQ(Bytes(target), old);

  Write(data_file(), Pattern(10, 1));
  port.export_error = Status::IoError("refused");
  EXPECT_FALSE(backup->ExportBackup(data_file(), target).ok());
  EXPECT_EQ(Bytes(target), old);
}

}  // namespace
}  // namespace kex::gatekeep
