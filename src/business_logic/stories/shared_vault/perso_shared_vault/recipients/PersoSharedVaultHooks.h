#pragma once

// The hooks of the access screen of a personal shared vault. Each is a small
// object owned by its widget that follows, from its construction to its
// destruction, the current vault and the state of the current personal
// vault, and emits changed() when what it gives changes.

#include "business_logic/business_state/vault_list/VaultHooks.h"
#include "business_logic/external_models/perso_shared_vault_dto/SharedVaultDTO.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

// This user's recipient index in the element's shared vault: none without a
// current personal vault, while it is locked, when the shared vault is not in
// it, or while the shared vault's log does not name this user yet.
class UseMyRecipientIndex : public QObject {
    Q_OBJECT
public:
    explicit UseMyRecipientIndex(QString elementId, QObject* parent = nullptr);
    const std::optional<int64_t>& value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    QString m_elementId;
    std::optional<int64_t> m_value;
    UsePersoVaultState m_state;
};

// The element's shared vault (name and recipients) as the current personal
// vault's unlocked state shows it; none without one, while it is locked, or
// when the shared vault is not in it.
class UsePersoSharedVault : public QObject {
    Q_OBJECT
public:
    explicit UsePersoSharedVault(QString elementId, QObject* parent = nullptr);
    const std::optional<SharedVaultDTO>& value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    QString m_elementId;
    std::optional<SharedVaultDTO> m_value;
    UsePersoVaultState m_state;
};
