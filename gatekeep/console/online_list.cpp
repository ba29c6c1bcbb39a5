#include "gatekeep/console/online_list.h"

#include "platform/text.h"

namespace kex::gatekeep::console {

void OnlineList::Add(const OnlineEntry& entry) {
  std::string key = platform::text::ToLower(entry.name);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = by_name_.find(key);
  if (it != by_name_.end()) {
    *it->second = entry;
    return;
  }
  by_name_.emplace(std::move(key), entries_.insert(entries_.end(), entry));
}

bool OnlineList::Remove(std::string_view name) {
  const std::string key = platform::text::ToLower(name);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = by_name_.find(key);
  if (it == by_name_.end()) return false;
  entries_.erase(it->second);
  by_name_.erase(it);
  return true;
}

void OnlineList::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  entries_.clear();
  by_name_.clear();
}

std::size_t OnlineList::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_.size();
}

std::optional<OnlineEntry> OnlineList::Find(std::string_view name) const {
  const std::string key = platform::text::ToLower(name);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = by_name_.find(key);
  if (it == by_name_.end()) return std::nullopt;
  return *it->second;
}

std::vector<OnlineEntry> OnlineList::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::vector<OnlineEntry>(entries_.begin(), entries_.end());
}

}  // namespace kex::gatekeep::console
