#include "business_logic/stories/pro_vault/methods/ShamirBackupMethods.h"

#include "business_logic/services/foundation/NotImplementedError.h"

std::vector<ShamirConfigForEndUser> ShamirBackupMethods::sortedByCreatedAt(std::vector<ShamirConfigForEndUser>) {
    throw NotImplementedError("ShamirBackupMethods.sortedByCreatedAt");
}

ShamirConfigForEndUser ShamirBackupMethods::_verifyConfigChain(const std::vector<ShamirConfigForEndUser>&,
                                                               const std::optional<QString>&) {
    throw NotImplementedError("ShamirBackupMethods._verifyConfigChain");
}

QString ShamirBackupMethods::signedChangeText(const QString&, int64_t, const QString&, bool) {
    throw NotImplementedError("ShamirBackupMethods.signedChangeText");
}

bool ShamirBackupMethods::isSignatureValid(const ShamirConfigForEndUser&, const ShamirChangeSignature&,
                                           const QString&) {
    throw NotImplementedError("ShamirBackupMethods.isSignatureValid");
}

std::vector<ShamirHolderShare> ShamirBackupMethods::makeHolderShares(const QString&, const ShamirConfigForEndUser&) {
    throw NotImplementedError("ShamirBackupMethods.makeHolderShares");
}

std::vector<QString> ShamirBackupMethods::openShares(const std::vector<QString>&, const QString&,
                                                     const Base64KeyPair&) {
    throw NotImplementedError("ShamirBackupMethods.openShares");
}

QString ShamirBackupMethods::brokenChainAlertText(const std::vector<ShamirConfigForEndUser>&) {
    throw NotImplementedError("ShamirBackupMethods.brokenChainAlertText");
}

QString ShamirBackupMethods::brokenChainLogLine(const std::optional<QString>&) {
    throw NotImplementedError("ShamirBackupMethods.brokenChainLogLine");
}

ShamirConfigsCheckGate::ShamirConfigsCheckGate(Clock clock) : m_clock(std::move(clock)) {}

bool ShamirConfigsCheckGate::_shouldRecheckShamirConfigs(bool) {
    throw NotImplementedError("ShamirConfigsCheckGate._shouldRecheckShamirConfigs");
}
