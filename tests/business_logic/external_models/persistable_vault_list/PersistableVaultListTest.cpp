/*
 * Pins the stored JSON of the vault list and the rules for reading it. Two helpers build a Pro
 * description and a list mixing personal and Pro vaults, which most tests write, read back, copy
 * or compare. The remaining tests feed hand-written JSON to the readers to fix which numbers are
 * accepted for each key and which shapes are refused.
 */
#include "business_logic/external_models/persistable_vault_list/PersistableVaultList.h"

#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

namespace {

// The device identifier follows the index, so proDescription(2) holds "device-2". The exact JSON
// expected in the first test spells out these values: changing one here means changing it there.
ProVaultPublicDescription proDescription(int64_t index, const QString& email = "user@corp.example") {
    return ProVaultPublicDescription(index, "device-" + QString::number(index), email,
                                     ProVaultConfig{"Corp", true, std::vector<SSOConfig>{{"https://idp/x", "cid"}}},
                                     "https://pro.corp.example",
                                     ProVaultDeviceMetadata{"host", "Debian 12", "6.1.0", InstallType::store});
}

// The indexes of the two kinds interleave (1 and 4 personal, 2 and 5 Pro), so grouping by kind
// gives a different order than sorting by index. The next index, 7, lies above all of them.
PersistableVaultList sampleList() {
    return {7, {{1, "Personal"}, {4, "Family"}}, {proDescription(2), proDescription(5, "other@corp.example")}};
}

}  // namespace

TEST(PersistableVaultList, WritesExactJsonAndReadsItBack) {
    // An empty list hands out 1 as its first index, not 0.
    EXPECT_EQ(compactJson(PersistableVaultList::empty().toMap()),
              R"({"nextVaultIndex":1,"persoVaultList":[],"proVaultList":[]})");
    const auto list = sampleList();
    const Json written = list.toMap();
    // The fixture gives "Debian 12" once, but it is written under both osNameAndVersion and
    // osVersion. Text is compared, so key order counts too.
    EXPECT_EQ(compactJson(written["proVaultList"][0]),
              R"({"index":2,"deviceId":"device-2","email":"user@corp.example",)"
              R"("config":{"bankName":"Corp","preventUpdatePopup":true,"ssoConfigs":[{"openid_configuration_url":"https://idp/x","client_id":"cid"}]},)"
              R"("serverUrl":"https://pro.corp.example",)"
              R"("deviceMetadata":{"deviceName":"host","osNameAndVersion":"Debian 12","osVersion":"Debian 12","appVersion":"6.1.0","installType":"store"}})");
    const auto back = PersistableVaultList::fromJson(parseJson(compactJson(written)));
    EXPECT_EQ(back, list);
    EXPECT_EQ(std::hash<PersistableVaultList>{}(back), std::hash<PersistableVaultList>{}(list));
    ASSERT_EQ(back.proVaultList.size(), 2u);
    EXPECT_EQ(back.proVaultList[1].index(), 5);
    EXPECT_EQ(back.persoVaultList[1].name, "Family");
    // Shown order: personal descriptions first, then Pro ones.
    std::vector<int64_t> shown;
    // vaultIndexOf accepts either kind of description, so the loop needs no visit of its own.
    for (const auto& d : back.descriptions()) shown.push_back(vaultIndexOf(d));
    EXPECT_EQ(shown, (std::vector<int64_t>{1, 4, 2, 5}));
    EXPECT_TRUE(std::holds_alternative<ProVaultPublicDescription>(back.descriptions()[2]));
}

