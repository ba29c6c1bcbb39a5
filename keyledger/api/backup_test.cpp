// Backups: the container, the "BackPass.bin" header, export and import into
// and out of buffers and files.
#include <scrubber/scrubber.h>

#include <array>
#include <cstring>
#include <fstream>
#include <numeric>
#include <vector>

#include "keyledger/api/api_test_support.h"
#include "keyledger/api/backpass_file.h"
#include "keyledger/api/backup.h"
#include "keyledger/api/backup_container.h"
#include "keyledger/api/backup_payload.h"
#include "keyledger/api/texts.h"
#include "keyledger/store/account_index.h"
#include "keyledger/store/payload_writer.h"
#include "keyledger/store/reconcile.h"
#include "platform/file_util.h"

namespace kex::keyledger {
namespace {

using testing::LibraryTest;

// --- Container ---------------------------------------------------------------

TEST(BackupContainerTest, SizeIsTheSmallestMultipleOf2048HoldingTwiceThePayloadAndFields) {
  struct Case {
    uint64_t payload;
    uint32_t container;
  };
  for (const Case c : {Case{0, 2048}, Case{995, 2048}, Case{996, 4096}, Case{2019, 4096}, Case{2020, 6144}}) {
    EXPECT_EQ(ContainerSize(c.payload), c.container) << c.payload;
  }
  EXPECT_FALSE(ContainerSize(uint64_t{kMaxContainerPayload} + 1).has_value());
}

TEST(BackupContainerTest, MixingPlacesTheByteByMask) {
  const uint8_t r0 = 0xA5;
  const uint8_t r1 = 0x3C;
  for (int d = 0; d < 256; ++d) {
    const auto byte = static_cast<uint8_t>(d);
    uint8_t x0 = r0, x1 = r1;
    MixByte(0x00, byte, x0, x1);
    EXPECT_EQ(x0, r0);
    EXPECT_EQ(x1, byte);
    x0 = r0, x1 = r1;
    MixByte(0xFF, byte, x0, x1);
    EXPECT_EQ(x0, byte);
    EXPECT_EQ(x1, r0);
    for (const uint8_t m : {0x00, 0xFF, 0x01, 0x5A, 0xF0, 0xFE}) {
      x0 = r0, x1 = r1;
      MixByte(m, byte, x0, x1);
      ASSERT_EQ(UnmixByte(m, x0, x1), byte) << "mask " << int{m};
    }
  }
}

// A container around `payload` whose random bytes are a fixed pattern.
std::vector<uint8_t> Seal(const std::vector<uint8_t>& payload, uint8_t mask, uint32_t kind = kKindImage83) {
  std::vector<uint8_t> out(*ContainerSize(payload.size()));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + 3);
  out[0] = mask;
  EXPECT_TRUE(SealContainer(out, payload, kind).ok());
  return out;
}

TEST(BackupContainerTest, RoundTripsAtTheSizeBoundary) {
  for (const std::size_t length : {std::size_t{995}, std::size_t{996}}) {
    std::vector<uint8_t> payload(length);
    std::iota(payload.begin(), payload.end(), uint8_t{1});
    for (const uint8_t mask : {0x00, 0xFF, 0x69}) {
      const std::vector<uint8_t> sealed = Seal(payload, mask);
      EXPECT_EQ(sealed.size(), length == 995 ? 2048u : 4096u);
      Result<OpenedContainer> opened = OpenContainer(sealed);
      ASSERT_TRUE(opened.ok()) << opened.status().ToString();
      EXPECT_EQ(opened->version, kContainerVersion);
      EXPECT_EQ(opened->kind, kKindImage83);
      EXPECT_EQ(opened->payload, payload);
    }
  }
}

TEST(BackupContainerTest, MaskZeroKeepsThePayloadInTheSecondBytes) {
  const std::vector<uint8_t> payload = {0x11, 0x22, 0x33};
  const std::vector<uint8_t> sealed = Seal(payload, 0);
  EXPECT_EQ(sealed[3], 1);   // version 1, lowest byte first
  EXPECT_EQ(sealed[27], 3);  // L
  for (std::size_t i = 0; i < payload.size(); ++i) EXPECT_EQ(sealed[42 + 2 * i + 1], payload[i]);
}

TEST(BackupContainerTest, DamagedOrShortContainersAreRefused) {
  const std::vector<uint8_t> payload(995, 0x42);
  const std::vector<uint8_t> sealed = Seal(payload, 0x5A);
  std::vector<uint8_t> truncated(sealed.begin(), sealed.end() - 1);
  EXPECT_FALSE(OpenContainer(truncated).ok());
  EXPECT_FALSE(OpenContainer(std::span<const uint8_t>(sealed.data(), 57)).ok());
  std::vector<uint8_t> padded = sealed;
  padded.push_back(0);
  EXPECT_TRUE(OpenContainer(padded).ok());  // bytes after N are not part of it
  std::vector<uint8_t> huge_length = sealed;
  huge_length[26] = huge_length[27] = 0xFF;  // L field with every bit set (mask 0x5A: both bytes)
  for (int i = 26; i < 34; ++i) huge_length[i] = 0xFF;
  EXPECT_FALSE(OpenContainer(huge_length).ok());
}

// --- "BackPass.bin" header ------------------------------------------------------

TEST(BackPassHeaderTest, ScrambleIsItsOwnInverseAndMovesOnlyMaskedBits) {
  std::array<uint8_t, kBackPassHeaderSize> h;
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<uint8_t>(i * 37 + 11);
  for (const uint8_t s : {0x00, 0xFF, 0x0F, 0x81}) {
    h[3] = s;
    const auto original = h;
    ScrambleBackPassHeader(h);
    if (s == 0x00) {
      EXPECT_EQ(h, original);
    }
    if (s == 0xFF) {
      for (std::size_t i = 4; i < 32; i += 2) {
        EXPECT_EQ(h[i], original[i + 1]);
        EXPECT_EQ(h[i + 1], original[i]);
      }
    }
    EXPECT_TRUE(std::equal(h.begin(), h.begin() + 4, original.begin()));
    ScrambleBackPassHeader(h);
    EXPECT_EQ(h, original) << "mask " << int{s};
  }
}

TEST(BackPassHeaderTest, FieldsSurviveScrambling) {
  std::array<uint8_t, kBackPassHeaderSize> h;
  h.fill(0xEE);
  h[3] = 0x6B;
  WriteBackPassHeader(h, 0x01020304, true);
  BackPassHeader read = ReadBackPassHeader(h);
  EXPECT_EQ(read.container_size, 0x01020304u);
  EXPECT_EQ(read.revision_class, kRevisionClassCurrent);
  EXPECT_TRUE(read.uninstall_allowed);

  std::array<uint8_t, kBackPassHeaderSize> plain = h;
  ScrambleBackPassHeader(plain);
  EXPECT_EQ(plain[16], 0x01);
  EXPECT_EQ(plain[21], 0x02);
  EXPECT_EQ(plain[18], 0x03);
  EXPECT_EQ(plain[23], 0x04);
  for (const int z : {25, 27, 29, 31}) EXPECT_EQ(plain[z], 0) << z;
}

// --- The store -------------------------------------------------------------------

class BackupTest : public LibraryTest {
 protected:
  // admin and Guest, two more accounts with e-mail entries and profiles,
  // three DVRs and a group; reconciled and saved.
  void Populate() {
    InitWithSupervisor();
    CMyButler& store = Library::Get().butler();
    ASSERT_EQ(store.AddDvr("north"), StoreResult::kOk);
    ASSERT_EQ(store.AddDvr("south"), StoreResult::kOk);
    ASSERT_EQ(store.AddDvr("gate"), StoreResult::kOk);
    AddAccount("operator", "op-pw", kLevelUser);
    AddAccount("watcher", "w-pw", kLevelPowerUser);
    AccountInfo info;
    ASSERT_EQ(store.GetAccountInfo("operator", kPagesInUse, &info), StoreResult::kOk);
    info.email_text = "operator@example.com";
    info.email_enabled = true;
    ProfileTable table{};
    std::memset(&table, 0x37, sizeof table);
    info.profiles["1"] = table;
    ASSERT_EQ(store.UpdateAccount(info), StoreResult::kOk);
    ASSERT_EQ(StoreResult::kOk, store.WithStore([](StoreBlock& block, StoreLists& lists) {
      lists.groups.push_back(DvrGroup{true, "yard", 7, {0, 2}});
      ReconcileProfiles(block, lists);
    }));
    store.MarkDirty();
    ASSERT_TRUE(store.Save().ok());
  }

