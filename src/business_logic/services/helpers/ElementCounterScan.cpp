#include "business_logic/services/helpers/ElementCounterScan.h"

#include "business_logic/services/foundation/JsonInput.h"

#include <algorithm>
#include <limits>
#include <array>
#include <string_view>
#include <type_traits>

namespace {

constexpr std::array<std::string_view, 3> kIdentifierKeys = {"elId", "parentID", "sharedVaultId"};

bool isIdentifierKey(std::string_view key) {
    return std::find(kIdentifierKeys.begin(), kIdentifierKeys.end(), key) != kIdentifierKeys.end();
}

struct Scanner {
    int parts;
    int64_t highest = -1;

    void take(QStringView identifier) {
        if (const auto counter = ElementCounterScan::counterOf(identifier, parts)) highest = std::max(highest, *counter);
    }

    void scan(const TessarynEvent& event) {
        std::visit(
            [this](const auto& e) {
                using E = std::decay_t<decltype(e)>;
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

}  // namespace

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
        if (counter > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
        counter = counter * 10 + digit;
        digitSeen = true;
    }
    if (!digitSeen || found != parts) return std::nullopt;
    return counter;
}

int64_t ElementCounterScan::highestCounter(const EventList& eventList, const std::vector<TessarynEvent>& eventQueue,
                                           int parts) {
    Scanner scanner{parts};
    for (const auto& [index, event] : eventList) scanner.scan(event);
    for (const TessarynEvent& event : eventQueue) scanner.scan(event);
    return scanner.highest;
}
