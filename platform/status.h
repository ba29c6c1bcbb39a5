// Status and Result<T>: how the platform layer and the core libraries report
// failures. No exception crosses a module boundary; a failed call returns a
// Status with a code and a human-readable message that names what failed.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kex {

class Status {
 public:
  enum class Code {
    kOk = 0,
    kNotFound,         // a key, value, file or object that does not exist
    kAlreadyExists,    // asked to create something that is there
    kInvalidArgument,  // the caller's input or an outside input is malformed
    kWrongType,        // a registry value of another type than asked for
    kIoError,          // the operating system refused a read, write or open
    kTimedOut,         // a wait ran out of time
    kBusy,             // another process holds what we need for too long
    kCorruption,       // stored data failed a consistency check
    kUnsupported,      // the platform lacks what the call needs
  };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status NotFound(std::string msg) { return {Code::kNotFound, std::move(msg)}; }
  static Status AlreadyExists(std::string msg) { return {Code::kAlreadyExists, std::move(msg)}; }
  static Status InvalidArgument(std::string msg) { return {Code::kInvalidArgument, std::move(msg)}; }
  static Status WrongType(std::string msg) { return {Code::kWrongType, std::move(msg)}; }
  static Status IoError(std::string msg) { return {Code::kIoError, std::move(msg)}; }
  static Status TimedOut(std::string msg) { return {Code::kTimedOut, std::move(msg)}; }
  static Status Busy(std::string msg) { return {Code::kBusy, std::move(msg)}; }
  static Status Corruption(std::string msg) { return {Code::kCorruption, std::move(msg)}; }
  static Status Unsupported(std::string msg) { return {Code::kUnsupported, std::move(msg)}; }
  // An I/O error that appends strerror(err) to `what`.
  static Status FromErrno(std::string_view what, int err);

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  // "OK" or "<code name>: <message>".
  std::string ToString() const;

 private:
  Status(Code code, std::string msg) : code_(code), message_(std::move(msg)) {}

  Code code_ = Code::kOk;
  std::string message_;
};

// A value or the Status that explains why there is none.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {  // NOLINT: implicit by design
    assert(!status_.ok() && "a Result without a value needs a failed Status");
  }

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  // REQUIRES: ok()
  T& value() & { assert(ok()); return *value_; }
  const T& value() const& { assert(ok()); return *value_; }
  T&& value() && { assert(ok()); return std::move(*value_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace kex

// Returns the Status of `expr` from the enclosing function when it failed.
#define KEX_RETURN_IF_ERROR(expr)            \
  do {                                       \
    ::kex::Status kex_status_ = (expr);      \
    if (!kex_status_.ok()) return kex_status_; \
  } while (0)
