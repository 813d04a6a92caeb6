/*
 * Checks the configuration a Pro server gives and the copy of it that is stored, together with the
 * address rule and the device metadata. The two forms differ in one important way: the stored one
 * can hold absent values, while the answer has already replaced them with defaults. Much of the
 * file is about that difference, in the JSON forms, in equality and in the comparison that tells
 * whether the stored copy still matches an answer. The remaining tests fix which server addresses
 * are accepted and how older and newer metadata keys are read and written.
 */
#include "business_logic/external_models/pro_vault_config/ProVaultConfig.h"

#include "business_logic/external_models/device_metadata/ProVaultDeviceMetadata.h"
#include "business_logic/services/ServerAddress.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

// The two entries differ in both address and client id, so a list with one in place of the other
// can never compare equal by accident.
const SSOConfig kA{"https://a.example/.well-known/openid-configuration", "client-a"};
const SSOConfig kB{"https://b.example/.well-known/openid-configuration", "client-b"};

// Builds an answer directly, without the JSON reader. The answer's flag is a plain bool, so
// passing nullopt gives the same answer as passing false. newUrl keeps its default value.
ProConfigResponse response(std::optional<bool> prevent, std::vector<SSOConfig> sso, QString bank = "Bank") {
    ProConfigResponse r;
    r.bankName = std::move(bank);
    r.preventUpdatePopup = prevent.value_or(false);
    r.ssoConfigs = std::move(sso);
    return r;
}

}  // namespace

