// Safe-mode tokens: the file layout, export and verification through the
// dialog host, and the messages of the login path.
#include <array>
#include <fstream>

#include "keyledger/api/api_test_support.h"
#include "keyledger/api/texts.h"
#include "keyledger/api/token.h"
#include "keyledger/api/token_file.h"
#include "platform/file_util.h"

namespace kex::keyledger {
namespace {

using testing::Code;
using testing::LibraryTest;

crypto::Md5Digest DigestOf(uint8_t seed) {
  crypto::Md5Digest d;
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(seed + 13 * i);
  return d;
}

TEST(TokenFileTest, RingsHoldTheDigestsForEveryOffsetAndMask) {
  const crypto::Md5Digest machine = DigestOf(1);
  const crypto::Md5Digest code = DigestOf(100);
  // Ring offsets at the start, near the end (a pair wraps), odd (a pair
  // straddles the wrap), and at or above 200 (counted from 200).
  for (const uint8_t offset : {0, 183, 199, 200, 255}) {
    for (const uint8_t mask : {0x00, 0xFF, 0x3C}) {
      TokenBytes token;
      for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<uint8_t>(i * 29 + 5);
      token[0] = token[256] = offset;
      token[1] = token[257] = mask;
      ASSERT_TRUE(BuildToken(token, machine, code).ok());
      EXPECT_TRUE(TokenFitsMachine(token, machine)) << int{offset} << "/" << int{mask};
      EXPECT_FALSE(TokenFitsMachine(token, code));
      EXPECT_EQ(TokenCodeDigest(token), code) << int{offset} << "/" << int{mask};
      if (mask == 0 && offset == 0) {
        for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(token[40 + 2 * i + 1], machine[i]);
      }
    }
  }
}

TEST(TokenFileTest, AnyChangeUnderTheDigestsOrAShortFileIsNotValid) {
  TokenBytes token;
  token.fill(0x5D);
  const crypto::Md5Digest machine = DigestOf(7);
  ASSERT_TRUE(BuildToken(token, machine, DigestOf(9)).ok());
  ASSERT_TRUE(TokenFitsMachine(token, machine));
  for (const std::size_t at : {0, 1, 5, 100, 239, 240, 255, 256, 300, 495, 496, 511}) {
    TokenBytes damaged = token;
    damaged[at] ^= 0x80;
    EXPECT_FALSE(TokenFitsMachine(damaged, machine)) << at;
  }
  EXPECT_FALSE(TokenFitsMachine(std::span<const uint8_t>(token.data(), 511), machine));
}

class TokenTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    SetMachine("0123456789abcdef0123456789abcdef");
    ASSERT_NO_FATAL_FAILURE(InitWithSupervisor());
  }

  void SetMachine(const std::string& id) {
    ASSERT_TRUE(platform::WriteFileAtomic(temp_.path() / "machine-id", id).ok());
  }

  // Exports a token with `code` into <root>/tokens/Token.smt.
  std::filesystem::path ExportToken(const std::string& code) {
    const std::filesystem::path folder = temp_.path() / "tokens";
    std::filesystem::create_directories(folder);
    host_.token_codes.push_back(code);
    host_.token_save_file = folder / "Token";
    EXPECT_EQ(Code(ExportSaveModeTokenDlg()), PW_ERROR_OK);
    return folder / "Token.smt";
  }

  uint16_t Verify(const std::filesystem::path& chosen, const std::string& code) {
    host_.token_file = chosen;
    host_.token_codes.push_back(code);
    return Code(VerifySaveModeTokenDlg(0));
  }
};

TEST_F(TokenTest, ExportedTokenIsAcceptedWithItsCodeOnly) {
  const std::filesystem::path file = ExportToken("1234");
  EXPECT_EQ(std::filesystem::file_size(file), kTokenSize);
  EXPECT_EQ(Verify(file, "1234"), PW_ERROR_OK);
  EXPECT_EQ(Verify(file.parent_path(), "1234"), PW_ERROR_OK);  // the folder holding it
  EXPECT_EQ(Verify(file, "1235"), 0xFFFE);
}

TEST_F(TokenTest, TokenOfAnotherMachineOrOtherTextsIsNotValid) {
  const std::filesystem::path file = ExportToken("1234");
  SetMachine("fedcba9876543210fedcba9876543210");
  EXPECT_EQ(Verify(file, "1234"), 0xFFFA);
  SetMachine("0123456789abcdef0123456789abcdef");
  ASSERT_EQ(Verify(file, "1234"), PW_ERROR_OK);

  // The fixed texts are settings; other values make other tokens.
  const std::filesystem::path ini = temp_.path() / "keyledger.ini";
  ASSERT_TRUE(platform::WriteFileAtomic(ini, "[Token]\nTag=ABCDEFGHIJKLMNOP\n").ok());
  EXPECT_EQ(Verify(file, "1234"), 0xFFFA);
  ASSERT_TRUE(platform::WriteFileAtomic(ini, "[Token]\nMachineText=short\n").ok());
  EXPECT_EQ(Verify(file, "1234"), 0xFFFA);
  host_.token_codes.push_back("1234");
  host_.token_save_file = temp_.path() / "other.smt";
  EXPECT_EQ(Code(ExportSaveModeTokenDlg()), 0xFFFF);
}

