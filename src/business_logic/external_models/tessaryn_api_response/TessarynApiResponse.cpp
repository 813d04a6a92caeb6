#include "business_logic/external_models/tessaryn_api_response/TessarynApiResponse.h"

#include "business_logic/services/foundation/TextForm.h"

QString TessarynApiResponse::toString() const {
    return TextForm(QStringLiteral("TessarynApiResponse"))
        .field("url", url)
        .field("body", body.left(500))
        .field("statusCode", statusCode)
        .field("reasonPhrase", reasonPhrase)
        .str();
}
