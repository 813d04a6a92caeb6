#pragma once

// What the Shamir approval screens show, computed apart from the widgets:
//
// - shamirBannerContent: the banner of requests to approve (alerts in their
//   order, the change line, one request inline or several as bullets, and
//   whether "Show" appears); empty, the banner takes no room.
// - initialShamirTab and shamirApprovalPageTitle: the page's first tab and title.
// - configDescriptionRows: the lines of a configuration's description, with
//   the struck values of what a change removes and the security and
//   resilience levels of the configuration (ShamirConfigFootprint).
//
// Texts from the server (e-mails, bank and configuration names, support
// addresses) are given as externalDisplayText, for plain-text labels.

#include "business_logic/external_models/shamir/ShamirConfigFootprint.h"
#include "business_logic/external_models/shamir/ShamirRecoveryToApprove.h"
#include "gui/pages/shamir/StatusTag.h"
#include "gui/widgets/MessageBoxes.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct ShamirBannerContent {
    std::vector<SecurityAlertType> alerts;
    bool showsChangesLine = false;
    // One request: the text that follows the heading on its line.
    std::optional<QString> inlineRequest;
    // Two or more: one bullet line each.
    QStringList requestBullets;
    bool showsButton = false;
    bool isEmpty() const { return alerts.empty() && !showsChangesLine && !inlineRequest && requestBullets.isEmpty(); }
};

ShamirBannerContent shamirBannerContent(const std::vector<ShamirRecoveryToApprove>& requests, std::size_t changeCount,
                                        bool chainIntegrityBroken, bool sharingKeyChanged, bool signingKeyChanged);
// " email - bank" of a request (externalDisplayText on both).
QString shamirRequestLine(const ShamirRecoveryToApprove& request);

enum class ShamirTabs { recoveryRequests, configChange };

ShamirTabs initialShamirTab(std::size_t requestCount, std::size_t changeCount);
QString shamirApprovalPageTitle(std::size_t changeCount);

struct ShamirLevelRows {
    QColor color;
    QString level;
    QStringList explanations;
};

ShamirLevelRows securityRows(ShamirConfigSecurity security);
ShamirLevelRows resilienceRows(ShamirConfigResilience resilience, int64_t margin);

struct ConfigDescriptionRows {
    QString title;
    QString tagLabel;
    StatusTagType tagType = StatusTagType::blue;
    // No configuration: "--" and nothing more.
    bool absent = false;
    QString creationDate;
    std::optional<QString> struckConsensus;
    QString consensus;
    ShamirLevelRows security;
    QStringList struckShareholders;
    QStringList shareholders;
    ShamirLevelRows resilience;
    std::optional<QString> struckSupportEmail;
    QString supportEmail;
};

inline const QColor kShamirLevelRed{0xE5, 0x3E, 0x3E};
inline const QColor kShamirLevelOrange{0xDD, 0x6B, 0x20};
inline const QColor kShamirLevelTeal{0x38, 0xB2, 0xAC};

ConfigDescriptionRows configDescriptionRows(const std::optional<ShamirConfigFootprint>& config,
                                            const std::optional<ShamirConfigFootprint>& previousConfig, bool isCurrent,
                                            const std::map<QString, QString>& allBanksMap,
                                            const std::map<int64_t, QString>& shareholderEmails);
