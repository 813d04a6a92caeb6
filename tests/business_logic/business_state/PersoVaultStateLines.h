/*
 * Walks the lists of an unlocked vault state in a fixed sequence, from cards to shared vault
 * placements, and joins the fields of each element with '|'. Optional values go through one helper
 * that marks absence, while boolean properties are appended as words when set. Tests compare the
 * result with literal text or lines they build themselves, so the order of lists and fields is a
 * contract: a change here must be matched in PlainReplay::lines().
 */
#pragma once

// Test support: a personal vault state as text, one line per element in list
// order ("folder|1_2|Work|0_0"), so that a whole state compares in one
// assertion with a readable difference.

#include "business_logic/business_state/PersoVaultState.h"

#include "support/QtPrinters.h"

#include <QStringList>

// Tells an absent value from an empty one: no note prints "-", an empty note prints nothing
// between its separators.
inline QString persoStateLineOf(const std::optional<QString>& value) { return value ? *value : QStringLiteral("-"); }

inline QStringList persoStateLines(const PersoVaultStateUnlocked& s) {
    QStringList lines;
    // Brings its own leading '|', so an unset flag leaves no trace, not even an empty field.
    const auto flag = [](bool set, const char* text) { return set ? QStringLiteral("|") + QLatin1String(text) : QString(); };
    for (const CreditCardDTO& c : s.creditCards)
        lines << QStringList{"card", c.id, c.cardTitle, c.cardNumber, c.nameOnCard, c.expiryDate.toIso8601(),
                             c.postalCode, persoStateLineOf(c.cvv)}
                     .join(u'|');
    for (const IbanDTO& i : s.ibans)
        lines << QStringList{"iban", i.id, i.ibanTitle, i.ibanNumber, i.bic, i.holderName}.join(u'|');
    for (const DeviceDTO& d : s.devices)
        lines << QStringList{"device", QString::number(d.index), d.name, d.appVersion, d.creationDate.toIso8601()}
                     .join(u'|');
    // A shared vault's root folder comes out as "folder|1_80/0_0|Team 0|0_0|shared vault".
    for (const FolderStatePtr& f : s.folders)
        lines << QStringList{"folder", f->id(), f->name(), f->parentID()}.join(u'|') +
                     flag(f->isSharedVault(), "shared vault") + flag(f->isOneElementSharedVault(), "one element");
    for (const SecureCodeStatePtr& c : s.secureCodes)
        lines << QStringList{"code", c->id(), c->name(), c->parentID(), c->code(), persoStateLineOf(c->note())}.join(u'|') +
                     flag(c->isOneElementSharedVault(), "one element");
    // Brackets keep the URL list readable as one field, "[]" when empty. Of the strength, just its
    // presence shows, as "rated".
    for (const InternetAccountStatePtr& a : s.internetAccounts)
        lines << QStringList{"account", a->id(), a->name(), a->parentID(), u'[' + a->urls().join(u',') + u']',
                             a->login(), a->password(), persoStateLineOf(a->note()),
                             a->totp() ? a->totp()->secret : QStringLiteral("-")}
                         .join(u'|') +
                     flag(a->strength().has_value(), "rated") + flag(a->isOneElementSharedVault(), "one element");
    // Account data is reduced to its number of entries, "data:0" when empty, so a change in its
    // contents alone does not show.
    for (const ConnectorAccountStatePtr& a : s.connectorAccounts)
        lines << QStringList{"connector", a->id(), a->name(), a->parentID(), a->url(), a->userId(), a->password(),
                             persoStateLineOf(a->note()), QStringLiteral("data:%1").arg(a->accountData().size())}
                         .join(u'|') +
                     flag(a->isOneElementSharedVault(), "one element");
    for (const TrustedContactDTO& c : s.trustedContacts)
        lines << QStringList{"contact", c.id, c.name, persoStateLineOf(c.serverVaultID),
                             c.invitationPending ? QStringLiteral("pending") : QStringLiteral("confirmed")}
                         .join(u'|') +
                     flag(c.hasMyDataBackup, "has my data") + flag(c.iHaveHisDataBackup, "I have his data") +
                     flag(c.hasMyMasterPasswordBackup, "has my password") +
                     flag(c.iHaveHisMasterPasswordBackup, "I have his password");
    // The index is filled in first, then name and server id in a single arg call, so a name
    // containing "%3" is not itself substituted. Without recipients the line ends in "[]".
    for (const auto& [id, vault] : s.sharedVaults) {
        QStringList recipients;
        for (const PersoSharedVaultRecipient& r : vault.recipients)
            recipients << QStringLiteral("%1:%2:%3").arg(r.idx).arg(r.name, r.serverId);
        lines << QStringList{"shared vault", id, vault.name, u'[' + recipients.join(u',') + u']'}.join(u'|');
    }
    // "placed|1_81|1_3" means that shared vault 1_81 sits in folder 1_3.
    for (const auto& [id, folder] : s.sharedVaultParentMap) lines << QStringList{"placed", id, folder}.join(u'|');
    return lines;
}
