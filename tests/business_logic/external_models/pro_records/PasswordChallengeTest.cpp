/*
 * Checks how a password challenge from the server is read before its costs are used to derive a
 * key. One helper builds a valid challenge at the lowest accepted costs, and each test changes or
 * removes single entries. Failures fall into three kinds: JsonTypeError for missing or wrongly
 * typed values, JsonFormatError for costs outside the limits, and NotImplementedError for an
 * unknown data format. The limits come from TessarynCryptographyV2, so the tests follow them when
 * they move.
 */
#include "business_logic/external_models/authentication_challenges/PasswordChallenge.h"

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/NotImplementedError.h"

#include <gtest/gtest.h>

namespace {

const Argon2Bounds kIdBounds = TessarynCryptographyV2::argon2Bounds(u"argon2id13");

// Builds a valid challenge and then applies the changes, which overwrite an existing entry or add
// a new one such as dataFormat. Both costs sit exactly on their minimum, so lowering either by one
// must lead to a refusal.
Json challenge(std::initializer_list<std::pair<const char*, Json>> changes = {}) {
    Json map{{"passwordChallenge", "Y2hhbGxlbmdl"},
             {"passwordDerivationSalt", "c2JsnDOngXMyZKg1d5YikY=="},
             {"derivationAlgorithm", "argon2id13"},
             {"cpuCost", static_cast<int64_t>(kIdBounds.minOpsLimit)},
             {"memoryCost", static_cast<int64_t>(kIdBounds.minMemLimit)}};
    for (const auto& [key, value] : changes) map[key] = value;
    return map;
}

}  // namespace

TEST(PasswordChallenge, DataFormat) {
    // An absent format and a null one both mean the deprecated P002 format.
    EXPECT_EQ(PasswordChallenge::fromMap(challenge()).dataFormat, PasswordEncryptedDataFormat::deprecatedP002);
    EXPECT_EQ(PasswordChallenge::fromMap(challenge({{"dataFormat", nullptr}})).dataFormat,
              PasswordEncryptedDataFormat::deprecatedP002);
    EXPECT_EQ(PasswordChallenge::fromMap(challenge({{"dataFormat", "formatP003"}})).dataFormat,
              PasswordEncryptedDataFormat::p003);
    EXPECT_EQ(PasswordChallenge::fromMap(challenge({{"dataFormat", "formatP002-x"}})).dataFormat,
              PasswordEncryptedDataFormat::deprecatedP002);
    // Case matters and the prefix is required. The empty text is refused too, although an absent
    // value has a default.
    for (const char* text : {"formatP004", "FORMATP003", "", "p003"}) {
        try {
            PasswordChallenge::fromMap(challenge({{"dataFormat", text}}));
            ADD_FAILURE() << text;
        } catch (const NotImplementedError& e) {
            EXPECT_STREQ(e.what(), "Unknown format in XPasswordEncryptionDataFormat.fromString");
        }
    }
    // A number fails on its type, before the text is matched against the known formats.
    EXPECT_THROW(PasswordChallenge::fromMap(challenge({{"dataFormat", 3}})), JsonTypeError);
}

TEST(PasswordChallenge, RequiredKeys) {
    for (const char* key : {"passwordChallenge", "passwordDerivationSalt", "derivationAlgorithm", "cpuCost",
                            "memoryCost"}) {
        Json map = challenge();
        map.erase(key);
        EXPECT_THROW(PasswordChallenge::fromMap(map), JsonTypeError) << key;
    }
    // Costs must be JSON integers, so 2.0 is refused despite its whole value.
    EXPECT_THROW(PasswordChallenge::fromMap(challenge({{"cpuCost", 2.0}})), JsonTypeError);
}

TEST(PasswordChallenge, ServerChosenCostsAreBounded) {
    // The limits are unsigned, while the challenge stores its costs as signed integers, so they
    // are converted first.
    const auto ops = [](uint64_t v) { return Json(static_cast<int64_t>(v)); };
    const Argon2Bounds iBounds = TessarynCryptographyV2::argon2Bounds(u"argon2i13");
    struct Case {
        const char* what;
        Json map;
        bool accepted;
    };
    // Both ends of the range are accepted, and one step beyond either is refused. Negative costs
    // must be caught before any unsigned conversion, where -2 would become a huge number. The last
    // two cases show that the limits follow derivationAlgorithm.
    const Case cases[] = {
        {"lowest accepted costs", challenge(), true},
        {"highest accepted costs", challenge({{"cpuCost", ops(kIdBounds.maxOpsLimit)}, {"memoryCost", ops(kIdBounds.maxMemLimit)}}),
         true},
        {"one pass too few", challenge({{"cpuCost", ops(kIdBounds.minOpsLimit - 1)}}), false},
        {"cheap memory", challenge({{"memoryCost", 8192}}), false},
        {"memory just under the floor", challenge({{"memoryCost", ops(kIdBounds.minMemLimit - 1)}}), false},
        {"too many passes", challenge({{"cpuCost", ops(kIdBounds.maxOpsLimit + 1)}}), false},
        {"more than 1 GiB", challenge({{"memoryCost", ops(kIdBounds.maxMemLimit + 1)}}), false},
        {"negative cost", challenge({{"cpuCost", -2}}), false},
        {"negative memory", challenge({{"memoryCost", INT64_MIN}}), false},
        {"Argon2i with its own floor",
         challenge({{"derivationAlgorithm", "argon2i13"}, {"cpuCost", ops(iBounds.minOpsLimit)},
                    {"memoryCost", ops(iBounds.minMemLimit)}}),
         true},
        {"Argon2i below its floor",
         challenge({{"derivationAlgorithm", "argon2i13"}, {"cpuCost", ops(iBounds.minOpsLimit - 1)},
                    {"memoryCost", ops(iBounds.minMemLimit)}}),
         false},
    };
    for (const auto& c : cases) {
        if (c.accepted)
            EXPECT_NO_THROW(PasswordChallenge::fromMap(c.map)) << c.what;
        else
            EXPECT_THROW(PasswordChallenge::fromMap(c.map), JsonFormatError) << c.what;
    }
    // Fixes the upper memory limit at 1 GiB, or 1,073,741,824 bytes, since the other checks merely
    // follow the constant.
    EXPECT_EQ(kIdBounds.maxMemLimit, 1024ULL * 1024ULL * 1024ULL);
}

TEST(AuthenticationChallenges, DeviceAndPasswordChallengeReadsOneObject) {
    Json map = challenge({{"dataFormat", "formatP003"}});
    map["deviceChallenge"] = "ZGV2aWNl";
    map["hasPasswordBackup"] = true;
    const auto read = DeviceAndPasswordChallenge::fromMap(map);
    EXPECT_EQ(read.deviceChallenge, "ZGV2aWNl");
    // The password entries lie at the same level as deviceChallenge, so both readers can be given
    // the same map.
    EXPECT_EQ(read.passwordChallenge, PasswordChallenge::fromMap(map));
    EXPECT_TRUE(read.hasPasswordBackup);
    map.erase("hasPasswordBackup");
    EXPECT_THROW(DeviceAndPasswordChallenge::fromMap(map), JsonTypeError);
    const AuthenticationChallenges deviceOnly = DeviceChallenge{"ZGV2"};
    EXPECT_TRUE(std::holds_alternative<DeviceChallenge>(deviceOnly));
}
