// The synchronisation of one Pro shared vault with the company's server.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProCreatedElementId.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <algorithm>
#include <exception>
#include <span>
#include <string>
#include <utility>

namespace {

// The server refused the upload for access: the user may no longer edit the
// shared vault (lowered to reader, say).
bool sharedSynchroRefusedForAccess(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const UnexpectedApiResult& e) {
        return e.statusCode() == 403;
    } catch (...) {
        return false;
    }
}

}  // namespace

QCoro::Task<ProSharedVaultOrchestrator::RefusedEdits> ProSharedVaultOrchestrator::synchroniseSharedVault(
    std::shared_ptr<TessarynProApi> proApi, const SyncScope& outer, QHash<QString, int64_t> passwordOccurrences,
    BeforeUpload beforeUpload) {
    SyncScope scope = co_await outer.nested();

    std::size_t carried = pendingEvents.size();
    for (std::size_t i = 0; i < carried; ++i) content.applyEventOrSkip(pendingEvents[i]);

    auto fetching = proApi->getSharedVaultData(id);
    const ProSharedVaultRemoteData fetched = co_await std::move(fetching);

    if (m_unansweredUpload && fetched.lastUpdatedAt != lastUpdatedAt && m_unansweredUpload->carried <= carried) {
        std::optional<RawProSharedVaultContent> opened = openContent(fetched.encryptedData, m_key.view());
        if (!opened) throw UnableToDecryptProSharedVaultException(fetched.id, fetched.name);
        const IdRemapping sentIds = m_unansweredUpload->replayed ? m_unansweredUpload->renaming : IdRemapping{};
        const std::span<const TessarynEvent> sent(pendingEvents.data(), m_unansweredUpload->carried);
        if (*opened == m_unansweredUpload->uploaded ||
            proUploadCreationsFoundIn(*opened, m_unansweredUpload->uploaded, sent, sentIds)) {
            // The server holds what the last upload created, as it sent it: it
            // landed although its answer was lost, whatever others stored
            // since. Committed as its success would be; sending its edits again
            // would create their elements twice (and undo later changes of
            // others). The edits added since follow its ids, their creations
            // taking the next free ids of the server's copy.
            const std::size_t landedCarried = m_unansweredUpload->carried;
            m_unansweredUpload.reset();
            IdRemapping renaming = sentIds;
            const int64_t landedBase = opened->lastElementID;
            int64_t landedCreated = 0;
            for (std::size_t i = landedCarried; i < pendingEvents.size(); ++i) {
                if (const std::optional<QString> createdId = proCreatedElementId(pendingEvents[i])) {
                    ++landedCreated;
                    renaming.insert(*createdId, QString::number(landedBase + landedCreated));
                }
                pendingEvents[i] = proRenamedEvent(pendingEvents[i], renaming);
                opened->applyEventOrSkip(pendingEvents[i]);
            }
            opened->lastElementID = landedBase + landedCreated;
            content = std::move(*opened);
            name = fetched.name;
            accessLevel = fetched.accessLevel;
            lastUpdatedAt = fetched.lastUpdatedAt;
            pendingEvents.erase(pendingEvents.begin(), pendingEvents.begin() + static_cast<std::ptrdiff_t>(landedCarried));
            carried = pendingEvents.size();
        }
    }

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
        co_return RefusedEdits{};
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

    const std::string clearJson = compactJson(next.toJson());
    const QString encrypted = TessarynCryptographyV2::encryptWithSecretKey(QString::fromStdString(clearJson), m_key.view());
    const VaultStats stats = next.getStats(passwordOccurrences, QStringLiteral("shared-") + QString::number(id));
    // Kept until the server answers: an upload that lands without an answer
    // is recognised by the next synchronisation.
    // Kept as the server will give it back: read again from the text sent.
    m_unansweredUpload = UnansweredUpload{next, carried, renaming, changed};
    try {
        m_unansweredUpload->uploaded = RawProSharedVaultContent::fromJson(parseJson(clearJson));
    } catch (const std::exception&) {
        // Our own text reads back; should it not, the content as built is compared.
    }
    QString newStamp;
    std::exception_ptr uploadFailure;
    try {
        auto uploading = proApi->updateSharedVaultData(next.getContentDetailsForServerView(), stamp, encrypted, id, stats);
        newStamp = co_await std::move(uploading);
    } catch (...) {
        uploadFailure = std::current_exception();
    }
    if (uploadFailure) {
        if (!sharedSynchroRefusedForAccess(uploadFailure)) std::rethrow_exception(uploadFailure);
        // Refused, not stored: the user may no longer make these edits, nor
        // those added meanwhile. All are dropped and the server's copy taken as
        // it is, so that the next synchronisations succeed.
        m_unansweredUpload.reset();
        std::optional<RawProSharedVaultContent> server = openContent(fetched.encryptedData, m_key.view());
        if (!server) throw UnableToDecryptProSharedVaultException(fetched.id, fetched.name);
        RawProSharedVaultContent local = content;
        for (std::size_t i = carried; i < pendingEvents.size(); ++i) local.applyEventOrSkip(pendingEvents[i]);
        RefusedEdits refused;
        refused.count = pendingEvents.size();
        refused.elementNames = proEditedElementNames(*server, local, pendingEvents);
        content = std::move(*server);
        name = fetched.name;
        accessLevel = fetched.accessLevel;
        lastUpdatedAt = fetched.lastUpdatedAt;
        pendingEvents.clear();
        ++refusedUploads;
        co_return refused;
    }
    m_unansweredUpload.reset();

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
    co_return RefusedEdits{};
}

bool ProSharedVaultOrchestrator::withdrawPendingEvents(const std::vector<TessarynEvent>& events) {
    std::vector<std::size_t> positions;
    for (const TessarynEvent& event : events) {
        for (std::size_t i = 0; i < pendingEvents.size(); ++i) {
            if (pendingEvents[i] != event || std::find(positions.begin(), positions.end(), i) != positions.end()) {
                continue;
            }
            if (m_unansweredUpload && i < m_unansweredUpload->carried) return false;
            positions.push_back(i);
            break;
        }
    }
    std::sort(positions.rbegin(), positions.rend());
    for (const std::size_t i : positions) {
        if (const std::optional<TessarynEvent> undo = proDeletionUndoing(pendingEvents[i])) content.applyEventOrSkip(*undo);
        pendingEvents.erase(pendingEvents.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return true;
}
