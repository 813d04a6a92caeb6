#include "business_logic/stories/pro_vault/shamir/ShamirSecretSharing.h"

#include "business_logic/services/foundation/NotImplementedError.h"

const char* const ShamirSecretSharing::kPrimeDecimal =
    "115792089237316195423570985008687907853269984665640564039457584007913129639747";

std::vector<QString> ShamirSecretSharing::split(const QString&, int64_t, int64_t) {
    throw NotImplementedError("ShamirSecretSharing.split");
}

QString ShamirSecretSharing::combine(const std::vector<QString>&) { throw NotImplementedError("ShamirSecretSharing.combine"); }

std::vector<ShamirSharePoint> ShamirSecretSharing::readShare(const QString&) {
    throw NotImplementedError("ShamirSecretSharing.readShare");
}
