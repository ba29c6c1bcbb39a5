// The directory shown as a tree: the three roots, the placement of every area
// and client when the tree is built from the tables, and the look-ups the
// console's commands make between tree items and table records.
//
// The tables store tree handles as the identity of areas: an area record holds
// its own item and its parent's, a client record its own item and its parent's.
// Handles read from the data file are those of an earlier tree, so building the
// tree maps every stored handle to a new one and writes the new handles back.
//
// Thread-safety: the functions here run on the thread that owns the tree (the
// console's window thread). They take one table lock at a time, never both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "gatekeep/directory/directory_tables.h"
#include "gatekeep/directory/directory_tree.h"

namespace kex::gatekeep {

// The texts of the three roots, in the language shown.
struct RootTexts {
  std::string dvr = "DVR List";
  std::string emap = "EMap Server List";
  std::string control_center = "Control Center List";
};

// The three root items of a built tree.
struct TreeRoots {
  TreeItem dvr = kNoItem;
  TreeItem emap = kNoItem;
  TreeItem control_center = kNoItem;

  // The root that holds clients (or areas) of `type`: EMap servers and control
  // centers have their own roots; every other type sits under the DVR root.
  TreeItem ForType(int type) const;
};

// Appends the three roots to the top level of `tree` (DVR, EMap, Control
// Center; image 0, parameter 0, bold; the DVR root selected), then places every
// area with a name and every client, sorted under its parent:
//  - an area stored with parent 0 goes under the root of its type; an area
//    with a parent goes under the area whose stored item is that parent, once
//    that area is placed, whatever order the records are stored in;
//  - an area whose parent is never placed (gone, or itself unplaced) is not
//    shown; it stays in the table with `pending` 1 and its stored handles;
//  - a client goes under the placed area whose stored item is its stored
//    parent, else under the root of its type (image 2, parameter 0).
// Every placed record gets its new `treeItem` and `parentItem` (0 for an area
// under a root), `pending` 0. The roots end up expanded.
// Does not empty the tree: a caller that rebuilds deletes every item first.
// Takes the area table's lock, then the client table's, one after the other.
TreeRoots BuildTree(DirectoryTree& tree, AreaTable& areas, ClientTable& clients,
                    const RootTexts& texts = RootTexts());

// The root whose label equals `name` without regard to case (DVR, EMap, then
// Control Center), else the item of the area named `name`; kNoItem when there
// is neither. An area that is not shown in the tree (see BuildTree) is not found.
TreeItem FindAreaOrRoot(const DirectoryTree& tree, const TreeRoots& roots, const AreaTable& areas,
                        std::string_view name);

// The client type that `item` holds: kNoItem and the DVR root 0, the EMap root
// 2, the Control Center root 3; any other item the `areaType` of the area whose
// name is the item's label, 0 when there is none.
int AreaTypeOfItem(const DirectoryTree& tree, const TreeRoots& roots, const AreaTable& areas, TreeItem item);

// `numbered` with its first "%d" replaced by `n` (the number is appended after
// a space when there is no "%d"). Nothing else in the text is interpreted.
std::string FormatNumbered(std::string_view numbered, int n);

// The name of a new area: `base` when `taken` refuses it, else `numbered`
// formatted with 1, 2, 3, ... (FormatNumbered), each cut to kMaxNameLength
// bytes, the first that `taken` refuses. Empty when every candidate up to one
// more than the largest directory is taken (e.g. the number is cut off).
std::string DefaultAreaName(std::string_view base, std::string_view numbered,
                            const std::function<bool(std::string_view)>& taken);

// DefaultAreaName with the console's texts ("Area", "Area %d" by default) and
// the roots' labels and the area table (shown or not) as the taken names.
std::string DefaultAreaName(const DirectoryTree& tree, const TreeRoots& roots, const AreaTable& areas,
                            std::string_view base = "Area", std::string_view numbered = "Area %d");

}  // namespace kex::gatekeep
