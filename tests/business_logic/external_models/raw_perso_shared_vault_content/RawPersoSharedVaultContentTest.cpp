/*
 * Checks how a shared vault's content is read from and written to JSON, and the bookkeeping it
 * carries. Reading fills in absent members and refuses ill-typed ones with an error naming the
 * member; writing uses a fixed member order, so texts can be compared character by character. The
 * later tests cover the element counter, which follows the identifiers found in the events, and
 * the list of pending removals, which appears in the text only when it is not empty.
 */
#include "business_logic/external_models/raw_perso_shared_vault_content/RawPersoSharedVaultContent.h"

#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

TEST(RawPersoSharedVaultContent, RoundTripsAndVirginForm) {
    EXPECT_EQ(compactJson(RawPersoSharedVaultContent::virgin().toJson()),
              R"({"eventList":{},"eventQueue":[],"lastElementIndex":-1})");
    // Members are in the order the writer uses, inside each event too. Otherwise the written text
    // would differ from this one even with equal content.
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

// An absent member takes its empty value, so "{}" reads with a counter of -1, but a null member is
// an error and not an absence. Integers must be written without a fraction: 4 is read, 4.0 is
// refused.
TEST(RawPersoSharedVaultContent, ReaderRules) {
    struct Case {
        const char* text;
        bool ok;
        int64_t lastElementIndex;  // when ok
        // The innermost member at fault. A removal without its `serverId` is reported under
        // "serverId", while an element that is not an object at all is reported under the name of
        // its array.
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
        {R"({"pendingRecipientRemovals":[]})", true, -1, ""},
        {R"({"pendingRecipientRemovals":{}})", false, 0, "pendingRecipientRemovals"},
        {R"({"pendingRecipientRemovals":["vault-b"]})", false, 0, "pendingRecipientRemovals"},
        {R"({"pendingRecipientRemovals":[{"idx":2}]})", false, 0, "serverId"},
        {R"({"pendingRecipientRemovals":[{"idx":2.0,"serverId":"vault-b"}]})", false, 0, "idx"},
    };
    // A row expected to fail that reads without error is caught by the first check in the `try`
    // block; one expected to read that throws is caught by the first check in the handler.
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
    // The counter is the last number of a three-part identifier: 7 in "1_2_7" beats 3 in "2_1_3".
    // The two-part "1_90" is ignored although 90 is larger, so the counter goes from -1 to 7, and
    // a second call has nothing left to raise and returns false.
    content.eventList.emplace(0, FolderCreationEvent{"1_2_7", "f", "0_0"});
    content.eventQueue.push_back(SecureCodeMoveEvent{"2_1_3", "1_2_7", DateTimeValue::fromMicroseconds(0)});
    content.eventQueue.push_back(FolderDeletionEvent{"1_90"});  // not a shared vault identifier
    EXPECT_EQ(content.highestOwnElementCounter(), 7);
    EXPECT_TRUE(content.raiseElementCounterToOwnIdentifiers());
    EXPECT_EQ(content.lastElementIndex, 7);
    EXPECT_FALSE(content.raiseElementCounterToOwnIdentifiers());
}

// The removals the server has not confirmed: written only when there is one,
// so that a content without any keeps the text it always had, and a file
// written before they were kept reads with none.
TEST(RawPersoSharedVaultContent, PendingRecipientRemovalsAreKeptWhenThereAreSome) {
    const std::string older = R"({"eventList":{},"eventQueue":[],"lastElementIndex":2})";
    for (const RawPersoSharedVaultContent& read :
         {RawPersoSharedVaultContent::fromJson(parseJson(older)), RawPersoSharedVaultContent::fromJsonString(older)}) {
        EXPECT_TRUE(read.pendingRecipientRemovals.empty());
        EXPECT_EQ(read.toJsonString(), older);
    }

    RawPersoSharedVaultContent content = RawPersoSharedVaultContent::virgin();
    // The quotes in the second identifier check that the direct text writer escapes as the tree
    // writer does.
    content.pendingRecipientRemovals = {{2, QStringLiteral("vault-b")}, {4, QStringLiteral("vault \"d\"")}};
    const std::string text = content.toJsonString();
    EXPECT_EQ(text, R"({"eventList":{},"eventQueue":[],"lastElementIndex":-1,)"
                    R"("pendingRecipientRemovals":[{"idx":2,"serverId":"vault-b"},{"idx":4,"serverId":"vault \"d\""}]})");
    EXPECT_EQ(compactJson(content.toJson()), text);
    EXPECT_EQ(RawPersoSharedVaultContent::fromJsonString(text), content);
    EXPECT_EQ(RawPersoSharedVaultContent::fromJson(parseJson(text)), content);
}
