/*
 * Computes the highest counter found in the identifiers of a log and of a queue of events. A
 * Scanner visits each event, picks the texts held under the identifier keys and keeps the largest
 * value that counterOf() accepts. A long log is split by blocks among several Scanners whose
 * results are merged. The queue is then scanned on the calling thread, starting from the log's
 * result.
 */
#include "business_logic/services/helpers/ElementCounterScan.h"

#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/ParallelRanges.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

constexpr std::array<std::string_view, 3> kIdentifierKeys = {"elId", "parentID", "sharedVaultId"};

bool isIdentifierKey(std::string_view key) {
    return std::find(kIdentifierKeys.begin(), kIdentifierKeys.end(), key) != kIdentifierKeys.end();
}

struct Scanner {
    int parts;
    int64_t highest = -1;

    // A text that counterOf() refuses leaves highest as it was, so -1 remains when no identifier
    // fits. A real counter is never negative, which keeps -1 unambiguous.
    void take(QStringView identifier) {
        if (const auto counter = ElementCounterScan::counterOf(identifier, parts)) highest = std::max(highest, *counter);
    }

    void scan(const TessarynEvent& event) {
        std::visit(
            [this](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                // An unknown event has no typed fields to walk, so its JSON is searched instead:
                // top-level keys alone, and string values alone. Content that is not an object is
                // passed over.
                if constexpr (std::is_same_v<E, UnknownEvent>) {
                    const Json& map = e.content.json();
                    if (!map.is_object()) return;
                    for (std::string_view key : kIdentifierKeys) {
                        const auto it = map.find(key);
                        if (it != map.end() && it->is_string()) {
                            const std::string& text = it->template get_ref<const std::string&>();
                            take(jsoninput::decodeUtf8(text));
                        }
                    }
                } else {
                    // Expands over the field descriptions of the event type. The type test is made
                    // at compile time, because take() would not compile for members of other
                    // types; the key is compared at run time.
                    std::apply(
                        [&](const auto&... f) {
                            (
                                [&] {
                                    using Member = std::remove_cvref_t<decltype(e.*(f.member))>;
                                    if constexpr (std::is_same_v<Member, QString>) {
                                        if (isIdentifierKey(f.key)) take(e.*(f.member));
                                    }
                                }(),
                                ...);
                        },
                        E::fields());
                }
            },
            event.variant());
    }
};

// A log of at least this many events is scanned by several threads, each
// taking a range of whole blocks (the highest counter does not depend on the
// order the events are seen in).
constexpr std::size_t kParallelScanEvents = 4096;
constexpr unsigned kMaxScanThreads = 4;

int64_t highestCounterOfLog(const EventList& eventList, int parts) {
    const unsigned threads = ParallelRanges::rangeCount(kMaxScanThreads);
    if (eventList.size() < kParallelScanEvents || threads < 2) {
        Scanner scanner{parts};
        for (const auto& [index, event] : eventList) scanner.scan(event);
        return scanner.highest;
    }
    using Block = std::span<const EventList::value_type>;
    std::vector<Block> blocks;
    eventList.forEachBlock([&blocks](Block block) { blocks.push_back(block); });
    // One Scanner per range: each thread raises its own highest without a lock, and the maximum of
    // them is taken once the ranges are done.
    std::vector<Scanner> scanners(threads, Scanner{parts});
    ParallelRanges::run(blocks.size(), threads, 1, [&](unsigned range, std::size_t begin, std::size_t end) {
        for (std::size_t block = begin; block < end; ++block)
            for (const auto& entry : blocks[block]) scanners[range].scan(entry.second);
    });
    int64_t highest = -1;
    for (const Scanner& scanner : scanners) highest = std::max(highest, scanner.highest);
    return highest;
}

}  // namespace

// Every part must have a digit, and the last part is the counter. With two parts, "12_345" gives
// 345, while "12", "12_", "_5", "1__2" and "1_2_3" give nullopt. Leading zeros are accepted:
// "1_007" gives 7.
std::optional<int64_t> ElementCounterScan::counterOf(QStringView identifier, int parts) {
    int found = 1;
    int64_t counter = 0;
    bool digitSeen = false;
    for (const QChar c : identifier) {
        if (c == QLatin1Char('_')) {
            if (!digitSeen || ++found > parts) return std::nullopt;
            counter = 0;
            digitSeen = false;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        const int digit = c.unicode() - '0';
        // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // next digit of 7 just fits int64 and 8 is refused. Earlier parts are held to the same
        // limit, though their values are discarded.
        if (counter > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
        counter = counter * 10 + digit;
        digitSeen = true;
    }
    if (!digitSeen || found != parts) return std::nullopt;
    return counter;
}

int64_t ElementCounterScan::highestCounter(const EventList& eventList, const std::vector<TessarynEvent>& eventQueue,
                                           int parts) {
    Scanner scanner{parts, highestCounterOfLog(eventList, parts)};
    for (const TessarynEvent& event : eventQueue) scanner.scan(event);
    return scanner.highest;
}
