#include "platform/status.h"

#include <cstring>

namespace kex {

Status Status::FromErrno(std::string_view what, int err) {
  std::string msg(what);
  msg += ": ";
  msg += std::strerror(err);
  return Status(Code::kIoError, std::move(msg));
}

std::string Status::ToString() const {
  const char* name = "OK";
  switch (code_) {
    case Code::kOk: return "OK";
    case Code::kNotFound: name = "Not found"; break;
    case Code::kAlreadyExists: name = "Already exists"; break;
    case Code::kInvalidArgument: name = "Invalid argument"; break;
    case Code::kWrongType: name = "Wrong type"; break;
    case Code::kIoError: name = "I/O error"; break;
    case Code::kTimedOut: name = "Timed out"; break;
    case Code::kBusy: name = "Busy"; break;
    case Code::kCorruption: name = "Corruption"; break;
    case Code::kUnsupported: name = "Unsupported"; break;
  }
  return std::string(name) + ": " + message_;
}

}  // namespace kex
