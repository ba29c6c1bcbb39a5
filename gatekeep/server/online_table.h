// OnlineTable: the sessions of the server in order of arrival, at most
// 12,000, with look-ups by connection handle and by reference.
//
// Thread-safety: not synchronised; the server guards it with the online lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>

#include "gatekeep/server/session.h"

namespace kex::gatekeep::server {

class OnlineTable {
 public:
  static constexpr std::size_t kMaxSessions = 12000;

  std::size_t size() const { return order_.size(); }
  bool full() const { return order_.size() >= kMaxSessions; }
  // Appends `session`. REQUIRES: !full() and the session is not in the table.
  void Append(std::shared_ptr<Session> session);
  // Takes the session out; nullptr when it is not in the table.
  std::shared_ptr<Session> RemoveByRef(uint32_t ref);
  std::shared_ptr<Session> RemoveByConn(uint32_t conn);
  std::shared_ptr<Session> FindByConn(uint32_t conn) const;
  std::shared_ptr<Session> FindByRef(uint32_t ref) const;
  // Calls `fn` for every session from the last to the first; `fn` returns
  // false to take the session out of the table (it is then appended to
  // `removed`).
  void WalkBackwards(const std::function<bool(Session&)>& fn, std::vector<std::shared_ptr<Session>>* removed);
  // Calls `fn` for every session in order.
  void ForEach(const std::function<void(const std::shared_ptr<Session>&)>& fn) const;
  // Empties the table, giving back every session.
  std::vector<std::shared_ptr<Session>> TakeAll();

 private:
  using List = std::list<std::shared_ptr<Session>>;
  std::shared_ptr<Session> Erase(List::iterator it);

  List order_;
  std::unordered_map<uint32_t, List::iterator> by_conn_;
  std::unordered_map<uint32_t, List::iterator> by_ref_;
};

}  // namespace kex::gatekeep::server
