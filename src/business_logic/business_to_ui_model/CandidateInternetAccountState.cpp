/*
 * Builds the text form with name, urls and login as plain fields; the password is named without
 * its value even being handed over.
 */
#include "business_logic/business_to_ui_model/CandidateInternetAccountState.h"

#include "business_logic/services/foundation/TextForm.h"

QString CandidateInternetAccountState::toString() const {
    return TextForm(QStringLiteral("CandidateInternetAccountState"))
        .field("name", name)
        .field("urls", urls)
        .field("login", login)
        .secret("password")
        .secret("note", note)
        .secret("totp", totp)
        .str();
}
