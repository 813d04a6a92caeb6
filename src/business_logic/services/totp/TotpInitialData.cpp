/*
 * Writes the link data as text through TextForm, leaving the key's part to the descriptor's own
 * toString.
 */
#include "business_logic/services/totp/TotpInitialData.h"

#include "business_logic/services/foundation/TextForm.h"

QString TotpInitialData::toString() const {
    return TextForm(QStringLiteral("TotpInitialData"))
        .field("issuer", issuer)
        .field("accountName", accountName)
        .raw("totp", totp.toString())
        .str();
}
