// AdminSession: the console's administrator. The password comes from the
// protected record at start-up; an empty password means no login is asked
// and the console starts logged in. The logged-in flag is never stored.
//
// Thread-safety: thread-compatible; owned by the console thread.
#pragma once

#include <string>
#include <string_view>

namespace kex::gatekeep::console {

class AdminSession {
 public:
  explicit AdminSession(std::string password)
      : password_(std::move(password)), logged_in_(password_.empty()) {}

  bool logged_in() const { return logged_in_; }
  const std::string& password() const { return password_; }

  // Compares `entered` with the password without regard to case; logs in
  // when they are equal. False (state unchanged) otherwise.
  bool Login(std::string_view entered);
  void Logout() { logged_in_ = false; }
  // The password in force from now on (the stored copy is the caller's).
  void set_password(std::string password) { password_ = std::move(password); }

 private:
  std::string password_;
  bool logged_in_;
};

}  // namespace kex::gatekeep::console
