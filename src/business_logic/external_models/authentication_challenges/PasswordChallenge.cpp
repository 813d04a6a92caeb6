/*
 * Reads the server's password challenge and the combined device and password answer from JSON, and
 * gives the password challenge a text form. The hash costs are checked while reading, against the
 * bounds of the algorithm the same object names, so a challenge returned by fromMap has costs
 * within them. An error in any field leaves by exception, and no partly filled record is returned.
 */
#include "business_logic/external_models/authentication_challenges/PasswordChallenge.h"

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

PasswordChallenge PasswordChallenge::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "PasswordChallenge");
    PasswordChallenge c;
    c.passwordChallenge = jsonread::requiredString(obj, "passwordChallenge");
    c.passwordDerivationSalt = jsonread::requiredString(obj, "passwordDerivationSalt");
    const auto format = jsonread::optionalString(obj, "dataFormat");
    c.dataFormat = format ? XPasswordEncryptedDataFormat::fromString(*format)
                          : PasswordEncryptedDataFormat::deprecatedP002;
    c.derivationAlgorithm = jsonread::requiredString(obj, "derivationAlgorithm");
    c.cpuCost = jsonread::requiredStrictInt(obj, "cpuCost");
    c.memoryCost = jsonread::requiredStrictInt(obj, "memoryCost");
    // The bounds depend on the algorithm, so its name has to be read before the costs can be
    // judged.
    const Argon2Bounds bounds = TessarynCryptographyV2::argon2Bounds(c.derivationAlgorithm);
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615. Both
    // limits themselves are accepted.
    if (c.cpuCost < 0 || static_cast<uint64_t>(c.cpuCost) < bounds.minOpsLimit ||
        static_cast<uint64_t>(c.cpuCost) > bounds.maxOpsLimit)
        throw JsonFormatError("cpuCost", "outside the accepted password-hash costs");
    if (c.memoryCost < 0 || static_cast<uint64_t>(c.memoryCost) < bounds.minMemLimit ||
        static_cast<uint64_t>(c.memoryCost) > bounds.maxMemLimit)
        throw JsonFormatError("memoryCost", "outside the accepted password-hash costs");
    return c;
}

QString PasswordChallenge::toString() const {
    // The leading :: on toString(dataFormat) is needed because the member toString hides the free
    // function of that name here.
    return TextForm(QStringLiteral("PasswordChallenge"))
        .field("passwordChallenge", passwordChallenge)
        .field("passwordDerivationSalt", passwordDerivationSalt)
        .raw("dataFormat", ::toString(dataFormat))
        .field("derivationAlgorithm", derivationAlgorithm)
        .field("cpuCost", cpuCost)
        .field("memoryCost", memoryCost)
        .str();
}

DeviceAndPasswordChallenge DeviceAndPasswordChallenge::fromMap(const Json& map) {
    const Json& obj = jsonread::object(map, "DeviceAndPasswordChallenge");
    DeviceAndPasswordChallenge c;
    c.deviceChallenge = jsonread::requiredString(obj, "deviceChallenge");
    // Hands over the whole object: "passwordChallenge" is a text beside "deviceChallenge", not a
    // nested object.
    c.passwordChallenge = PasswordChallenge::fromMap(obj);
    c.hasPasswordBackup = jsonread::requiredBool(obj, "hasPasswordBackup");
    return c;
}