// Fractions are treated differently by key. The next index and a Pro index are cut toward zero,
// while a personal index must be written as an integer, so even 3.0 is refused there.
TEST(PersistableVaultList, IntegerRulesPerKey) {
    struct Case {
        const char* json;
        std::optional<int64_t> next;  // none: refused
        std::optional<int64_t> firstIndex;
    };
    // %1 stands for the raw number, so that 3.7 reaches the parser as a JSON number and not as a
    // string. The keys left out here, such as ssoConfigs and installType, are optional for the
    // reader.
    const char* pro = R"({"index":%1,"deviceId":"d","email":"e","config":{"bankName":"b"},"serverUrl":"https://s",)"
                      R"("deviceMetadata":{"deviceName":"n","appVersion":"1"}})";
    const std::string pro37 = QString::fromLatin1(pro).arg("3.7").toStdString();
    // A negative fraction tells truncation from rounding down: -2.9 must give -2, where a floor
    // would give -3.
    const std::string proNeg = QString::fromLatin1(pro).arg("-2.9").toStdString();
    const std::string j1 = R"({"nextVaultIndex":3.0,"persoVaultList":[],"proVaultList":[]})";
    const std::string j2 = R"({"nextVaultIndex":3.7,"persoVaultList":[],"proVaultList":[]})";
    const std::string j3 = R"({"nextVaultIndex":3,"persoVaultList":[{"index":3,"name":"a"}],"proVaultList":[]})";
    const std::string j4 = R"({"nextVaultIndex":3,"persoVaultList":[{"index":3.0,"name":"a"}],"proVaultList":[]})";
    const std::string j5 = R"({"nextVaultIndex":9,"persoVaultList":[],"proVaultList":[)" + pro37 + "]}";
    const std::string j6 = R"({"nextVaultIndex":9,"persoVaultList":[],"proVaultList":[)" + proNeg + "]}";
    const std::string j7 = R"({"nextVaultIndex":"3","persoVaultList":[],"proVaultList":[]})";
    // 1e300 is a valid double but far beyond the range of int64_t, so it must be refused and not
    // converted.
    const std::string j8 = R"({"nextVaultIndex":1e300,"persoVaultList":[],"proVaultList":[]})";
    // Rows refer to the strings above instead of copying them, so those must be named variables
    // that outlive the table. In refused rows next is not read.
    struct Row {
        const std::string& json;
        bool ok;
        int64_t next;
    };
    const Row rows[] = {{j1, true, 3}, {j2, true, 3}, {j3, true, 3}, {j4, false, 0},
                        {j5, true, 9}, {j6, true, 9}, {j7, false, 0}, {j8, false, 0}};
    for (const auto& r : rows) {
        if (!r.ok) {
            // The common base class is enough here, as the reason for refusal differs between
            // rows. The personal index case is pinned to a type error at the end of the test.
            EXPECT_THROW(PersistableVaultList::fromJson(parseJson(r.json)), JsonError) << r.json;
            continue;
        }
        const auto list = PersistableVaultList::fromJson(parseJson(r.json));
        EXPECT_EQ(list.nextVaultIndex, r.next) << r.json;
    }
    // The table checks only the next index, so the truncated Pro indexes are read again here.
    EXPECT_EQ(PersistableVaultList::fromJson(parseJson(j5)).proVaultList[0].index(), 3);
    EXPECT_EQ(PersistableVaultList::fromJson(parseJson(j6)).proVaultList[0].index(), -2);
    EXPECT_THROW(PersistableVaultList::fromJson(parseJson(j4)), JsonTypeError);
}

TEST(PersistableVaultList, MissingKeysAndWrongTypesAreRefused) {
    // The defects sit at different depths: the root, the lists, and the entries inside them. A
    // missing key, a null and a wrong container must all give the same type error.
    const char* bad[] = {
        R"({})",
        R"({"nextVaultIndex":1,"persoVaultList":[]})",
        R"({"nextVaultIndex":1,"persoVaultList":{},"proVaultList":[]})",
        R"({"nextVaultIndex":1,"persoVaultList":[{"index":1}],"proVaultList":[]})",
        R"({"nextVaultIndex":1,"persoVaultList":[],"proVaultList":[{"index":1}]})",
        R"({"nextVaultIndex":null,"persoVaultList":[],"proVaultList":[]})",
        R"([1,2])",
    };
    for (const char* json : bad) EXPECT_THROW(PersistableVaultList::fromJson(parseJson(json)), JsonTypeError) << json;
}