  // Everything a backup carries, with the block's change counter blanked.
  static std::vector<uint8_t> Snapshot() {
    CMyButler& store = Library::Get().butler();
    std::vector<uint8_t> out;
    EXPECT_EQ(StoreResult::kOk, store.WithStore([&](StoreBlock& block, StoreLists& lists) {
      out = BuildPayload(block, lists, store.revision()).value();
    }));
    std::memset(out.data() + 12 + kChangeCounterOffset, 0, 8);
    return out;
  }

  static std::vector<uint8_t> Export() {
    uint32_t size = 0;
    EXPECT_EQ(BackupExportToBuffer(Library::Get(), nullptr, &size), 4);
    std::vector<uint8_t> buffer(size);
    EXPECT_EQ(BackupExportToBuffer(Library::Get(), buffer.data(), &size), 0);
    EXPECT_EQ(size, buffer.size());
    return buffer;
  }

  std::filesystem::path Folder() {
    std::filesystem::path f = temp_.path() / "backups";
    std::filesystem::create_directories(f);
    return f;
  }
};

TEST_F(BackupTest, ExportReportsTheSizeAndItsPayloadIsTheStoreWithoutDigest) {
  Populate();
  uint32_t size = 100;
  std::vector<uint8_t> small(100);
  EXPECT_EQ(BackupExportToBuffer(Library::Get(), small.data(), &size), 4);
  const uint32_t needed = size;
  const std::vector<uint8_t> container = Export();
  ASSERT_EQ(container.size(), needed);
  Result<OpenedContainer> opened = OpenContainer(container);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->kind, kKindImage83);

