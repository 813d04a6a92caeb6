/*
 * Turns the state of a recovery request, the outcome of the last fetch and a given time into plain
 * content structures and texts that can be shown without further decisions. The page and the
 * summary both take their tag from one shared rule, so the same inputs give the same tag in both.
 * The title and the markup of the steps likewise share one step numbering. Apart from the
 * replaceable clock nothing here keeps state, and the content functions never read that clock
 * themselves: the caller passes the time in.
 */
#include "gui/pages/shamir/ShamirRecoveryModels.h"

#include "business_logic/services/DateFormatter.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/ExternalText.h"
#include "gui/widgets/DisplayHelpers.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// Formats in the locale chosen in the application, which can differ from the system's.
QString recoveryDateTimeOrDashes(const std::optional<DateTimeValue>& date) {
    if (!date) return QStringLiteral("--");
    return getLocalizedYMDHmDateTimeString(*date, QLocale(AppLocalizations::current().localeName()));
}

}  // namespace

// Returns a reference to the one static clock, so assigning through it changes the time for every
// later caller. The assigned function must not be empty, because calling an empty std::function
// throws.
std::function<DateTimeValue()>& shamirScreensClock() {
    static std::function<DateTimeValue()> clock = [] { return DateTimeValue::now(); };
    return clock;
}

// The order of the tests is the rule: a request both refused and expired reads as refused, and an
// approved one past its expiry reads as expired.
RecoveryTagRow recoveryTagRow(const ShamirRecoveryStatusCommonInfo& info, bool ready, bool fetchFailed,
                              const DateTimeValue& now) {
    if (info.isRefused)
        return {QCoreApplication::translate("ShamirRecovery", "Request refused by trusted persons"), StatusTagType::red,
                false};
    if (info.isExpiredAt(now))
        return {QCoreApplication::translate("ShamirRecovery", "Password recovery request expired"), StatusTagType::red,
                false};
    if (ready)
        return {QCoreApplication::translate("ShamirRecovery", "Password recovery approved"), StatusTagType::green,
                false};
    // Reached only when no final state applies, so a failed refresh never hides a refusal, an
    // expiry or an approval already known.
    if (fetchFailed) return {QCoreApplication::translate("ShamirRecovery", "Unknown error"), StatusTagType::red, false};
    // The only row with pending set; the summary relies on it to show its last update line.
    return {QCoreApplication::translate("ShamirRecovery", "Password recovery request pending"), StatusTagType::blue,
            true};
}

RecoveryPageContent recoveryPageContent(bool hasVault, const ShamirRecoveryStatus* status, bool fetchFailed,
                                        const DateTimeValue& now) {
    RecoveryPageContent content;
    // The default content already has the blank view.
    if (!hasVault) return content;
    // Points into *status rather than copying. It stays null for a null status and for the
    // alternatives that carry no request.
    const ShamirRecoveryStatusCommonInfo* info = nullptr;
    bool ready = false;
    if (status) {
        if (const auto* missing = std::get_if<MissingShares>(status)) info = missing;
        if (const auto* readyStatus = std::get_if<RecoveryReady>(status)) {
            info = readyStatus;
            ready = true;
        }
    }
    if (!info) {
        content.view = RecoveryPageView::options;
        // Tested before the status, so a failed fetch wins even over an earlier "not available"
        // answer. With a request present this branch is not reached, and the failure can only show
        // in the tag.
        if (fetchFailed)
            content.fallback = FallbackSectionState::fetchFailed;
        else if (!status)
            content.fallback = FallbackSectionState::loading;
        else if (std::holds_alternative<RecoveryNotAvailable>(*status))
            content.fallback = FallbackSectionState::notAvailable;
        else
            content.fallback = FallbackSectionState::notStarted;
        return content;
    }
    content.view = RecoveryPageView::recovery;
    content.step = ready ? RecoverySteps::ready : RecoverySteps::pendingValidation;
    content.tag = recoveryTagRow(*info, ready, fetchFailed, now);
    // Expiry changes the buttons but not the step: an approved request that has expired stays at
    // step 3, offers restart instead of unlock, and its outlined button closes instead of
    // cancelling.
    const bool expired = info->isExpiredAt(now);
    content.showsRestart = expired;
    content.showsUnlock = !expired && ready;
    content.closeIsCancel = !expired && !info->isRefused;
    return content;
}

