// ClientDirectory: the server's client directory as the console works with
// it: the area and client tables, their data file, the tree the console
// shows, and the rules of every change. Each change of a client is mirrored
// into the account library (DVRClientFt) and recorded in the event log; each
// change of the directory sets the changed flag that the save timer reads.
//
// Thread-safety: the structural changes, the tree and the look-ups by tree
// item belong to the console thread. The tables are safe from any thread
// (the connection layer writes login state into client records); the changed
// flag is atomic; Save() may run on the maintenance worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gatekeep/console/account_library.h"
#include "gatekeep/console/console_texts.h"
#include "gatekeep/directory/directory_file.h"
#include "gatekeep/directory/directory_tables.h"
#include "gatekeep/directory/directory_tree.h"
#include "gatekeep/directory/tree_builder.h"
#include "gatekeep/eventlog/event_log.h"
#include "platform/clock.h"

namespace kex::gatekeep::console {

// What a tree item stands for.
enum class ItemKind { kNone, kRoot, kArea, kClient };

// What became of an in-place rename of an area.
enum class RenameOutcome {
  kRenamed,     // the area took the new name
  kUnchanged,   // empty text: the old label stays
  kRemoved,     // empty text on an item without a label: the item is gone
  kNameExists,  // another root or area has the name: the edit starts again
  kRefused,     // not an area that may be renamed
};

class ClientDirectory {
 public:
  // `file`, `library`, `log` and `clock` must outlive the directory. `lookup`
  // gives the root and area texts in the language shown.
  ClientDirectory(DirectoryFile file, AccountLibrary& library, EventLog& log, const platform::Clock& clock,
                  TextLookup lookup);
  ClientDirectory(const ClientDirectory&) = delete;
  ClientDirectory& operator=(const ClientDirectory&) = delete;

  AreaTable& areas() { return areas_; }
  ClientTable& clients() { return clients_; }
  const AreaTable& areas() const { return areas_; }
  const ClientTable& clients() const { return clients_; }
  const DirectoryTree& tree() const { return tree_; }
  DirectoryTree& tree() { return tree_; }
  const TreeRoots& roots() const { return roots_; }
  const std::filesystem::path& file_path() const { return file_.path(); }

  // ---- The data file ----
  // LoadDirectory: the file length, or a LoadDirectoryResult.
  int64_t Load() { return file_.LoadDirectory(areas_, clients_); }
  // SaveDirectory. Safe from the maintenance worker.
  Status Save() { return file_.SaveDirectory(areas_, clients_); }
  // Deletes every tree item and builds the tree from the tables again.
  void RebuildTree();
  // True when neither table holds a record.
  bool empty() const { return areas_.size() == 0 && clients_.size() == 0; }
  // Announces every client to the account library (DVRClientFt 4 with its
  // kind and name, then 5 once) when the number of DVR clients differs from
  // the library's DVR count. True when it did.
  bool ReconcileDvrCount();

  // ---- The changed flag (save timer) ----
  bool changed() const { return changed_.load(std::memory_order_acquire); }
  void MarkChanged() { changed_.store(true, std::memory_order_release); }
  // Clears the flag; true when it was set.
  bool TakeChanged() { return changed_.exchange(false, std::memory_order_acq_rel); }

  // ---- Look-ups by tree item ----
  ItemKind KindOf(TreeItem item) const;
  // The record of the client item `item`.
  std::optional<PASS_CLIENT_INFO> ClientAt(TreeItem item) const;
  // The parent a new area or client gets when `selected` is selected: the
  // item itself, the parent of a client, the DVR root when nothing is.
  TreeItem ParentFor(TreeItem selected) const;
  // The client type `item` holds (roots by their type, areas by theirs).
  int TypeOf(TreeItem item) const { return AreaTypeOfItem(tree_, roots_, areas_, item); }
  // The root of `type` or the area called `name` when it holds `type`;
  // kNoItem otherwise.
  TreeItem FindTarget(std::string_view name, int type) const;
  // The names of the areas that hold `type` and are shown.
  std::vector<std::string> AreaNamesOfType(int type) const;
  // The label of the root of `type`.
  std::string RootLabel(int type) const;

  // ---- Changes (console thread) ----
  // A new area under ParentFor(selected) with the default name, selected.
  // kNoItem when no name is free or the area table is full.
  TreeItem AddArea(TreeItem selected);
  bool CanRename(TreeItem item) const;
  RenameOutcome RenameArea(TreeItem item, std::string_view text);
  // Deletes an area that has no children; roots and other items are never
  // deleted here. True when deleted.
  bool DeleteArea(TreeItem item);
  // Stores a new client under `parent` (an area or a root), made by `fill`
  // from a fresh record; DVRClientFt 1, event 48; the new client is selected.
  // kNoItem when the table refuses it (full, empty or taken name).
  TreeItem AddClient(TreeItem parent, const std::function<void(PASS_CLIENT_INFO&)>& fill);
  // Changes the client `name` with `edit` under the table's lock and re-keys
  // it when the name changed; DVRClientFt 3 with the old and new name, event
  // 50 or 51. False when the client is gone or the new name is taken.
  bool EditClient(std::string_view name, const std::function<void(PASS_CLIENT_INFO&)>& edit);
  // Moves the client `name` under `target`. No event, no library call.
  bool MoveClient(std::string_view name, TreeItem target);
  // Removes the client `name`; DVRClientFt 2, event 49; the DVR root is
  // selected. The caller closes an online client's connection first.
  bool DeleteClient(std::string_view name);
  // The item of the client called `name` (any case), kNoItem when none.
  TreeItem FindClient(std::string_view name) const;

  // ---- Login state (console thread, from the connection layer's posts) ----
  // Marks every online client offline: record fields cleared, tree image 2
  // and parameter 0, DVRClientFt 7. Returns the names and addresses of the
  // clients that were online.
  std::vector<std::pair<std::string, std::string>> MarkAllOffline();

 private:
  std::string Label(const UiText& def) const { return Text(lookup_, def); }
  void LogClientEvent(EventCode code, std::string_view principal, const PASS_CLIENT_INFO* rec);

  DirectoryFile file_;
  AccountLibrary& library_;
  EventLog& log_;
  const platform::Clock& clock_;
  const TextLookup lookup_;
  AreaTable areas_;
  ClientTable clients_;
  DirectoryTree tree_;
  TreeRoots roots_;
  std::atomic<bool> changed_{false};
};

}  // namespace kex::gatekeep::console
