#include "gatekeep/console/online_list.h"

#include <algorithm>

#include "platform/text.h"

namespace kex::gatekeep::console {

namespace {

auto ByName(std::string_view name) {
  return [name](const OnlineEntry& e) { return platform::text::EqualsIgnoreCase(e.name, name); };
}

}  // namespace

void OnlineList::Add(const OnlineEntry& entry) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = std::find_if(entries_.begin(), entries_.end(), ByName(entry.name));
  if (it != entries_.end()) {
    *it = entry;
  } else {
    entries_.push_back(entry);
  }
}

bool OnlineList::Remove(std::string_view name) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = std::find_if(entries_.begin(), entries_.end(), ByName(name));
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

void OnlineList::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  entries_.clear();
}

std::size_t OnlineList::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_.size();
}

std::optional<OnlineEntry> OnlineList::Find(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = std::find_if(entries_.begin(), entries_.end(), ByName(name));
  if (it == entries_.end()) return std::nullopt;
  return *it;
}

std::vector<OnlineEntry> OnlineList::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_;
}

}  // namespace kex::gatekeep::console
