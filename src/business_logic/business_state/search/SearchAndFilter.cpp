/*
 * Holds the search text and the credential filter in two values created at first use. Both are
 * given an empty function and no dependencies, so they take what setSearch(), resetFilter() or
 * another caller sets.
 */
#include "business_logic/business_state/search/SearchAndFilter.h"

CascadeValueNotifier<QString>& searchState() {
    static CascadeValueNotifier<QString> value(QString(), {}, {}, QStringLiteral("searchState"));
    return value;
}

void setSearch(const QString& text) { searchState().setValue(text); }

CascadeValueNotifier<CredentialFilterPtr>& credentialFilterState() {
    static CascadeValueNotifier<CredentialFilterPtr> value(std::make_shared<const CredentialFilter>(), {}, {},
                                                           QStringLiteral("credentialFilterState"));
    return value;
}

void resetFilter() {
    credentialFilterState().setValue(std::make_shared<const CredentialFilter>(CredentialFilter::none()));
}
