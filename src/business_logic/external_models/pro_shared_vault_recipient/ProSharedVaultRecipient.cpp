/*
 * Reads the two kinds of shared-vault recipient from server maps and writes them as text. An
 * identifier must be a JSON integer in both, and only the access level may be missing.
 */
#include "business_logic/external_models/pro_shared_vault_recipient/ProSharedVaultRecipient.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

ProSharedVaultRecipientWithEmail ProSharedVaultRecipientWithEmail::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ProSharedVaultRecipientWithEmail");
    ProSharedVaultRecipientWithEmail r;
    r.id = jsonread::requiredStrictInt(obj, "id");
    r.email = jsonread::requiredString(obj, "email");
    // The optional is passed on as it is, leaving the fallback to blind access to fromName rather
    // than to this reader.
    r.accessLevel = AccessLevel::fromName(jsonread::optionalString(obj, "accessLevel"));
    return r;
}

QString ProSharedVaultRecipientWithEmail::toString() const {
    return TextForm(QStringLiteral("ProSharedVaultRecipientWithEmail"))
        .field("id", id)
        .field("email", email)
        .field("accessLevel", accessLevel.toString())
        .str();
}

ProSharedVaultRecipientWithPublicKey ProSharedVaultRecipientWithPublicKey::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ProSharedVaultRecipientWithPublicKey");
    // Braced initialisers run left to right, so id is checked before publicKey.
    return {jsonread::requiredStrictInt(obj, "id"), jsonread::requiredString(obj, "publicKey")};
}

QString ProSharedVaultRecipientWithPublicKey::toString() const {
    return TextForm(QStringLiteral("ProSharedVaultRecipientWithPublicKey"))
        .field("id", id)
        .field("publicKey", publicKey)
        .str();
}
