/*
 * Checks the small records exchanged with a Pro server: how each is read from JSON, which gaps are
 * filled with a fallback and which are refused, and what the written and printed forms contain.
 * The device test works from a table of maps built on one base device, because several of its
 * fields depend on each other. The smaller records share one test with direct comparisons. The
 * last test covers how a password check's outcome wraps an exception or a retry date.
 */
#include "business_logic/external_models/check_password_result/CheckPasswordResult.h"
#include "business_logic/external_models/device_access_request_result/DeviceAccessRequestResult.h"
#include "business_logic/external_models/password_reset_request_status/PasswordResetRequestStatus.h"
#include "business_logic/external_models/pro_authorized_devices/ProAuthorizedDevice.h"
#include "business_logic/external_models/pro_password_backup/ProPasswordBackup.h"
#include "business_logic/external_models/pro_public_keys_response/ProPublicKeysResponse.h"
#include "business_logic/external_models/pro_shared_vault_recipient/ProSharedVaultRecipient.h"
#include "business_logic/external_models/website_config/WebsiteConfig.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

namespace {

// Starts from the four keys that a device cannot do without and then applies the extra ones.
// Extras are assigned last, so they can also replace a base value, as the case with createdAt
// "soon" does. The base has no system keys, so device({}) alone would be refused.
Json device(std::initializer_list<std::pair<const char*, Json>> extra) {
    Json map{{"deviceName", "Laptop"}, {"deviceId", "d1"}, {"createdAt", "2024-03-05T10:00:00Z"}, {"appVersion", "6.1"}};
    for (const auto& [key, value] : extra) map[key] = value;
    return map;
}

}  // namespace

TEST(ProAuthorizedDevice, FallbacksAndInstallType) {
    struct Case {
        const char* what;
        Json map;
        const char* deviceType;
        const char* osFamily;
        const char* osNameAndVersion;
        InstallType installType;
    };
    // The expected fallbacks: a missing osFamily takes the deviceType, as in "desktop", "desktop",
    // while a missing deviceType becomes empty and does not take the osFamily. osVersion stands in
    // when osNameAndVersion is absent or null. An absent install type means store, but a text that
    // is present and not recognised means msi. The match is case-sensitive, so "Store" gives msi.
    const Case cases[] = {
        {"all keys", device({{"deviceType", "desktop"}, {"osFamily", "linux"}, {"osNameAndVersion", "Debian 12"},
                             {"installType", "msi"}}),
         "desktop", "linux", "Debian 12", InstallType::msi},
        {"only deviceType", device({{"deviceType", "desktop"}, {"osVersion", "12"}}), "desktop", "desktop", "12",
         InstallType::store},
        {"osFamily without deviceType", device({{"osFamily", "linux"}, {"osNameAndVersion", "x"}}), "", "linux", "x",
         InstallType::store},
        {"null osNameAndVersion falls back", device({{"osFamily", "linux"}, {"osNameAndVersion", nullptr},
                                                      {"osVersion", "12"}, {"installType", "store"}}),
         "", "linux", "12", InstallType::store},
        {"unknown install type", device({{"osFamily", "l"}, {"osVersion", "1"}, {"installType", "Store"}}), "", "l",
         "1", InstallType::msi},
    };
    for (const auto& c : cases) {
        const auto d = ProAuthorizedDevice::fromMap(c.map);
        EXPECT_EQ(d.deviceType, c.deviceType) << c.what;
        EXPECT_EQ(d.osFamily, c.osFamily) << c.what;
        EXPECT_EQ(d.osNameAndVersion, c.osNameAndVersion) << c.what;
        EXPECT_EQ(d.installType, c.installType) << c.what;
    }
    // Cases where no fallback is left. The first has neither osFamily nor deviceType, the second
    // no system version under either key, and the third shows that null counts as absent for both
    // family keys. In the fourth, osFamily would be enough by itself, but a deviceType of the
    // wrong type is still refused.
    const Json failing[] = {
        device({{"osVersion", "12"}}),
        device({{"deviceType", "desktop"}}),
        device({{"deviceType", nullptr}, {"osFamily", nullptr}, {"osVersion", "1"}}),
        device({{"deviceType", 3}, {"osFamily", "l"}, {"osVersion", "1"}}),
    };
    for (const Json& map : failing) EXPECT_THROW(ProAuthorizedDevice::fromMap(map), JsonTypeError) << compactJson(map);
    // The map is readable before the erase, so the missing key alone causes the exception.
    for (const char* key : {"deviceName", "deviceId", "createdAt", "appVersion"}) {
        Json map = device({{"osFamily", "l"}, {"osVersion", "1"}});
        map.erase(key);
        EXPECT_THROW(ProAuthorizedDevice::fromMap(map), JsonTypeError) << key;
    }
    // The date has the right JSON type but cannot be parsed as a date, hence the format error and
    // not the type error expected above.
    EXPECT_THROW(ProAuthorizedDevice::fromMap(device({{"osFamily", "l"}, {"osVersion", "1"}, {"createdAt", "soon"}})),
                 JsonFormatError);

    // The map has neither osFamily nor installType, so the printed text shows the values after the
    // fallbacks: "desktop" twice and InstallType.store. The date is printed with a space and
    // milliseconds, not in the form in which it was received.
    const auto d = ProAuthorizedDevice::fromMap(device({{"deviceType", "desktop"}, {"osVersion", "12"}}));
    EXPECT_EQ(d.toString(), "ProAuthorizedDevice(deviceName: Laptop, deviceId: d1, createdAt: 2024-03-05 10:00:00.000Z, "
                            "deviceType: desktop, osFamily: desktop, osNameAndVersion: 12, installType: "
                            "InstallType.store, appVersion: 6.1)");
}

