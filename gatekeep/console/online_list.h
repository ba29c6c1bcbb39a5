// OnlineList: the clients online, in the order they logged in, as the
// console's online list shows them (name and address). A second login under
// a name already listed (any case) updates that entry. Adding, finding and
// removing a name take constant time (an index by lower-case name beside the
// list), so 12,000 logins and logouts cost no more each than the first.
//
// An observer (a view's item model) hears of every change with the row it
// touched, so a login adds one row and a logout removes one.
//
// Thread-safety: every method is safe from any thread; `mu_` guards the
// entries and the index. The console thread changes the list and sets the
// observer; other threads read its size. The observer is called on the
// thread that made the change, after the list's lock is released; it must
// not change the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gatekeep/directory/directory_tree.h"
#include "platform/clock.h"

namespace kex::gatekeep::console {

struct OnlineEntry {
  platform::SystemTime created{};
  uint64_t connection = 0;  // the client's connection object
  TreeItem item = kNoItem;  // its tree item
  std::string name;
  std::string address;
};

// Hears of the changes of an OnlineList, each once it is made. Rows count in
// login order.
class OnlineListObserver {
 public:
  virtual ~OnlineListObserver() = default;
  virtual void EntryAdded(std::size_t row, const OnlineEntry& entry) = 0;
  virtual void EntryUpdated(std::size_t row, const OnlineEntry& entry) = 0;
  virtual void EntryRemoved(std::size_t row) = 0;
  virtual void Cleared() = 0;
};

class OnlineList {
 public:
  // Sets the observer (not owned; null: none) and returns the entries as
  // they are now, the state the observer's changes start from. Console
  // thread.
  std::vector<OnlineEntry> Observe(OnlineListObserver* observer);

  // Appends `entry`, or updates the entry of the same name in its place.
  void Add(const OnlineEntry& entry);
  // True when an entry of that name was removed.
  bool Remove(std::string_view name);
  void Clear();
  std::size_t size() const;
  std::optional<OnlineEntry> Find(std::string_view name) const;
  std::vector<OnlineEntry> Snapshot() const;

 private:
  using Entries = std::list<OnlineEntry>;
  OnlineListObserver* observer_ = nullptr;  // console thread only
  mutable std::mutex mu_;
  Entries entries_;                                            // GUARDED_BY(mu_): in login order
  std::unordered_map<std::string, Entries::iterator> by_name_;  // GUARDED_BY(mu_): by lower-case name
};

}  // namespace kex::gatekeep::console
