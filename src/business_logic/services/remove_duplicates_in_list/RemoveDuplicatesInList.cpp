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
std::vector<Record> fixSameId(const std::vector<Record>& items, const NewIdFunction& newId) {
    // Identifier -> position in the result of the first item that has it.
    QHash<QString, std::size_t> firstById;
    firstById.reserve(static_cast<qsizetype>(items.size()));
    std::vector<Record> result;
    result.reserve(items.size());
    for (const Record& item : items) {
        const auto first = firstById.constFind(item.id);
        if (first == firstById.constEnd()) {
            firstById.insert(item.id, result.size());
            result.push_back(item);
        } else if (!sameData(result[*first], item)) {
            Record renamed = item;
            renamed.id = newId();
            result.push_back(std::move(renamed));
        }
    }
    return result;
}

}  // namespace

std::vector<SecureCodeDTO> fixSameIdInSecureCodeList(const std::vector<SecureCodeDTO>& codes,
                                                      const NewIdFunction& newId) {
    return fixSameId(codes, newId);
}

std::vector<InternetAccountDTO> fixSameIdInInternetAccountList(const std::vector<InternetAccountDTO>& accounts,
                                                                const NewIdFunction& newId) {
    return fixSameId(accounts, newId);
}
