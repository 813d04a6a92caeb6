/*
 * Turns recipient-addition events into recipient records, makes changed copies of a shared vault
 * and writes both as text, the vault's form nesting the recipients' own forms.
 */
#include "business_logic/external_models/perso_shared_vault_dto/SharedVaultDTO.h"

#include "business_logic/services/foundation/TextForm.h"

#include <QStringList>

PersoSharedVaultRecipient PersoSharedVaultRecipient::fromEvent(const SharedVaultRecipientAdditionEvent& event) {
    return {event.idx, event.name, event.serverId};
}

QString PersoSharedVaultRecipient::toString() const {
    return TextForm(QStringLiteral("PersoSharedVaultRecipient"))
        .field("idx", idx)
        .field("name", name)
        .field("serverId", serverId)
        .str();
}

// A present but empty value still counts as given: std::nullopt with an empty vector keeps the
// name and clears the recipients. Moving is fine here because both parameters are the function's
// own copies.
SharedVaultDTO SharedVaultDTO::copyWith(std::optional<QString> newName,
                                        std::optional<std::vector<PersoSharedVaultRecipient>> newRecipients) const {
    return {newName ? std::move(*newName) : name, newRecipients ? std::move(*newRecipients) : recipients};
}

QString SharedVaultDTO::toString() const {
    QStringList list;
    for (const auto& r : recipients) list.append(r.toString());
    return TextForm(QStringLiteral("SharedVaultDTO"))
        .field("name", name)
        .raw("recipients", QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']'))
        .str();
}
