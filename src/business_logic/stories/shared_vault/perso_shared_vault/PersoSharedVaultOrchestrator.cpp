/*
 * Keeps one shared vault in memory as a log of events and derives from it who the recipients are,
 * who owns the vault and which recipient this user is. Content arrives through setContent, from
 * create for a new vault or from initFromFile for a stored one; until then the content accessors
 * throw. New events join a queue behind the stored ones, and _persistSharedVault writes the whole
 * content as encrypted JSON and remembers what it wrote, so that later changes can be detected.
 * Adding an event neither writes the file nor recomputes the derived views. A removed vault is
 * acknowledged to the server before its file is deleted.
 */
#include "business_logic/stories/shared_vault/perso_shared_vault/PersoSharedVaultOrchestrator.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoSharedVaultPersistor.h"
#include "business_logic/services/Utf8.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <algorithm>
#include <limits>
#include <exception>
#include <string>
#include <utility>

namespace {

// Required length of the decoded key: 44 base64 characters ending in one padding sign decode to
// exactly 32 bytes.
constexpr std::size_t kSharedVaultKeyBytes = 32;

// Moves the key from its base64 text into a SecretBuffer. The intermediate bytes are wiped whether
// the length fits or not.
SecretBuffer sharedVaultDecodedKey(const QString& secretKey) {
    QByteArray bytes = safeBase64Decode(secretKey);
    if (static_cast<std::size_t>(bytes.size()) != kSharedVaultKeyBytes) {
        // Read before the bytes are wiped, because the message gives the size found. It does not
        // quote the key.
        const auto size = bytes.size();
        wipeBytes(bytes);
        throw CryptoInputError("shared vault key is " + std::to_string(size) + " bytes, 32 expected");
    }
    SecretBuffer key = SecretBuffer::copyOf(bytes);
    wipeBytes(bytes);
    return key;
}

// What the worker gives back from a shared vault's file text.
struct SharedVaultFileReading {
    // Filled only when decryption and parsing both succeeded. Otherwise it stays empty and failure
    // is set.
    std::optional<RawPersoSharedVaultContent> content;
    // Why there is no content (a text that does not decrypt or parse).
    std::exception_ptr failure;
};

// Runs in a worker thread and touches nothing but its arguments. Errors travel back inside the
// result, so the caller can report them with the vault's id.
SharedVaultFileReading sharedVaultReadFileText(const QString& text, const SecretBuffer& key) {
    SharedVaultFileReading reading;
    try {
        const DecryptionResult result = TessarynCryptographyV2::decryptWithSecretKey(text, key.view());
        // A decryption that reports failure is turned into an exception, so that it takes the same
        // way out as malformed JSON.
        if (!result.isSuccess || !result.decryptedText) {
            throw CryptoInputError("shared vault file does not decrypt with its key");
        }
        QByteArray clear = result.decryptedText->toUtf8();
        try {
            reading.content.emplace(
                RawPersoSharedVaultContent::fromJsonString(std::string_view(clear.constData(), clear.size())));
        } catch (...) {
            // The clear JSON must also be overwritten when parsing throws, before the exception
            // moves on to the outer catch.
            wipeBytes(clear);
            throw;
        }
        wipeBytes(clear);
    } catch (...) {
        reading.failure = std::current_exception();
    }
    return reading;
}

}  // namespace

PersoSharedVaultOrchestrator::PersoSharedVaultOrchestrator(int64_t vaultIndex, QString elId, QString serverId,
                                                           QString secretKey, QString syncID, QString syncAuthCode,
                                                           int64_t currentDeviceIndex)
    : secretKey(std::move(secretKey)),
      serverId(std::move(serverId)),
      elId(std::move(elId)),
      vaultIndex(vaultIndex),
      syncID(std::move(syncID)),
      syncAuthCode(std::move(syncAuthCode)),
      currentDeviceIndex(currentDeviceIndex) {
    // Both checks come before any file is touched: the id names the file.
    (void)PersoSharedVaultPersistor::fileName(this->vaultIndex, this->elId);
    // Read through this-> because the parameter of the same name was moved from in the initialiser
    // list. A key of the wrong length makes construction fail.
    m_key = sharedVaultDecodedKey(this->secretKey);
}

