/*
 * Builds the engine, guards access to its secrets, gathers its logs, writes its file and locks it.
 * A write takes a snapshot of the content with the password, hands it to the file writer and, once
 * that succeeds, records what landed, so that later comparisons can tell whether the content has
 * moved on. Locking runs under syncLock and drops the content, the secrets and those records
 * before publishing the locked state. Writing and locking call shared_from_this(), so a
 * std::shared_ptr must already own the engine.
 */
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include "business_logic/business_state/PersoVaultSearchKeys.h"
#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/stories/perso_vault/PersoReplayBasis.h"
#include "business_logic/stories/perso_vault/PersoVaultFileWriter.h"

#include <utility>

namespace {

QString persoEngineTextOf(const SecretBuffer& bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The locking of one vault, inside syncLock; the orchestrator lives until it ends.
QCoro::Task<> persoEngineLockInSection(std::shared_ptr<PersoVaultEngine> engine, std::function<void()> steps) {
    SyncScope scope = co_await syncLock().acquire();
    // `steps` holds a bare `this`; the `engine` parameter, kept in the coroutine frame, is what
    // keeps that pointer valid across the wait for the lock.
    steps();
    (void)engine;
}

}  // namespace

// The file writer takes its index from m_description, the parameter being already moved from, so
// m_description must stay declared before m_fileWriter.
PersoVaultEngine::PersoVaultEngine(PersoVaultPublicDescription description)
    : m_description(std::move(description)),
      m_fileWriter(std::make_shared<PersoVaultFileWriter>(m_description.index)) {
    m_occurrenceListener = subscribe([this](const PersoVaultStatePtr&) { recomputePasswordOccurenceMap(); });
    m_stateDidUpdateListener = subscribe([](const PersoVaultStatePtr&) { vaultStateDidUpdate(); });
}

// Defined here because the header only forward-declares PersoReplayBasis, and destroying the
// unique_ptr member needs the complete type.
PersoVaultEngine::~PersoVaultEngine() = default;

std::shared_ptr<PersoVaultEngine> PersoVaultEngine::create(PersoVaultPublicDescription description) {
    return std::make_shared<PersoVaultEngine>(std::move(description));
}

std::shared_ptr<PersoVaultEngine> PersoVaultEngine::virgin(PersoVaultPublicDescription description) {
    auto engine = create(std::move(description));
    engine->rawContent = RawPersoVaultContent::virgin();
    // Empty is not the same as unset: the accessors throw for a password, backup line or contact
    // list that was never given, and return an empty one normally.
    engine->setMasterPassword(QString());
    engine->setEncryptedMasterPasswordBackup(QString());
    engine->needsBiometrySetup = false;
    engine->setTrustedContacts({});
    return engine;
}

QString PersoVaultEngine::defaultMasterPassword() { return DeploymentSettings::fromBuild().defaultMasterPassword; }

// ---- fields -----------------------------------------------------------------

QString PersoVaultEngine::masterPassword() const { return persoEngineTextOf(masterPasswordBytes()); }

const SecretBuffer& PersoVaultEngine::masterPasswordBytes() const {
    // A lock stores an empty buffer rather than clearing the optional, so after one this returns
    // empty bytes instead of throwing.
    if (!m_masterPassword) throw LateInitializationError::notInitialized("_masterPassword");
    return *m_masterPassword;
}

void PersoVaultEngine::setMasterPassword(const QString& password) { m_masterPassword = SecretBuffer::fromUtf8(password); }

const std::vector<TrustedContactCache>& PersoVaultEngine::trustedContacts() const {
    if (!m_trustedContacts) throw LateInitializationError::notInitialized("_trustedContacts");
    return *m_trustedContacts;
}

void PersoVaultEngine::setTrustedContacts(std::vector<TrustedContactCache> contacts) {
    m_trustedContacts = std::move(contacts);
}

QString PersoVaultEngine::encryptedMasterPasswordBackup() const {
    if (!m_encryptedMasterPasswordBackup) {
        throw LateInitializationError::notInitialized("_encryptedMasterPasswordBackup");
    }
    return persoEngineTextOf(*m_encryptedMasterPasswordBackup);
}

void PersoVaultEngine::setEncryptedMasterPasswordBackup(const QString& text) {
    m_encryptedMasterPasswordBackup = SecretBuffer::fromUtf8(text);
}

// The reference points into the optional that a lock resets, so it must not be kept across a
// co_await.
RawPersoVaultContent& PersoVaultEngine::requireRawContent() {
    if (!rawContent) throw VaultLockedException();
    return *rawContent;
}

// ---- state ------------------------------------------------------------------

// initWithEvents and the whole replay: methods/PersoStateFollowMethods.cpp.

void PersoVaultEngine::_rebuildFullState() {
    initWithEvents();
    broadcastRefreshVaultsInBrowserExtensions();
}

std::vector<TessarynEvent> PersoVaultEngine::_allVaultEvents() const {
    std::vector<TessarynEvent> events;
    if (!rawContent) return events;
    events.reserve(rawContent->eventList.size() + rawContent->eventQueue.size());
    for (const auto& entry : rawContent->eventList) events.push_back(entry.second);
    events.insert(events.end(), rawContent->eventQueue.begin(), rawContent->eventQueue.end());
    return events;
}

std::vector<TessarynEvent> PersoVaultEngine::_allSharedVaultEvents(const QString& sharedVaultId) const {
    return requireSharedVault(sharedVaultId)->allSharedVaultEvents();
}

// The reference given back belongs to the map; copy the shared pointer before anything that may
// unregister the vault or lock the engine.
const PersoSharedVaultOrchestratorPtr& PersoVaultEngine::requireSharedVault(const QString& sharedVaultId) const {
    const PersoSharedVaultOrchestratorPtr* vault = sharedVaults.find(sharedVaultId);
    if (!vault) throw UnknownSharedVaultException();
    return *vault;
}

// ---- file ---------------------------------------------------------------------

QCoro::Task<> PersoVaultEngine::_persist() {
    if (!rawContent) co_return;
    const auto self = shared_from_this();
    // The parameter is taken by value, so the write works on its own copy: edits made while it
    // runs, or a lock, do not alter what reaches the file.
    auto writing = _writeContentSnapshot(*rawContent);
    co_await std::move(writing);
}

QCoro::Task<> PersoVaultEngine::_writeContentSnapshot(RawPersoVaultContent content) {
    const auto self = shared_from_this();
    // The content was taken when this was called: every change noted before now.
    const UnsavedChanges::Mark mark = UnsavedChanges::now();
    // Used only before the co_await below, since a lock during the wait would replace the buffer
    // this refers to.
    const SecretBuffer& password = masterPasswordBytes();
    const int64_t counter = content.metadata.lastElementIndex;
    // Copied out now because `content` is moved into the snapshot next and cannot be read
    // afterwards.
    WrittenOutsideQueue outside{content.eventList.size(), content.metadata, content.pendingUnsharings,
                                content.pendingSharings};
    PersoVaultFileSnapshot snapshot{std::move(content), SecretBuffer::copyOf(password.view()),
                                    encryptedMasterPasswordBackup(),
                                    !password.constantTimeEquals(SecretBuffer::fromUtf8(defaultMasterPassword()))};
    // The written queue comes back from the writer: the snapshot's, not a second copy.
    auto writing = m_fileWriter->write(std::move(snapshot));
    std::optional<std::vector<TessarynEvent>> written;
    try {
        written = co_await std::move(writing);
    } catch (...) {
        // The file lacks what this snapshot held until a later write lands.
        m_fileWriteFailure = std::current_exception();
        // The record of the last landed write is left untouched, so the comparison methods still
        // see the difference that was not saved.
        throw;
    }
    m_fileWriteFailure = nullptr;
    m_lastWriteMark = mark;
    // The mark taken with the snapshot, not a fresh one: a change queued during the write is not
    // in the file and must stay unsaved.
    m_unsavedChanges.written(QString(), mark);
    // The swap leaves the previously recorded queue in `written`; when there was none, the release
    // below is skipped.
    std::swap(m_writtenQueue, written);
    m_writtenElementCounter = counter;
    m_writtenOutsideQueue = std::move(outside);
    // The queue noted before is released off the UI thread.
    if (written) releaseInWorker(std::make_shared<const std::vector<TessarynEvent>>(std::move(*written)));
}

bool PersoVaultEngine::queueChangedSinceLastWrite() const {
    if (!rawContent) return false;
    // The counter is compared as well because an id can be spent without an event being queued: 7
    // written and 8 now is a change even with equal queues.
    return !m_writtenQueue || *m_writtenQueue != rawContent->eventQueue ||
           m_writtenElementCounter != rawContent->metadata.lastElementIndex;
}

bool PersoVaultEngine::contentChangedSinceLastWrite() const {
    if (!rawContent) return false;
    // The missing record is tested before the comparisons that dereference it, so their order
    // matters.
    return queueChangedSinceLastWrite() || !m_writtenOutsideQueue ||
           m_writtenOutsideQueue->storedEvents != rawContent->eventList.size() ||
           m_writtenOutsideQueue->metadata != rawContent->metadata ||
           m_writtenOutsideQueue->pendingUnsharings != rawContent->pendingUnsharings ||
           m_writtenOutsideQueue->pendingSharings != rawContent->pendingSharings;
}

// ---- lock -----------------------------------------------------------------------

QCoro::Task<> PersoVaultEngine::lock() {
    const auto self = shared_from_this();
    // Not awaited, so a caller already inside a syncLock section does not wait on itself; the
    // steps then run once that section ends.
    fireAndForget(persoEngineLockInSection(self, [this] { runLockSteps(); }),
                  QStringLiteral("PersoVaultOrchestrator.lock"));
    co_return;
}

QCoro::Task<> PersoVaultEngine::lockAndWait() {
    const auto self = shared_from_this();
    {
        // The inner block releases syncLock before the wait for the file, so other sections can
        // proceed while the last writes land.
        SyncScope scope = co_await syncLock().acquire();
        runLockSteps();
    }
    auto writes = m_fileWriter->waitForPendingWrites();
    co_await std::move(writes);
}

// A plain function without a suspension point, so no waiting coroutine resumes on a half-cleared
// engine. The caller must hold syncLock.
void PersoVaultEngine::runLockSteps() {
    // Lets work that noted the count before a wait tell that a lock happened meanwhile, even if
    // the vault has been unlocked again since.
    ++m_locks;
    rawContent.reset();
    m_masterPassword = SecretBuffer();  // the previous buffer is wiped as it goes
    needsBiometrySetup = false;
    sharedVaults = {};
    m_trustedContacts = std::vector<TrustedContactCache>();
    m_encryptedMasterPasswordBackup = SecretBuffer();
    passwordOccurences.clear();
    m_fileWriter->forgetKey();
    m_writtenQueue.reset();
    m_writtenElementCounter = -1;
    m_writtenOutsideQueue.reset();
    m_fileWriteFailure = nullptr;
    m_unsavedChanges.clear();
    m_replayBasis.reset();
    m_unsharingFailures.clear();
    m_sharingFailures.clear();

    // Published after the fields are cleared, so the listeners it triggers, the password recount
    // among them, meet an engine already emptied.
    setValue(std::make_shared<const PersoVaultStateLocked>());

    // Whether or not this vault is the current one.
    resetFilter();
    setSearch(QString());

    broadcastRefreshVaultsInBrowserExtensions();

    const std::optional<CurrentVault> current = currentVault().value();
    // The index alone does not identify the vault: when personal vault 2 locks, a current pro
    // vault 2 stays selected.
    if (current && !current->isPro && current->index == m_description.index) currentVault().setValue(std::nullopt);
}
