#include "gatekeep/protocol/client_frame.h"

#include <algorithm>

#include "platform/text.h"

namespace kex::gatekeep::protocol {

namespace {

// The column "copied into" of the upload frame.
PassData FromUpload(const PassUploadData& up) {
  PassData data{};
  data.command = up.command;
  data.length = up.length;
  data.application = up.application;
  data.linkHandle = up.linkHandle;
  data.connHandle = up.connHandle;
  data.cryptFlag = up.cryptFlag;
  data.result = up.result;
  data.version = up.version;
  data.dvrId = up.dvrId;
  data.clientNo = up.flags;
  platform::text::CopyToField(data.name, platform::text::FieldView(up.name));
  return data;
}

}  // namespace

ClientFrame ParseClientFrame(const FrameCipher& cipher, std::span<const std::uint8_t> wire) {
  ClientFrame out;
  if (wire.size() == kFrameSize) {
    out.data = cipher.Decipher<PassData>(wire.first<kFrameSize>());
    out.kind = (out.data.command & kRequestBit) != 0 ? FrameKind::kRequest : FrameKind::kTraffic;
  } else if (wire.size() == kUploadFrameSize) {
    const auto up = cipher.Decipher<PassUploadData>(wire.first<kUploadFrameSize>());
    if (up.command != kCmdSendHostsInfo) {
      out.kind = FrameKind::kDroppedUpload;
      return out;
    }
    out.kind = FrameKind::kUpload;
    out.data = FromUpload(up);
    std::copy(std::begin(up.data), std::end(up.data), out.upload.begin());
  }
  return out;
}

}  // namespace kex::gatekeep::protocol
