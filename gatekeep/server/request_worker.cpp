// The request worker: every request but the login becomes one call of the
// account library, answered in the request's own frame or as a series of
// chunk frames. Only requests of logged-in sessions (and the echo) reach it
// (receive_path.cpp). A call that gave up waiting for the library's mutexes
// is answered with -7 (as a 16-bit result, 65529 in a chunk's 32-bit field)
// and logged with the holder's process id.
#include <keyledger/keyledger.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gatekeep/protocol/chunk_stream.h"
#include "gatekeep/server/library_waits.h"
#include "gatekeep/server/network_server.h"
#include "gatekeep/server/wire_records.h"
#include "platform/text.h"

namespace kex::gatekeep::server {

using protocol::PassData;
namespace text = platform::text;

namespace {

// Passed as the caller argument of both GetCurUser calls.
constexpr int32_t kConsoleCaller = 2021;
// Caps the count of sets both ways in PrivilegeEx and sizes its set buffer: a count of 40 becomes
// 16, one of -3 becomes 0.
constexpr std::size_t kMaxSets = 16;
// The camera buffer holds this many entries; the library is asked for one fewer through the in-out
// count, and any count it returns is clamped to this.
constexpr std::size_t kMaxCamEntries = 65536;
constexpr int32_t kCamCountAsked = 65535;
// A hosts-info buffer is never larger than the package of 12,000 hosts.
constexpr int32_t kMaxHostsCapacity = 12000 * 360 + 64;
// Hosts buffers hold a 32-byte header then 360-byte entries; GetHostsInfo patches an entry at
// offsets 8, 78 and 342 to 351 by these sizes.
constexpr std::size_t kHostEntrySize = 360;
constexpr std::size_t kHostsHeaderSize = 32;

// Keeps the low 16 bits as signed: 0x00010003 gives 3, 0x0000FFF9 gives -7.
int16_t Low16(uint32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

// The server's failure as a chunk's 32-bit result: -7 taken as 16 bits.
constexpr int32_t kChunkFailure = static_cast<uint16_t>(protocol::kResultFailure);

// True, with the log line written, when the library call just made for
// `command` gave up waiting for the library's mutexes.
bool RanOutOfTime(int32_t command) {
  // Must run right after the library call it judges; an empty result means that call did not give
  // up waiting.
  const std::optional<int32_t> holder = LibraryWaitRanOut();
  if (!holder) return false;
  LogLibraryWaitRanOut("request " + std::to_string(command), *holder);
  return true;
}

// The 16-bit result of a library call for a reply frame.
int16_t ResultOf(uint32_t value, int32_t command) {
  // The library call in the argument has already run when this body checks the wait, so the order
  // holds in every ResultOf(Call(...), cmd).
  return RanOutOfTime(command) ? protocol::kResultFailure : Low16(value);
}

// The same for the 32-bit result of a chunk.
int32_t ChunkResultOf(uint32_t value, int32_t command) {
  // Zero-extends the low 16 bits, so 0xFFF9 becomes 65529 and matches kChunkFailure.
  return RanOutOfTime(command) ? kChunkFailure : static_cast<int32_t>(value & 0xFFFF);
}

// A text of the payload for a library call, cut at the payload's end when
// the client sent no NUL.
std::string PayloadText(const PassData& frame) {
  // Copying into a std::string gives the library a NUL-terminated text even when every payload
  // byte is set.
  return std::string(text::FieldView(reinterpret_cast<const char*>(frame.payload), sizeof frame.payload));
}

std::span<const uint8_t> Bytes(const PassData& frame) {
  return {reinterpret_cast<const uint8_t*>(&frame), sizeof frame};
}

// ReadAt and WriteAt use memcpy so fields at any offset of a byte buffer are handled without
// alignment needs.
template <typename T>
T ReadAt(const uint8_t* base, std::size_t offset) {
  T v;
  std::memcpy(&v, base + offset, sizeof v);
  return v;
}

template <typename T>
void WriteAt(uint8_t* base, std::size_t offset, T v) {
  std::memcpy(base + offset, &v, sizeof v);
}

}  // namespace

// Drains the queue one request at a time and returns once Take finds it empty; Queue signals the
// worker again for each push.
void NetworkServer::RequestWork() {
  for (;;) {
    bool more = false;
    std::optional<QueuedRequest> request = requests_.Take(&more);
    if (!request) return;
    HandleRequest(std::move(*request));
  }
}

void NetworkServer::ReplyFrame(PassData& reply, const protocol::RsaKeyData& key) {
  reply.time = platform::LocalNow(clock_);
  // Sealing needs secure mode or a client at kSecureVersion or later, a length of 0 to 250 and a
  // key; a zero crypt flag (Queue stores the session reference there) keeps the payload plain. A
  // length of 251, or a seal that fails or outgrows the payload, goes plain with flag 0.
  if (secure_.load(std::memory_order_relaxed) || reply.version >= protocol::kSecureVersion) {
    if (reply.length < 0 || reply.length > 250 || key.key == 0) {
      reply.cryptFlag = 0;
    } else if (reply.cryptFlag != 0) {
      std::optional<std::vector<uint8_t>> sealed =
          SealPayload(key, std::span<const uint8_t>(reply.payload, static_cast<std::size_t>(reply.length)));
      if (!sealed || sealed->size() > sizeof reply.payload) {
        reply.cryptFlag = 0;
      } else {
        std::memset(reply.payload, 0, sizeof reply.payload);
        std::memcpy(reply.payload, sealed->data(), sealed->size());
        reply.length = static_cast<int32_t>(sealed->size());
      }
    }
  }
  // The connection is looked up again under the online lock; a session gone meanwhile gets
  // nothing.
  SendTo(static_cast<uint32_t>(reply.connHandle), Bytes(reply));
}

void NetworkServer::StreamChunks1024(uint32_t conn, const std::vector<protocol::PassChunk1024>& pieces) {
  for (const protocol::PassChunk1024& p : pieces) {
    // The first piece that does not go out stops the series; the rest are dropped.
    if (!SendTo(conn, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&p), sizeof p))) {
      return;
    }
  }
}

