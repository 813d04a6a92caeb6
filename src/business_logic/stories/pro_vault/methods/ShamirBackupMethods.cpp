/*
 * Backs up a Pro vault's master password by Shamir secret sharing. runShamirBackup fetches the
 * configurations, sorts them by creation date, follows the signed chain from the seed to the last
 * change that enough shares approved, then splits the password and uploads shares sealed for their
 * holders. The accepted configuration's footprint is stored in the vault's content before the
 * shares go up, and a later run must find it in the chain again. A persisted note of shares owed
 * makes a later run upload them. openShares serves recovery, opening shares and sealing them again
 * for a recovery key.
 */
#include "business_logic/stories/pro_vault/methods/ShamirBackupMethods.h"

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/SecretBuffer.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/pro_vault/shamir/ShamirSecretSharing.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

QString shamirChainConfigId(const ShamirConfigForEndUser& config) { return QString::number(config.id); }

// The signatures of a configuration, one per signer (the later one when a
// signer signed twice), in the order the signers first appear.
std::vector<const ShamirChangeSignature*> shamirLastSignatureOfEachSigner(const ShamirConfigForEndUser& config) {
    // The map keeps the last signature of each signer and the vector the order of first
    // appearance. Signers 7, 9, 7 give two entries, the third signature and then the second. The
    // pointers lead into config and must not outlive it.
    std::vector<int64_t> signers;
    std::map<int64_t, const ShamirChangeSignature*> lastOf;
    for (const ShamirChangeSignature& signature : config.changeSignatures) {
        if (lastOf.find(signature.holderVaultId) == lastOf.end()) signers.push_back(signature.holderVaultId);
        lastOf[signature.holderVaultId] = &signature;
    }
    std::vector<const ShamirChangeSignature*> result;
    result.reserve(signers.size());
    for (const int64_t signer : signers) result.push_back(lastOf[signer]);
    return result;
}

const ShamirShareholderFootprint* shamirShareholderOf(const ShamirConfigFootprint& footprint, int64_t vaultId) {
    for (const ShamirShareholderFootprint& holder : footprint.shareholders) {
        if (holder.vaultId == vaultId) return &holder;
    }
    return nullptr;
}

// a + b, held at the int64 bounds instead of overflowing.
int64_t shamirSaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    // An addition can only overflow when both numbers have the same sign, so the sign of b alone
    // picks the bound: INT64_MAX plus 1 gives INT64_MAX.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

}  // namespace

// Answers whether a check is due and, if so, records it in the caller's date. A check is due when
// forced, when none was made yet, or when more than the interval has passed; at exactly the
// interval it is not yet due.
bool ShamirBackupMethods::_shouldRecheckShamirConfigs(std::optional<DateTimeValue>& lastShamirConfigsCheckDate,
                                                      bool forceConfigRecheck, const DateTimeValue& now) {
    if (!forceConfigRecheck && lastShamirConfigsCheckDate.has_value() &&
        !lastShamirConfigsCheckDate->addMicroseconds(kRecheckIntervalSeconds * 1000000).isBefore(now)) {
        return false;
    }
    // Set before the check itself runs, so a check that fails later also counts, and the next
    // unforced one waits for the interval.
    lastShamirConfigsCheckDate = now;
    return true;
}

// The chain test compares neighbours, so it depends on this order. The stable sort leaves
// configurations with equal dates in the order they came.
std::vector<ShamirConfigForEndUser> ShamirBackupMethods::sortedByCreatedAt(std::vector<ShamirConfigForEndUser> configs) {
    std::stable_sort(configs.begin(), configs.end(), [](const ShamirConfigForEndUser& a, const ShamirConfigForEndUser& b) {
        return a.createdAt.isBefore(b.createdAt);
    });
    return configs;
}

