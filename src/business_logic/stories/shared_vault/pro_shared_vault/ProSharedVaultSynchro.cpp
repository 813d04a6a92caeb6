// The synchronisation of one Pro shared vault with the company's server.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProCreatedElementId.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <utility>

QCoro::Task<> ProSharedVaultOrchestrator::synchroniseSharedVault(std::shared_ptr<TessarynProApi> proApi,
                                                                 const SyncScope& outer,
                                                                 QHash<QString, int64_t> passwordOccurrences,
                                                                 BeforeUpload beforeUpload) {
    SyncScope scope = co_await outer.nested();

    const std::size_t carried = pendingEvents.size();
    for (std::size_t i = 0; i < carried; ++i) content.applyEventOrSkip(pendingEvents[i]);

    auto fetching = proApi->getSharedVaultData(id);
    const ProSharedVaultRemoteData fetched = co_await std::move(fetching);

    // What the upload carries, and what becomes this vault's once it succeeded.
    RawProSharedVaultContent next = content;
    QString nextName = name;
    AccessLevel nextAccessLevel = accessLevel;
    QString stamp = lastUpdatedAt;
    IdRemapping renaming;
    int64_t base = 0;
    int64_t created = 0;
    const bool changed = fetched.lastUpdatedAt != lastUpdatedAt;
    if (changed) {
        std::optional<RawProSharedVaultContent> opened = openContent(fetched.encryptedData, m_key.view());
        if (!opened) throw UnableToDecryptProSharedVaultException(fetched.id, fetched.name);
        next = std::move(*opened);
        nextName = fetched.name;
        nextAccessLevel = fetched.accessLevel;
        stamp = fetched.lastUpdatedAt;
        base = next.lastElementID;
        for (std::size_t i = 0; i < carried; ++i) {
            if (const std::optional<QString> createdId = proCreatedElementId(pendingEvents[i])) {
                ++created;
                renaming.insert(*createdId, QString::number(base + created));
            }
            next.applyEventOrSkip(pendingEvents[i], renaming);
        }
        next.lastElementID = base + created;
    }

    if (carried == 0) {
        if (changed) {
            content = std::move(next);
            name = nextName;
            accessLevel = nextAccessLevel;
            lastUpdatedAt = stamp;
        }
        co_return;
    }

    if (beforeUpload) {
        std::vector<TessarynEvent> ahead = pendingEvents;
        if (changed) {
            IdRemapping aheadRenaming = renaming;
            int64_t aheadCreated = created;
            for (std::size_t i = 0; i < ahead.size(); ++i) {
                if (i >= carried) {
                    if (const std::optional<QString> createdId = proCreatedElementId(ahead[i])) {
                        ++aheadCreated;
                        aheadRenaming.insert(*createdId, QString::number(base + aheadCreated));
                    }
                }
                ahead[i] = proRenamedEvent(ahead[i], aheadRenaming);
            }
        }
        auto keeping = beforeUpload(std::move(ahead));
        co_await std::move(keeping);
    }

    const QString encrypted =
        TessarynCryptographyV2::encryptWithSecretKey(QString::fromStdString(compactJson(next.toJson())), m_key.view());
    const VaultStats stats = next.getStats(passwordOccurrences, QStringLiteral("shared-") + QString::number(id));
    auto uploading = proApi->updateSharedVaultData(next.getContentDetailsForServerView(), stamp, encrypted, id, stats);
    const QString newStamp = co_await std::move(uploading);

    // Edits added while the upload waited name the elements by their local ids:
    // they follow the renaming, and stay pending.
    for (std::size_t i = carried; i < pendingEvents.size(); ++i) {
        if (changed) {
            if (const std::optional<QString> createdId = proCreatedElementId(pendingEvents[i])) {
                ++created;
                renaming.insert(*createdId, QString::number(base + created));
            }
            pendingEvents[i] = proRenamedEvent(pendingEvents[i], renaming);
        }
        next.applyEventOrSkip(pendingEvents[i]);
    }
    if (changed) next.lastElementID = base + created;
    content = std::move(next);
    name = nextName;
    accessLevel = nextAccessLevel;
    lastUpdatedAt = newStamp;
    pendingEvents.erase(pendingEvents.begin(), pendingEvents.begin() + static_cast<std::ptrdiff_t>(carried));
}
