#include "business_logic/services/remove_duplicates_in_list/RemoveDuplicatesInList.h"

#include <QHash>

#include <algorithm>
#include <unordered_map>

namespace {

bool sameData(const SecureCodeDTO& a, const SecureCodeDTO& b) {
    return a.name == b.name && a.code == b.code && a.note == b.note;
}

bool sameAddresses(QStringList a, QStringList b) {
    if (a.size() != b.size()) return false;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

bool sameData(const InternetAccountDTO& a, const InternetAccountDTO& b) {
    return a.name == b.name && a.login == b.login && a.password == b.password && a.note == b.note &&
           sameAddresses(a.urls, b.urls);
}

template <class Record>
std::vector<Record> fixSameId(std::vector<Record> items, const NewIdFunction& newId) {
    // Repaired in place: kept items move down over the dropped ones, so that a
    // list without a shared identifier (the usual case) is handed back as it
    // came, without a copy of its records.
    // Identifier -> position of the first item that has it.
    QHash<QString, std::size_t> firstById;
    firstById.reserve(static_cast<qsizetype>(items.size()));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        Record& item = items[i];
        const auto first = firstById.constFind(item.id);
        if (first == firstById.constEnd()) {
            firstById.insert(item.id, kept);
        } else if (sameData(items[*first], item)) {
            continue;  // dropped
        } else {
            item.id = newId();
        }
        if (kept != i) items[kept] = std::move(item);
        ++kept;
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
    return items;
}

}  // namespace

std::vector<SecureCodeDTO> fixSameIdInSecureCodeList(std::vector<SecureCodeDTO> codes, const NewIdFunction& newId) {
    return fixSameId(std::move(codes), newId);
}

std::vector<InternetAccountDTO> fixSameIdInInternetAccountList(std::vector<InternetAccountDTO> accounts,
                                                                const NewIdFunction& newId) {
    return fixSameId(std::move(accounts), newId);
}
