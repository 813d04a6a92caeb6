#pragma once

// Queries over the element lists of an unlocked vault's state, shared by the
// personal and the Pro states.

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"

#include <QSet>
#include <QString>

#include <vector>

// The elements whose parent is exactly parentID, in list order.
std::vector<FolderStatePtr> elementsWithParentID(const std::vector<FolderStatePtr>& list, const QString& parentID);
std::vector<SecureCodeStatePtr> elementsWithParentID(const std::vector<SecureCodeStatePtr>& list,
                                                     const QString& parentID);
std::vector<ConnectorAccountStatePtr> elementsWithParentID(const std::vector<ConnectorAccountStatePtr>& list,
                                                           const QString& parentID);
std::vector<InternetAccountStatePtr> elementsWithParentID(const std::vector<InternetAccountStatePtr>& list,
                                                          const QString& parentID);

// True when some folder at any depth below folderId is a folder of a shared
// vault (its identifier holds "/"). alreadyCheckedFolders, when given, holds
// folders not to explore again and receives those explored. Each folder is
// explored at most once, so a cycle of parents ends the walk; the walk uses no
// recursion, so a deep chain of folders cannot exhaust the stack.
bool hasSharedVaultChild(const std::vector<FolderStatePtr>& folders, const QString& folderId,
                         QSet<QString>* alreadyCheckedFolders = nullptr);
