/*
 * Checks the record that keeps a Pro vault's encrypted content for offline use, in its JSON text
 * and its printed form. One filled sample serves every test: it is written and read back, spoiled
 * one key at a time, and printed. Reading must either give an equal record or throw a typed error
 * that names the key. Neither the errors nor the printed form may reveal encrypted text, so the
 * sample's values contain markers that the tests search for.
 */
#include "business_logic/external_models/pro_vault_offline_cache/RawProVaultOfflineCacheContent.h"

#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// "formatP003" and "sealed-key" are the markers searched for in error messages and in the printed
// form, so they must stay in step with those searches.
RawProVaultOfflineCacheContent offlineCacheSample() {
    ProSharedVaultRemoteData sharedVault;
    sharedVault.id = 12;
    sharedVault.name = QStringLiteral("Team");
    sharedVault.accessLevel = EditorAccess;
    sharedVault.encryptedData = QStringLiteral("formatK002-nonce-box");
    sharedVault.encryptedKey = QStringLiteral("sealed-key");
    sharedVault.lastUpdatedAt = QStringLiteral("2024-05-01T10:00:00.000Z");
    return {QStringLiteral("formatP003-argon2id13-2-67108864-salt-****-****-nonce-box"), {sharedVault},
            QStringLiteral("2024-05-02T10:00:00.000Z"), true};
}

// Goes through the record's own writer, so the object to be spoiled always has the shape that is
// really written. If the writer broke, the cases built on this would fail as well.
Json offlineCacheSampleJson() {
    return parseJson(offlineCacheSample().toJsonString().toStdString());
}

}  // namespace

TEST(RawProVaultOfflineCacheContentTest, WritesTheFourKeysInOrderAndReadsItsOwnTextBack) {
    const RawProVaultOfflineCacheContent content = offlineCacheSample();
    const QString text = content.toJsonString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\"encryptedDataWithoutChallenge\":\"formatP003-")));
    std::vector<std::string> keys;
    const Json parsed = parseJson(text.toStdString());
    // Collects the keys in the order in which the parsed object yields them. Comparing vectors
    // instead of sets makes both the order and the absence of further keys part of the check.
    for (const auto& item : parsed.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"encryptedDataWithoutChallenge", "sharedVaults", "lastUpdatedAt",
                                              "allowedToExport"}));
    EXPECT_EQ(RawProVaultOfflineCacheContent::fromJsonString(text), content);

    // A default-constructed record, without vaults or texts, must survive the round trip too, so
    // empty values are written and not left out.
    RawProVaultOfflineCacheContent empty;
    EXPECT_EQ(RawProVaultOfflineCacheContent::fromJsonString(empty.toJsonString()), empty);
}

TEST(RawProVaultOfflineCacheContentTest, AMissingKeyOrAnotherJsonTypeIsATypedErrorNamingTheKeyNeverTheValue) {
    struct Case {
        const char* name;
        // The key that the error must name, which is not always the key at the top level.
        std::string key;
        std::function<void(Json&)> spoil;
    };
    // Null is refused like any other wrong type, for the vault list and for the stamp. In the last
    // row the fault lies inside a vault, so the error names "id" and not "sharedVaults".
    const std::vector<Case> cases = {
        {"no encrypted data", "encryptedDataWithoutChallenge", [](Json& j) { j.erase("encryptedDataWithoutChallenge"); }},
        {"encrypted data a number", "encryptedDataWithoutChallenge", [](Json& j) { j["encryptedDataWithoutChallenge"] = 5; }},
        {"no shared vaults", "sharedVaults", [](Json& j) { j.erase("sharedVaults"); }},
        {"shared vaults an object", "sharedVaults", [](Json& j) { j["sharedVaults"] = Json::object(); }},
        {"shared vaults null", "sharedVaults", [](Json& j) { j["sharedVaults"] = nullptr; }},
        {"no stamp", "lastUpdatedAt", [](Json& j) { j.erase("lastUpdatedAt"); }},
        {"stamp null", "lastUpdatedAt", [](Json& j) { j["lastUpdatedAt"] = nullptr; }},
        {"no export flag", "allowedToExport", [](Json& j) { j.erase("allowedToExport"); }},
        {"export flag a text", "allowedToExport", [](Json& j) { j["allowedToExport"] = "true"; }},
        {"shared vault without id", "id", [](Json& j) { j["sharedVaults"][0].erase("id"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made afresh for each case, since spoil changes it in place and the damage would
        // otherwise add up.
        Json json = offlineCacheSampleJson();
        c.spoil(json);
        // Caught by hand to look into the exception. ADD_FAILURE reports a spoiled object that was
        // read without complaint.
        try {
            (void)RawProVaultOfflineCacheContent::fromJson(json);
            ADD_FAILURE() << "read";
        } catch (const JsonTypeError& e) {
            EXPECT_EQ(e.key(), c.key);
            EXPECT_EQ(std::string(e.what()).find("formatP003"), std::string::npos);
            EXPECT_EQ(std::string(e.what()).find("sealed-key"), std::string::npos);
        }
    }
    // Text cut off in the middle is not JSON at all and gives a format error. "[]" is valid JSON
    // of the wrong type and gives a type error.
    EXPECT_THROW(RawProVaultOfflineCacheContent::fromJsonString(QStringLiteral("{\"encryptedDataWith")),
                 JsonFormatError);
    EXPECT_THROW(RawProVaultOfflineCacheContent::fromJsonString(QStringLiteral("[]")), JsonTypeError);
}

TEST(RawProVaultOfflineCacheContentTest, TextFormShowsNoEncryptedText) {
    const QString text = offlineCacheSample().toString();
    EXPECT_FALSE(text.contains(QStringLiteral("formatP003")));
    EXPECT_FALSE(text.contains(QStringLiteral("sealed-key")));
    // The vault list is printed as its length, which is 1 for the sample, so nothing of a vault's
    // content gets into the text.
    EXPECT_TRUE(text.contains(QStringLiteral("sharedVaults: 1")));
}
