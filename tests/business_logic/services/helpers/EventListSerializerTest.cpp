/*
 * Checks how an event log is written to and read from a JSON object keyed by index, and how the
 * highest identifier counter in such a log is found. Reading goes member by member: a bad one is
 * reported and left out while the others are kept, so the tests compare both the resulting list
 * and what the recording reporter collected. The scan tests first cover single identifiers, then
 * logs long enough to be split into ranges.
 */
#include "business_logic/services/helpers/EventListSerializer.h"

#include "business_logic/services/helpers/ElementCounterScan.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Keeps the order of iteration, so comparing the result checks the order of the entries as well as
// which ones are there.
std::vector<int64_t> indexesOf(const EventList& list) {
    std::vector<int64_t> indexes;
    for (const auto& [index, event] : list) indexes.push_back(index);
    return indexes;
}

}  // namespace

TEST(EventListSerializer, WritesMembersInAscendingIndexOrder) {
    // Given out of order, with 10 among the indexes, because sorting the names as text would put
    // "10" before "2".
    const EventList list{{10, FolderDeletionEvent{"1_10"}}, {2, FolderDeletionEvent{"1_2"}},
                         {0, FolderDeletionEvent{"1_0"}}};
    EXPECT_EQ(compactJson(EventListSerializer::toJson(list)),
              R"({"0":{"elId":"1_0","T":"deleteFolder"},"2":{"elId":"1_2","T":"deleteFolder"},"10":{"elId":"1_10","T":"deleteFolder"}})");
    EXPECT_EQ(compactJson(EventListSerializer::toJson({})), "{}");
}

TEST(EventListSerializer, BadMembersAreDroppedAndReportedUnreadableEventsKept) {
    ScopedRecordingReporter reporter;
    const EventList list = EventListSerializer::fromJson(parseJson(
        R"({"1":{"elId":"1_1","T":"deleteFolder"},"x":{"elId":"1_2","T":"deleteFolder"},"2":5,)"
        R"("3":{"elId":"1_3","T":"later","pwd":"s3cr3t"},"1.0":{"elId":"1_4","T":"deleteFolder"},)"
        R"("-4":{"elId":"1_5","T":"deleteFolder"}," 6":{"elId":"1_6","T":"deleteFolder"},"7":[]})"));
    // Of the eight members three stay. A negative index is valid, but "x", "1.0" and " 6" are not
    // whole numbers in the accepted form, and the values of "2" and "7" are not objects.
    EXPECT_EQ(indexesOf(list), (std::vector<int64_t>{-4, 1, 3}));
    // The event of a newer version stays, written back as it came.
    EXPECT_EQ(compactJson(list.at(3).toJsonSafe()), R"({"elId":"1_3","T":"later","pwd":"s3cr3t"})");

    std::vector<QString> dropped;
    int eventReports = 0;
    for (const auto& report : reporter->reports) {
        // The context tells the two cases apart: the serializer reports a member it drops, the
        // event reader reports an event it keeps without understanding it.
        if (report.context == "EventListSerializer.fromJson") dropped.push_back(report.message);
        else if (report.context == "TessarynEvent.fromJsonSafe") ++eventReports;
        // Reports must not carry event content, not even that of the unreadable event, which holds
        // the password and is itself kept in full.
        EXPECT_FALSE(report.message.contains("s3cr3t"));
    }
    // The name is quoted as it was written, hence the two spaces before 6.
    EXPECT_EQ(dropped, (std::vector<QString>{"Event parsing failed for x", "Event parsing failed for 2",
                                             "Event parsing failed for 1.0", "Event parsing failed for  6",
                                             "Event parsing failed for 7"}));
    EXPECT_EQ(eventReports, 1);
}