void NetworkServer::StreamChunks2048(uint32_t conn, const std::vector<protocol::PassChunk2048>& pieces) {
  for (const protocol::PassChunk2048& p : pieces) {
    if (!SendTo(conn, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&p), sizeof p))) {
      return;
    }
  }
}

void NetworkServer::HandleRequest(QueuedRequest request) {
  PassData& f = request.frame;
  // A frame with a zero handle gets no answer at all.
  if (f.linkHandle == 0 || f.connHandle == 0) return;
  uint8_t* payload = f.payload;
  const int32_t cmd = f.command;
  // Cases that break are answered in the request's own frame by ReplyFrame below; cases that
  // return send their own chunk frames.
  switch (cmd) {
    case protocol::kCmdGetCurUser: {
      const uint32_t r = GetCurUser(f.application, kConsoleCaller, payload, 0, 0);
      // Only the low 8 bits of this result are kept, unlike the 16 of ResultOf.
      f.result = RanOutOfTime(cmd) ? protocol::kResultFailure : static_cast<int16_t>(r & 0xFF);
      break;
    }
    case protocol::kCmdGetCurUser64: {
      const uint32_t r = GetCurUser_64(f.application, kConsoleCaller, 1, payload, 0, 0);
      f.result = RanOutOfTime(cmd) ? protocol::kResultFailure : static_cast<int16_t>(r & 0xFF);
      break;
    }
    case protocol::kCmdGetPrivilege:
      f.result = ResultOf(GetPrivilege(f.application, payload), cmd);
      break;
    case protocol::kCmdGetPrivilege64:
      f.result = ResultOf(GetPrivilege_64(f.application, 1, payload), cmd);
      break;
    case protocol::kCmdGuestLimits:
      f.result = ResultOf(GuestLimits(f.application, payload), cmd);
      break;
    case protocol::kCmdGuestLimits64:
      f.result = ResultOf(GuestLimits_64(f.application, 1, payload), cmd);
      break;
    case protocol::kCmdGetHint: {
      KL_HINT_REQUEST hint;
      std::memcpy(&hint, payload, sizeof hint);
      // The id is terminated before the call, and the record, as the library leaves it, goes back
      // into the payload.
      hint.id[sizeof hint.id - 1] = '\0';
      f.result = ResultOf(GetHint_S(&hint, f.dvrId), cmd);
      std::memcpy(payload, &hint, sizeof hint);
      break;
    }
    case protocol::kCmdGetPwVersion: {
      uint32_t a = 0;
      uint32_t b = 0;
      const uint32_t r = GetKexPWVersion(&a, &b);
      f.result = RanOutOfTime(cmd) ? protocol::kResultFailure : static_cast<int16_t>(r & 0xFF);
      // The two version numbers go back as 32-bit values at payload offsets 0 and 4.
      WriteAt(payload, 0, a);
      WriteAt(payload, 4, b);
      break;
    }
    case protocol::kCmdIsIdValid:
      f.result = ResultOf(IsIDVaild_S(PayloadText(f).c_str(), f.dvrId), cmd);
      break;
    case protocol::kCmdMyGroupIs:
      f.result = ResultOf(static_cast<uint32_t>(MyGroupIs(PayloadText(f).c_str())), cmd);
      break;
    case protocol::kCmdGetPrivilegeEx:
      PrivilegeEx(f, /*wide=*/false);
      break;
    case protocol::kCmdGetPrivilegeEx64:
      PrivilegeEx(f, /*wide=*/true);
      return;  // answered with one chunk frame
    case protocol::kCmdGetCamCombination:
      CamCombination(f, /*wide=*/false);
      return;
    case protocol::kCmdGetCamCombination64:
      CamCombination(f, /*wide=*/true);
      return;
    case protocol::kCmdUncoverAviPassword:
      UncoverAviPassword(f);
      return;
    case protocol::kCmdChangePassword:
      ChangePassword(f);
      break;
    case protocol::kCmdGetHostsInfo:
      GetHostsInfo(f);
      return;
    case protocol::kCmdSendHostsInfo:
      SendHostsInfo(request.session, f);
      break;
    default:
      // The echo and any unknown command go back as received, with only the time renewed and the
      // payload perhaps sealed.
      break;  // echoed
  }
  ReplyFrame(f, request.key);
}