TEST(ProServerRecords, SmallReadersAndWriters) {
    // An absent flag and a null flag both read as false, so a key counts as matching only when the
    // answer says so.
    EXPECT_EQ(ProPublicKeysResponse::fromMap(Json::object()), (ProPublicKeysResponse{false, false}));
    EXPECT_EQ(ProPublicKeysResponse::fromMap(Json{{"matchesSharingPublicKey", true}, {"matchesSigningPublicKey", nullptr}}),
              (ProPublicKeysResponse{true, false}));

    struct RecipientCase {
        Json map;
        AccessLevel level;
    };
    // A missing or unknown access level falls back to BlindAccess instead of failing. Case matters
    // here as well: "owner" gives OwnerAccess, "Owner" gives BlindAccess.
    const RecipientCase recipients[] = {
        {Json{{"id", 3}, {"email", "a@b.example"}, {"accessLevel", "editor"}}, EditorAccess},
        {Json{{"id", 3}, {"email", "a@b.example"}}, BlindAccess},
        {Json{{"id", 3}, {"email", "a@b.example"}, {"accessLevel", "Owner"}}, BlindAccess},
        {Json{{"id", 3}, {"email", "a@b.example"}, {"accessLevel", "owner"}}, OwnerAccess},
    };
    for (const auto& c : recipients)
        EXPECT_EQ(ProSharedVaultRecipientWithEmail::fromMap(c.map).accessLevel, c.level) << compactJson(c.map);
    EXPECT_THROW(ProSharedVaultRecipientWithEmail::fromMap(Json{{"id", "3"}, {"email", "a"}}), JsonTypeError);
    // The fallback covers unknown texts, not other JSON types: the number 1 as access level
    // throws.
    EXPECT_THROW(ProSharedVaultRecipientWithEmail::fromMap(Json{{"id", 3}, {"email", "a"}, {"accessLevel", 1}}),
                 JsonTypeError);
    EXPECT_EQ(ProSharedVaultRecipientWithPublicKey::fromMap(Json{{"id", 9}, {"publicKey", "cGs="}}),
              (ProSharedVaultRecipientWithPublicKey{9, "cGs="}));
    EXPECT_THROW(ProSharedVaultRecipientWithPublicKey::fromMap(Json{{"id", 9}}), JsonTypeError);

    // The JSON form must carry the encrypted password, while the text form must not show it. The
    // comparison with compactJson also fixes the order of the keys.
    const ProPasswordBackup backup{"c2VhbGVk", "device-1"};
    EXPECT_EQ(compactJson(backup.toJson()), R"({"encryptedPassword":"c2VhbGVk","deviceId":"device-1"})");
    EXPECT_FALSE(backup.toString().contains("c2VhbGVk"));

    const auto site = WebsiteConfig::fromJson(Json{{"name", "Bank"}, {"url", "https://bank.example"}});
    EXPECT_EQ(compactJson(site.toJson()), R"({"name":"Bank","url":"https://bank.example"})");
    EXPECT_EQ(site.toString(), "WebsiteConfig(name: Bank, url: https://bank.example)");
    // Unlike the optional fields above, url has no default, so a missing key and a null are both
    // refused.
    EXPECT_THROW(WebsiteConfig::fromJson(Json{{"name", "Bank"}}), JsonTypeError);
    EXPECT_THROW(WebsiteConfig::fromJson(Json{{"name", "Bank"}, {"url", nullptr}}), JsonTypeError);

    // The printed names carry the enum's type as prefix, so renaming an enumerator changes this
    // text.
    EXPECT_EQ(toString(DeviceAccessRequestResult::mailSent), "DeviceAccessRequestResult.mailSent");
    EXPECT_EQ(toString(PasswordResetRequestStatus::pendingAdminCheck), "PasswordResetRequestStatus.pendingAdminCheck");
}

TEST(CheckPasswordResult, ErrorKeepsOnlyTheSystemsOwnExceptions) {
    // make_exception_ptr wraps the exception without throwing it, which gives fromError the same
    // kind of pointer that a catch block gets from std::current_exception.
    const auto own = CheckPasswordError::fromError(std::make_exception_ptr(VaultLockedException()));
    // Asserted because the next line dereferences the pointer.
    ASSERT_NE(own.tessarynException(), nullptr);
    EXPECT_TRUE(own.tessarynException()->text() == "VaultLockedException");
    EXPECT_TRUE(own.exception());

    // A standard exception is not kept: the pointer is null and exception() converts to false.
    // Callers therefore have to test the pointer before using it.
    const auto foreign = CheckPasswordError::fromError(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(foreign.tessarynException(), nullptr);
    EXPECT_FALSE(foreign.exception());
    // A null exception_ptr is accepted and gives the same value as a default-constructed error.
    EXPECT_EQ(CheckPasswordError::fromError(nullptr), CheckPasswordError());

    // The result is a variant, and std::get throws if another alternative is held, so this line
    // checks both the chosen alternative and its date.
    const CheckPasswordResult temporized = CheckPasswordTemporized{DateTimeValue::fromMilliseconds(5, true)};
    EXPECT_EQ(std::get<CheckPasswordTemporized>(temporized).nextRetryDate, DateTimeValue::fromMilliseconds(5, true));
}
