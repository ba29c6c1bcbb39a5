/*
 * Keeps the online clients in a std::list in login order, beside an unordered_map from lower-case
 * name to list iterator, so finds, updates and removals need no scan. Each change is made under
 * mu_ and then reported to the observer after the lock is released, with the row it touched. Rows
 * are counted, by walking the list, only when there is an observer.
 */
#include "gatekeep/console/online_list.h"

#include <iterator>

#include "platform/text.h"

namespace kex::gatekeep::console {

std::vector<OnlineEntry> OnlineList::Observe(OnlineListObserver* observer) {
  observer_ = observer;
  return Snapshot();
}

void OnlineList::Add(const OnlineEntry& entry) {
  std::string key = platform::text::ToLower(entry.name);
  std::size_t row = 0;
  bool updated = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = by_name_.find(key);
    if (it != by_name_.end()) {
      *it->second = entry;
      updated = true;
      // Only an observer needs the row; counting it walks the list.
      if (observer_ != nullptr) row = static_cast<std::size_t>(std::distance(entries_.begin(), it->second));
    } else {
      // The row is taken before the insert: with two entries listed, the new one is row 2.
      row = entries_.size();
      by_name_.emplace(std::move(key), entries_.insert(entries_.end(), entry));
    }
  }
  if (observer_ == nullptr) return;
  if (updated) {
    observer_->EntryUpdated(row, entry);
  } else {
    observer_->EntryAdded(row, entry);
  }
}

bool OnlineList::Remove(std::string_view name) {
  const std::string key = platform::text::ToLower(name);
  std::size_t row = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = by_name_.find(key);
    if (it == by_name_.end()) return false;
    if (observer_ != nullptr) row = static_cast<std::size_t>(std::distance(entries_.begin(), it->second));
    entries_.erase(it->second);
    by_name_.erase(it);
  }
  // The row was counted while the entry still existed; after the erase there would be nothing to
  // count.
  if (observer_ != nullptr) observer_->EntryRemoved(row);
  return true;
}

void OnlineList::Clear() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.clear();
    by_name_.clear();
  }
  if (observer_ != nullptr) observer_->Cleared();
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