void NetworkServer::PrivilegeEx(PassData& f, bool wide) {
  wire::PrivilegeExRecord rec;
  std::memcpy(&rec, f.payload, sizeof rec);
  rec.id[sizeof rec.id - 1] = '\0';
  rec.password[sizeof rec.password - 1] = '\0';
  // Clamped so the count handed to the library fits the 16-entry set buffer.
  rec.count = std::clamp<int32_t>(rec.count, 0, static_cast<int32_t>(kMaxSets));
  const std::size_t entry = wide ? sizeof(MB_STC_PS_83) : sizeof(KL_SHORT_SET);
  std::vector<uint8_t> sets(kMaxSets * entry);
  KL_PRIVILEGE_EX_RECORD native = wire::ToNative(rec, sets.data());
  const uint32_t r = wide ? GetPrivilegeEX_S_64(1, &native, f.dvrId) : GetPrivilegeEX_S(&native, f.dvrId);
  const int32_t result = ChunkResultOf(r, f.command);
  const wire::PrivilegeExRecord out = wire::FromNative(native);
  // Clamped again before copying, so at most 16 entries leave the buffer.
  const std::size_t count = static_cast<std::size_t>(std::clamp<int32_t>(out.count, 0, static_cast<int32_t>(kMaxSets)));
  if (!wide) {
    // The 32-bit chunk result cut to 16 bits: 65529 becomes -7 again.
    f.result = static_cast<int16_t>(result);
    std::memset(f.payload, 0, sizeof f.payload);
    std::memcpy(f.payload, &out, sizeof out);
    std::memcpy(f.payload + sizeof out, sets.data(), count * entry);
    f.length = static_cast<int32_t>(sizeof out + count * entry);
    return;
  }
  protocol::PassChunk2048 piece{};
  piece.command = protocol::kCmdGetPrivilegeEx64;
  piece.result = result;
  // The chunk carries the request's dvrId, clientNo and version back in its total, offset and
  // secondTotal fields.
  piece.total = f.dvrId;
  piece.offset = f.clientNo;
  piece.pieceLength = static_cast<int32_t>(sizeof out + count * entry);
  std::memcpy(piece.data, &out, sizeof out);
  std::memcpy(piece.data + sizeof out, sets.data(), count * entry);
  piece.secondTotal = f.version;
  piece.time = platform::LocalNow(clock_);
  StreamChunks2048(static_cast<uint32_t>(f.connHandle), {piece});
}

