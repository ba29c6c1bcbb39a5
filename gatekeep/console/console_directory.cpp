// The console's directory commands: selection, areas, clients, move and find.
#include "gatekeep/console/client_dialogs.h"
#include "gatekeep/console/console_controller.h"
#include "platform/text.h"

namespace kex::gatekeep::console {

CommandResult ConsoleController::Select(TreeItem item) {
  if (locked()) return CommandResult::kLocked;
  // kNoItem is accepted and clears the selection; an item the tree does not hold is refused and
  // the selection stays as it was.
  if (item != kNoItem && !directory_->tree().Contains(item)) return CommandResult::kRefused;
  directory_->tree().Select(item);
  return CommandResult::kDone;
}

DirectoryButtons ConsoleController::Buttons() const {
  DirectoryButtons b;
  // A locked console returns the buttons as default-constructed, with no changes made.
  if (locked()) return b;
  const TreeItem item = directory_->tree().selected();
  switch (directory_->KindOf(item)) {
    case ItemKind::kClient:
      b.remove = b.edit = b.find = true;
      break;
    case ItemKind::kArea:
      b.add_area = b.add_client = b.find = true;
      // An area can be removed only while it has no children, so a user cannot delete areas that
      // still hold clients or sub-areas.
      b.remove = !directory_->tree().HasChildren(item);
      break;
    case ItemKind::kRoot:
      b.add_area = b.add_client = b.find = true;
      break;
    case ItemKind::kNone:
      break;
  }
  return b;
}

CommandResult ConsoleController::AddArea() {
  if (locked()) return CommandResult::kLocked;
  return directory_->AddArea(directory_->tree().selected()) != kNoItem ? CommandResult::kDone
                                                                       : CommandResult::kRefused;
}

bool ConsoleController::BeginRename(TreeItem item) {
  // The directory is marked changed as soon as the edit begins, even if the rename is then refused
  // or abandoned.
  if (locked() || !directory_->CanRename(item)) return false;
  directory_->MarkChanged();
  return true;
}

RenameOutcome ConsoleController::EndRename(TreeItem item, std::string_view text) {
  if (locked()) return RenameOutcome::kRefused;
  const RenameOutcome outcome = directory_->RenameArea(item, text);
  if (outcome == RenameOutcome::kNameExists) {
    // The name shown in the message is cut to kMaxNameLength, the same limit as a stored name.
    const std::string name(platform::text::Truncate(text, kMaxNameLength));
    Show(Text(options_.lookup, texts::kNameExists, {name}), MessageIcon::kExclamation);
  }
  return outcome;
}

CommandResult ConsoleController::DeleteSelected() {
  if (locked()) return CommandResult::kLocked;
  const TreeItem item = directory_->tree().selected();
  switch (directory_->KindOf(item)) {
    case ItemKind::kArea:
      // Areas are deleted without a question; DeleteArea decides whether the deletion is allowed.
      return directory_->DeleteArea(item) ? CommandResult::kDone : CommandResult::kRefused;
    case ItemKind::kClient:
      break;
    default:
      return CommandResult::kRefused;
  }
  const std::optional<PASS_CLIENT_INFO> rec = directory_->ClientAt(item);
  if (!rec) return CommandResult::kRefused;
  // Whether the client is online is read from its tree image, and this picks which confirmation
  // text is shown.
  const bool online = directory_->tree().Image(item) == kImageClientOnline;
  if (!Ask(T(online ? texts::kDeleteOnline : texts::kAreYouSure))) return CommandResult::kCancelled;
  const std::string name(RecordName(*rec));
  // An online client is disconnected and logged, and taken off the online list before its record
  // goes, so no live connection points to a deleted client.
  if (online) {
    services_.listener->CloseClient(rec->linkHandle, rec->connHandle);
    LogEvent(EventCode::kClientDisconnected, name);
    online_.Remove(name);
  }
  // The listener forgets the client's login whether or not it was online.
  services_.listener->ForgetLogin(name);
  return directory_->DeleteClient(name) ? CommandResult::kDone : CommandResult::kFailed;
}

CommandResult ConsoleController::AddClient() {
  if (locked()) return CommandResult::kLocked;
  // Refused without a word at the limit.
  if (directory_->clients().size() >= ClientTable::kMaxClients) return CommandResult::kRefused;
  // ParentFor maps the selection to the item that will hold the new client; only a root or an area
  // is accepted as that parent.
  const TreeItem parent = directory_->ParentFor(directory_->tree().selected());
  const ItemKind kind = directory_->KindOf(parent);
  if (kind != ItemKind::kRoot && kind != ItemKind::kArea) return CommandResult::kRefused;
  ClientDirectory& dir = *directory_;
  ClientInfoDialog dialog = ClientInfoDialog::ForNew(
      dir.TypeOf(parent), [&dir](std::string_view name) { return dir.clients().Find(name).has_value(); },
      options_.lookup);
  if (!ui_.RunDialog(dialog)) return CommandResult::kCancelled;
  const TreeItem item = dir.AddClient(parent, [&](PASS_CLIENT_INFO& rec) { dialog.ApplyTo(rec); });
  return item != kNoItem ? CommandResult::kDone : CommandResult::kRefused;
}

CommandResult ConsoleController::EditClient() {
  if (locked()) return CommandResult::kLocked;
  const std::optional<PASS_CLIENT_INFO> rec = directory_->ClientAt(directory_->tree().selected());
  if (!rec) return CommandResult::kRefused;
  ClientDirectory& dir = *directory_;
  ClientInfoDialog dialog = ClientInfoDialog::ForRecord(
      *rec, [&dir](std::string_view name) { return dir.clients().Find(name).has_value(); }, options_.lookup);
  if (!ui_.RunDialog(dialog)) return CommandResult::kCancelled;
  // The record is looked up by the name captured before the dialog ran, so a rename in the dialog
  // still finds the old entry.
  return dir.EditClient(RecordName(*rec), [&](PASS_CLIENT_INFO& r) { dialog.ApplyTo(r); }) ? CommandResult::kDone
                                                                                           : CommandResult::kFailed;
}

CommandResult ConsoleController::MoveClient() {
  if (locked()) return CommandResult::kLocked;
  const std::optional<PASS_CLIENT_INFO> rec = directory_->ClientAt(directory_->tree().selected());
  if (!rec) return CommandResult::kRefused;
  const int type = rec->clientType;
  const std::string name(RecordName(*rec));
  // The dialog offers the root label and the areas of the client's own type, so a client can only
  // move inside its own type's tree.
  MoveClientDialog dialog(name, directory_->RootLabel(type), directory_->AreaNamesOfType(type), options_.lookup);
  if (!ui_.RunDialog(dialog)) return CommandResult::kCancelled;
  const std::string target_name = dialog.target();
  // The chosen name is resolved again by name and type; if no match is found, a stop message is
  // shown and the move is refused.
  const TreeItem target = directory_->FindTarget(target_name, type);
  if (target == kNoItem) {
    Show(Text(options_.lookup, texts::kAreaMissing, {target_name}), MessageIcon::kStop);
    return CommandResult::kRefused;
  }
  return directory_->MoveClient(name, target) ? CommandResult::kDone : CommandResult::kFailed;
}

CommandResult ConsoleController::FindClient() {
  if (locked()) return CommandResult::kLocked;
  FindClientDialog dialog;
  if (!ui_.RunDialog(dialog)) return CommandResult::kCancelled;
  const TreeItem item = directory_->FindClient(dialog.name);
  if (item == kNoItem) {
    Show(T(texts::kNoMatch), MessageIcon::kExclamation);
    return CommandResult::kRefused;
  }
  DirectoryTree& tree = directory_->tree();
  // The parent is expanded before selecting, so the found client is visible in the tree.
  tree.SetExpanded(*tree.Parent(item), true);
  tree.Select(item);
  return CommandResult::kDone;
}

}  // namespace kex::gatekeep::console
