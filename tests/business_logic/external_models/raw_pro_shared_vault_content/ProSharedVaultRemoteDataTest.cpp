// The server's record of a Pro shared vault.
#include "business_logic/external_models/raw_pro_shared_vault_content/ProSharedVaultRemoteData.h"
#include "business_logic/services/foundation/JsonRead.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Checks how a server record of a Pro shared vault passes between JSON and
// ProSharedVaultRemoteData. The first test reads six keys, writes them back and compares the
// compact text, then shows that a missing or unknown access level falls back to blind access. The
// second corrupts one key at a time and expects JsonTypeError.
TEST(ProSharedVaultRemoteData, ReadsAndWritesItsSixKeys)
{
    const Json stored = Json::object({{"id", 12},
                                      {"name", "Team"},
                                      {"accessLevel", "editor"},
                                      {"encryptedData", "K"},
                                      {"encryptedKey", "E"},
                                      {"lastUpdatedAt", "2026-01-01T00:00:00Z"}});
    const auto data = ProSharedVaultRemoteData::fromJson(stored);
    EXPECT_EQ(data, (ProSharedVaultRemoteData{12, "Team", EditorAccess, "K", "E", "2026-01-01T00:00:00Z"}));
    EXPECT_EQ(compactJson(data.toJson()), compactJson(stored));
    // The encrypted data "K" must stay out of the text form.
    EXPECT_FALSE(data.toString().contains("K,"));

    Json noLevel = stored;
    noLevel.erase("accessLevel");
    EXPECT_EQ(ProSharedVaultRemoteData::fromJson(noLevel).toJson()["accessLevel"], "blind");
    Json unknownLevel = stored;
    unknownLevel["accessLevel"] = "admin";
    EXPECT_EQ(ProSharedVaultRemoteData::fromJson(unknownLevel).accessLevel, BlindAccess);
}

TEST(ProSharedVaultRemoteData, RejectsBadFields)
{
    const Json good = ProSharedVaultRemoteData{1, "n", OwnerAccess, "d", "k", "t"}.toJson();
    struct Case {
        const char* key;
        Json value;
    };
    // Types are matched strictly: 3.0 is refused as an id although its value is whole, and null
    // does not stand for an empty string.
    for (const Case& c : {Case{"id", 3.0}, Case{"id", "3"}, Case{"name", nullptr}, Case{"encryptedData", 1},
                          Case{"encryptedKey", Json::array()}, Case{"lastUpdatedAt", nullptr}}) {
        SCOPED_TRACE(c.key);
        // A fresh copy per case keeps exactly one field wrong, so the throw can only come from
        // that key.
        Json bad = good;
        bad[c.key] = c.value;
        EXPECT_THROW(ProSharedVaultRemoteData::fromJson(bad), JsonTypeError);
    }
}

} // namespace