void NetworkServer::CamCombination(const PassData& f, bool wide) {
  const std::size_t entry = wide ? 8 : 2;
  std::vector<uint8_t> buffer(kMaxCamEntries * entry);
  // In-out count: 65535 is asked, and the library may write back how many entries it filled.
  int count = kCamCountAsked;
  const uint32_t r = wide ? GetCamCombination_64(f.application, 1, buffer.data(), &count)
                          : GetCamCombination(f.application, buffer.data(), &count);
  const int32_t result = ChunkResultOf(r, f.command);
  // A refusal leaves the asked count behind: only an answer of 0 has entries,
  // a refusal is one empty piece with its result.
  if (result != 0) count = 0;
  count = std::clamp(count, 0, static_cast<int>(kMaxCamEntries));
  const std::size_t bytes = static_cast<std::size_t>(count) * entry;
  // The total field of the narrow form is 16 bits wide.
  const int32_t total = wide ? static_cast<int32_t>(bytes) : static_cast<int32_t>(bytes & 0xFFFF);
  StreamChunks1024(static_cast<uint32_t>(f.connHandle),
                   protocol::SplitStream1024(f.command, result, std::span<const uint8_t>(buffer.data(), bytes), total));
}

void NetworkServer::UncoverAviPassword(const PassData& f) {
  platform::SystemTime when = f.time2;
  // The year of time2 is lowered by one, then the first 16 bytes of the time go to the library as
  // four 32-bit words.
  when.year = static_cast<uint16_t>(when.year - 1);
  uint32_t words[4];
  std::memcpy(words, &when, sizeof words);
  const void* data = nullptr;
  int size = 0;
  uint32_t r = PassUncoverAVIPassword_S(&data, &size, words[0], words[1], words[2], words[3], f.dvrId, f.extra);
  const uint32_t conn = static_cast<uint32_t>(f.connHandle);
  const platform::SystemTime now = platform::LocalNow(clock_);
  // Checked after the call: a given-up wait sends one empty piece with 65529 and a total of 0.
  if (RanOutOfTime(f.command)) {
    StreamChunks2048(conn, {protocol::EmptyPiece2048(f.command, kChunkFailure, 0, now)});
    return;
  }
  if (data == nullptr) r = 4;
  // A success whose data outgrows the request's length is refused like a null result: length 100
  // and size 300 give one empty piece with result 4 and total 300.
  if (data != nullptr && (r & 0xFFFF) == 0 && f.length < size) r = 4;
  if (data == nullptr || (r & 0xFFFF) != 0 || size < 0) {
    StreamChunks2048(conn, {protocol::EmptyPiece2048(f.command, static_cast<int32_t>(r & 0xFFFF), size, now)});
    return;
  }
  // Otherwise the whole data goes out as 2048-size chunk frames with `size` as their total.
  StreamChunks2048(conn, protocol::SplitStream2048(
                             f.command, 0,
                             std::span<const uint8_t>(static_cast<const uint8_t*>(data), static_cast<std::size_t>(size)),
                             size, now));
}

void NetworkServer::ChangePassword(PassData& f) {
  wire::ChangePasswordRecord rec;
  std::memcpy(&rec, f.payload, sizeof rec);
  // Every string of the record is cut at its last byte before the library reads it.
  rec.id[sizeof rec.id - 1] = '\0';
  rec.old_password[sizeof rec.old_password - 1] = '\0';
  rec.new_password[sizeof rec.new_password - 1] = '\0';
  rec.new_hint[sizeof rec.new_hint - 1] = '\0';
  f.result = ResultOf(ChangePassWD_S(f.application, wire::ToNative(rec), f.dvrId), f.command);
}

