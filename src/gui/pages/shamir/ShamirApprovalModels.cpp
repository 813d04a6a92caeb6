/*
 * Turns recovery requests, configuration changes and configurations into texts, flags and colours
 * that are ready to show, without touching a widget. A banner is worked out from the requests, a
 * count of changes and three alert flags. A configuration's description is put together from its
 * own footprint, the footprint before it and the maps that resolve banks and e-mails. Nothing is
 * kept between calls, so a caller has to ask again when its data changes. Server texts leave here
 * through externalDisplayText but not HTML-escaped, so a rich-text label needs its caller to
 * escape them.
 */
#include "gui/pages/shamir/ShamirApprovalModels.h"

#include "business_logic/services/DateFormatter.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/ExternalText.h"

#include <QCoreApplication>
#include <QLocale>

#include <set>

namespace {

// The no-break spaces keep the bullet attached to the first word when a label wraps the line.
QString shamirBullet(const QString& line) { return QStringLiteral("\u00A0\u2022\u00A0") + line; }

// Only a missing value becomes "--"; one that is present but empty still goes through
// externalDisplayText.
QString shamirOrDashes(const std::optional<QString>& value) {
    return value ? externalDisplayText(*value) : QStringLiteral("--");
}

// Serves both the bank map with its text keys and the e-mail map with its vault ids. An unknown
// key gives nullopt and adds no entry.
template <class Map, class Key>
std::optional<QString> shamirLookUp(const Map& map, const Key& key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

// With minShares 2 and three shareholders this reads "Minimum 2 trusted person(s) among 3
// designated."
QString shamirConsensusLine(const ShamirConfigFootprint& config) {
    return QCoreApplication::translate("ShamirApproval", "Minimum %1 trusted person(s) among %2 designated.")
        .arg(QString::number(config.minShares), QString::number(config.shareholders.size()));
}

// The e-mail is looked up by vault id and the bank by its public id, each on its own. If only the
// bank is unknown, the line is the e-mail followed by " - --", so the person still appears.
QString shamirShareholderLine(const ShamirShareholderFootprint& shareholder,
                              const std::map<QString, QString>& allBanksMap,
                              const std::map<int64_t, QString>& shareholderEmails) {
    return shamirBullet(shamirOrDashes(shamirLookUp(shareholderEmails, shareholder.vaultId)) + QStringLiteral(" - ") +
                        shamirOrDashes(shamirLookUp(allBanksMap, shareholder.vaultBankPublicId)));
}

}  // namespace

// Starts directly with the e-mail; the space that parts it from the banner's heading is added by
// shamirBannerContent.
QString shamirRequestLine(const ShamirRecoveryToApprove& request) {
    return externalDisplayText(request.email) + QStringLiteral(" - ") + externalDisplayText(request.bankName);
}

// The order of the three checks is the order in which the alerts appear. One request and two
// changes give the changes line, an inline request, no bullets and the button.
ShamirBannerContent shamirBannerContent(const std::vector<ShamirRecoveryToApprove>& requests, std::size_t changeCount,
                                        bool chainIntegrityBroken, bool sharingKeyChanged, bool signingKeyChanged) {
    ShamirBannerContent content;
    if (chainIntegrityBroken) content.alerts.push_back(SecurityAlertType::shamirConfigChainIntegrityBroken);
    if (sharingKeyChanged) content.alerts.push_back(SecurityAlertType::sharingPublicKeyChanged);
    if (signingKeyChanged) content.alerts.push_back(SecurityAlertType::signingPublicKeyChanged);
    content.showsChangesLine = changeCount > 0;
    if (requests.size() == 1) {
        content.inlineRequest = QStringLiteral(" ") + shamirRequestLine(requests.front());
    } else if (requests.size() >= 2) {
        for (const auto& request : requests) content.requestBullets.append(shamirBullet(shamirRequestLine(request)));
    }
    // Alerts alone bring no button, because the button leads to things to answer and there are
    // none.
    content.showsButton = !requests.empty() || changeCount > 0;
    return content;
}

// Changes come first only when they are all there is: 0 requests and 2 changes open configChange,
// while 1 and 2, or 0 and 0, open recoveryRequests.
ShamirTabs initialShamirTab(std::size_t requestCount, std::size_t changeCount) {
    return requestCount == 0 && changeCount > 0 ? ShamirTabs::configChange : ShamirTabs::recoveryRequests;
}

QString shamirApprovalPageTitle(std::size_t changeCount) {
    return changeCount > 0 ? QCoreApplication::translate("ShamirApproval", "Requests linked to the fallback procedure")
                           : QCoreApplication::translate("ShamirApproval", "Fallback unlocking requests");
}

ShamirLevelRows securityRows(ShamirConfigSecurity security) {
    switch (security) {
    case ShamirConfigSecurity::none:
        return {kShamirLevelRed,
                QCoreApplication::translate("ShamirApproval", "Insufficient security."),
                {QCoreApplication::translate("ShamirApproval",
                                             "Every trusted person will be able to unlock any vault on their own!")}};
    case ShamirConfigSecurity::low:
        return {kShamirLevelOrange, QCoreApplication::translate("ShamirApproval", "Moderate security."), {}};
    case ShamirConfigSecurity::good:
        return {kShamirLevelTeal, QCoreApplication::translate("ShamirApproval", "Good security."), {}};
    case ShamirConfigSecurity::verygood:
        return {kShamirLevelTeal, QCoreApplication::translate("ShamirApproval", "Very good security."), {}};
    case ShamirConfigSecurity::extreme:
        return {kShamirLevelOrange,
                QCoreApplication::translate("ShamirApproval", "Extremely secure, but probably not very practical."),
                {}};
    }
    // Reached only by a value outside the enumerators above; it is shown as the worst level rather
    // than as a good one.
    return {kShamirLevelRed, QCoreApplication::translate("ShamirApproval", "Insufficient security."), {}};
}

// The margin is used only by the verygood text: a margin of 3 gives "in the absence of 3 trusted
// persons". The other levels have fixed sentences.
ShamirLevelRows resilienceRows(ShamirConfigResilience resilience, int64_t margin) {
    switch (resilience) {
    case ShamirConfigResilience::none:
        return {
            kShamirLevelRed,
            QCoreApplication::translate("ShamirApproval", "No resilience."),
            {QCoreApplication::translate(
                 "ShamirApproval", "The absence of a single trusted person prevents from using the fallback protocol."),
             QCoreApplication::translate("ShamirApproval",
                                         "The fallback protocol cannot be used to unlock a trusted person's vault.")}};
    case ShamirConfigResilience::low:
        return {kShamirLevelOrange,
                QCoreApplication::translate("ShamirApproval", "Low resilience."),
                {QCoreApplication::translate(
                    "ShamirApproval",
                    "The protocol can be used even in the absence of one trusted person, except if the vault to "
                    "unlock belongs to another trusted person.")}};
    case ShamirConfigResilience::good:
        return {kShamirLevelTeal,
                QCoreApplication::translate("ShamirApproval", "Good resilience."),
                {QCoreApplication::translate(
                    "ShamirApproval",
                    "The protocol can be used even in the absence of one trusted person and including to unlock "
                    "another trusted person's vault.")}};
    case ShamirConfigResilience::verygood:
        return {kShamirLevelTeal,
                QCoreApplication::translate("ShamirApproval", "Very good resilience."),
                {QCoreApplication::translate("ShamirApproval",
                                             "The protocol can be used even in the absence of %1 trusted persons.")
                     .arg(margin)}};
    }
    return {kShamirLevelRed, QCoreApplication::translate("ShamirApproval", "No resilience."), {}};
}

// The previous configuration only feeds the struck fields, so passing nullopt gives a plain
// description with nothing struck.
ConfigDescriptionRows configDescriptionRows(const std::optional<ShamirConfigFootprint>& config,
                                            const std::optional<ShamirConfigFootprint>& previousConfig, bool isCurrent,
                                            const std::map<QString, QString>& allBanksMap,
                                            const std::map<int64_t, QString>& shareholderEmails) {
    ConfigDescriptionRows rows;
    rows.tagLabel = isCurrent ? QCoreApplication::translate("ShamirApproval", "Current")
                              : QCoreApplication::translate("ShamirApproval", "New");
    rows.tagType = isCurrent ? StatusTagType::blue : StatusTagType::orange;
    // Without a configuration the previous one is not looked at, and the remaining fields keep
    // their defaults. The caller must check absent before it shows them.
    if (!config) {
        rows.title = QCoreApplication::translate("ShamirApproval", "No fallback protocol");
        rows.absent = true;
        return rows;
    }
    rows.title = QCoreApplication::translate("ShamirApproval", "Fallback protocol %1")
                     .arg(externalDisplayText(config->configName));
    const QLocale locale(AppLocalizations::current().localeName());
    rows.creationDate = getLocalizedYMDSlashDateString(config->createdAt, locale);
    rows.consensus = shamirConsensusLine(*config);
    rows.security = securityRows(config->security());
    for (const auto& shareholder : config->shareholders)
        rows.shareholders.append(shamirShareholderLine(shareholder, allBanksMap, shareholderEmails));
    rows.resilience = resilienceRows(config->resilience(), config->margin());
    rows.supportEmail = externalDisplayText(config->supportEmail);
    if (previousConfig) {
        // Either number is enough to strike the whole line: going from 2 of 3 to 2 of 4 strikes "2
        // among 3". Swapping one person for another leaves it unstruck.
        if (previousConfig->minShares != config->minShares ||
            previousConfig->shareholders.size() != config->shareholders.size())
            rows.struckConsensus = shamirConsensusLine(*previousConfig);
        // Persons are matched by vault id alone. From vaults 1, 2, 3 to 1, 2, 4, only 3 is struck,
        // and 4 appears as an ordinary line.
        std::set<int64_t> kept;
        for (const auto& shareholder : config->shareholders) kept.insert(shareholder.vaultId);
        for (const auto& shareholder : previousConfig->shareholders) {
            if (!kept.count(shareholder.vaultId))
                rows.struckShareholders.append(shamirShareholderLine(shareholder, allBanksMap, shareholderEmails));
        }
        if (previousConfig->supportEmail != config->supportEmail)
            rows.struckSupportEmail = externalDisplayText(previousConfig->supportEmail);
    }
    return rows;
}