  std::vector<uint8_t> expected;
  (void)Library::Get().butler().ReadStore([&](const StoreBlock& block, const StoreLists& lists) {
    expected = BuildPayload(block, lists, kCurrentRevision, 0, 3).value();
    EXPECT_EQ(BackupPayloadSize(block, lists), expected.size());
  });
  EXPECT_EQ(opened->payload, expected);
  int32_t format = 0;
  std::memcpy(&format, opened->payload.data() + 4, 4);
  EXPECT_EQ(format, 3);
}

TEST_F(BackupTest, EveryChangedByteIsRefusedAndLeavesTheStore) {
  InitWithSupervisor();  // a small store keeps the loop fast
  std::vector<uint8_t> container = Export();
  AddAccount("later", "pw", kLevelUser);  // the store now differs from the backup
  const std::vector<uint8_t> before = Snapshot();
  for (std::size_t i = 0; i < container.size(); ++i) {
    container[i] ^= 0x01;
    ASSERT_EQ(BackupImportFromBuffer(Library::Get(), container.data(), static_cast<uint32_t>(container.size())), 5)
        << "byte " << i;
    container[i] ^= 0x01;
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_GE(Library::Get().butler().FindAccount("later"), 0);
}

TEST_F(BackupTest, ShortWrongKindAndBadPayloadAreRefused) {
  InitWithSupervisor();
  const std::vector<uint8_t> container = Export();
  Result<OpenedContainer> opened = OpenContainer(container);
  ASSERT_TRUE(opened.ok());
  std::vector<uint8_t> cut_payload(opened->payload.begin(), opened->payload.end() - 20);
  AddAccount("later", "pw", kLevelUser);
  const std::vector<uint8_t> before = Snapshot();

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 3},
      {"truncated", std::vector<uint8_t>(container.begin(), container.end() - 1), 5},
      {"fields only", std::vector<uint8_t>(container.begin(), container.begin() + 58), 5},
      {"kind 0", Seal(opened->payload, 0x33, 0), 5},
      {"kind 1", Seal(opened->payload, 0x33, 1), 5},
      {"payload cut short", Seal(cut_payload, 0x33), 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BackupImportFromBuffer(Library::Get(), c.bytes.data(), static_cast<uint32_t>(c.bytes.size())),
              c.result)
        << c.what;
  }
  EXPECT_EQ(BackupImportFromBuffer(Library::Get(), nullptr, 100), 3);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(BackupTest, ImportOnAnotherDataRootGivesTheSameStore) {
  Populate();
  ASSERT_EQ(EnableUnInstall(1), SCRUBBER_OK);
  const std::vector<uint8_t> original = Snapshot();
  const std::filesystem::path folder = Folder();
  ASSERT_EQ(PassBackupExport(folder.c_str()), 0);
  std::vector<uint8_t> padded = Export();
  padded.push_back(0);  // a buffer may be longer than its container
  Library::Get().Shutdown();

  // A second machine with a store of its own.
  kex::testing::TempRoot other;
  ::setenv("KEX_ROOT", other.path().c_str(), 1);
  InitWithSupervisor();
  AddAccount("local-only", "pw", kLevelUser);
  ASSERT_NE(CheckEntry(), SCRUBBER_OK);
  host_.answer_yes = true;
  ASSERT_EQ(PassBackupImport(folder.c_str()), 0);
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].text, Text("IDS_X71_BACK_IMPORT_WARNING"));
  EXPECT_EQ(Snapshot(), original);
  EXPECT_EQ(Library::Get().butler().FindAccount("local-only"), -1);
  EXPECT_GE(Library::Get().butler().FindAccount("watcher"), 0);
  EXPECT_EQ(CheckEntry(), SCRUBBER_OK);  // the authorisation came with the backup

  // The import was saved: a fresh load on that machine sees it.
  Library::Get().Shutdown();
  ASSERT_EQ(InitialPassword(), 1);
  EXPECT_EQ(Snapshot(), original);
  EXPECT_EQ(BackupImportFromBuffer(Library::Get(), padded.data(), static_cast<uint32_t>(padded.size())), 0);
  EXPECT_EQ(Snapshot(), original);
  Library::Get().Shutdown();  // before the second root goes
}