// Returns the last configuration of the chain that gathered its approvals, which may be earlier
// than the newest one. Expects the oldest first. A broken link or a bad signature met on the way
// throws, while missing approvals merely end the walk.
ShamirConfigForEndUser ShamirBackupMethods::_verifyConfigChain(const std::vector<ShamirConfigForEndUser>& configs,
                                                               const std::optional<QString>& trustedFootprint) {
    if (configs.empty()) throw IncorrectShamirConfigChainException(QStringLiteral("Missing a seed config"));

    // Each configuration agrees with its own signed description.
    for (const ShamirConfigForEndUser& config : configs) {
        if (!config.isSelfMatching()) {
            throw IncorrectShamirConfigChainException(QStringLiteral("The config ") + shamirChainConfigId(config) +
                                                      QStringLiteral(" is not self matching."));
        }
    }

    // Each change names the description of the configuration before it.
    if (configs.front().change.previousShamirConfig.has_value()) {
        throw IncorrectShamirConfigChainException(QStringLiteral("Missing a seed config"));
    }
    for (std::size_t i = 1; i < configs.size(); ++i) {
        const auto& previous = configs[i].change.previousShamirConfig;
        if (!previous.has_value() || !(*previous == configs[i - 1].change.thisShamirConfig)) {
            throw IncorrectShamirConfigChainException(QStringLiteral("Change chain is broken at config ") +
                                                      shamirChainConfigId(configs[i]));
        }
    }

    // Each change approved by enough shares of the last accepted configuration.
    const ShamirConfigForEndUser* accepted = &configs.front();
    // The seed has no approvals to count, so it is compared with the stored footprint here; the
    // loop does this for the later ones.
    bool found = trustedFootprint.has_value() && accepted->rawChange == *trustedFootprint;
    for (std::size_t i = 1; i < configs.size(); ++i) {
        const ShamirConfigForEndUser& config = configs[i];
        int64_t approvals = 0;
        // Counting one signature per signer keeps the shares of a holder who signed twice from
        // being added twice.
        for (const ShamirChangeSignature* signature : shamirLastSignatureOfEachSigner(config)) {
            // Signers are looked up in the configuration in force before the change, so holders
            // the change brings in cannot approve it.
            const ShamirShareholderFootprint* signer =
                shamirShareholderOf(accepted->change.thisShamirConfig, signature->holderVaultId);
            if (!signer) {
                throw IncorrectShamirConfigChainException(
                    QStringLiteral("A signature of someone who was not entitled to sign was found for config ") +
                    shamirChainConfigId(config) + QLatin1Char('.'));
            }
            // A refusal must verify as well, although it adds nothing to the count.
            if (!isSignatureValid(config, *signature, signer->vaultSigningPubKey)) {
                throw IncorrectShamirConfigChainException(QStringLiteral("A signature could not be verified for config ") +
                                                          shamirChainConfigId(config) +
                                                          QStringLiteral(". Something has been tampered with."));
            }
            if (signature->approved) approvals = shamirSaturatingAdd(approvals, signer->nbShares);
        }
        // With minShares 3, approvals from holders of 2 and 1 shares reach 3 and the change is
        // accepted; if the second refuses, the count is 2 and the walk stops. The signatures of
        // later configurations are then not looked at.
        if (approvals < accepted->minShares) break;
        // Tested after the break, so a stored footprint that lies beyond the last accepted change
        // does not count as found.
        if (trustedFootprint.has_value() && config.rawChange == *trustedFootprint) found = true;
        accepted = &config;
    }

    if (!trustedFootprint.has_value()) {
        // Trust on first use: the server's seed is taken as it is.
        addLog(QStringLiteral("No Shamir config trusted yet for this vault: the seed config ") +
               shamirChainConfigId(configs.front()) + QStringLiteral(" is trusted on first use, and the chain up to config ") +
               shamirChainConfigId(*accepted) + QLatin1Char('.'));
        return *accepted;
    }
    if (found) return *accepted;
    throw IncorrectShamirConfigChainException(
        QStringLiteral("The trusted config stored in the vault was not found in the config chain, hence the config "
                       "chain cannot be trusted."));
}

