/*
 * Feeds JSON answers to ProDataResponse::fromMap and checks the record that comes back, or the
 * error thrown. Small builders make one complete answer, and each case derives its own variant by
 * replacing or dropping a key, so a case shows just what differs from the good answer. The first
 * test reads variants that must be accepted, writes each record out and reads it again, then looks
 * at equality and the text form. The second passes malformed variants and expects a JsonTypeError
 * for each.
 */
#include "business_logic/external_models/pro_data_response/ProDataResponse.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/foundation/JsonRead.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The one-letter encrypted values are searched for in the text form later, so changing them means
// changing those searches too.
Json sharedVault(int64_t id) {
    return Json{{"id", id},           {"name", "Team"},          {"accessLevel", "editor"},
                {"encryptedData", "E"}, {"encryptedKey", "K"}, {"lastUpdatedAt", "2024-03-05T10:00:00Z"}};
}

// Complete answer from which the cases are derived. The reading test repeats these values as
// literals, among them the vault ids 12 and 14 and the delays 300 and 3600.
Json answer() {
    return Json{{"encryptedData", "ENC"},      {"lastUpdatedAt", "2024-03-05T10:00:00.123Z"},
                {"sharedVaults", Json::array({sharedVault(12), sharedVault(14)})},
                {"allowedToExport", true},     {"allowedOffline", false},
                {"defaultAutolockDelay", 300}, {"maxAutolockDelay", 3600},
                {"needsPasswordBackup", true}};
}

// Takes the map by value, so the caller's map stays as it was and calls can be nested to change
// several keys. An existing key is replaced, a new one is added.
Json with(Json map, const char* key, Json value) {
    map[key] = std::move(value);
    return map;
}

// Also works on its own copy. Erasing a key that is not there changes nothing, so a misspelt key
// would leave a valid answer.
Json without(Json map, const char* key) {
    map.erase(key);
    return map;
}

}  // namespace

TEST(ProDataResponse, ReadsWritesAndComparesBack) {
    struct Case {
        const char* what;
        Json map;
        std::optional<int64_t> defaultAutolockDelay;
        std::optional<int64_t> maxAutolockDelay;
    };
    // A delay that is absent and one that is null must both read as an empty optional, not as 0.
    const Case cases[] = {
        {"all keys", answer(), 300, 3600},
        {"delays absent", without(without(answer(), "defaultAutolockDelay"), "maxAutolockDelay"), std::nullopt,
         std::nullopt},
        {"delays null", with(with(answer(), "defaultAutolockDelay", nullptr), "maxAutolockDelay", nullptr),
         std::nullopt, std::nullopt},
        {"unknown key ignored", with(answer(), "extra", 1), 300, 3600},
    };
    for (const auto& c : cases) {
        const ProDataResponse r = ProDataResponse::fromMap(c.map);
        EXPECT_EQ(r.encryptedData, QStringLiteral("ENC")) << c.what;
        EXPECT_EQ(r.lastUpdatedAt, QStringLiteral("2024-03-05T10:00:00.123Z")) << c.what;
        // Asserted, because the next lines index the list and would read past its end if it were
        // shorter.
        ASSERT_EQ(r.sharedVaults.size(), 2u) << c.what;
        EXPECT_EQ(r.sharedVaults[0], ProSharedVaultRemoteData::fromJson(sharedVault(12))) << c.what;
        EXPECT_EQ(r.sharedVaults[1].id, 14) << c.what;
        EXPECT_TRUE(r.allowedToExport) << c.what;
        EXPECT_FALSE(r.allowedOffline) << c.what;
        EXPECT_EQ(r.defaultAutolockDelay, c.defaultAutolockDelay) << c.what;
        EXPECT_EQ(r.maxAutolockDelay, c.maxAutolockDelay) << c.what;
        EXPECT_TRUE(r.needsPasswordBackup) << c.what;
        // Writing then reading gives an equal record.
        EXPECT_EQ(ProDataResponse::fromMap(r.toJson()), r) << c.what;
    }
    // Dropping the last of the two shared vaults is the sole difference, so this fails if the
    // comparison leaves out the list.
    ProDataResponse changed = ProDataResponse::fromMap(answer());
    changed.sharedVaults.pop_back();
    EXPECT_NE(changed, ProDataResponse::fromMap(answer()));

    // The text form never shows encrypted data.
    const QString text = ProDataResponse::fromMap(answer()).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("ProDataResponse(encryptedData: ***, lastUpdatedAt: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("defaultAutolockDelay: 300"))) << text.toStdString();
    // "ENC" is the record's own encrypted data. "E" and "K" belong to the shared vaults and are
    // too short to search for alone, so they are looked for with the punctuation of a field list.
    EXPECT_FALSE(text.contains(QStringLiteral("ENC"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(": E,"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("K,"))) << text.toStdString();
}

TEST(ProDataResponse, RefusesMalformedAnswers) {
    // Apart from the first row, each one spoils a single key of a good answer, so the exception
    // can be traced to that key. Types are not converted: the text "true" is no flag, "300" no
    // delay, and 1.5 is refused because a delay must be whole.
    const std::pair<const char*, Json> failing[] = {
        {"not an object", Json::array()},
        {"encryptedData missing", without(answer(), "encryptedData")},
        {"lastUpdatedAt a number", with(answer(), "lastUpdatedAt", 5)},
        {"sharedVaults missing", without(answer(), "sharedVaults")},
        {"sharedVaults null", with(answer(), "sharedVaults", nullptr)},
        {"sharedVaults an object", with(answer(), "sharedVaults", Json::object())},
        {"shared vault without id", with(answer(), "sharedVaults", Json::array({without(sharedVault(1), "id")}))},
        {"shared vault not an object", with(answer(), "sharedVaults", Json::array({"x"}))},
        {"allowedToExport a text", with(answer(), "allowedToExport", "true")},
        {"allowedOffline missing", without(answer(), "allowedOffline")},
        {"delay a text", with(answer(), "defaultAutolockDelay", "300")},
        {"delay not whole", with(answer(), "maxAutolockDelay", 1.5)},
        {"needsPasswordBackup missing", without(answer(), "needsPasswordBackup")},
    };
    for (const auto& [what, map] : failing) EXPECT_THROW(ProDataResponse::fromMap(map), JsonTypeError) << what;
}