TEST(EventListSerializer, ALaterMemberWithTheSameIndexReplacesTheEarlier) {
    ScopedRecordingReporter reporter;
    const EventList list = EventListSerializer::fromJson(
        parseJson(R"({"07":{"elId":"a","T":"deleteFolder"},"+7":{"elId":"b","T":"deleteFolder"},"7":{"elId":"c","T":"deleteFolder"},"5":{"elId":"d","T":"deleteFolder"}})"));
    // "07", "+7" and "7" all read as index 7, so the third one, with id c, is what remains. Index
    // 5 comes last in the text but first in the list. Duplicates are no error and leave no report.
    EXPECT_EQ(indexesOf(list), (std::vector<int64_t>{5, 7}));
    EXPECT_EQ(list.at(7), TessarynEvent(FolderDeletionEvent{"c"}));
    EXPECT_TRUE(reporter->reports.empty());
    // A text that is no object at all has no members to skip, so it throws instead of being
    // reported.
    EXPECT_THROW(EventListSerializer::fromJson(parseJson("[]")), JsonTypeError);
}

TEST(EventListSerializer, LongMemberNamesAreCutInReports) {
    ScopedRecordingReporter reporter;
    const std::string name(5000, 'z');
    EventListSerializer::fromJson(parseJson(R"({")" + name + R"(":{"elId":"a","T":"deleteFolder"}})"));
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_LT(reporter->reports.front().message.size(), 200);
}

TEST(ElementCounterScan, CounterOfIdentifierForms) {
    struct Case {
        const char* id;
        int parts;
        std::optional<int64_t> counter;
    };
    // The identifier must have exactly the given number of parts between underscores, and the last
    // one is the counter: "1_3_5" gives 5 for three parts and nothing for two. The counter takes
    // plain ASCII digits only, without sign or space, unlike a log index, which may be "-4" or
    // "+7". One above the largest 64-bit value gives nothing rather than wrapping around.
    const Case cases[] = {
        {"3_12", 2, 12},          {"0_0", 2, 0},         {"1_3_5", 3, 5},      {"1_3_5", 2, std::nullopt},
        {"3_12", 3, std::nullopt}, {"3_17/1_3_5", 3, std::nullopt}, {"sv12/7", 2, std::nullopt},
        {"42", 2, std::nullopt},  {"_5", 2, std::nullopt}, {"5_", 2, std::nullopt}, {"1__5", 3, std::nullopt},
        {"1_-5", 2, std::nullopt}, {"1_+5", 2, std::nullopt}, {"1_ 5", 2, std::nullopt}, {"", 2, std::nullopt},
        {"1_9223372036854775807", 2, std::numeric_limits<int64_t>::max()},
        {"1_9223372036854775808", 2, std::nullopt}, {"1_١٢", 2, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ElementCounterScan::counterOf(QString::fromUtf8(c.id), c.parts), c.counter) << c.id;
}

// Long logs are scanned by several threads: the highest counter is found
// wherever it sits, and events of unknown kinds count in every range.
TEST(ElementCounterScan, HighestCounterOfALongLogWhereverItSits) {
    constexpr int64_t kEvents = 10'000;
    ScopedRecordingReporter reporter;  // the unknown kind is reported as it is read
    const auto logWithHighestAt = [](int64_t position, bool unknown) {
        EventList::Builder built;
        for (int64_t i = 0; i < kEvents; ++i) {
            // The other counters stay below 500, so a scan that misses this one position cannot
            // reach the expected result by chance.
            const QString id = QStringLiteral("2_") + QString::number(i == position ? 1'000'000 : i % 500);
            if (i == position && unknown) {
                // The high counter stands only in parentID, as the elId "x" has none: the scan has
                // to look through the other fields of an event it does not know.
                built.add(i, TessarynEvent::fromJsonSafe(
                                 parseJson(R"({"T":"futureKind","parentID":"2_1000000","elId":"x"})")));
            } else {
                built.add(i, FolderDeletionEvent{id});
            }
        }
        return built.finish();
    };
    // The first and last events, both sides of index 256 and the middle, where a split into ranges
    // could lose an entry.
    for (const int64_t position : {int64_t{0}, int64_t{255}, int64_t{256}, kEvents / 2, kEvents - 1}) {
        for (const bool unknown : {false, true}) {
            SCOPED_TRACE(testing::Message() << position << (unknown ? " unknown" : ""));
            EXPECT_EQ(ElementCounterScan::highestCounter(logWithHighestAt(position, unknown), {}, 2), 1'000'000);
        }
    }
    // A queued identifier above every logged one still wins.
    EXPECT_EQ(ElementCounterScan::highestCounter(logWithHighestAt(3, false), {FolderDeletionEvent{"2_2000000"}}, 2),
              2'000'000);
}
