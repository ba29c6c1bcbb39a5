/*
 * LoginTable keeps one PassLoginInfo per lower-cased client name behind `mu_`. Names are lowered
 * before the lock is taken, so only the map operation runs under it. Find returns a copy of the
 * session and address, so no reference escapes the lock.
 */
#include "gatekeep/server/login_table.h"

#include "platform/text.h"

namespace kex::gatekeep::server {

namespace text = platform::text;

std::optional<OnlineLogin> LoginTable::Find(std::string_view name) const {
  const std::string key = text::ToLower(name);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return OnlineLogin{it->second.session, std::string(text::FieldView(it->second.address))};
}

uint32_t LoginTable::Admit(const protocol::PassLoginInfo& info) {
  std::string key = text::ToLower(text::FieldView(info.name));
  std::lock_guard<std::mutex> lock(mu_);
  // try_emplace inserts only when the name is new. Otherwise the existing entry is overwritten and
  // its session is returned, so the caller learns which session it displaced.
  auto [it, inserted] = entries_.try_emplace(std::move(key), info);
  if (inserted) return 0;
  const uint32_t previous = it->second.session;
  it->second = info;
  return previous;
}

void LoginTable::Forget(std::string_view name, uint32_t session) {
  const std::string key = text::ToLower(name);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(key);
  // Matching the session keeps an older session's end from removing a newer login of the same
  // name; session 0 removes whatever is there.
  if (it != entries_.end() && (session == 0 || it->second.session == session)) entries_.erase(it);
}

void LoginTable::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  entries_.clear();
}

std::size_t LoginTable::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_.size();
}

}  // namespace kex::gatekeep::server
