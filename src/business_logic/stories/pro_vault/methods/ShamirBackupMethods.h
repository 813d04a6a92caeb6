#pragma once

// The Shamir backup of a Pro vault's master password: what the vault checks
// before it hands its password to a configuration (the chain of signed
// configuration changes from the one it already trusts), how the shares are
// made and sealed to their holders, and how a shareholder's device opens its
// shares for an approved recovery. The vault orchestrator runs these steps
// with its own state (the trusted footprint of its content, its sharing key
// pair, its master password) and server calls.

#include "business_logic/external_models/shamir/ShamirChangeSignature.h"
#include "business_logic/external_models/shamir/ShamirConfigForEndUser.h"
#include "business_logic/external_models/shamir/ShamirHolderShare.h"
#include "business_logic/services/cryptography/Base64KeyPair.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class ShamirBackupMethods {
public:
    // The most shares one backup may make: a configuration asking for more is refused.
    static constexpr int64_t kMaxTotalShares = 10000;
    // The configurations are fetched again at most once in this many seconds, unless forced.
    static constexpr int64_t kRecheckIntervalSeconds = 3600;

    // The hourly gate on the orchestrator's lastShamirConfigsCheckDate: true
    // when the configurations are to be fetched now (forced, never checked, or
    // the last check more than kRecheckIntervalSeconds before now), and then
    // records now. The time is recorded before the fetch, so a failed fetch
    // also waits an hour unless forced.
    static bool _shouldRecheckShamirConfigs(std::optional<DateTimeValue>& lastShamirConfigsCheckDate,
                                            bool forceConfigRecheck, const DateTimeValue& now);

    // The configurations oldest first (by creation instant; equal dates keep their order).
    static std::vector<ShamirConfigForEndUser> sortedByCreatedAt(std::vector<ShamirConfigForEndUser> configs);

    // The last configuration of the chain that can be trusted, starting from
    // the trusted footprint (a configuration's change text, none when the
    // vault never trusted one). Raises IncorrectShamirConfigChainException
    // with the reason of the first fault found. `configs` oldest first, not empty.
    static ShamirConfigForEndUser _verifyConfigChain(const std::vector<ShamirConfigForEndUser>& configs,
                                                     const std::optional<QString>& trustedFootprint);

    // The text a shareholder signs to approve or refuse a configuration change:
    // {"configChange":<change text>,"shamirConfigId":<id>,"signedAt":<date text>,"approved":<bool>},
    // compact, only '"', '\' and control characters escaped.
    static QString signedChangeText(const QString& rawChange, int64_t shamirConfigId, const QString& signedAt,
                                    bool approved);

    // Whether the signature verifies, with that signing public key, over the
    // signed text of the configuration's change: built first with the
    // "signedAt" text as received, then with the text of the parsed date.
    // A malformed key or signature does not verify.
    static bool isSignatureValid(const ShamirConfigForEndUser& config, const ShamirChangeSignature& signature,
                                 const QString& signingPublicKey);

    // The master password split into the sum of the holders' share counts with
    // the configuration's threshold, handed out in holder order (the first
    // holder gets the first nbShares shares, and so on), each share sealed to
    // its holder's sharing public key. ShamirSharingError for counts the split
    // refuses, a negative share count or more than kMaxTotalShares shares;
    // CryptoInputError for a holder key that is not a 32-byte base64 key.
    static std::vector<ShamirHolderShare> makeHolderShares(const QString& masterPassword,
                                                           const ShamirConfigForEndUser& config);
    // The same from the password's UTF-8 bytes (TessarynProApi::masterPassword()).
    static std::vector<ShamirHolderShare> makeHolderShares(QByteArrayView masterPasswordUtf8,
                                                           const ShamirConfigForEndUser& config);

    // Each sealed share opened with the vault's sharing key pair and sealed
    // again to the requester's recovery public key, in the same order. Every
    // opened text is read as a share (ShamirSecretSharing::readShare) before
    // any is sealed: the same key pair opens shared-vault keys, which are
    // never handed out this way (ShamirSharingError). A share that does not
    // open raises (CryptoLibraryError, CryptoInputError).
    static std::vector<QString> openShares(const std::vector<QString>& closedShares, const QString& recoveryPublicKey,
                                           const Base64KeyPair& sharingKeyPair);

    // The text sent with a broken-chain alert: the JSON array of every fetched
    // configuration (ShamirConfigForEndUser::toMap), in the order given.
    static QString brokenChainAlertText(const std::vector<ShamirConfigForEndUser>& configs);
    // The log line of a broken chain, followed by the stored footprint.
    static QString brokenChainLogLine(const std::optional<QString>& trustedFootprint);
};

// The hourly gate of the configuration check with its own clock and date
// (see ShamirBackupMethods::_shouldRecheckShamirConfigs).
class ShamirConfigsCheckGate {
public:
    using Clock = std::function<DateTimeValue()>;

    // The clock defaults to DateTimeValue::now.
    explicit ShamirConfigsCheckGate(Clock clock = {});

    // True when the configurations are to be fetched now: forced, never
    // checked, or the last check more than an hour ago. Records now when true.
    bool _shouldRecheckShamirConfigs(bool forceConfigRecheck);

    const std::optional<DateTimeValue>& lastShamirConfigsCheckDate() const { return m_lastCheck; }

private:
    Clock m_clock;
    std::optional<DateTimeValue> m_lastCheck;
};
