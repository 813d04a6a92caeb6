/*
 * Turns a typed or scanned transfer code into a decrypted payload. The code is split into three
 * parts, the first two are sent to the personal server, and the answer is opened locally with the
 * last two joined. The answer waits in one static slot shared by calls, so a failed opening can be
 * retried from it, while a successful one empties it. Status and cancellation go to the server
 * without touching that slot. The link helpers only examine text, and the code they extract still
 * has to pass the parser.
 */
#include "business_logic/stories/perso_vault_creation/PhysicalTransferStories.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/PhysicalTransferExceptions.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/platform/AppLinkScheme.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/SecretBuffer.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"

#include <QStringList>
#include <QUrlQuery>

#include <memory>
#include <optional>
#include <utility>

namespace {

const QString kPhysicalTransferCodeParameter = QStringLiteral("code");

// The last payload fetched, until it decrypts.
struct PhysicalTransferCache {
    QString syncId;
    PhysicalDataTransferType type = PhysicalDataTransferType::devicePairing;
    SecretBuffer syncCode;
    QString encryptedData;
    bool filled = false;

    // Part 1 is not compared: a retry with the same id and kind reuses the entry even if part 1
    // was typed differently, and decryption then takes the stored part 1.
    bool holds(const QString& id, PhysicalDataTransferType kind) const {
        return filled && syncId == id && type == kind;
    }
    // The kind keeps its old value, which is harmless because an unfilled entry matches nothing.
    void clear() {
        syncId.clear();
        syncCode.clear();
        encryptedData.clear();
        filled = false;
    }
};

PhysicalTransferCache& physicalTransferCache() {
    static PhysicalTransferCache cache;
    return cache;
}

std::shared_ptr<TessarynApi> physicalTransferApi() {
    auto api = ServiceRegistry::instance().get<TessarynApi>();
    if (!api) throw StateError("no personal server client is registered");
    return api;
}

QString physicalTransferTextOf(const SecretBuffer& bytes) {
    const QByteArrayView view = bytes.view();
    return QString::fromUtf8(view.data(), view.size());
}

}  // namespace

PhysicalTransferCode PhysicalTransferCode::parse(const QString& code) {
    const QStringList parts = code.split(u'-');
    // The count is tested first, so the indexing after it stays in range. "ab-12345678-abcdefgh"
    // gives sizes 2, 8 and 8 and passes; an id that itself holds a hyphen gives four parts and is
    // refused.
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].size() != PhysicalTransferStories::kCodePartLength ||
        parts[2].size() != PhysicalTransferStories::kCodePartLength) {
        throw PhysicalTransferBadCode();
    }
    return PhysicalTransferCode{parts[0], parts[1], parts[2]};
}

QCoro::Task<QString> PhysicalTransferStories::checkPhysicalDataTransferCode(QString code,
                                                                            PhysicalDataTransferType type) {
    addLog(QStringLiteral("checkPhysicalDataTransferCode"));
    const PhysicalTransferCode parts = PhysicalTransferCode::parse(code);
    PhysicalTransferCache& cache = physicalTransferCache();
    if (!cache.holds(parts.syncId, type)) {
        auto fetching = physicalTransferApi()->getPhysicalTransferEncryptedData(parts.syncId, parts.part1, type);
        QString encrypted = co_await std::move(fetching);
        // Reached only once the fetch has succeeded: if it throws, the earlier entry stays whole.
        // No suspension happens between here and the filled flag, so no other UI-thread call sees
        // a half-written entry.
        cache.clear();
        cache.syncId = parts.syncId;
        cache.type = type;
        cache.syncCode = SecretBuffer::fromUtf8(parts.part1);
        cache.encryptedData = std::move(encrypted);
        cache.filled = true;
    }

    // The part 1 the server accepted, with the part 2 typed now.
    auto opening = PersoVaultSecrets::openPasswordText(cache.encryptedData,
                                                       physicalTransferTextOf(cache.syncCode) + parts.part2);
    std::optional<QString> clear = co_await std::move(opening);
    if (!clear) throw DecryptionException();
    PhysicalTransferCache& after = physicalTransferCache();
    // Another call may have refilled the slot while the decryption was suspended, so it is emptied
    // only if it still holds this transfer.
    if (after.holds(parts.syncId, type)) after.clear();
    co_return std::move(*clear);
}

QCoro::Task<PhysicalDataTransferStatus> PhysicalTransferStories::getPhysicalDataTransferStatus(QString code) {
    addLog(QStringLiteral("getPhysicalDataTransferStatus"));
    const PhysicalTransferCode parts = PhysicalTransferCode::parse(code);
    auto asking = physicalTransferApi()->getPhysicalTransferStatus(parts.syncId, parts.part1);
    co_return co_await std::move(asking);
}

QCoro::Task<> PhysicalTransferStories::cancelPhysicalDataTransfer(QString code) {
    addLog(QStringLiteral("cancelPhysicalDataTransfer"));
    const PhysicalTransferCode parts = PhysicalTransferCode::parse(code);
    auto cancelling = physicalTransferApi()->cancelPhysicalTransfer(parts.syncId, parts.part1);
    co_await std::move(cancelling);
}

// An empty value also counts: "?code=" passes here and is refused later by the parser, which finds
// one part instead of three.
bool PhysicalTransferStories::isOwnLinkWithCode(const QUrl& uri, const QString& host) {
    return uri.isValid() && uri.scheme() == kAppLinkScheme && uri.host() == host &&
           QUrlQuery(uri).hasQueryItem(kPhysicalTransferCodeParameter);
}

bool PhysicalTransferStories::isScannedOwnLinkWithCode(const QString& text, const QString& host) {
    if (text.isEmpty()) return false;
    // Strict mode makes malformed text an invalid URL, where the default tolerant mode would try
    // to repair it.
    return isOwnLinkWithCode(QUrl(text, QUrl::StrictMode), host);
}

// Neither scheme nor host is checked, so a link of another kind with this parameter yields its
// value too; callers that need an own link test that separately.
QString PhysicalTransferStories::codeOfScannedLink(const QString& text) {
    if (text.isEmpty()) return QString();
    const QUrl uri(text, QUrl::StrictMode);
    if (!uri.isValid()) return QString();
    const QUrlQuery query(uri);
    if (!query.hasQueryItem(kPhysicalTransferCodeParameter)) return QString();
    return query.queryItemValue(kPhysicalTransferCodeParameter, QUrl::FullyDecoded);
}

void PhysicalTransferStories::resetCacheForTests() { physicalTransferCache().clear(); }
