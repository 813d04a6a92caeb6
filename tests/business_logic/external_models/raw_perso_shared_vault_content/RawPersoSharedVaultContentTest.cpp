#include "business_logic/external_models/raw_perso_shared_vault_content/RawPersoSharedVaultContent.h"

#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

TEST(RawPersoSharedVaultContent, RoundTripsAndVirginForm) {
    EXPECT_EQ(compactJson(RawPersoSharedVaultContent::virgin().toJson()),
              R"({"eventList":{},"eventQueue":[],"lastElementIndex":-1})");
    const char* text =
        R"({"eventList":{"0":{"T":"sharedVaultSetUniqueElement"},"1":{"name":"-","T":"sharedVaultEditName"},)"
        R"("2":{"idx":1,"serverId":"vault-1","name":"Ann","T":"sharedVaultAddRecipient"}},)"
        R"("eventQueue":[{"elId":"1_2_4","name":"Door","code":"1234","parentID":"0_0","note":null,"T":"createSecureCode"}],)"
        R"("lastElementIndex":3})";
    const auto content = RawPersoSharedVaultContent::fromJson(parseJson(text));
    EXPECT_EQ(compactJson(content.toJson()), text);
    EXPECT_EQ(content.eventList.size(), 3u);
    EXPECT_EQ(content.lastElementIndex, 3);
}

TEST(RawPersoSharedVaultContent, ReaderRules) {
    struct Case {
        const char* text;
        bool ok;
        int64_t lastElementIndex;  // when ok
        const char* key;           // when refused
    };
    const Case cases[] = {
        {"{}", true, -1, ""},
        {R"({"lastElementIndex":4})", true, 4, ""},
        {R"({"lastElementIndex":4.0})", false, 0, "lastElementIndex"},
        {R"({"lastElementIndex":null})", false, 0, "lastElementIndex"},
        {R"({"lastElementIndex":"4"})", false, 0, "lastElementIndex"},
        {R"({"eventList":null})", false, 0, "eventList"},
        {R"({"eventQueue":[1]})", false, 0, "eventQueue"},
    };
    for (const auto& c : cases) {
        try {
            const auto content = RawPersoSharedVaultContent::fromJson(parseJson(c.text));
            EXPECT_TRUE(c.ok) << c.text;
            EXPECT_EQ(content.lastElementIndex, c.lastElementIndex) << c.text;
        } catch (const JsonError& e) {
            EXPECT_FALSE(c.ok) << c.text;
            EXPECT_EQ(e.key(), c.key) << c.text;
        }
    }
}

TEST(RawPersoSharedVaultContent, ElementCounterIsRaisedToItsOwnIdentifiers) {
    RawPersoSharedVaultContent content = RawPersoSharedVaultContent::virgin();
    content.eventList.emplace(0, FolderCreationEvent{"1_2_7", "f", "0_0"});
    content.eventQueue.push_back(SecureCodeMoveEvent{"2_1_3", "1_2_7", DateTimeValue::fromMicroseconds(0)});
    content.eventQueue.push_back(FolderDeletionEvent{"1_90"});  // not a shared vault identifier
    EXPECT_EQ(content.highestOwnElementCounter(), 7);
    EXPECT_TRUE(content.raiseElementCounterToOwnIdentifiers());
    EXPECT_EQ(content.lastElementIndex, 7);
    EXPECT_FALSE(content.raiseElementCounterToOwnIdentifiers());
}
