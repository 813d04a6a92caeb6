/*
 * Turns one shareholder's sealed shares into a JSON object, and into a log text that hides them.
 */
#include "business_logic/external_models/shamir/ShamirHolderShare.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

Json ShamirHolderShare::toJson() const {
    Json out = Json::object();
    out["holderId"] = holderId;
    Json shares = Json::array();
    // Keeps the order of closedShares; with no shares the key is still written, as an empty array.
    for (const auto& s : closedShares) shares.push_back(toStd(s));
    out["closedShares"] = std::move(shares);
    return out;
}

QString ShamirHolderShare::toString() const {
    return TextForm(QStringLiteral("ShamirHolderShare")).field("holderId", holderId).secret("closedShares").str();
}