QString ShamirBackupMethods::signedChangeText(const QString& rawChange, int64_t shamirConfigId, const QString& signedAt,
                                              bool approved) {
    // The signature covers this exact text, so a change to a key, to the form of a value or to the
    // compact writing makes signatures already given fail to verify.
    Json text = Json::object();
    text["configChange"] = toStd(rawChange);
    text["shamirConfigId"] = shamirConfigId;
    text["signedAt"] = toStd(signedAt);
    text["approved"] = approved;
    return QString::fromStdString(compactJson(text));
}

bool ShamirBackupMethods::isSignatureValid(const ShamirConfigForEndUser& config, const ShamirChangeSignature& signature,
                                           const QString& signingPublicKey) {
    const auto verifies = [&](const QString& signedAt) {
        return TessarynCryptographyV2::verifyStringSignature(
            signedChangeText(config.rawChange, config.id, signedAt, signature.approved), signature.signature,
            signingPublicKey);
    };
    // The date is tried first as the signature brought it, then as toIso8601 writes the parsed
    // one, since another spelling of the same moment gives another text. The second try is skipped
    // when both spellings are equal.
    if (!signature.signedAtText.isEmpty() && verifies(signature.signedAtText)) return true;
    const QString rebuilt = signature.signedAt.toIso8601();
    return rebuilt != signature.signedAtText && verifies(rebuilt);
}

std::vector<ShamirHolderShare> ShamirBackupMethods::makeHolderShares(const QString& masterPassword,
                                                                     const ShamirConfigForEndUser& config) {
    const SecretBuffer utf8 = SecretBuffer::fromUtf8(masterPassword);
    return makeHolderShares(utf8.view(), config);
}

std::vector<ShamirHolderShare> ShamirBackupMethods::makeHolderShares(QByteArrayView masterPasswordUtf8,
                                                                     const ShamirConfigForEndUser& config) {
    int64_t total = 0;
    for (const ShamirHolderForEndUser& holder : config.holders) {
        if (holder.nbShares < 0) throw ShamirSharingError(QStringLiteral("a holder has a negative number of shares"));
        // The sum is held at the bound so that huge counts cannot wrap round and slip under
        // kMaxTotalShares, which is tested before the split does any work.
        total = shamirSaturatingAdd(total, holder.nbShares);
    }
    if (total > kMaxTotalShares) throw ShamirSharingError(QStringLiteral("the configuration asks for too many shares"));
    const std::vector<QString> shares = ShamirSecretSharing::split(masterPasswordUtf8, total, config.minShares);

    std::vector<ShamirHolderShare> result;
    result.reserve(config.holders.size());
    // The index runs on across the holders, so no share is given twice. Holders of 2, 1 and 3
    // shares get shares 0 and 1, then 2, then 3 to 5; a holder with none still gets an entry, with
    // an empty list.
    std::size_t next = 0;
    for (const ShamirHolderForEndUser& holder : config.holders) {
        ShamirHolderShare holderShare{holder.id, {}};
        holderShare.closedShares.reserve(static_cast<std::size_t>(holder.nbShares));
        for (int64_t i = 0; i < holder.nbShares; ++i) {
            holderShare.closedShares.push_back(
                TessarynCryptographyV2::encryptWithPublicKey(shares[next++], holder.sharingPublicKey));
        }
        result.push_back(std::move(holderShare));
    }
    return result;
}

std::vector<QString> ShamirBackupMethods::openShares(const std::vector<QString>& closedShares,
                                                     const QString& recoveryPublicKey,
                                                     const Base64KeyPair& sharingKeyPair) {
    // The sharing key pair also opens shared-vault keys: every opened text must
    // read as a share before anything is sealed for the requester.
    std::vector<QString> shares;
    shares.reserve(closedShares.size());
    const auto wipeShares = [&shares] {
        for (QString& share : shares) share.fill(QChar(0));
    };
    std::vector<QString> resealed;
    resealed.reserve(closedShares.size());
    try {
        for (const QString& closed : closedShares) {
            // Put into the list before it is read, so that a text that turns out not to be a share
            // is wiped with the rest.
            shares.push_back(TessarynCryptographyV2::decryptWithPrivateKey(closed, sharingKeyPair));
            ShamirSecretSharing::readShare(shares.back());
        }
        for (const QString& share : shares) {
            resealed.push_back(TessarynCryptographyV2::encryptWithPublicKey(share, recoveryPublicKey));
        }
    } catch (...) {
        wipeShares();
        throw;
    }
    wipeShares();
    return resealed;
}