TEST(ProVaultConfig, JsonFormWritesAbsentValuesAsNullAndReadsThemBack) {
    struct Case {
        ProVaultConfig config;
        const char* json;
    };
    // Absent and empty must stay apart in the text: nullopt is written as null, while false and an
    // empty list are written as false and []. The comparison is on the whole text, so it also
    // fixes the order of the keys.
    const Case cases[] = {
        {{"Bank", std::nullopt, std::nullopt}, R"({"bankName":"Bank","preventUpdatePopup":null,"ssoConfigs":null})"},
        {{"Bank", false, std::vector<SSOConfig>{}}, R"({"bankName":"Bank","preventUpdatePopup":false,"ssoConfigs":[]})"},
        {{"B", true, std::vector<SSOConfig>{{"https://i/x", "c"}}},
         R"({"bankName":"B","preventUpdatePopup":true,"ssoConfigs":[{"openid_configuration_url":"https://i/x","client_id":"c"}]})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compactJson(c.config.toMap()), c.json);
        const ProVaultConfig back = ProVaultConfig::fromJson(parseJson(c.json));
        EXPECT_EQ(back, c.config) << c.json;
        // Checked apart from the equality above, so that losing the difference between absent and
        // false, or between absent and empty, is caught even if operator== were to overlook it.
        EXPECT_EQ(back.preventUpdatePopup, c.config.preventUpdatePopup) << c.json;
        EXPECT_EQ(back.ssoConfigs.has_value(), c.config.ssoConfigs.has_value()) << c.json;
    }
    // Missing optional keys read as absent.
    const auto bare = ProVaultConfig::fromJson(parseJson(R"({"bankName":"X"})"));
    EXPECT_FALSE(bare.preventUpdatePopup.has_value());
    EXPECT_FALSE(bare.ssoConfigs.has_value());
}

TEST(ProVaultConfig, ReadersRefuseMissingKeysAndWrongTypes) {
    // bankName is required. The other two keys may be missing, but when they are there they must
    // have the right type, down to each SSO entry, which needs both of its keys.
    const char* bad[] = {
        R"({})",
        R"({"bankName":3})",
        R"({"bankName":"B","preventUpdatePopup":"true"})",
        R"({"bankName":"B","ssoConfigs":{}})",
        R"({"bankName":"B","ssoConfigs":[{"openid_configuration_url":"https://x"}]})",
        R"({"bankName":"B","ssoConfigs":[3]})",
        R"([])",
    };
    for (const char* json : bad) EXPECT_THROW(ProVaultConfig::fromJson(parseJson(json)), JsonTypeError) << json;
}

TEST(ProVaultConfig, EqualityTreatsSsoListsAsMultisetsAndAbsentAsDistinct) {
    struct Case {
        ProVaultConfig a, b;
        bool equal;
    };
    using L = std::vector<SSOConfig>;
    // Order is ignored but counts are not. {kA, kA, kB} and {kA, kB, kB} have the same size and
    // the same distinct entries, yet differ because kA occurs twice in one and once in the other.
    // Comparing sizes and then looking up each entry would wrongly call them equal.
    const Case cases[] = {
        {{"B", true, L{kA, kB}}, {"B", true, L{kB, kA}}, true},
        {{"B", true, L{kA, kA, kB}}, {"B", true, L{kA, kB, kB}}, false},
        {{"B", true, L{kA}}, {"B", true, L{kA, kA}}, false},
        {{"B", std::nullopt, L{}}, {"B", false, L{}}, false},
        {{"B", std::nullopt, std::nullopt}, {"B", std::nullopt, L{}}, false},
        {{"B", std::nullopt, std::nullopt}, {"B", std::nullopt, std::nullopt}, true},
        {{"B", true, L{}}, {"C", true, L{}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.toString().toStdString();
        // Hashes are compared just for equal pairs, since unequal values may share a hash. The
        // first row needs a hash that does not depend on list order, or unordered containers would
        // miss equal configurations.
        if (c.equal) {
            EXPECT_EQ(std::hash<ProVaultConfig>{}(c.a), std::hash<ProVaultConfig>{}(c.b));
        }
    }
}

TEST(ProVaultConfigIsEqual, AbsentStoredValuesNeverEqualTheAnswer) {
    using L = std::vector<SSOConfig>;
    struct Case {
        const char* what;
        ProVaultConfig stored;
        ProConfigResponse answer;
        bool equal;
    };
    // In the second and third rows the answer holds false and an empty list, the very defaults an
    // absent value might be taken for. They must still count as different, so that a stored copy
    // with gaps is seen as out of date.
    const Case cases[] = {
        {"all equal", {"Bank", false, L{kA, kB}}, response(false, {kB, kA}), true},
        {"stored flag absent, answer false", {"Bank", std::nullopt, L{}}, response(std::nullopt, {}), false},
        {"stored list absent, answer empty", {"Bank", false, std::nullopt}, response(false, {}), false},
        {"flag differs", {"Bank", true, L{}}, response(false, {}), false},
        {"bank differs", {"Bank", false, L{}}, response(false, {}, "Other"), false},
        {"multiset differs", {"Bank", false, L{kA, kA, kB}}, response(false, {kA, kB, kB}), false},
        {"count differs", {"Bank", false, L{kA}}, response(false, {kA, kA}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(ProVaultConfigIsEqual::isEqual(c.stored, c.answer), c.equal) << c.what;

    // What the refresh does after a first read of an answer without the flag:
    // the stored configuration made from that answer then equals it.
    const auto answer = ProConfigResponse::fromJson(parseJson(R"({"bankName":"Bank"})"));
    EXPECT_FALSE(ProVaultConfigIsEqual::isEqual({"Bank", std::nullopt, std::nullopt}, answer));
    // The answer's plain flag and list are wrapped in optionals that hold a value, here false and
    // an empty list. Nothing is absent any more, so the same answer now compares equal and the
    // replacement is not repeated each time.
    const ProVaultConfig replaced{answer.bankName, answer.preventUpdatePopup, answer.ssoConfigs};
    EXPECT_TRUE(ProVaultConfigIsEqual::isEqual(replaced, answer));
}

TEST(ProConfigResponse, ReadsDefaultsAndRefusesServerAddressesThatAreNotHttps) {
    // Null and missing keys are read alike: two of the keys are null here and preventUpdatePopup
    // is not there at all.
    const auto bare = ProConfigResponse::fromJson(parseJson(R"({"bankName":"B","newUrl":null,"ssoConfigs":null})"));
    EXPECT_FALSE(bare.newUrl.has_value());
    EXPECT_FALSE(bare.preventUpdatePopup);
    EXPECT_TRUE(bare.ssoConfigs.empty());

    // The two raw literals are joined into one JSON text. Its unknown key "extra" must be ignored.
    const auto full = ProConfigResponse::fromJson(parseJson(
        R"({"bankName":"B","newUrl":"https://new.example","preventUpdatePopup":true,)"
        R"("ssoConfigs":[{"openid_configuration_url":"https://idp.example/x","client_id":"c"}],"extra":1})"));
    EXPECT_EQ(full.newUrl, QString("https://new.example"));
    EXPECT_TRUE(full.preventUpdatePopup);
    ASSERT_EQ(full.ssoConfigs.size(), 1u);
    EXPECT_EQ(full.ssoConfigs[0].clientId, "c");

    // An empty new address means "not moved" and is kept as it is.
    EXPECT_EQ(ProConfigResponse::fromJson(parseJson(R"({"bankName":"B","newUrl":""})")).newUrl, QString(""));
    // Loopback test servers may use http.
    EXPECT_NO_THROW(ProConfigResponse::fromJson(parseJson(R"({"bankName":"B","newUrl":"http://127.0.0.1:8443"})")));

    struct Case {
        const char* json;
        const char* key;
    };
    // The address rule covers the SSO configuration address as well as newUrl. An address without
    // a scheme is refused too, not completed to https.
    const Case refused[] = {
        {R"({"bankName":"B","newUrl":"http://evil.example"})", "newUrl"},
        {R"({"bankName":"B","newUrl":"ftp://evil.example"})", "newUrl"},
        {R"({"bankName":"B","newUrl":"evil.example"})", "newUrl"},
        {R"({"bankName":"B","ssoConfigs":[{"openid_configuration_url":"http://idp.example","client_id":"c"}]})",
         "openid_configuration_url"},
    };
    for (const auto& c : refused) {
        // Caught by hand because the exception's content is checked as well. Without ADD_FAILURE,
        // a reader that accepted the address would pass unnoticed.
        try {
            ProConfigResponse::fromJson(parseJson(c.json));
            ADD_FAILURE() << c.json;
        } catch (const JsonFormatError& e) {
            EXPECT_EQ(e.key(), c.key);
            // The message may name the key but must not repeat the refused address. The first
            // three rows have "evil" in their host for this search.
            EXPECT_EQ(std::string(e.what()).find("evil"), std::string::npos);
        }
    }
    EXPECT_THROW(ProConfigResponse::fromJson(parseJson(R"({"newUrl":"https://x"})")), JsonTypeError);
    // A number is not taken as a flag, so 1 does not mean true.
    EXPECT_THROW(ProConfigResponse::fromJson(parseJson(R"({"bankName":"B","preventUpdatePopup":1})")), JsonTypeError);
}

TEST(ServerAddress, AcceptsHttpsAndLoopbackHttpOnly) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://pro.example.com", true},     {"HTTPS://pro.example.com/path", true},
        {"http://localhost:8080", true},       {"http://127.0.0.1", true},
        {"http://127.10.0.3:99", true},        {"http://[::1]:5000", true},
        {"http://pro.example.com", false},     {"http://127.0.0.1.evil.example", false},
        {"http://localhost.evil.example", false}, {"http://128.0.0.1", false},
        {"ws://pro.example.com", false},       {"https://", false},
        {"pro.example.com", false},            {"", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isAcceptableServerAddress(c.url), c.ok) << c.url;
}

TEST(ProVaultDeviceMetadata, ReadsTheOlderSystemKeyAndWritesBoth) {
    struct Case {
        const char* json;
        const char* os;
        InstallType install;
    };
    // osNameAndVersion wins whenever it has a value, and osVersion is read just when the newer key
    // is absent or null. That is why the number 7 under osVersion does no harm in the fifth row.
    // With neither key the text is empty, not an error. For the install type, absent or null gives
    // store and any unrecognised text gives msi, including "Store" with a capital.
    const Case cases[] = {
        {R"({"deviceName":"d","appVersion":"1"})", "", InstallType::store},
        {R"({"deviceName":"d","appVersion":"1","osVersion":"Old 1"})", "Old 1", InstallType::store},
        {R"({"deviceName":"d","appVersion":"1","osNameAndVersion":null,"osVersion":"Old 1"})", "Old 1", InstallType::store},
        {R"({"deviceName":"d","appVersion":"1","osNameAndVersion":"New 2","osVersion":"Old 1"})", "New 2", InstallType::store},
        {R"({"deviceName":"d","appVersion":"1","osNameAndVersion":"New 2","osVersion":7})", "New 2", InstallType::store},
        {R"({"deviceName":"d","appVersion":"1","installType":"msi"})", "", InstallType::msi},
        {R"({"deviceName":"d","appVersion":"1","installType":"MSI"})", "", InstallType::msi},
        {R"({"deviceName":"d","appVersion":"1","installType":"Store"})", "", InstallType::msi},
        {R"({"deviceName":"d","appVersion":"1","installType":"store"})", "", InstallType::store},
        {R"({"deviceName":"d","appVersion":"1","installType":null})", "", InstallType::store},
    };
    for (const auto& c : cases) {
        const auto m = ProVaultDeviceMetadata::fromJson(parseJson(c.json));
        EXPECT_EQ(m.osNameAndVersion, c.os) << c.json;
        EXPECT_EQ(m.installType, c.install) << c.json;
    }
    const ProVaultDeviceMetadata m{"host", "Debian 12", "6.1.0", InstallType::store};
    // The same system text is written under both keys, so a reader that knows just osVersion still
    // finds it.
    EXPECT_EQ(compactJson(m.toMap()),
              R"({"deviceName":"host","osNameAndVersion":"Debian 12","osVersion":"Debian 12","appVersion":"6.1.0","installType":"store"})");
    EXPECT_EQ(ProVaultDeviceMetadata::fromJson(m.toMap()), m);
    EXPECT_THROW(ProVaultDeviceMetadata::fromJson(parseJson(R"({"appVersion":"1"})")), JsonTypeError);
    // An unknown text falls back to msi, but a value that is not a text is refused.
    EXPECT_THROW(ProVaultDeviceMetadata::fromJson(parseJson(R"({"deviceName":"d","appVersion":"1","installType":2})")),
                 JsonTypeError);
}

TEST(DeviceMetadata, LinuxValuesAndNewVaultMetadata) {
    const auto named = DeviceMetadata::forLinux("Debian GNU/Linux 12", "box");
    EXPECT_EQ(named.osFamily, "linux");
    EXPECT_EQ(named.deviceType, "Linux");
    EXPECT_EQ(named.deviceName, "box");
    EXPECT_EQ(named.installType, InstallType::store);
    // An empty host name is replaced with a fixed name, so the device is not listed without one.
    EXPECT_EQ(DeviceMetadata::forLinux("X", "").deviceName, "Linux device");
    // Takes the name, system text and install type from the device and the app version from the
    // caller. osFamily and deviceType have no place in this record.
    const auto m = ProVaultDeviceMetadata::forNewVault(named, "6.2.0");
    EXPECT_EQ(m, (ProVaultDeviceMetadata{"box", "Debian GNU/Linux 12", "6.2.0", InstallType::store}));
}
