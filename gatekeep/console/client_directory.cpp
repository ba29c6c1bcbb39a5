/*
 * Keeps the console's client directory: an area table and a client table, the tree that shows
 * both, and the library's DVR list, all in step. Each record stores the tree item it is shown as,
 * and lookups check that link. Changes to a client update the tree first, then the table (the tree
 * item is deleted again if the table refuses), and only then the library and the event log. Every
 * change calls MarkChanged. RebuildTree recreates every item and roots_, so tree items held from
 * before become invalid.
 */
#include "gatekeep/console/client_directory.h"

#include "platform/text.h"

namespace kex::gatekeep::console {

namespace text = platform::text;

namespace {

// The area table is built with the three root labels, in the order DVR, e-map and control center.
std::vector<std::string> RootTextsOf(const TextLookup& lookup) {
  return {Text(lookup, texts::kRootDvr), Text(lookup, texts::kRootEmap), Text(lookup, texts::kRootControlCenter)};
}

}  // namespace

ClientDirectory::ClientDirectory(DirectoryFile file, AccountLibrary& library, EventLog& log,
                                 const platform::Clock& clock, TextLookup lookup)
    : file_(std::move(file)),
      library_(library),
      log_(log),
      clock_(clock),
      lookup_(std::move(lookup)),
      areas_(RootTextsOf(lookup_)) {}

void ClientDirectory::RebuildTree() {
  // Observers hear of one replacement, not of every item.
  DirectoryTree::Update update(tree_);
  tree_.DeleteAll();
  // The root labels are looked up again here, so the rebuilt tree uses the current texts.
  RootTexts texts{Label(texts::kRootDvr), Label(texts::kRootEmap), Label(texts::kRootControlCenter)};
  roots_ = BuildTree(tree_, areas_, clients_, texts);
}

// Only DVR records are counted. For example, with 3 DVRs locally and 2 in the library, every
// record of any type is announced, then one synchronise follows, and the result is true. An equal
// count sends nothing.
bool ClientDirectory::ReconcileDvrCount() {
  const std::vector<PASS_CLIENT_INFO> all = clients_.Snapshot();
  int32_t dvrs = 0;
  for (const PASS_CLIENT_INFO& rec : all) {
    if (rec.clientType == kClientDvr) ++dvrs;
  }
  if (dvrs == library_.DvrClientCount()) return false;
  for (const PASS_CLIENT_INFO& rec : all) {
    library_.ClientFt(kClientFtAnnounce, ClientKind(rec.clientType), RecordName(rec));
  }
  library_.ClientFt(kClientFtSynchronise, 0, std::nullopt);
  return true;
}

ItemKind ClientDirectory::KindOf(TreeItem item) const {
  const std::optional<TreeImage> image = tree_.Image(item);
  if (!image) return ItemKind::kNone;
  // Kinds are told apart by image alone: the root and area images, and any other image counts as a
  // client. An item with no image gives kNone.
  switch (*image) {
    case kImageRoot:
      return ItemKind::kRoot;
    case kImageArea:
      return ItemKind::kArea;
    default:
      return ItemKind::kClient;
  }
}

std::optional<PASS_CLIENT_INFO> ClientDirectory::ClientAt(TreeItem item) const {
  if (KindOf(item) != ItemKind::kClient) return std::nullopt;
  // Clients are found by label, and the record must point back at this same item. Otherwise
  // another item with the same label would be taken for this client.
  std::optional<PASS_CLIENT_INFO> rec = clients_.Find(*tree_.Label(item));
  if (!rec || rec->treeItem != item) return std::nullopt;
  return rec;
}

TreeItem ClientDirectory::ParentFor(TreeItem selected) const {
  switch (KindOf(selected)) {
    case ItemKind::kClient:
      // A client's parent is its root or area. With nothing selected, the DVR root is used; a
      // selected root or area is used as it is.
      return *tree_.Parent(selected);
    case ItemKind::kNone:
      return roots_.dvr;
    default:
      return selected;
  }
}

TreeItem ClientDirectory::FindTarget(std::string_view name, int type) const {
  for (TreeItem root : {roots_.dvr, roots_.emap, roots_.control_center}) {
    const std::optional<std::string_view> label = tree_.Label(root);
    // Roots match by label whatever their type, before any area is tried.
    if (label && text::EqualsIgnoreCase(*label, name)) return root;
  }
  const TreeItem item = FindAreaOrRoot(tree_, roots_, areas_, name);
  if (item == kNoItem || KindOf(item) != ItemKind::kArea) return kNoItem;
  // An area is accepted only when it is in the tree and of the requested type.
  return TypeOf(item) == type ? item : kNoItem;
}

std::vector<std::string> ClientDirectory::AreaNamesOfType(int type) const {
  std::vector<std::string> names;
  for (const PASS_GRUOP_INFO& rec : areas_.Snapshot()) {
    // Areas still pending, and areas not found in the tree, are left out of the list.
    if (rec.areaType != type || rec.pending != 0) continue;
    const std::string_view name = RecordName(rec);
    if (FindAreaOrRoot(tree_, roots_, areas_, name) != kNoItem) names.emplace_back(name);
  }
  return names;
}

std::string ClientDirectory::RootLabel(int type) const {
  const std::optional<std::string_view> label = tree_.Label(roots_.ForType(type));
  // A root without a label gives an empty text.
  return label ? std::string(*label) : std::string();
}

TreeItem ClientDirectory::AddArea(TreeItem selected) {
  const TreeItem parent = ParentFor(selected);
  if (KindOf(parent) != ItemKind::kRoot && KindOf(parent) != ItemKind::kArea) return kNoItem;
  const std::string name =
      DefaultAreaName(tree_, roots_, areas_, Label(texts::kAreaName), Label(texts::kAreaNameNumbered));
  // An empty generated name means no area is added.
  if (name.empty()) return kNoItem;
  PASS_GRUOP_INFO rec{};
  // parentItem is 0 for an area placed directly under a root.
  rec.parentItem = KindOf(parent) == ItemKind::kArea ? parent : 0;
  rec.areaType = static_cast<uint8_t>(TypeOf(parent));
  text::CopyToField(rec.name, name);
  const TreeItem item = tree_.Insert(parent, name, kImageArea);
  rec.treeItem = item;
  // The tree item is inserted first so its handle can be stored in the record. If the table
  // refuses, the item is deleted so the tree matches the table.
  if (areas_.Add(rec) != TableResult::kOk) {
    tree_.Delete(item);
    return kNoItem;
  }
  tree_.Select(item);
  MarkChanged();
  return item;
}

bool ClientDirectory::CanRename(TreeItem item) const {
  if (KindOf(item) != ItemKind::kArea) return false;
  // Only areas can be renamed, and the default area never can, whatever the case of its label.
  return !text::EqualsIgnoreCase(*tree_.Label(item), Label(texts::kDefaultArea));
}

RenameOutcome ClientDirectory::RenameArea(TreeItem item, std::string_view new_text) {
  if (!CanRename(item)) return RenameOutcome::kRefused;
  const std::string old_name(*tree_.Label(item));
  // An empty edit cancels the rename of a named area; only an item whose label was already empty
  // is removed.
  if (new_text.empty()) {
    if (!old_name.empty()) return RenameOutcome::kUnchanged;
    tree_.Delete(item);
    return RenameOutcome::kRemoved;
  }
  const std::string name(text::Truncate(new_text, kMaxNameLength));
  const TreeItem holder = FindAreaOrRoot(tree_, roots_, areas_, name);
  const std::optional<PASS_GRUOP_INFO> same = areas_.Find(name);
  const bool other_area = same && !text::EqualsIgnoreCase(RecordName(*same), old_name);
  // A clash is either a tree item other than this one, or a table record of another area; a change
  // of case alone is allowed.
  if ((holder != kNoItem && holder != item) || other_area) return RenameOutcome::kNameExists;
  // An area that is only in the tree has no record to rename, so only its label changes.
  if (areas_.Find(old_name)) {
    const TableResult r = areas_.Rename(old_name, name);
    if (r != TableResult::kOk) return RenameOutcome::kNameExists;
  }
  tree_.SetLabel(item, name);
  MarkChanged();
  return RenameOutcome::kRenamed;
}

bool ClientDirectory::DeleteArea(TreeItem item) {
  // Only areas with no children are deleted; the selection then goes to the DVR root.
  if (KindOf(item) != ItemKind::kArea || tree_.HasChildren(item)) return false;
  areas_.Remove(*tree_.Label(item));
  tree_.Delete(item);
  tree_.Select(roots_.dvr);
  MarkChanged();
  return true;
}

void ClientDirectory::LogClientEvent(EventCode code, std::string_view principal, const PASS_CLIENT_INFO* rec) {
  EventClient client{};
  // The client part carries the record's name and login IP, and is passed only when a record is
  // given.
  if (rec != nullptr) client = EventClient{RecordName(*rec), text::FieldView(rec->loginIP)};
  // A lost event (recording off, no database) does not undo the change.
  (void)log_.LogEvent(code, principal, std::nullopt, rec != nullptr ? &client : nullptr);
}

TreeItem ClientDirectory::AddClient(TreeItem parent, const std::function<void(PASS_CLIENT_INFO&)>& fill) {
  const ItemKind kind = KindOf(parent);
  if (kind != ItemKind::kRoot && kind != ItemKind::kArea) return kNoItem;
  // Once the table holds kMaxClients records, nothing more is added.
  if (clients_.size() >= ClientTable::kMaxClients) return kNoItem;
  PASS_CLIENT_INFO rec = MakeClientRecord(platform::LocalNow(clock_));
  fill(rec);
  // Type, parent, online state and handles are set after fill, so fill cannot change them. The
  // type comes from the parent.
  rec.clientType = static_cast<int16_t>(TypeOf(parent));
  rec.parentItem = parent;
  rec.online = 0;
  rec.linkHandle = rec.connHandle = 0;
  const std::string name(RecordName(rec));
  // A record left without a name gets no tree item and no table entry.
  if (name.empty()) return kNoItem;
  const TreeItem item = tree_.Insert(parent, name, kImageClientOffline);
  rec.treeItem = item;
  if (clients_.Add(rec) != TableResult::kOk) {
    tree_.Delete(item);
    return kNoItem;
  }
  // The library and the log hear of the client only after the table has accepted it.
  library_.ClientFt(kClientFtAdd, ClientKind(rec.clientType), name);
  LogClientEvent(EventCode::kClientAdded, name, &rec);
  tree_.SetExpanded(parent, true);
  tree_.Select(item);
  MarkChanged();
  return item;
}

bool ClientDirectory::EditClient(std::string_view name, const std::function<void(PASS_CLIENT_INFO&)>& edit) {
  const std::optional<PASS_CLIENT_INFO> before = clients_.Find(name);
  if (!before) return false;
  const std::string old_name(RecordName(*before));
  PASS_CLIENT_INFO after{};
  // The edited record is copied out of Modify so the tree, the library and the log see its values
  // after the edit.
  const TableResult r = clients_.Modify(old_name, [&](PASS_CLIENT_INFO& rec) {
    edit(rec);
    after = rec;
  });
  if (r != TableResult::kOk) return false;
  const std::string new_name(RecordName(after));
  tree_.SetLabel(after.treeItem, new_name);
  // The rename command is sent even when the name is unchanged.
  library_.ClientFt(kClientFtRename, ClientKind(after.clientType), old_name, new_name);
  // The comparison is case-sensitive, so a change of case alone is logged as a rename under the
  // old name.
  if (new_name == old_name) {
    LogClientEvent(EventCode::kClientEdited, new_name, &after);
  } else {
    LogClientEvent(EventCode::kClientRenamed, old_name, &after);
  }
  MarkChanged();
  return true;
}

bool ClientDirectory::MoveClient(std::string_view name, TreeItem target) {
  const ItemKind kind = KindOf(target);
  if (kind != ItemKind::kRoot && kind != ItemKind::kArea) return false;
  const std::optional<PASS_CLIENT_INFO> rec = clients_.Find(name);
  // The tree item is moved first; the record's parentItem follows, even when the target is a root.
  if (!rec || !tree_.Move(rec->treeItem, target)) return false;
  clients_.Modify(name, [&](PASS_CLIENT_INFO& r) { r.parentItem = target; });
  tree_.SetExpanded(target, true);
  MarkChanged();
  return true;
}

bool ClientDirectory::DeleteClient(std::string_view name) {
  const std::optional<PASS_CLIENT_INFO> rec = clients_.Find(name);
  if (!rec || !clients_.Remove(name)) return false;
  // The library and the log are given the stored name, not the text used for the lookup.
  const std::string stored(RecordName(*rec));
  tree_.Delete(rec->treeItem);
  library_.ClientFt(kClientFtRemove, ClientKind(rec->clientType), stored);
  LogClientEvent(EventCode::kClientDeleted, stored, &*rec);
  tree_.Select(roots_.dvr);
  MarkChanged();
  return true;
}

TreeItem ClientDirectory::FindClient(std::string_view name) const {
  const std::optional<PASS_CLIENT_INFO> rec = clients_.Find(name);
  // A record whose item is no longer in the tree gives kNoItem.
  return rec && tree_.Contains(rec->treeItem) ? rec->treeItem : kNoItem;
}

std::vector<std::pair<std::string, std::string>> ClientDirectory::MarkAllOffline() {
  std::vector<PASS_CLIENT_INFO> dropped;
  clients_.EditAll([&](const std::vector<PASS_CLIENT_INFO*>& recs) {
    for (PASS_CLIENT_INFO* rec : recs) {
      // Clients already offline are left alone and are not reported.
      if (rec->online == 0) continue;
      rec->online = 0;
      rec->linkHandle = 0;
      rec->connHandle = 0;
      dropped.push_back(*rec);
    }
  });
  std::vector<std::pair<std::string, std::string>> out;
  // The tree and the library are updated after EditAll returns, from copies of the changed
  // records. The result pairs each dropped name with its login IP.
  for (const PASS_CLIENT_INFO& rec : dropped) {
    tree_.SetImage(rec.treeItem, kImageClientOffline);
    tree_.SetParam(rec.treeItem, 0);
    library_.ClientFt(kClientFtOffline, ClientKind(rec.clientType), RecordName(rec));
    out.emplace_back(RecordName(rec), text::FieldView(rec.loginIP));
  }
  return out;
}

}  // namespace kex::gatekeep::console
