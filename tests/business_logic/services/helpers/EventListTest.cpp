#include "business_logic/services/helpers/EventList.h"

#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/services/helpers/EventListSerializer.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using EventListReference = std::map<int64_t, TessarynEvent>;

// An event told apart from the others by its id.
TessarynEvent eventListTestEvent(int step) { return FolderDeletionEvent{QString::number(step)}; }

std::vector<std::pair<int64_t, TessarynEvent>> entriesOf(const EventList& list) {
    return {list.begin(), list.end()};
}

std::vector<std::pair<int64_t, TessarynEvent>> entriesOf(const EventListReference& map) {
    return {map.begin(), map.end()};
}

// The index an iterator stands at, or a value no index takes for the end.
constexpr int64_t kEventListTestEnd = 1'000'000;
int64_t indexAt(const EventList& list, EventList::const_iterator it) {
    return it == list.end() ? kEventListTestEnd : it->first;
}
int64_t indexAt(const EventListReference& map, EventListReference::const_iterator it) {
    return it == map.end() ? kEventListTestEnd : it->first;
}

EventList listOf(const EventListReference& map) {
    EventList list;
    for (const auto& [index, event] : map) list.emplace(index, event);
    return list;
}

}  // namespace

// Random sequences of every change and look-up, applied to the list and to an
// ordered map: after each step they hold the same entries in the same order
// and answer alike.
TEST(EventList, AnswersLikeAnOrderedMapOnGeneratedOperations) {
    std::mt19937 random(20240305);
    for (int round = 0; round < 24; ++round) {
        // Few indexes, so that most changes meet an index already held; in
        // the larger rounds the log spans several blocks of entries.
        const int64_t highest = round < 8 ? 12 : round < 16 ? 60 : 1500;
        std::uniform_int_distribution<int64_t> indexes(-3, highest);
        std::uniform_int_distribution<int> operations(0, 9);
        EventList::Builder start;
        EventListReference map;
        for (int i = 0; i < (highest > 100 ? 900 : 0); ++i) {
            const int64_t index = indexes(random);
            start.add(index, eventListTestEvent(-i));
            map.insert_or_assign(index, eventListTestEvent(-i));
        }
        EventList list = start.finish();
        ASSERT_EQ(entriesOf(list), entriesOf(map));
        for (int step = 0; step < 300; ++step) {
            const int64_t index = indexes(random);
            const int operation = operations(random);
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " op " << operation
                                            << " index " << index);
            switch (operation) {
                case 0: {
                    const auto [it, added] = list.emplace(index, eventListTestEvent(step));
                    const auto [expected, expectedAdded] = map.emplace(index, eventListTestEvent(step));
                    EXPECT_EQ(added, expectedAdded);
                    EXPECT_EQ(it->first, expected->first);
                    break;
                }
                case 1: {
                    const auto [it, added] = list.insert_or_assign(index, eventListTestEvent(step));
                    const auto [expected, expectedAdded] = map.insert_or_assign(index, eventListTestEvent(step));
                    EXPECT_EQ(added, expectedAdded);
                    EXPECT_EQ(it->first, expected->first);
                    break;
                }
                case 2: {
                    const auto it = list.insert_or_assign(list.end(), index, eventListTestEvent(step));
                    map.insert_or_assign(map.end(), index, eventListTestEvent(step));
                    EXPECT_EQ(it->first, index);
                    const auto hinted = list.emplace_hint(list.begin(), index + 1, eventListTestEvent(-step));
                    map.emplace_hint(map.begin(), index + 1, eventListTestEvent(-step));
                    EXPECT_EQ(hinted->first, index + 1);
                    break;
                }
                case 3:
                    EXPECT_EQ(list.erase(index), map.erase(index));
                    break;
                case 4: {
                    // Erase by position: gives the entry after.
                    const auto it = list.lower_bound(index);
                    const auto expected = map.lower_bound(index);
                    ASSERT_EQ(indexAt(list, it), indexAt(map, expected));
                    if (it != list.end()) {
                        EXPECT_EQ(indexAt(list, list.erase(it)), indexAt(map, map.erase(expected)));
                    }
                    break;
                }
                case 5: {
                    // A batch read in any order, put in at once.
                    EventList::Builder batch;
                    EventListReference batchMap;
                    const int count = step % 7;
                    for (int i = 0; i < count; ++i) {
                        const int64_t batchIndex = indexes(random);
                        batch.add(batchIndex, eventListTestEvent(1000 * step + i));
                        batchMap.insert_or_assign(batchIndex, eventListTestEvent(1000 * step + i));
                    }
                    EventList built = batch.finish();
                    EXPECT_EQ(batch.size(), 0u);
                    EXPECT_EQ(entriesOf(built), entriesOf(batchMap));
                    list.insertOrAssignAll(std::move(built));
                    for (auto& [batchIndex, event] : batchMap) map.insert_or_assign(batchIndex, event);
                    break;
                }
                case 6:
                    EXPECT_EQ(indexAt(list, list.upper_bound(index)), indexAt(map, map.upper_bound(index)));
                    EXPECT_EQ(indexAt(list, list.lower_bound(index)), indexAt(map, map.lower_bound(index)));
                    break;
                case 7: {
                    EXPECT_EQ(list.contains(index), map.contains(index));
                    EXPECT_EQ(list.count(index), map.count(index));
                    EXPECT_EQ(indexAt(list, list.find(index)), indexAt(map, map.find(index)));
                    if (map.contains(index)) EXPECT_EQ(list.at(index), map.at(index));
                    else EXPECT_THROW(list.at(index), std::out_of_range);
                    break;
                }
                case 8: {
                    const auto [it, added] = list.insert({index, eventListTestEvent(step)});
                    const auto [expected, expectedAdded] = map.insert({index, eventListTestEvent(step)});
                    EXPECT_EQ(added, expectedAdded);
                    EXPECT_EQ(it->first, expected->first);
                    break;
                }
                default:
                    if (highest < 100 && step % 50 == 0) {
                        list.clear();
                        map.clear();
                    }
                    break;
            }
            ASSERT_EQ(entriesOf(list), entriesOf(map));
            ASSERT_EQ(list.size(), map.size());
            ASSERT_EQ(list.empty(), map.empty());
            if (!map.empty()) {
                EXPECT_EQ(list.rbegin()->first, map.rbegin()->first);
            }
        }
    }
}