// Rewrites the container size field of a "BackPass.bin".
void SetSizeField(std::string& file, uint32_t size) {
  std::span<uint8_t, kBackPassHeaderSize> header(reinterpret_cast<uint8_t*>(file.data()), kBackPassHeaderSize);
  ScrambleBackPassHeader(header);
  const uint8_t bytes[4] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                            static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
  header[16] = bytes[0], header[21] = bytes[1], header[18] = bytes[2], header[23] = bytes[3];
  ScrambleBackPassHeader(header);
}

TEST_F(BackupTest, BackPassFilesThatDoNotMatchTheirSizeAreRefused) {
  InitWithSupervisor();
  const std::filesystem::path folder = Folder();
  ASSERT_EQ(PassBackupExport(folder.c_str()), 0);
  const std::filesystem::path file = folder / "BackPass.bin";
  const std::string good = platform::ReadFile(file).value();
  const uint32_t n = static_cast<uint32_t>(good.size() - 32);
  AddAccount("later", "pw", kLevelUser);
  const std::vector<uint8_t> before = Snapshot();
  host_.answer_yes = true;

  std::string size_one_less = good;
  SetSizeField(size_one_less, n - 1);
  std::string padded = good + '\0';
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"size field one less", size_one_less}, Case{"one byte more", padded},
                        Case{"header only", good.substr(0, 32)}, Case{"a few bytes", good.substr(0, 5)}}) {
    ASSERT_TRUE(platform::WriteFileAtomic(file, c.bytes).ok());
    EXPECT_EQ(PassBackupImport(folder.c_str()), 5) << c.what;
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(BackupTest, FileExportAndImportResults) {
  ASSERT_EQ(InitialPassword(), 1);
  const std::filesystem::path folder = Folder();
  EXPECT_EQ(PassBackupExport(folder.c_str()), 7);  // no usable account yet
  ASSERT_NO_FATAL_FAILURE(InitWithSupervisor());
  EXPECT_EQ(PassBackupExport(nullptr), 3);
  EXPECT_EQ(PassBackupExport(""), 3);
  EXPECT_EQ(PassBackupImport(nullptr), 3);
  EXPECT_EQ(PassBackupExport((temp_.path() / "no-such-folder").c_str()), 9);
  EXPECT_EQ(PassBackupImport(folder.c_str()), 9);  // nothing exported there yet

  ASSERT_EQ(PassBackupExport(folder.c_str()), 0);
  AddAccount("later", "pw", kLevelUser);
  const std::vector<uint8_t> before = Snapshot();
  host_.answer_yes = false;
  EXPECT_EQ(PassBackupImport(folder.c_str()), 10);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace kex::keyledger