QString ShamirBackupMethods::brokenChainAlertText(const std::vector<ShamirConfigForEndUser>& configs) {
    Json list = Json::array();
    for (const ShamirConfigForEndUser& config : configs) list.push_back(config.toMap());
    return QString::fromStdString(compactJson(list));
}

QString ShamirBackupMethods::brokenChainLogLine(const std::optional<QString>& trustedFootprint) {
    return QStringLiteral("New Shamir config chain cannot be trusted. The last trusted Shamir config for this vault was:\n") +
           trustedFootprint.value_or(QStringLiteral("null"));
}

ShamirConfigsCheckGate::ShamirConfigsCheckGate(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return DateTimeValue::now(); })) {}

// Uses the gate's own date, so its interval runs apart from the engine's
// lastShamirConfigsCheckDate.
bool ShamirConfigsCheckGate::_shouldRecheckShamirConfigs(bool forceConfigRecheck) {
    return ShamirBackupMethods::_shouldRecheckShamirConfigs(m_lastCheck, forceConfigRecheck, m_clock());
}

// ---- the vault's own backup ------------------------------------------------------------

QCoro::Task<> ProVaultEngine::setupShamirBackupSilently(bool forceSharesUpdate, bool forceConfigRecheck) {
    const auto self = shared_from_this();
    try {
        auto running = runShamirBackup(forceSharesUpdate, forceConfigRecheck);
        co_await std::move(running);
    } catch (...) {
        // Errors end here as a report, so the caller cannot tell a finished run from a failed one.
        reportCurrentException(QStringLiteral("setupShamirBackupSilently"));
    }
}

QCoro::Task<> ProVaultEngine::runShamirBackup(bool forceSharesUpdate, bool forceConfigRecheck) {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    // Tested before the date is recorded, so a run without a master password does not use up the
    // interval.
    if (!api->hasMasterPassword()) co_return;
    if (forceSharesUpdate) forceConfigRecheck = true;
    if (!ShamirBackupMethods::_shouldRecheckShamirConfigs(lastShamirConfigsCheckDate, forceConfigRecheck, shamirClock())) {
        co_return;
    }
    // A change of master password under way, or ended while this run waited,
    // has its own split: this run does not settle the note for it.
    const uint64_t changesEndedAtStart = m_passwordChangesEnded;
    // If 4 changes had ended at the start and a fifth ends during a wait, the counts differ and
    // the note stays. It is called after the waits, so that it reads the counters as they are
    // then.
    const auto settlesTheNote = [this, changesEndedAtStart] {
        return m_shamirSharesOwed && m_passwordChangesUnderWay == 0 && m_passwordChangesEnded == changesEndedAtStart;
    };

    auto fetching = api->getShamirConfigs();
    std::vector<ShamirConfigForEndUser> fetched = co_await std::move(fetching);
    if (fetched.empty()) {
        // No configuration: no shareholder waits for shares of any password.
        if (settlesTheNote()) {
            auto settling = settleShamirSharesOwed(QStringLiteral("the company has no Shamir configuration"));
            co_await std::move(settling);
        }
        co_return;
    }
    const std::vector<ShamirConfigForEndUser> configs = ShamirBackupMethods::sortedByCreatedAt(std::move(fetched));

    const std::optional<QString> footprint = rawProVaultContent().shamirTrustedConfigFootprint;
    std::optional<ShamirConfigForEndUser> trusted;
    // C++ allows no co_await inside a catch block, so the exception is kept and the alert is sent
    // after it. Other kinds of error pass on to the caller.
    std::exception_ptr brokenChain;
    try {
        trusted = ShamirBackupMethods::_verifyConfigChain(configs, footprint);
    } catch (const IncorrectShamirConfigChainException&) {
        brokenChain = std::current_exception();
    }
    if (brokenChain) {
        reportException(brokenChain, QStringLiteral("setupShamirBackupSilently"));
        shamirChainIntegrityBroken.setValue(true);
        addLog(ShamirBackupMethods::brokenChainLogLine(footprint));
        auto alerting = api->sendSecurityAlertForBrokenChainIntegrity(ShamirBackupMethods::brokenChainAlertText(configs));
        co_await std::move(alerting);
        // A broken chain stops the run with the stored footprint unchanged and no shares uploaded;
        // shares owed stay owed.
        co_return;
    }

    // True on first use, when no footprint is stored, and also when the chain has moved on. The
    // holders may then be others, so new shares are forced.
    if (footprint != trusted->rawChange) {
        auto storing = storeShamirTrustedFootprint(trusted->rawChange);
        co_await std::move(storing);
        forceSharesUpdate = true;
    }
    shamirChainIntegrityBroken.setValue(false);

    // Shares owed since a change of master password go up like forced ones.
    if (trusted->needsUpdate || forceSharesUpdate || m_shamirSharesOwed) {
        // The vault may have been locked while the requests waited.
        if (!api->hasMasterPassword()) co_return;
        // No wait lies between the test for a master password and this split, so the password is
        // read while it is still there.
        std::vector<ShamirHolderShare> holderShares =
            ShamirBackupMethods::makeHolderShares(api->masterPassword()->view(), *trusted);
        auto updating = api->updateShamirBackup(std::move(holderShares), trusted->id);
        co_await std::move(updating);
        // Reached only once the upload succeeded: a failure throws past this point and leaves the
        // note for a later run.
        if (settlesTheNote()) {
            auto settling = settleShamirSharesOwed(QStringLiteral("the Shamir shares owed were stored"));
            co_await std::move(settling);
        }
    }
    hasShamirBackup.setValue(true);
}

