// The token dialogs: exporting a token of this machine, and verifying one.
#include "keyledger/api/token.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/crypto/random.h"
#include "keyledger/api/texts.h"
#include "keyledger/api/token_file.h"
#include "platform/file_util.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kNoFile = 0xFFFF;
constexpr uint16_t kNotValid = 0xFFFA;
constexpr uint16_t kWrongCode = 0xFFFE;
constexpr char kExtension[] = ".smt";

bool HasTokenExtension(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext.size() == 4 && platform::text::EqualsIgnoreCase(ext, kExtension);
}

// The token file a selection names: the file itself when it ends in ".smt",
// or the first ".smt" file (by name) of a folder.
std::optional<fs::path> TokenFileOf(const fs::path& chosen) {
  std::error_code ec;
  if (fs::is_directory(chosen, ec)) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& e : fs::directory_iterator(chosen, ec)) {
      if (HasTokenExtension(e.path()) && e.is_regular_file(ec)) found.push_back(e.path());
    }
    if (found.empty()) return std::nullopt;
    return *std::min_element(found.begin(), found.end());
  }
  if (!HasTokenExtension(chosen)) return std::nullopt;
  return chosen;
}

// The first kTokenSize bytes of the file (fewer when it is shorter).
std::optional<std::vector<uint8_t>> ReadTokenBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(kTokenSize);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// The machine's identity and the two fixed texts.
struct MachineFacts {
  TokenSettings settings;
  std::string guid;
  crypto::Md5Digest machine{};
};

std::optional<MachineFacts> ReadMachineFacts(const platform::DataRoot& root) {
  Result<TokenSettings> settings = ReadTokenSettings(root);
  if (!settings.ok()) return std::nullopt;
  Result<std::string> guid = platform::HardwareProfileGuid(root);
  if (!guid.ok()) return std::nullopt;
  MachineFacts f{std::move(settings).value(), std::move(guid).value(), {}};
  Result<crypto::Md5Digest> machine = TokenDigest(f.settings.tag, f.settings.machine_text, f.guid);
  if (!machine.ok()) return std::nullopt;
  f.machine = *machine;
  return f;
}

bool LibraryHasRoot(const Library& lib) { return lib.initialized() || lib.safe_mode(); }

}  // namespace

uint16_t ExportTokenDialog(Library& lib) {
  TokenDialogFlag flag;
  if (!flag.acquired()) return PW_ERROR_CANCEL;
  DialogHost* host = lib.host();
  if (host == nullptr) return PW_ERROR_CANCEL;
  const std::optional<MachineFacts> facts = ReadMachineFacts(lib.root());
  if (!facts) return kNoFile;
  const std::optional<std::string> code = host->RunTokenCode(0, /*proof=*/false);
  if (!code) return PW_ERROR_CANCEL;
  Result<crypto::Md5Digest> code_digest = TokenDigest(facts->settings.tag, *code, facts->guid);
  if (!code_digest.ok()) return kNoFile;
  TokenBytes token;
  if (!crypto::RandomBytes(token).ok() || !BuildToken(token, facts->machine, *code_digest).ok()) return kNoFile;
  std::optional<fs::path> path = host->ChooseTokenSaveFile(0);
  if (!path || path->empty()) return kWrongCode;
  if (!path->has_extension()) path->replace_extension(kExtension);
  const Status written =
      platform::WriteFileAtomic(*path, std::string_view(reinterpret_cast<const char*>(token.data()), token.size()));
  return written.ok() ? PW_ERROR_OK : kNoFile;
}

uint16_t VerifyTokenDialog(Library& lib, KL_WINDOW parent) {
  if (!LibraryHasRoot(lib)) return PW_ERROR_LOCK;
  TokenDialogFlag flag;
  if (!flag.acquired()) return PW_ERROR_CANCEL;
  DialogHost* host = lib.host();
  if (host == nullptr) return PW_ERROR_CANCEL;
  const std::optional<fs::path> chosen = host->ChooseTokenFile(parent, Text("IDS_INPORT_TOKEN_TITLE"));
  if (!chosen) return kNoFile;
  const std::optional<fs::path> file = TokenFileOf(*chosen);
  if (!file) return kNoFile;
  const std::optional<std::vector<uint8_t>> bytes = ReadTokenBytes(*file);
  if (!bytes) return kNoFile;
  lib.trace().Add("Write File->Com:" + file->string());

  const std::optional<MachineFacts> facts = ReadMachineFacts(lib.root());
  if (!facts || !TokenFitsMachine(*bytes, facts->machine)) return kNotValid;
  const std::optional<std::string> code = host->RunTokenCode(parent, /*proof=*/true);
  if (!code) return PW_ERROR_CANCEL;
  Result<crypto::Md5Digest> code_digest = TokenDigest(facts->settings.tag, *code, facts->guid);
  if (!code_digest.ok()) return kNotValid;
  return *code_digest == TokenCodeDigest(*bytes) ? PW_ERROR_OK : kWrongCode;
}

uint16_t VerifyTokenWithMessages(Library& lib, KL_WINDOW parent) {
  const uint16_t result = VerifyTokenDialog(lib, parent);
  const char* key = nullptr;
  switch (result) {
    case kNoFile: key = "IDS_TOKEN_ERR_FIND"; break;
    case kNotValid: key = "IDS_TOKEN_ERR_VAILD"; break;
    case kWrongCode: key = "IDS_TOKEN_ERR_KEY"; break;
    default: return result;
  }
  if (DialogHost* host = lib.host()) {
    MessageRequest message{Text(key), Text("IDS_PASS_CF_MSG_TITTLE"), MessageIcon::kError, parent};
    (void)host->ShowTimedMessage(message, std::chrono::seconds(2));
  }
  return result;
}

}  // namespace kex::keyledger
