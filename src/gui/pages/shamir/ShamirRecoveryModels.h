#pragma once

// What the Shamir recovery screens show, computed apart from the widgets,
// with the time given (shamirScreensNow() on the screens):
//
// - recoveryTagRow: the tag of a request, first match of refused, expired,
//   ready, fetch failed, else pending;
// - recoveryPageContent: the view of the forgotten-password page (nothing
//   without a Pro vault of that index, the options before a request, the
//   request's view while one exists), its step, tag and buttons;
// - recoverySummaryContent: the lines of a request's summary block, in
//   summary mode (the vault list) or not (the page);
// - recoveryStepsTitle and recoveryStepsMarkup: the steps explanation, in the
//   markup of RoundedColoredBox (constant texts only).

#include "business_logic/external_models/shamir/ShamirRecoveryStatus.h"
#include "business_logic/services/foundation/DateTimeValue.h"
#include "gui/pages/shamir/StatusTag.h"

#include <QString>

#include <functional>
#include <optional>

// The time of the expiry checks of the screens (tests set it).
std::function<DateTimeValue()>& shamirScreensClock();
inline DateTimeValue shamirScreensNow() { return shamirScreensClock()(); }

enum class RecoverySteps { newMasterPassword, pendingValidation, ready };

struct RecoveryTagRow {
    QString label;
    StatusTagType type = StatusTagType::blue;
    bool pending = false;
    bool operator==(const RecoveryTagRow&) const = default;
};

RecoveryTagRow recoveryTagRow(const ShamirRecoveryStatusCommonInfo& info, bool ready, bool fetchFailed,
                              const DateTimeValue& now);

enum class RecoveryPageView { blank, options, recovery };
enum class FallbackSectionState { fetchFailed, loading, notAvailable, notStarted };

struct RecoveryPageContent {
    RecoveryPageView view = RecoveryPageView::blank;
    // The options view's fallback section.
    FallbackSectionState fallback = FallbackSectionState::loading;
    // The request's view.
    RecoverySteps step = RecoverySteps::pendingValidation;
    RecoveryTagRow tag;
    bool showsRestart = false;
    bool showsUnlock = false;
    // The outlined button cancels (true: neither expired nor refused) or closes.
    bool closeIsCancel = true;
};

RecoveryPageContent recoveryPageContent(bool hasVault, const ShamirRecoveryStatus* status, bool fetchFailed,
                                        const DateTimeValue& now);
QString recoveryCloseLabel(bool closeIsCancel);

struct RecoverySummaryContent {
    RecoveryTagRow tag;
    bool showsLastUpdate = false;
    QString lastUpdate;
    bool showsRequestDate = false;
    QString requestDate;
    bool showsExpiry = false;
    QString expiryDate;
    // " (" remaining ")", shown in red.
    std::optional<QString> remaining;
    bool showsSupportEmail = false;
    QString supportEmail;
};

RecoverySummaryContent recoverySummaryContent(const ShamirRecoveryStatusCommonInfo& info, bool ready,
                                              const std::optional<DateTimeValue>& fetchedAt, bool fetchFailed,
                                              bool isSummary, const DateTimeValue& now);

int recoveryStepNumber(RecoverySteps step);
QString recoveryStepsTitle(RecoverySteps step);
QString recoveryStepsMarkup(RecoverySteps step);
