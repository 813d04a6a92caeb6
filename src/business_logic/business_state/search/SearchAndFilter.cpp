#include "business_logic/business_state/search/SearchAndFilter.h"

CascadeValueNotifier<QString>& searchState() {
    static CascadeValueNotifier<QString> value(QString(), {}, {}, QStringLiteral("searchState"));
    return value;
}

void setSearch(const QString& text) { searchState().setValue(text); }

CascadeValueNotifier<QString>& folderSearchState() {
    static CascadeValueNotifier<QString> value(QString(), {}, {}, QStringLiteral("folderSearchState"));
    return value;
}

void setFolderSearch(const QString& text) { folderSearchState().setValue(text); }

CascadeValueNotifier<CredentialFilterPtr>& credentialFilterState() {
    static CascadeValueNotifier<CredentialFilterPtr> value(std::make_shared<const CredentialFilter>(), {}, {},
                                                           QStringLiteral("credentialFilterState"));
    return value;
}

void resetFilter() {
    credentialFilterState().setValue(std::make_shared<const CredentialFilter>(CredentialFilter::none()));
}

CredentialFilter applyFilterChange(const CredentialFilter& current, const CredentialFilterChange& change) {
    const std::optional<bool> weak = change.showWeakPasswords;
    const std::optional<bool> veryWeak = change.showVeryWeakPasswords;
    const std::optional<bool> accounts = change.showInternetAccounts;
    const std::optional<bool> codes = change.showSecureCodes;
    const std::optional<bool> shared = change.showSharedItems;
    const std::optional<bool> unshared = change.showUnsharedItems;

    CredentialFilterChange adjusted = change;
    if (weak == true || veryWeak == true) {
        adjusted.showInternetAccounts = true;
        adjusted.showSecureCodes = false;
    }
    if (accounts == true) adjusted.showSecureCodes = false;
    if (accounts == false) {
        adjusted.showSecureCodes = false;
        adjusted.showWeakPasswords = false;
        adjusted.showVeryWeakPasswords = false;
    }
    if (codes == true) {
        adjusted.showInternetAccounts = false;
        adjusted.showWeakPasswords = false;
        adjusted.showVeryWeakPasswords = false;
    }
    if (!unshared && shared == true) adjusted.showUnsharedItems = false;
    if (!shared && unshared == true) adjusted.showSharedItems = false;

    CredentialFilter next = current;
    const auto take = [](bool& flag, const std::optional<bool>& given) {
        if (given) flag = *given;
    };
    take(next.hideRootElements, adjusted.hideRootElements);
    take(next.showUnsharedItems, adjusted.showUnsharedItems);
    take(next.showSharedItems, adjusted.showSharedItems);
    take(next.showInternetAccounts, adjusted.showInternetAccounts);
    take(next.showSecureCodes, adjusted.showSecureCodes);
    take(next.showWeakPasswords, adjusted.showWeakPasswords);
    take(next.showVeryWeakPasswords, adjusted.showVeryWeakPasswords);
    take(next.searchInFolderNames, adjusted.searchInFolderNames);
    take(next.searchInCredentialNames, adjusted.searchInCredentialNames);
    take(next.searchInUrlOrigins, adjusted.searchInUrlOrigins);
    take(next.searchInLogins, adjusted.searchInLogins);
    take(next.searchInNotes, adjusted.searchInNotes);
    return next;
}

void setFilter(const CredentialFilterChange& change) {
    const CredentialFilterPtr current = credentialFilterState().value();
    credentialFilterState().setValue(std::make_shared<const CredentialFilter>(applyFilterChange(*current, change)));
}
