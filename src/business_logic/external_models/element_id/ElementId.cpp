/*
 * Takes element identifiers apart and builds them by plain text search, without checking that they
 * are well formed. The vault key ends at the first "/" and the inner identifier starts after the
 * last one, so "a/b/c" gives "a" and "c". Numbers are parsed only in the last two helpers of the
 * namespace.
 */
#include "business_logic/external_models/element_id/ElementId.h"

#include "business_logic/services/foundation/DecimalInt.h"

namespace elementid {

bool isShared(const QString& id) { return id.contains(QLatin1Char('/')); }

QString parentSharedVaultID(const QString& id) {
    const auto slash = id.indexOf(QLatin1Char('/'));
    QString first = slash < 0 ? id : id.left(slash);
    const auto sv = first.indexOf(QLatin1String("sv"));
    if (sv >= 0) first.remove(sv, 2);
    return first;
}

QString elementIDInSharedVault(const QString& id) {
    const auto slash = id.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? id : id.mid(slash + 1);
}

QString vaultRoot(const QString& id) {
    const auto slash = id.indexOf(QLatin1Char('/'));
    if (slash < 0) return kRoot;
    return id.left(slash) + QLatin1Char('/') + kRoot;
}

std::optional<int64_t> parentSharedVaultServerId(const QString& id) {
    // "sv12/7" gives 12, while "3_17/1_3_5" gives nullopt because of the underscore. A plain "42"
    // gives 42 too, so a result does not prove that the identifier is shared.
    return parseDecimalInt64(parentSharedVaultID(id));
}

std::optional<std::vector<int64_t>> numericParts(const QString& id) {
    std::vector<int64_t> numbers;
    for (const auto part : QStringView(id).split(QLatin1Char('_'))) {
        const auto n = parseDecimalInt64(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    return numbers;
}

}  // namespace elementid

QString stateID(int64_t sharedVaultId, const QString& elementId) {
    return QStringLiteral("sv") + QString::number(sharedVaultId) + QLatin1Char('/') + elementId;
}