// The constructor, the JSON reader and copyWith all lower the case, so comparing descriptions
// never depends on how the address was typed.
TEST(ProVaultPublicDescription, EmailIsLowerCasedOnEveryRoad) {
    const auto d = proDescription(3, "John.DOE@Corp.Example");
    EXPECT_EQ(d.email(), "john.doe@corp.example");
    EXPECT_EQ(d.toMap()["email"], "john.doe@corp.example");
    const char* json = R"({"index":3,"deviceId":"d","email":"MiXeD@Ex.COM","config":{"bankName":"b"},)"
                       R"("serverUrl":"https://s","deviceMetadata":{"deviceName":"n","appVersion":"1"}})";
    EXPECT_EQ(ProVaultPublicDescription::fromJson(parseJson(json)).email(), "mixed@ex.com");
    EXPECT_EQ(d.copyWith(std::nullopt, std::nullopt, QString("NEW@Corp.Example")).email(), "new@corp.example");
    // Non-ASCII letters too.
    EXPECT_EQ(proDescription(1, QString::fromUtf8("ÉLODIE@Exemple.FR")).email(), QString::fromUtf8("élodie@exemple.fr"));
}

TEST(ProVaultPublicDescription, CopyWithKeepsIndexAndDeviceAndReplacesOnlyWhatIsGiven) {
    const auto d = proDescription(3);
    // The arguments are positional: configuration, device metadata, email, server URL. An empty
    // optional keeps the current value.
    const auto moved = d.copyWith(std::nullopt, std::nullopt, std::nullopt, QString("https://moved.example"));
    EXPECT_EQ(moved.serverUrl(), "https://moved.example");
    EXPECT_EQ(moved.index(), 3);
    EXPECT_EQ(moved.deviceId(), "device-3");
    EXPECT_EQ(moved.config(), d.config());
    EXPECT_NE(moved, d);
    // The given configuration replaces the old one as a whole. Its unset fields stay unset and are
    // not filled from the previous value, where preventUpdatePopup was true.
    const ProVaultConfig newConfig{"Corp 2", std::nullopt, std::nullopt};
    const auto reconfigured = d.copyWith(newConfig);
    EXPECT_EQ(reconfigured.config(), newConfig);
    EXPECT_EQ(reconfigured.serverUrl(), d.serverUrl());
    EXPECT_EQ(d.copyWith(), d);

    const ProVaultDeviceMetadata other{"host2", "", "6.2.0", InstallType::store};
    EXPECT_NE(d.copyWith(std::nullopt, other), d);
}

TEST(PersistableVaultList, CopyWithReplacesOnlyGivenFieldsAndEqualityIsOrdered) {
    const auto list = sampleList();
    // The list passed in replaces the old one and is not appended to it, so vaults 1 and 4 have to
    // be repeated to add vault 7.
    const auto added = list.copyWith(8, std::vector<PersoVaultPublicDescription>{{1, "Personal"}, {4, "Family"}, {7, "New"}});
    EXPECT_EQ(added.nextVaultIndex, 8);
    EXPECT_EQ(added.persoVaultList.size(), 3u);
    EXPECT_EQ(added.proVaultList, list.proVaultList);
    EXPECT_EQ(list.copyWith(), list);

    // Only the order of two personal vaults changes. Since the order is also the one shown, it
    // counts in equality.
    auto reordered = list;
    std::swap(reordered.persoVaultList[0], reordered.persoVaultList[1]);
    EXPECT_NE(reordered, list);
    // A personal and a Pro description with the same index are different kinds.
    EXPECT_NE(VaultPublicDescription(PersoVaultPublicDescription{2, "x"}), VaultPublicDescription(proDescription(2)));
}
