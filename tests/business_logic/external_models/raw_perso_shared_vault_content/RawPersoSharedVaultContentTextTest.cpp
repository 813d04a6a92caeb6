// The shared vault content read from its text (On-Demand) and from its tree
// agree, and its text is the compact form of its tree.
#include "business_logic/external_models/raw_perso_shared_vault_content/RawPersoSharedVaultContent.h"

#include "business_logic/services/foundation/JsonInput.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Failures are told apart by kind, so that two readers agree only when they fail in the same way.
enum class SharedTextOutcome { Read, TypeError, FormatError };

struct SharedTextRead {
    SharedTextOutcome outcome = SharedTextOutcome::Read;
    // The compact JSON of the content after a successful read, or the key carried by the error
    // after a failed one.
    std::string keyOrText;
    std::size_t reports = 0;
};

// Runs one reader under its own recorder, so the reports of one reading are not counted with those
// of the other. Type and format errors become part of the result and can be compared; an exception
// of any unrelated type still reaches the test.
template <class Read>
SharedTextRead sharedTextRead(Read&& read) {
    ScopedRecordingReporter reporter;
    SharedTextRead result;
    try {
        result.keyOrText = compactJson(read().toJson());
    } catch (const JsonTypeError& e) {
        result = {SharedTextOutcome::TypeError, e.key(), 0};
    } catch (const JsonFormatError& e) {
        result = {SharedTextOutcome::FormatError, e.key(), 0};
    }
    // Set after the handlers, because they replace the whole result with a count of 0. Reports
    // made before a failure are therefore counted too.
    result.reports = reporter->reports.size();
    return result;
}

}  // namespace

TEST(RawPersoSharedVaultContent, TextAndTreeReadersAgree) {
    // Apart from ordinary content, these hold members out of order, names given twice, unknown
    // members, values of the wrong type and an integer of 2^64 - 1, too large for a signed 64-bit
    // counter. The last text has two faults, so both readers must also choose the same one to
    // report.
    const std::vector<std::string> texts = {
        R"({})",
        R"({"eventList":{"0":{"name":"Team","T":"sharedVaultEditName"},"1":{"idx":1,"serverId":"s","name":"Ann","T":"sharedVaultAddRecipient"}},"eventQueue":[{"elId":"2_1_0","T":"deleteFolder"}],"lastElementIndex":4})",
        R"({"lastElementIndex":7,"eventQueue":[],"eventList":{"x":{"T":"deleteFolder"},"2":{"T":"later"},"3":5}})",
        R"({"eventList":{"1":{"elId":"a","T":"deleteFolder"}},"eventList":{}})",
        R"({"eventList":null})",
        R"({"eventQueue":{}})",
        R"({"eventQueue":[{"elId":"a","T":"deleteFolder"},5]})",
        R"({"lastElementIndex":null})",
        R"({"lastElementIndex":3.0})",
        R"({"lastElementIndex":18446744073709551615})",
        R"({"eventList":{},"other":[1,{"a":2}]})",
        R"({"pendingRecipientRemovals":[{"serverId":"b","idx":2}],"lastElementIndex":1})",
        R"({"pendingRecipientRemovals":[{"idx":2,"serverId":"b"}],"pendingRecipientRemovals":[]})",
        R"({"pendingRecipientRemovals":{}})",
        R"({"pendingRecipientRemovals":[{"idx":2,"serverId":5}]})",
        R"({"pendingRecipientRemovals":[{"idx":2.0,"serverId":"b"}],"eventList":null})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const SharedTextRead fromText = sharedTextRead([&] { return RawPersoSharedVaultContent::fromJsonString(text); });
        // Parsing happens inside the lambda, so an error raised while building the tree is
        // recorded like one raised while reading it.
        const SharedTextRead fromTree = sharedTextRead([&] { return RawPersoSharedVaultContent::fromJson(parseJson(text)); });
        EXPECT_EQ(fromText.outcome, fromTree.outcome);
        EXPECT_EQ(fromText.keyOrText, fromTree.keyOrText);
        EXPECT_EQ(fromText.reports, fromTree.reports);
    }
    // The trailing comma makes this invalid JSON, as opposed to valid JSON of the wrong shape, and
    // the text reader must detect it by itself.
    EXPECT_THROW(RawPersoSharedVaultContent::fromJsonString(R"({"eventList":{},})"), JsonSyntaxError);
}

TEST(RawPersoSharedVaultContent, TextIsTheCompactTree) {
    ScopedRecordingReporter reporter;
    const RawPersoSharedVaultContent content = RawPersoSharedVaultContent::fromJsonString(
        R"({"eventList":{"0":{"name":"T\u00e9am \"1\"","T":"sharedVaultEditName"},"5":{"T":"later","v":[1.5,null]}},"eventQueue":[{"elId":"2_1_0","T":"deleteFolder"}],"lastElementIndex":-1})");
    // The input spells a letter as an escape and holds an event of an unknown kind with a nested
    // payload. The direct writer is compared with the tree's compact form rather than with the
    // input, whose spelling need not be kept.
    EXPECT_EQ(content.toJsonString(), compactJson(content.toJson()));
    EXPECT_EQ(RawPersoSharedVaultContent::fromJsonString(content.toJsonString()), content);
    EXPECT_EQ(RawPersoSharedVaultContent::virgin().toJsonString(), R"({"eventList":{},"eventQueue":[],"lastElementIndex":-1})");
}
