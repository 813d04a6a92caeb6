#pragma once

// The folder trees and flat folder lists of the current vault, derived from its
// content lists, the search texts and the filter:
// - filteredCredentials: the vault screen's tree, narrowed by the filter and
//   the search text;
// - rootFolderTreeState: the whole vault (no filter, no search);
// - flatFolderListState: every folder of rootFolderTreeState, one row each,
//   the root first, depth first;
// - flatFilteredFolderListState: the folder pickers' rows, the folders of the
//   vault narrowed by the folder search. It reads folderListState without
//   listing it: rootFolderTreeState depends on that list, so it is recomputed
//   whenever the folders change.
// Every recompute publishes a new tree or list (compared by identity).

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"
#include "business_logic/business_to_ui_model/CredentialElementWithDepthAndFoldState.h"
#include "business_logic/services/folder_tree/FolderTree.h"

#include <memory>
#include <vector>

using FolderTreePtr = std::shared_ptr<const FolderTree>;
using FolderRowList = std::shared_ptr<const std::vector<CredentialElementWithDepthAndFoldState>>;

CascadeValueNotifier<FolderTreePtr>& filteredCredentials();
CascadeValueNotifier<FolderTreePtr>& rootFolderTreeState();
CascadeValueNotifier<FolderRowList>& flatFolderListState();
CascadeValueNotifier<FolderRowList>& flatFilteredFolderListState();
