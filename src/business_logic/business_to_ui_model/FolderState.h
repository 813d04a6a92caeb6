#pragma once

// A folder of the vault's tree. isSharedVault: the folder is the root of a
// shared vault. A folder is never a one-element shared vault.

#include "business_logic/business_to_ui_model/CredentialElementState.h"

#include <optional>

struct FolderDTO;

class FolderState : public CredentialElementState {
public:
    struct Fields {
        QString id;
        QString name;
        QString parentID;
        bool isSharedVault = false;
    };
    // Every argument optional: an absent one keeps the current value.
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> parentID;
        std::optional<QString> name;
    };

    explicit FolderState(Fields fields);

    // The record's identifier, name, parent and isSharedVault.
    static std::shared_ptr<const FolderState> fromDTO(const FolderDTO& dto);
    // Keeps isSharedVault; the copy is a plain FolderState.
    std::shared_ptr<const FolderState> copyWith(const Changes& changes) const;

    bool isSharedVault() const { return m_isSharedVault; }

private:
    bool m_isSharedVault;
};

using FolderStatePtr = std::shared_ptr<const FolderState>;