QCoro::Task<> ProVaultEngine::writeShamirSharesOwed(bool owed) {
    const auto self = shared_from_this();
    // Written first and set in memory afterwards, so a failed write leaves m_shamirSharesOwed as
    // it was.
    auto writing = ProShamirSharesOwedPersistor::set(m_description.index(), owed);
    co_await std::move(writing);
    m_shamirSharesOwed = owed;
}

QCoro::Task<> ProVaultEngine::readShamirSharesOwed() {
    const auto self = shared_from_this();
    // Starts as true, so that a failed read leads to another split instead of dropping shares that
    // may still be owed.
    bool owed = true;
    try {
        auto reading = ProShamirSharesOwedPersistor::get(m_description.index());
        owed = co_await std::move(reading);
    } catch (...) {
        reportCurrentException(QStringLiteral("ProVaultOrchestrator.readShamirSharesOwed"));
    }
    m_shamirSharesOwed = owed;
}

QCoro::Task<> ProVaultEngine::settleShamirSharesOwed(QString reason) {
    const auto self = shared_from_this();
    addLog(QStringLiteral("ProVaultOrchestrator.setupShamirBackupSilently: ") + reason);
    // Settled: a note that cannot be removed only splits once more.
    m_shamirSharesOwed = false;
    try {
        auto forgetting = writeShamirSharesOwed(false);
        co_await std::move(forgetting);
    } catch (...) {
        reportCurrentException(QStringLiteral("setupShamirBackupSilently"));
    }
}

QCoro::Task<> ProVaultEngine::storeShamirTrustedFootprint(QString footprint) {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    // Set inside the section, so that a synchronisation that adopts the
    // server's content cannot drop it between here and the upload.
    rawProVaultContent().shamirTrustedConfigFootprint = std::move(footprint);
    ProSynchroOptions options;
    options.withoutPostSynchro = true;
    // The lock is already held here, so its scope is handed to the synchronisation.
    auto uploading = _launchProVaultSynchro(scope, options);
    co_await std::move(uploading);
}

// Needs the vault's content, which holds the sharing key pair that opens the shares.
std::vector<QString> ProVaultEngine::openShares(const std::vector<QString>& closedShares,
                                                const QString& recoveryPublicKey) const {
    return ShamirBackupMethods::openShares(closedShares, recoveryPublicKey, rawProVaultContent().sharingKeyPair);
}
