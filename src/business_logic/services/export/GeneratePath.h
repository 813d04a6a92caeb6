#pragma once

// The folder path of an element, as the export writes it.

#include "business_logic/business_to_ui_model/FolderState.h"

#include <QString>

#include <span>

// The "/"-joined names of the folders from the top down to parentID, each
// name's "/" written as a backslash. Empty for "0_0", for an empty list and
// for an id that names no folder of the list (a folder whose parent is
// missing therefore gives a path starting with "/"). When the chain of parents
// above parentID loops, the path stops at the folder: a folder of the vault
// itself gives its name alone, a folder of a shared vault continues from that
// shared vault's root folder (a loop met at the root itself ends there).
QString generatePath(const QString& parentID, std::span<const FolderStatePtr> folders);
