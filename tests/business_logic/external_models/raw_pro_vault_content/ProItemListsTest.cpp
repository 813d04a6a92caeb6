// What the Pro vault content and the Pro shared vault content do alike to their
// item lists: each case runs on both contents.
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

const DateTimeValue kItemListsDate = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9);
constexpr std::int64_t kMaxCounter = std::numeric_limits<std::int64_t>::max();

struct ProVaultKind {
    using Content = RawProVaultContent;
    static constexpr const char* counterKey = "lastElementIndex";
    static Content empty() {
        return RawProVaultContent::empty("dev", "pub", Base64KeyPair{"SP", "SK"}, Base64KeyPair{"GP", "GK"});
    }
    static std::int64_t& counter(Content& c) { return c.lastElementIndex; }
};

struct ProSharedVaultKind {
    using Content = RawProSharedVaultContent;
    static constexpr const char* counterKey = "lastElementID";
    static Content empty() { return RawProSharedVaultContent::empty(false); }
    static std::int64_t& counter(Content& c) { return c.lastElementID; }
};

template <class Kind>
class ProItemListsTest : public testing::Test {
protected:
    using Content = typename Kind::Content;

    // A stored content whose fields are replaced by those given.
    static Json storedJson(std::int64_t counter, const Json& secureCodes, const Json& connectorAccounts) {
        Content c = Kind::empty();
        Json json = c.toJson();
        json[Kind::counterKey] = counter;
        json["secureCodeList"] = secureCodes;
        json["connectorAccountList"] = connectorAccounts;
        return json;
    }
};

using ContentKinds = testing::Types<ProVaultKind, ProSharedVaultKind>;
TYPED_TEST_SUITE(ProItemListsTest, ContentKinds);

TYPED_TEST(ProItemListsTest, FolderIsNeverMovedIntoItsOwnSubtree) {
    auto c = TypeParam::empty();
    c.applyEvent(FolderCreationEvent{"1", "A", "0_0"});
    c.applyEvent(FolderCreationEvent{"2", "B", "1"});
    c.applyEvent(FolderCreationEvent{"3", "C", "2"});
    const auto before = c.folderList;
    c.applyEvent(FolderMoveEvent{"1", "2", kItemListsDate});  // into its child: a parent cycle
    c.applyEvent(FolderMoveEvent{"1", "3", kItemListsDate});  // below itself
    c.applyEvent(FolderMoveEvent{"1", "1", kItemListsDate});  // into itself
    EXPECT_EQ(c.folderList, before);
    c.applyEvent(FolderMoveEvent{"3", "0_0", kItemListsDate});
    EXPECT_EQ(c.folderList.at(2).parentID, "0_0");
    c.applyEvent(FolderMoveEvent{"1", "3", kItemListsDate});  // no longer below 1
    EXPECT_EQ(c.folderList.at(0).parentID, "3");

    // A cycle already stored ends the walk instead of looping.
    c.folderList = {{"1", "A", "2", false}, {"2", "B", "1", false}, {"3", "C", "0_0", false}};
    c.applyEvent(FolderMoveEvent{"3", "1", kItemListsDate});
    EXPECT_EQ(c.folderList.at(2).parentID, "1");
}

// An edited record written over the stored map and read back is the record in
// memory: keys removed inside its values stay removed, nested objects carrying
// "id" included; only keys the record does not know keep their stored value.
TYPED_TEST(ProItemListsTest, EditedRecordWrittenAndReadBackEqualsTheRecordInMemory) {
    const Json stored = this->storedJson(
        7, Json::array(),
        parseJson(R"([{"id":"4","parentID":"0_0","name":"Shop","url":"https://s","login":"me","password":"pw",
                       "note":null,"futureKey":{"kept":true},
                       "accountData":[{"id":"addr","type":"address",
                                       "value":{"street":"Old street 1","zip":"75001"}},
                                      {"id":"tel","type":"phone","value":{"number":"0102"}}]}])"));
    auto c = TypeParam::Content::fromJson(stored);
    c.applyEvent(ConnectorAccountDataEditionEvent{
        "4", {OpaqueJson(parseJson(R"({"id":"addr","type":"address","value":{"street":"New street 2"}})"))},
        kItemListsDate});

    const Json written = c.toJson();
    const auto readBack = TypeParam::Content::fromJson(written);
    EXPECT_EQ(readBack.connectorAccountList, c.connectorAccountList);
    const Json& item = written.at("connectorAccountList").at(0);
    EXPECT_EQ(compactJson(item.at("accountData")),
              R"([{"id":"addr","type":"address","value":{"street":"New street 2"}}])");
    EXPECT_EQ(compactJson(item.at("futureKey")), R"({"kept":true})");
}

// The duplicate repair draws fresh identifiers from the counter: at the int64
// maximum there is none left, and reading fails with a typed error naming the
// counter instead of overflowing.
TYPED_TEST(ProItemListsTest, CounterAtTheInt64MaximumIsRefusedNotOverflowed) {
    const Json codes = parseJson(R"([{"id":"9223372036854775807","parentID":"0_0","name":"A","code":"1","note":null},
                                     {"id":"9223372036854775807","parentID":"0_0","name":"B","code":"2","note":null}])");
    for (const std::int64_t stored : {std::int64_t{0}, kMaxCounter}) {
        SCOPED_TRACE(stored);
        try {
            (void)TypeParam::Content::fromJson(this->storedJson(stored, codes, Json::array()));
            ADD_FAILURE() << "read without error";
        } catch (const JsonFormatError& e) {
            EXPECT_EQ(e.key(), TypeParam::counterKey);
        }
    }

    // Without a duplicate nothing is drawn: the content reads, and only the
    // next creation is refused.
    auto c = TypeParam::Content::fromJson(this->storedJson(kMaxCounter, Json::array(), Json::array()));
    EXPECT_EQ(TypeParam::counter(c), kMaxCounter);
    EXPECT_THROW(c.nextElementID(), CorruptedVaultDataException);
    EXPECT_EQ(TypeParam::counter(c), kMaxCounter);

    TypeParam::counter(c) = kMaxCounter - 1;
    EXPECT_EQ(c.nextElementID(), QString::number(kMaxCounter));
}

}  // namespace