// Built from a list or in bulk: the entries of an index given twice are
// resolved as the map does (its list keeps the first, insert_or_assign the last).
TEST(EventList, DuplicateIndexesAreResolvedAsTheMapDoes) {
    const EventList fromList{{7, eventListTestEvent(1)}, {2, eventListTestEvent(2)}, {7, eventListTestEvent(3)}};
    const EventListReference mapFromList{
        {7, eventListTestEvent(1)}, {2, eventListTestEvent(2)}, {7, eventListTestEvent(3)}};
    EXPECT_EQ(entriesOf(fromList), entriesOf(mapFromList));

    std::mt19937 random(7);
    for (const int64_t range : {3, 50, 100'000}) {
        std::uniform_int_distribution<int64_t> indexes(-range, range);
        EventList::Builder builder;
        EventListReference map;
        for (int i = 0; i < 2000; ++i) {
            const int64_t index = indexes(random);
            builder.add(index, eventListTestEvent(i));
            map.insert_or_assign(index, eventListTestEvent(i));
        }
        EXPECT_EQ(entriesOf(builder.finish()), entriesOf(map)) << range;
    }
}

// A log whose indexes come in descending order (a hostile or damaged text) is
// ordered once: read by both readers of a log and by the builder, it gives
// the ascending log without moving the log at every member. Under a per-member
// move this would run for many minutes.
TEST(EventList, LogInDescendingOrderIsReadWithoutMovingTheLogPerMember) {
    constexpr int64_t kCount = 30'000;
    std::string text = "{";
    for (int64_t index = kCount - 1; index >= 0; --index) {
        text += '"' + std::to_string(index) + R"(":{"elId":")" + std::to_string(index % 97) + R"(","T":"deleteFolder"})";
        if (index > 0) text += ',';
    }
    text += '}';

    ScopedRecordingReporter reporter;
    const EventList streamed = RawPersoVaultContent::fromJsonString(R"({"eventList":)" + text + "}").eventList;
    const EventList serialized = EventListSerializer::fromJson(parseJson(text));
    EventList::Builder builder;
    for (int64_t index = kCount - 1; index >= 0; --index) builder.add(index, eventListTestEvent(static_cast<int>(index % 97)));
    const EventList built = builder.finish();

    ASSERT_EQ(streamed.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(streamed, serialized);
    EXPECT_EQ(streamed, built);
    int64_t expected = 0;
    for (const auto& [index, event] : streamed) ASSERT_EQ(index, expected++);
    EXPECT_TRUE(reporter->reports.empty());

    // Put into a held log at once, over it.
    EventList held{{kCount / 2, eventListTestEvent(-1)}, {kCount + 5, eventListTestEvent(-2)}};
    held.insertOrAssignAll(EventList(built));
    ASSERT_EQ(held.size(), static_cast<std::size_t>(kCount + 1));
    EXPECT_EQ(held.at(kCount / 2), built.at(kCount / 2));
    EXPECT_EQ(held.rbegin()->second, eventListTestEvent(-2));
}

// A reader that noted a list's revision tells an unchanged list from a
// changed one: every change, and every access that could lead to one, gives
// a revision never seen before; reading through const access keeps it.
TEST(EventList, EveryChangeOrMutableAccessRenewsTheRevision) {
    EventList list{{0, eventListTestEvent(0)}, {2, eventListTestEvent(2)}};
    const struct {
        const char* name;
        std::function<void(EventList&)> change;
    } changes[] = {
        {"emplace", [](EventList& l) { l.emplace(5, eventListTestEvent(5)); }},
        {"emplace of a taken index", [](EventList& l) { l.emplace(0, eventListTestEvent(9)); }},
        {"insert_or_assign of a taken index", [](EventList& l) { l.insert_or_assign(2, eventListTestEvent(7)); }},
        {"insertOrAssignAll", [](EventList& l) { l.insertOrAssignAll(EventList{{1, eventListTestEvent(1)}}); }},
        {"erase", [](EventList& l) { l.erase(1); }},
        {"mutable begin", [](EventList& l) { (void)l.begin(); }},
        {"mutable find", [](EventList& l) { (void)l.find(2); }},
        {"mutable at", [](EventList& l) { (void)l.at(0); }},
        {"copy assigned", [](EventList& l) { l = EventList(l); }},
        {"move assigned", [](EventList& l) { l = EventList{{3, eventListTestEvent(3)}}; }},
        {"clear", [](EventList& l) { l.clear(); }},
    };
    std::set<uint64_t> seen{list.revision()};
    for (const auto& c : changes) {
        c.change(list);
        EXPECT_TRUE(seen.insert(list.revision()).second) << c.name;
    }
    const uint64_t noted = list.revision();
    const EventList& reader = list;
    for (const auto& entry : reader) (void)entry;
    (void)reader.find(3);
    (void)reader.size();
    EXPECT_EQ(list.revision(), noted);
    // A copy and a moved-to list are other lists.
    EventList copy = list;
    EXPECT_TRUE(seen.insert(copy.revision()).second);
    EventList moved = std::move(copy);
    EXPECT_TRUE(seen.insert(moved.revision()).second);
    EXPECT_TRUE(seen.insert(copy.revision()).second);
}

// A copy shares the blocks of its list: whatever either list then does, the
// other keeps its entries, on whichever side the change is made.
TEST(EventList, ACopyKeepsItsEntriesWhateverEitherListThenDoes) {
    // Three blocks and a part of a fourth.
    EventListReference base;
    for (int64_t i = 0; i < 700; ++i) base.emplace(i * 2, eventListTestEvent(static_cast<int>(i)));
    const struct {
        const char* name;
        std::function<void(EventList&)> change;
        std::function<void(EventListReference&)> expected;
    } changes[] = {
        {"added at the end", [](EventList& l) { l.emplace(5000, eventListTestEvent(-1)); },
         [](EventListReference& m) { m.emplace(5000, eventListTestEvent(-1)); }},
        {"added in the first block", [](EventList& l) { l.emplace(3, eventListTestEvent(-2)); },
         [](EventListReference& m) { m.emplace(3, eventListTestEvent(-2)); }},
        {"replaced in the second block",
         [](EventList& l) { l.insert_or_assign(600, eventListTestEvent(-3)); },
         [](EventListReference& m) { m.insert_or_assign(600, eventListTestEvent(-3)); }},
        {"written through at()", [](EventList& l) { l.at(1200) = eventListTestEvent(-4); },
         [](EventListReference& m) { m.at(1200) = eventListTestEvent(-4); }},
        {"erased in the first block", [](EventList& l) { l.erase(10); }, [](EventListReference& m) { m.erase(10); }},
        {"last entry erased", [](EventList& l) { l.erase(1398); }, [](EventListReference& m) { m.erase(1398); }},
        {"merged", [](EventList& l) { l.insertOrAssignAll(EventList{{1, eventListTestEvent(-5)}, {4, eventListTestEvent(-6)}}); },
         [](EventListReference& m) {
             m.insert_or_assign(1, eventListTestEvent(-5));
             m.insert_or_assign(4, eventListTestEvent(-6));
         }},
        {"cleared", [](EventList& l) { l.clear(); }, [](EventListReference& m) { m.clear(); }},
    };
    for (const auto& c : changes) {
        for (const bool onCopy : {false, true}) {
            EventList original = listOf(base);
            EventList copy = original;
            EventList& changed = onCopy ? copy : original;
            const EventList& kept = onCopy ? original : copy;
            c.change(changed);
            EventListReference expected = base;
            c.expected(expected);
            EXPECT_EQ(entriesOf(changed), entriesOf(expected)) << c.name << (onCopy ? " on the copy" : "");
            EXPECT_EQ(entriesOf(kept), entriesOf(base)) << c.name << (onCopy ? " on the copy" : "");
            EXPECT_EQ(changed == kept, entriesOf(expected) == entriesOf(base)) << c.name;
        }
    }
}

// A copy read on another thread while the list it came from changes in every
// block reads the entries of the moment it was made.
TEST(EventList, ACopyReadOnAnotherThreadSeesTheEntriesOfItsMoment) {
    EventList list;
    for (int i = 0; i < 2000; ++i) list.emplace(i, eventListTestEvent(i));
    const std::vector<std::pair<int64_t, TessarynEvent>> atCopy = entriesOf(list);
    auto copy = std::make_shared<const EventList>(list);
    std::vector<std::pair<int64_t, TessarynEvent>> read;
    std::thread reader([copy, &read] {
        for (int round = 0; round < 20; ++round) read = entriesOf(*copy);
    });
    for (int i = 0; i < 2000; i += 7) list.insert_or_assign(i, eventListTestEvent(-i));
    for (int i = 1; i < 2000; i += 97) list.erase(i);
    for (int i = 2000; i < 2600; ++i) list.emplace(i, eventListTestEvent(i));
    reader.join();
    EXPECT_EQ(read, atCopy);
    EXPECT_EQ(entriesOf(*copy), atCopy);
    EXPECT_EQ(list.size(), 2600u - 21u);
    EXPECT_EQ(list.at(7), eventListTestEvent(-7));
}