// Builds a new vault in memory only; nothing is written here. With the name "Home" the queue holds
// the name and the creator as recipient 1. Without a name it starts with
// SharedVaultUniqueElementSet and the name becomes "-", which makes three events.
std::shared_ptr<PersoSharedVaultOrchestrator> PersoSharedVaultOrchestrator::create(
    int64_t vaultIndex, QString syncID, QString syncAuthCode, QString elId, QString serverId, QString secretKey,
    std::optional<QString> name, QString myName, int64_t currentDeviceIndex) {
    auto vault = std::make_shared<PersoSharedVaultOrchestrator>(vaultIndex, std::move(elId), std::move(serverId),
                                                                std::move(secretKey), std::move(syncID),
                                                                std::move(syncAuthCode), currentDeviceIndex);
    RawPersoSharedVaultContent content = RawPersoSharedVaultContent::virgin();
    if (!name) content.eventQueue.push_back(SharedVaultUniqueElementSet{});
    content.eventQueue.push_back(SharedVaultNameEditionEvent{name.value_or(QStringLiteral("-"))});
    // Uses the vault's own syncID, since the parameter has been moved from. This is the log's
    // first addition and it carries that id, so the replay in setContent makes recipient 1 both
    // the owner and this user.
    content.eventQueue.push_back(SharedVaultRecipientAdditionEvent{1, vault->syncID, std::move(myName)});
    vault->setContent(std::move(content));
    return vault;
}

QCoro::Task<> PersoSharedVaultOrchestrator::initFromFile() {
    // Holds a reference to the object across both waits, so it survives even if every other owner
    // lets go meanwhile.
    const auto self = shared_from_this();
    const std::optional<QString> text = co_await PersoSharedVaultPersistor::read(vaultIndex, elId);
    if (!text) {
        // No file is not an error: the vault starts from virgin content and nothing is reported.
        setContent(RawPersoSharedVaultContent::virgin());
        co_return;
    }
    // Decrypted and read in a worker; the orchestrator (and its key) stays
    // alive across the wait through `self`.
    const SecretBuffer* key = &m_key;
    const QString fileText = *text;
    // The worker gets its own copy of the text but only a pointer to the key, so m_key must not be
    // replaced while it runs.
    auto future = QtConcurrent::run([fileText, key] { return sharedVaultReadFileText(fileText, *key); });
    SharedVaultFileReading reading = co_await future;
    // An empty content means that failure is set. The error is reported and not thrown, and the
    // vault still counts as loaded, with virgin content.
    if (!reading.content) {
        reportException(reading.failure, QStringLiteral("PersoSharedVaultOrchestrator.initFromFile"),
                        {{QStringLiteral("sharedVaultId"), elId}});
        setContent(RawPersoSharedVaultContent::virgin());
        co_return;
    }
    // Done before the content is installed, so nextSharedElementID cannot number an element from
    // the counter as it stood in the file.
    reading.content->raiseElementCounterToOwnIdentifiers();
    setContent(std::move(*reading.content));
}

// Replaces the whole content. The derived views are rebuilt from it before isLoaded is set, so a
// loaded vault has its recipients and owners ready.
void PersoSharedVaultOrchestrator::setContent(RawPersoSharedVaultContent content) {
    _rawPersoSharedVaultContent = std::move(content);
    _refreshVaultRecipientList();
    isLoaded = true;
}

const RawPersoSharedVaultContent& PersoSharedVaultOrchestrator::content() const {
    if (!_rawPersoSharedVaultContent) throw LateInitializationError::notInitialized("_rawPersoSharedVaultContent");
    return *_rawPersoSharedVaultContent;
}

// Changes made through this reference are not followed by the derived views; they need
// _refreshVaultRecipientList afterwards.
RawPersoSharedVaultContent& PersoSharedVaultOrchestrator::content() {
    if (!_rawPersoSharedVaultContent) throw LateInitializationError::notInitialized("_rawPersoSharedVaultContent");
    return *_rawPersoSharedVaultContent;
}

// Filled by _refreshVaultRecipientList, so it throws until content has been set once.
const std::vector<PersoSharedVaultRecipient>& PersoSharedVaultOrchestrator::recipients() const {
    if (!_recipients) throw LateInitializationError::notInitialized("_recipients");
    return *_recipients;
}

// Returns copies in replay order, stored events first and then the queue: with 3 stored and 2
// queued, the queued ones are the fourth and fifth.
std::vector<TessarynEvent> PersoSharedVaultOrchestrator::allSharedVaultEvents() const {
    const RawPersoSharedVaultContent& c = content();
    std::vector<TessarynEvent> events;
    events.reserve(c.eventList.size() + c.eventQueue.size());
    for (const auto& entry : c.eventList) events.push_back(entry.second);
    events.insert(events.end(), c.eventQueue.begin(), c.eventQueue.end());
    return events;
}

