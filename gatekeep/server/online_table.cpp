/*
 * Keeps sessions in a std::list in arrival order and indexes each by connection handle and by
 * reference in two hash maps holding list iterators; a list iterator stays valid while other nodes
 * come and go, so both maps stay usable after any erase.
 */
#include "gatekeep/server/online_table.h"

namespace kex::gatekeep::server {

void OnlineTable::Append(std::shared_ptr<Session> session) {
  const uint32_t conn = session->conn();
  const uint32_t ref = session->ref();
  auto it = order_.insert(order_.end(), std::move(session));
  by_conn_[conn] = it;
  by_ref_[ref] = it;
}

std::shared_ptr<Session> OnlineTable::Erase(List::iterator it) {
  // The pointer is moved out first and the keys are read from it, since the list node is empty
  // after the move.
  std::shared_ptr<Session> s = std::move(*it);
  by_conn_.erase(s->conn());
  by_ref_.erase(s->ref());
  order_.erase(it);
  return s;
}

std::shared_ptr<Session> OnlineTable::RemoveByRef(uint32_t ref) {
  auto it = by_ref_.find(ref);
  return it == by_ref_.end() ? nullptr : Erase(it->second);
}

std::shared_ptr<Session> OnlineTable::RemoveByConn(uint32_t conn) {
  auto it = by_conn_.find(conn);
  return it == by_conn_.end() ? nullptr : Erase(it->second);
}

std::shared_ptr<Session> OnlineTable::FindByConn(uint32_t conn) const {
  auto it = by_conn_.find(conn);
  return it == by_conn_.end() ? nullptr : *it->second;
}

std::shared_ptr<Session> OnlineTable::FindByRef(uint32_t ref) const {
  auto it = by_ref_.find(ref);
  return it == by_ref_.end() ? nullptr : *it->second;
}

void OnlineTable::WalkBackwards(const std::function<bool(Session&)>& fn,
                                std::vector<std::shared_ptr<Session>>* removed) {
  for (auto it = order_.end(); it != order_.begin();) {
    --it;
    if (!fn(**it)) {
      // Post-increment leaves `it` on the node after the erased one, so the next --it reaches the
      // node before it: for A, B, C with C taken out, `it` sits at end and --it gives B.
      auto victim = it++;
      removed->push_back(Erase(victim));
    }
  }
}

void OnlineTable::ForEach(const std::function<void(const std::shared_ptr<Session>&)>& fn) const {
  for (const auto& s : order_) fn(s);
}

std::vector<std::shared_ptr<Session>> OnlineTable::TakeAll() {
  std::vector<std::shared_ptr<Session>> all(order_.begin(), order_.end());
  order_.clear();
  by_conn_.clear();
  by_ref_.clear();
  return all;
}

}  // namespace kex::gatekeep::server
