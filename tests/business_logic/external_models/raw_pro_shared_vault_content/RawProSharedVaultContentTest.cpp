// Pro shared vault content: reading with seeding and repair, writing over the
// stored JSON, and the server's record of a shared vault.
#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"

#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

InternetAccountDTO account(const QString& id, const QString& password, QStringList urls = {"https://a.example"})
{
    return InternetAccountDTO{id, "0_0", "Name " + id, std::move(urls), "login", password, std::nullopt, std::nullopt};
}

SecureCodeDTO code(const QString& id, const QString& value)
{
    return SecureCodeDTO{id, "0_0", "Code " + id, value, std::nullopt};
}

DateTimeValue localDate(int year, int month, int day)
{
    return *DateTimeValue::fromLocalFields(year, month, day);
}

Json contentJson(std::int64_t lastElementID, const std::vector<InternetAccountDTO>& accounts,
                 const std::vector<SecureCodeDTO>& codes = {}, const std::vector<PasswordHistoryEntry>& history = {})
{
    RawProSharedVaultContent c;
    c.lastElementID = lastElementID;
    c.internetAccountList = accounts;
    c.secureCodeList = codes;
    c.passwordHistory = history;
    return c.toJson();
}

TEST(RawProSharedVaultContent, EmptyContentWritesTheSevenKeysInOrder)
{
    EXPECT_EQ(compactJson(RawProSharedVaultContent::empty(true).toJson()),
              R"({"lastElementID":0,"folderList":[],"internetAccountList":[],"connectorAccountList":[],)"
              R"("secureCodeList":[],"passwordHistory":[],"isOneElementVault":true})");
    EXPECT_EQ(compactJson(RawProSharedVaultContent().toJson()).find(R"("isOneElementVault":null)") != std::string::npos,
              true);
}

TEST(RawProSharedVaultContent, CounterHandsOutTheNextNumber)
{
    RawProSharedVaultContent c;
    c.lastElementID = 41;
    EXPECT_EQ(c.nextElementID(), "42");
    EXPECT_EQ(c.lastElementID, 42);
    EXPECT_EQ(RawProSharedVaultContent::empty(false).nextElementID(), "1");
}

TEST(RawProSharedVaultContent, CounterIsNeverBelowAnIdentifierInUse)
{
    struct Case {
        const char* label;
        Json stored;
        std::int64_t expected;
    };
    Json fraction = contentJson(0, {});
    fraction["lastElementID"] = 7.9;
    Json folders = contentJson(2, {});
    folders["folderList"] = Json::array({FolderDTO{"17", "f", "0_0", false}.toJson(),
                                         FolderDTO{"not-a-number", "g", "0_0", false}.toJson()});
    const Case cases[] = {
        {"stored value above ids", contentJson(9, {account("3", "p")}), 9},
        {"fraction cut toward zero", fraction, 7},
        {"account id above stored value", contentJson(3, {account("10", "p")}), 10},
        {"folder id above stored value, other ids ignored", folders, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RawProSharedVaultContent::fromJson(c.stored).lastElementID, c.expected);
    }
}

TEST(RawProSharedVaultContent, HistoryIsSeededWithPasswordsItLacks)
{
    const PasswordHistoryEntry known{"1", "p1", localDate(2024, 1, 2)};
    const auto c = RawProSharedVaultContent::fromJson(
        contentJson(5, {account("1", "p1"), account("2", "p2"), account("3", "")}, {}, {known}));
    const DateTimeValue seeded = localDate(2023, 7, 12);
    EXPECT_EQ(seeded.toIso8601(), "2023-07-12T00:00:00.000");
    EXPECT_EQ(c.passwordHistory, (std::vector<PasswordHistoryEntry>{{"3", "", seeded}, {"2", "p2", seeded}, known}));

    const auto unchanged = RawProSharedVaultContent::fromJson(contentJson(5, {account("1", "p1")}, {}, {known}));
    EXPECT_EQ(unchanged.passwordHistory, std::vector<PasswordHistoryEntry>{known});
}

TEST(RawProSharedVaultContent, DuplicateIdentifiersAreRepairedCodesFirst)
{
    const auto sameData = RawProSharedVaultContent::fromJson(
        contentJson(4, {account("1", "p", {"https://a.example", "https://b.example"}),
                        account("1", "p", {"https://b.example", "https://a.example"})}));
    EXPECT_EQ(sameData.internetAccountList.size(), 1u);
    EXPECT_EQ(sameData.lastElementID, 4);

    const auto otherData = RawProSharedVaultContent::fromJson(
        contentJson(4, {account("1", "p"), account("1", "other")}, {code("2", "x"), code("2", "y")}));
    ASSERT_EQ(otherData.secureCodeList.size(), 2u);
    ASSERT_EQ(otherData.internetAccountList.size(), 2u);
    EXPECT_EQ(otherData.secureCodeList[1].id, "5");
    EXPECT_EQ(otherData.internetAccountList[1].id, "6");
    EXPECT_EQ(otherData.internetAccountList[1].password, "other");
    EXPECT_EQ(otherData.lastElementID, 6);
}

TEST(RawProSharedVaultContent, UnknownTopLevelKeysSurviveInPlace)
{
    Json stored = Json::object();
    stored["lastElementID"] = 2;
    stored["futureKey"] = Json::object({{"nested", Json::array({1, 2})}});
    stored["folderList"] = Json::array();
    stored["internetAccountList"] = Json::array();
    stored["connectorAccountList"] = Json::array();
    stored["secureCodeList"] = Json::array();
    stored["passwordHistory"] = Json::array();

    auto c = RawProSharedVaultContent::fromJson(stored);
    c.secureCodeList.push_back(code(c.nextElementID(), "secret"));
    const Json written = c.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"lastElementID", "futureKey", "folderList", "internetAccountList",
                                              "connectorAccountList", "secureCodeList", "passwordHistory",
                                              "isOneElementVault"}));
    EXPECT_EQ(written["lastElementID"], 3);
    EXPECT_EQ(written["futureKey"], stored["futureKey"]);
    EXPECT_EQ(written["secureCodeList"].size(), 1u);
    EXPECT_EQ(RawProSharedVaultContent::fromJson(written), c);
}

TEST(RawProSharedVaultContent, MalformedContentFailsWhole)
{
    struct Case {
        const char* label;
        const char* key;
        Json value;
        bool remove = false;
    };
    const Case cases[] = {
        {"counter missing", "lastElementID", nullptr, true},
        {"counter text", "lastElementID", "3"},
        {"list missing", "folderList", nullptr, true},
        {"list not an array", "secureCodeList", Json::object()},
        {"element not an object", "internetAccountList", Json::array({"x"})},
        {"record missing a key", "passwordHistory", Json::array({Json::object({{"elementID", "1"}})})},
        {"flag of the wrong type", "isOneElementVault", "yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Json stored = RawProSharedVaultContent::empty(false).toJson();
        if (c.remove) stored.erase(c.key);
        else stored[c.key] = c.value;
        EXPECT_THROW(RawProSharedVaultContent::fromJson(stored), JsonTypeError);
    }
    Json nullFlag = RawProSharedVaultContent::empty(true).toJson();
    nullFlag["isOneElementVault"] = nullptr;
    EXPECT_EQ(RawProSharedVaultContent::fromJson(nullFlag).isOneElementVault, std::nullopt);
}

} // namespace