// Only appends. An event that changes recipients or owners shows in the views after the next
// refresh, and reaches the file with the next write. Throws when no content has been set.
void PersoSharedVaultOrchestrator::addEvent(TessarynEvent event) { content().eventQueue.push_back(std::move(event)); }

// Joins recipient index, device index and counter: recipient 2 on device 1 with the counter at 7
// gets "2_1_8". The first two parts keep members and devices apart, so the counter only has to be
// unique within one device.
QString PersoSharedVaultOrchestrator::nextSharedElementID() {
    RawPersoSharedVaultContent& c = content();
    // Both checks come before the increment, so a refused call uses up no number.
    if (!myRecipientIndex) throw UnknownOwnRecipientIndexException();
    // Adding 1 to the largest int64_t would be undefined behaviour, so a counter at its limit is
    // treated as corrupted data.
    if (c.lastElementIndex == std::numeric_limits<int64_t>::max()) throw CorruptedVaultDataException();
    c.lastElementIndex += 1;
    return QString::number(*myRecipientIndex) + u'_' + QString::number(currentDeviceIndex) + u'_' +
           QString::number(c.lastElementIndex);
}

// While the own index is unknown, this user gets the lower level.
AccessLevel PersoSharedVaultOrchestrator::myAccessLevel() const {
    return myRecipientIndex ? recipientAccessLevel(*myRecipientIndex) : ReaderAccess;
}

// Looks only at the owners, so an index that belongs to no recipient also answers ReaderAccess.
AccessLevel PersoSharedVaultOrchestrator::recipientAccessLevel(int64_t idx) const {
    return ownerIndexes.contains(idx) ? OwnerAccess : ReaderAccess;
}

QCoro::Task<> PersoSharedVaultOrchestrator::_persistSharedVault() {
    const auto self = shared_from_this();
    // Encrypted here, so that the persistor receives the writes of this file in
    // call order (it writes them in the order received).
    std::string clear = content().toJsonString();
    const QString text = TessarynCryptographyV2::encryptWithSecretKey(
        QString::fromUtf8(clear.data(), static_cast<qsizetype>(clear.size())), m_key.view());
    // The JSON is no longer needed once encrypted, and is overwritten before the wait for the disk
    // begins.
    sodium_memzero(clear.data(), clear.size());
    // What is being written is noted before the wait, while it still matches the encrypted text,
    // because events may be queued during the write. If 2 events are written and a third arrives
    // meanwhile, the note keeps 2, and queueChangedSinceLastWrite then answers true.
    std::vector<TessarynEvent> queue = content().eventQueue;
    const int64_t elementIndex = content().lastElementIndex;
    const std::size_t storedEvents = content().eventList.size();
    std::vector<PendingRecipientRemoval> removals = content().pendingRecipientRemovals;
    const UnsavedChanges::Mark mark = UnsavedChanges::now();
    co_await PersoSharedVaultPersistor::write(vaultIndex, elId, text);
    // The notes take effect only after the write has succeeded. If it throws they keep their
    // former values, so the content still counts as changed.
    m_writtenQueue = std::move(queue);
    m_writtenElementIndex = elementIndex;
    m_writtenStoredEvents = storedEvents;
    m_writtenRemovals = std::move(removals);
    m_lastWriteMark = mark;
}

// True as long as no write has been noted. The counter is compared as well, because issuing an
// element id changes the content without touching the queue.
bool PersoSharedVaultOrchestrator::queueChangedSinceLastWrite() const {
    const RawPersoSharedVaultContent& c = content();
    return !m_writtenQueue || *m_writtenQueue != c.eventQueue || m_writtenElementIndex != c.lastElementIndex;
}

// Widens the check to the rest of what a write notes. Stored events are compared by number, so 12
// at the last write and 13 now is a change.
bool PersoSharedVaultOrchestrator::contentChangedSinceLastWrite() const {
    const RawPersoSharedVaultContent& c = content();
    return queueChangedSinceLastWrite() || m_writtenStoredEvents != c.eventList.size() ||
           m_writtenRemovals != c.pendingRecipientRemovals;
}