QString recoveryCloseLabel(bool closeIsCancel) {
    return closeIsCancel ? QCoreApplication::translate("ShamirRecovery", "Cancel the password recovery request")
                         : QCoreApplication::translate("ShamirRecovery", "Close the password recovery request");
}

RecoverySummaryContent recoverySummaryContent(const ShamirRecoveryStatusCommonInfo& info, bool ready,
                                              const std::optional<DateTimeValue>& fetchedAt, bool fetchFailed,
                                              bool isSummary, const DateTimeValue& now) {
    RecoverySummaryContent content;
    content.tag = recoveryTagRow(info, ready, fetchFailed, now);
    content.showsLastUpdate = content.tag.pending;
    content.lastUpdate = recoveryDateTimeOrDashes(fetchedAt);
    // In summary mode a refused request shows its request date in place of its expiry, and any
    // other shows only the expiry. Outside summary mode both lines appear.
    content.showsRequestDate = !isSummary || info.isRefused;
    content.requestDate = recoveryDateTimeOrDashes(info.createdAt);
    content.showsExpiry = !(info.isRefused && isSummary);
    content.expiryDate = recoveryDateTimeOrDashes(info.expiryDate);
    if (info.expiryDate && !info.isRefused)
        content.remaining = QStringLiteral(" (") +
                            remainingTimeFromDate(*info.expiryDate, AppLocalizations::current(), now) +
                            QStringLiteral(")");
    content.showsSupportEmail = !isSummary;
    content.supportEmail = info.supportEmail ? externalDisplayText(*info.supportEmail) : QStringLiteral("--");
    return content;
}

// Counts from 1; the "/3" of the title and the order of the texts in recoveryStepsMarkup depend on
// these numbers.
int recoveryStepNumber(RecoverySteps step) {
    switch (step) {
    case RecoverySteps::newMasterPassword: return 1;
    case RecoverySteps::pendingValidation: return 2;
    case RecoverySteps::ready: return 3;
    }
    return 1;
}

QString recoveryStepsTitle(RecoverySteps step) {
    QString title;
    switch (step) {
    case RecoverySteps::newMasterPassword:
        title = QCoreApplication::translate("ShamirRecovery", "Choose your <blue>new master password</blue>");
        break;
    case RecoverySteps::pendingValidation:
        title = QCoreApplication::translate("ShamirRecovery",
                                            "The <blue>fallback recovery protocol</blue> is currently in progress");
        break;
    case RecoverySteps::ready:
        title =
            QCoreApplication::translate("ShamirRecovery", "The recovery of your vault has been <blue>approved</blue>");
        break;
    }
    // The counter is added after translation, so translators never handle it: pendingValidation
    // ends in " (2/3)".
    return title + QStringLiteral(" (") + QString::number(recoveryStepNumber(step)) + QStringLiteral("/3)");
}

QString recoveryStepsMarkup(RecoverySteps step) {
    const int n = recoveryStepNumber(step);
    // Each text starts with a colon because it directly follows the bold "Step k" heading.
    const QString steps[] = {
        QCoreApplication::translate(
            "ShamirRecovery",
            ": Choose your new master password (that will be used to unlock your vault if the recovery succeeds)."),
        QCoreApplication::translate(
            "ShamirRecovery",
            ": The trusted persons designated by your administrators will receive a notification and will need to "
            "approve your recovery request. This may take a little time."),
        QCoreApplication::translate(
            "ShamirRecovery",
            ": Once approved, you will be able to log in with the master password defined at step 1."),
    };
    QString markup;
    if (n == 1)
        markup += QCoreApplication::translate(
                      "ShamirRecovery",
                      "<bold>Important</bold>: You are about to initiate the recovery protocol for your vault.") +
                  QStringLiteral("<br/><br/>");
    // With n = 2, step 1 is wrapped in the opacity tag, step 2 gets " (now)" and step 3 stays
    // plain. The opening and closing tags need the same k < n test to remain balanced.
    for (int k = 1; k <= 3; ++k) {
        if (k < n) markup += QStringLiteral("<opacity08>");
        markup += QStringLiteral("<bold>") + QCoreApplication::translate("ShamirRecovery", "Step") + QLatin1Char(' ') +
                  QString::number(k);
        if (k == n)
            markup += QStringLiteral(" (") + QCoreApplication::translate("ShamirRecovery", "now") + QLatin1Char(')');
        markup += QStringLiteral("</bold>") + steps[k - 1];
        if (k < n) markup += QStringLiteral("</opacity08>");
        markup += QStringLiteral("<br/>");
    }
    return markup;
}