void NetworkServer::GetHostsInfo(const PassData& f) {
  uint8_t header[16];
  // The payload holds a 16-byte header, given to the library and sent back ahead of the hosts,
  // then the request record at offset 16.
  std::memcpy(header, f.payload, sizeof header);
  wire::HostRequest rec;
  std::memcpy(&rec, f.payload + 16, sizeof rec);
  rec.id[sizeof rec.id - 1] = '\0';
  rec.password[sizeof rec.password - 1] = '\0';
  std::vector<uint8_t> buffer;
  // A buffer is made only for a positive size up to kMaxHostsCapacity with a nonzero buffer field;
  // otherwise the library gets a null buffer and the answer is one empty piece.
  if (rec.size > 0 && rec.buffer != 0 && rec.size <= kMaxHostsCapacity) {
    buffer.resize(static_cast<std::size_t>(rec.size));
  }
  KL_HOST_REQUEST native = wire::ToNative(rec, buffer.empty() ? nullptr : buffer.data());
  const uint32_t r = PassGetHostsInfo_S(f.application, &native, header);
  const int32_t result = ChunkResultOf(r, f.command);
  const uint32_t conn = static_cast<uint32_t>(f.connHandle);
  const platform::SystemTime now = platform::LocalNow(clock_);
  const int32_t second_total = native.size + 16;
  if (buffer.empty() || result != 0) {
    StreamChunks2048(conn, {protocol::EmptyPiece2048(f.command, result, second_total, now)});
    return;
  }
  // Only what the library reports filled, bounded by the buffer, is patched and sent.
  const std::size_t filled = std::min(buffer.size(), static_cast<std::size_t>(std::max(native.size, 0)));
  // Clients entered by hand in the directory are reached at the address and
  // ports given there.
  const int32_t count = buffer.size() >= 16 ? ReadAt<int32_t>(buffer.data(), 12) : 0;
  for (int32_t i = 0; i < count; ++i) {
    const std::size_t at = kHostsHeaderSize + static_cast<std::size_t>(i) * kHostEntrySize;
    // Entries must end within the filled bytes: with 752 filled, the entries at 32 and 392 are
    // patched and the one at 752 stops the loop.
    if (at + kHostEntrySize > filled) break;
    uint8_t* e = buffer.data() + at;
    const std::string_view name = text::FieldView(reinterpret_cast<const char*>(e + 8), 70);
    // Looked up by the entry's name at offset 8; an unknown client or one without a manual setting
    // stays as the library wrote it.
    const std::optional<PASS_CLIENT_INFO> client = console_->FindClient(name);
    if (!client || client->manualSetting == 0) continue;
    std::memset(e + 78, 0, 256);
    text::CopyToField(reinterpret_cast<char*>(e + 78), 256, text::FieldView(client->manualIP));
    WriteAt(e, 342, static_cast<uint16_t>(client->commandPort));
    WriteAt(e, 344, static_cast<uint16_t>(client->dataPort));
    WriteAt(e, 346, static_cast<uint16_t>(client->logPort));
    WriteAt(e, 348, static_cast<uint32_t>(client->mobileStreamPort));
  }
  std::vector<uint8_t> stream(header, header + sizeof header);
  stream.insert(stream.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(filled));
  StreamChunks2048(conn, protocol::SplitStream2048(f.command, result, stream, second_total, now));
}

void NetworkServer::SendHostsInfo(uint32_t session, PassData& f) {
  std::array<uint8_t, protocol::kUploadFrameSize> copy{};
  std::string address;
  {
    // The upload of the session the request came from, never of the one
    // whose handle the frame names.
    std::lock_guard<std::mutex> lock(online_mu_);
    // The session lock is taken under the online lock, the order the server keeps; the upload is
    // copied so the library call runs with no lock held.
    std::shared_ptr<Session> s = table_.FindByRef(session);
    if (!s) return;
    std::lock_guard<std::mutex> sl(s->mu());
    if (s->upload) copy = *s->upload;
    address = s->address();
  }
  // A client number of 0 goes to the library as 1.
  if (f.clientNo == 0) f.clientNo = 1;
  // An upload whose first field is 360 and second 0 or 1 has its address field at offset 78
  // replaced by the address of the session's connection.
  if (ReadAt<int32_t>(copy.data(), 0) == static_cast<int32_t>(kHostEntrySize) && ReadAt<uint32_t>(copy.data(), 4) <= 1) {
    std::memset(copy.data() + 78, 0, 256);
    text::CopyToField(reinterpret_cast<char*>(copy.data() + 78), 256, address);
  }
  f.result = ResultOf(PassSendHostsInfo_S(f.application, copy.data(), f.length, f.dvrId, f.clientNo), f.command);
}

}  // namespace kex::gatekeep::server
