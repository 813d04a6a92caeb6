/*
 * Makes texts of an HTTP answer fit to show, by masking the values in requestSecrets.
 */
#include "business_logic/external_models/tessaryn_api_response/TessarynApiResponse.h"

#include "business_logic/services/foundation/SecretMasking.h"
#include "business_logic/services/foundation/TextForm.h"

QString TessarynApiResponse::masked(const QString& textOfAnswer) const {
    return maskEchoedValues(textOfAnswer, requestSecrets);
}

// The body is masked before shownServerBody cuts it; cut first, a secret split at the limit would
// no longer match.
QString TessarynApiResponse::toString() const {
    return TextForm(QStringLiteral("TessarynApiResponse"))
        .field("url", url)
        .field("body", shownServerBody(masked(body)))
        .field("statusCode", statusCode)
        .field("reasonPhrase", masked(reasonPhrase))
        .str();
}