// The derived views, from the whole log each time (stored events in index
// order, then the queue), so that every member and device replaying the same
// log gets the same recipients and owners:
// - an addition appends its recipient at the level it is invited with: the
//   first addition of the log (the creator) owns, any later one does not, even
//   under an index that owned before;
// - a removal removes the recipients of that index and the index's
//   ownership: an excluded member keeps no role for whoever comes back;
// - ownership given or taken adds or removes the index.
// The own index is that of the first addition carrying this vault's server
// id, and moves to a later such addition only once the earlier index was
// removed (this user invited again); a walk that finds none leaves it as it
// was.
void PersoSharedVaultOrchestrator::_refreshVaultRecipientList() {
    // The views are built in locals and moved into the members at the end, so an exception during
    // the walk leaves the former ones whole.
    std::vector<PersoSharedVaultRecipient> list;
    std::set<int64_t> owners;
    std::optional<int64_t> own;
    bool firstAdditionSeen = false;
    const auto listed = [&list](int64_t idx) {
        return std::any_of(list.begin(), list.end(), [idx](const PersoSharedVaultRecipient& r) { return r.idx == idx; });
    };
    const auto visit = [&](const TessarynEvent& event) {
        if (const auto* added = event.getIf<SharedVaultRecipientAdditionEvent>()) {
            // Evaluated before the addition is listed, so listed(*own) speaks of the earlier
            // entry. With this user added as 2, removed, then added as 5, index 2 is no longer
            // listed and own becomes 5. Without the removal it stays 2.
            if (added->serverId == syncID && (!own || !listed(*own))) own = added->idx;
            list.push_back(PersoSharedVaultRecipient::fromEvent(*added));
            if (!firstAdditionSeen) {
                owners.insert(added->idx);
                firstAdditionSeen = true;
            } else {
                // Also cancels ownership given to this index before its addition: giving 3
                // ownership and then adding 3 leaves 3 a reader, unless ownership is given again
                // later.
                owners.erase(added->idx);
            }
        } else if (const auto* removed = event.getIf<SharedVaultRecipientRemovalEvent>()) {
            // Removes every entry with that index, since additions do not check whether the index
            // is already in the list.
            std::erase_if(list, [idx = removed->idx](const PersoSharedVaultRecipient& r) { return r.idx == idx; });
            owners.erase(removed->idx);
        } else if (const auto* given = event.getIf<GiveSharedVaultOwnershipEvent>()) {
            // The index is not checked against the recipients, so owners may contain one that is
            // not listed.
            owners.insert(given->idx);
        } else if (const auto* taken = event.getIf<RemoveSharedVaultOwnershipEvent>()) {
            owners.erase(taken->idx);
        }
    };
    // Throws when no content has been set, before any member is changed.
    const RawPersoSharedVaultContent& c = content();
    for (const auto& entry : c.eventList) visit(entry.second);
    for (const TessarynEvent& event : c.eventQueue) visit(event);
    _recipients = std::move(list);
    ownerIndexes = std::move(owners);
    if (own) myRecipientIndex = own;
}

// Static and fed with plain values, so a vault can be cleaned up without building its orchestrator
// or decoding its key. Failures are reported and do not reach the caller.
QCoro::Task<> PersoSharedVaultOrchestrator::cleanUpRemovedSharedVault(int64_t vaultIndex, QString elId,
                                                                      QString syncID, QString syncAuthCode,
                                                                      int64_t currentDeviceIndex, QString serverId) {
    std::exception_ptr failure;
    try {
        // The file marks the work as still to be done. After a complete clean-up it is gone, and a
        // repeated call does nothing.
        if (PersoSharedVaultPersistor::hasFile(vaultIndex, elId)) {
            const auto api = ServiceRegistry::instance().get<TessarynApi>();
            if (!api) throw LateInitializationError("TessarynApi");
            auto acknowledging = api->acknowledgeSharedVaultRevocation(
                PersoVaultServerAccess{syncID, syncAuthCode, currentDeviceIndex}, serverId);
            // The acknowledgement must succeed before the deletion. If it throws, the file stays,
            // and a later call finds it and acknowledges again.
            co_await std::move(acknowledging);
            auto deleting = PersoSharedVaultPersistor::deleteFile(vaultIndex, elId);
            co_await std::move(deleting);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) reportException(failure, QStringLiteral("cleanUpRemovedSharedVault"));
}

QCoro::Task<> PersoSharedVaultOrchestrator::cleanUpForRemoval() {
    // Keeps the vault alive until the clean-up, which works on copies of its fields, has finished.
    const auto self = shared_from_this();
    auto cleaning = cleanUpRemovedSharedVault(vaultIndex, elId, syncID, syncAuthCode, currentDeviceIndex, serverId);
    co_await std::move(cleaning);
}