TEST_F(TokenTest, DialogResults) {
  const std::filesystem::path file = ExportToken("42");
  const std::filesystem::path not_token = temp_.path() / "notes.txt";
  ASSERT_TRUE(platform::WriteFileAtomic(not_token, "x").ok());
  const std::filesystem::path empty_folder = temp_.path() / "empty";
  std::filesystem::create_directories(empty_folder);
  const std::filesystem::path short_token = temp_.path() / "short.smt";
  ASSERT_TRUE(platform::WriteFileAtomic(short_token, platform::ReadFile(file).value().substr(0, 511)).ok());

  struct Case {
    const char* what;
    std::optional<std::filesystem::path> chosen;
    std::optional<std::string> code;
    uint16_t result;
  };
  const Case cases[] = {
      {"nothing chosen", std::nullopt, "42", 0xFFFF},
      {"missing file", temp_.path() / "gone.smt", "42", 0xFFFF},
      {"not a token name", not_token, "42", 0xFFFF},
      {"folder without token", empty_folder, "42", 0xFFFF},
      {"short file", short_token, "42", 0xFFFA},
      {"code cancelled", file, std::nullopt, PW_ERROR_CANCEL},
  };
  for (const Case& c : cases) {
    host_.token_codes.clear();
    host_.token_file = c.chosen;
    host_.token_codes.push_back(c.code);
    EXPECT_EQ(Code(VerifySaveModeTokenDlg(0)), c.result) << c.what;
  }

  host_.token_codes.clear();
  host_.token_codes.push_back(std::nullopt);
  EXPECT_EQ(Code(ExportSaveModeTokenDlg()), PW_ERROR_CANCEL);
  host_.token_codes.push_back("42");
  host_.token_save_file = std::nullopt;
  EXPECT_EQ(Code(ExportSaveModeTokenDlg()), 0xFFFE);
  host_.token_codes.push_back("42");
  host_.token_save_file = temp_.path() / "no-such-folder" / "t.smt";
  EXPECT_EQ(Code(ExportSaveModeTokenDlg()), 0xFFFF);
}

// A host whose code dialog tries to open another token dialog meanwhile.
class ReenteringHost : public testing::ScriptedHost {
 public:
  std::optional<std::string> RunTokenCode(KL_WINDOW, bool) override {
    nested_export = Code(ExportSaveModeTokenDlg());
    nested_verify = Code(VerifySaveModeTokenDlg(0));
    return "7";
  }
  uint16_t nested_export = 0;
  uint16_t nested_verify = 0;
};

TEST_F(TokenTest, SecondDialogWhileOneIsOpenIsCancelled) {
  ReenteringHost host;
  host.token_save_file = temp_.path() / "t.smt";
  SetDialogHost(&host);
  EXPECT_EQ(Code(ExportSaveModeTokenDlg()), PW_ERROR_OK);
  EXPECT_EQ(host.nested_export, PW_ERROR_CANCEL);
  EXPECT_EQ(host.nested_verify, PW_ERROR_CANCEL);
  host.token_file = temp_.path() / "t.smt";
  EXPECT_EQ(Code(VerifySaveModeTokenDlg(0)), PW_ERROR_OK);  // the flag was given back
  SetDialogHost(&host_);
}

TEST_F(TokenTest, LoginPathShowsTheMessageOfEachFailure) {
  const std::filesystem::path file = ExportToken("9");
  struct Case {
    std::optional<std::filesystem::path> chosen;
    std::string code;
    uint16_t result;
    const char* key;
  };
  const Case cases[] = {
      {std::nullopt, "9", 0xFFFF, "IDS_TOKEN_ERR_FIND"},
      {file, "8", 0xFFFE, "IDS_TOKEN_ERR_KEY"},
  };
  for (const Case& c : cases) {
    host_.messages.clear();
    host_.token_codes.clear();
    host_.token_file = c.chosen;
    host_.token_codes.push_back(c.code);
    EXPECT_EQ(VerifyTokenWithMessages(Library::Get(), 0), c.result);
    ASSERT_EQ(host_.messages.size(), 1u) << c.key;
    EXPECT_EQ(host_.messages[0].text, Text(c.key));
    EXPECT_EQ(host_.messages[0].title, Text("IDS_PASS_CF_MSG_TITTLE"));
  }
  SetMachine("fedcba9876543210fedcba9876543210");
  host_.messages.clear();
  host_.token_file = file;
  EXPECT_EQ(VerifyTokenWithMessages(Library::Get(), 0), 0xFFFA);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, Text("IDS_TOKEN_ERR_VAILD"));
}

TEST_F(TokenTest, VerificationWorksInSafeMode) {
  const std::filesystem::path file = ExportToken("1234");
  Library::Get().Shutdown();
  ::setenv("KEX_SAFE_MODE", "1", 1);
  EXPECT_EQ(InitialPassword(), 0);
  host_.token_file = file;
  host_.token_codes.push_back("1234");
  EXPECT_EQ(VerifyTokenWithMessages(Library::Get(), 0), PW_ERROR_OK);
  EXPECT_EQ(Code(ExportSaveModeTokenDlg()), PW_ERROR_SAFE_MODE);
  ::unsetenv("KEX_SAFE_MODE");
}

}  // namespace
}  // namespace kex::keyledger
