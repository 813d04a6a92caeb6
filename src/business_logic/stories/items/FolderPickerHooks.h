#pragma once

// What the folder menu and the folder picker may offer: whether a folder may
// be shared, and which folders may not receive the elements being moved. Each
// as a pure function of the trees it reads, and as the screens' hook that
// follows them (its value recomputed and changed() emitted when it differs).

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/business_to_ui_model/CredentialElementWithDepthAndFoldState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class FolderTree;

// False for a folder inside a shared vault; otherwise true unless the folder's
// node in filteredTree (the tree as filtered and searched on screen) holds an
// element of a shared vault at any depth. A folder without a node may be shared.
bool canShareFolder(const FolderForDisplay& folder, const FolderTree* filteredTree);

// The user's level on an element or folder id.
using AccessLevelOf = std::function<AccessLevel(const QString& id)>;

// The ids of the folders (among folderRows) that none of the elements may go
// to, united over the elements: the element itself and its parent; a folder's
// sub-folders; every folder of a shared vault for a shared vault (one-element
// or root); for an element of a shared vault, by the user's level on it:
// everything (neither owner nor editor), the shared folders the user cannot
// write to (owner), every folder outside its own shared vault (editor); for
// an element of the vault, every shared folder when its node in filteredTree
// holds a shared element, else the shared folders the user cannot write to.
// levelOf is asked at most once per id.
QSet<QString> unusableFoldersForPicker(const std::vector<CredentialElementStatePtr>& elements,
                                       const std::vector<CredentialElementWithDepthAndFoldState>& folderRows,
                                       const FolderTree* filteredTree, const AccessLevelOf& levelOf);

// canShareFolder on filteredCredentials, followed.
class UseCanShareFolder : public QObject {
    Q_OBJECT
public:
    explicit UseCanShareFolder(std::shared_ptr<const FolderForDisplay> folder, QObject* parent = nullptr);
    bool value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    std::shared_ptr<const FolderForDisplay> m_folder;
    bool m_value = false;
    Subscription m_subscription;
};

// unusableFoldersForPicker over flatFolderListState (with filteredCredentials
// and the current vault's access levels), followed.
class UseUnusableFoldersForPicker : public QObject {
    Q_OBJECT
public:
    explicit UseUnusableFoldersForPicker(std::vector<CredentialElementStatePtr> elements, QObject* parent = nullptr);
    const QSet<QString>& value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    std::vector<CredentialElementStatePtr> m_elements;
    QSet<QString> m_value;
    Subscription m_subscription;
};
