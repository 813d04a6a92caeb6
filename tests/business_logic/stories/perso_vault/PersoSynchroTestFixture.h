#pragma once

// The fixture of the synchronisation tests: the engine's fixture, plus a fake
// personal server that the registered client talks to (short inactivity
// time-out), helpers building device contents and engines of several vaults,
// reading the vault file and the server's events.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/HttpTransportSettings.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoSharedVaultPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "support/LoopbackHttpSettings.h"
#include "support/CrashChild.h"
#include "support/FakePersonalServer.h"

#include <chrono>
#include <algorithm>

namespace synchrotest {

using namespace enginetest;
using testsupport::FakePersonalServer;
using testsupport::FaultTiming;
using testsupport::InsertedMapFault;
using testsupport::runTask;

inline const QString kSyncCode = QStringLiteral("sync-code-1");
// Standard base64 of 32 bytes of 0x02.
inline const QString kSyncKey = QStringLiteral("AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=");
inline const QString kSyncUpdateRoute = QStringLiteral("update-perso-vault-events");
inline const QString kSyncGetRoute = QStringLiteral("get-perso-vault-events");
inline const QString kSyncStatusRoute = QStringLiteral("update-device-sync-status");
inline const QString kSyncContext = QStringLiteral("PersoSynchroMethods.launchDeviceSynchro");
inline constexpr std::chrono::milliseconds kSyncInactivity{3000};  // generous: loaded CI machines

inline DateTimeValue syncTestAt(int hour, int minute) { return *DateTimeValue::fromLocalFields(2024, 6, 1, hour, minute); }

class PersoSynchroTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        testsupport::setUpLoopbackTransport(fake.origin(), kSyncInactivity);
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), fake.origin()));
        // The one-time update of the contacts' backups is tested on its own
        // (these vaults have no password backup key).
        for (int64_t index : {1, 2}) runTask(ShouldForceBackupUpdates::setForced(index));
    }
    void TearDown() override {
        testsupport::drainEvents();
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        ProxiedRequest::tearDownProxy();
        EngineTest::TearDown();
    }

    // A content of device `device` of the server vault `syncId` (none: not registered yet).
    static RawPersoVaultContent deviceContent(int64_t device, std::optional<QString> syncId,
                                              const std::vector<TessarynEvent>& queue = {}) {
        RawPersoVaultContent content = RawPersoVaultContent::virgin();
        content.eventQueue = queue;
        content.metadata = content.metadata.withCurrentDeviceIndex(device)
                               .withSyncID(std::move(syncId))
                               .withSyncAuthCode(kSyncCode)
                               .withSyncKey(kSyncKey);
        return content;
    }

    // An unlocked engine of that vault index.
    std::shared_ptr<PersoVaultEngine> engineOf(int64_t vaultIndex, RawPersoVaultContent content) {
        auto engine = PersoVaultEngine::virgin({vaultIndex, QStringLiteral("Perso %1").arg(vaultIndex)});
        engine->rawContent = std::move(content);
        engine->setMasterPassword(QStringLiteral("correct horse"));
        engine->_rebuildFullState();
        return engine;
    }

    // The content the vault file holds.
    RawPersoVaultContent fileOf(int64_t vaultIndex = 1) const {
        std::exception_ptr toReport;
        PersoVaultFileUnlockResult result = PersoVaultFileUnlock::decryptAndRead(
            readBytes(QStringLiteral("vault%1.DATA.txt").arg(vaultIndex)), QStringLiteral("correct horse"), toReport);
        if (!result.isSuccess || !result.content) throw std::runtime_error("the vault file does not open");
        return *result.content;
    }
    bool hasFile(int64_t vaultIndex = 1) const {
        return exists(QStringLiteral("vault%1.DATA.txt").arg(vaultIndex));
    }

    // The events the server holds, decrypted, in index order.
    std::vector<TessarynEvent> serverEvents(const QString& vaultId) {
        const QByteArray key = QByteArray::fromBase64(kSyncKey.toLatin1());
        std::vector<TessarynEvent> events;
        for (const QString& payload : fake.state().vault(vaultId).payloads()) {
            const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(payload, key);
            EXPECT_TRUE(clear.isSuccess);
            events.push_back(TessarynEvent::fromJson(parseJson(clear.decryptedText->toStdString())));
        }
        return events;
    }
    QString encrypted(const TessarynEvent& event) const {
        return TessarynCryptographyV2::encryptWithSecretKey(QString::fromStdString(event.toJson().dump()),
                                                            QByteArray::fromBase64(kSyncKey.toLatin1()));
    }

    template <class E>
    void expectFailure(QCoro::Task<> task) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "no failure";
        } catch (const E&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected failure: " << e.what();
        }
    }

    // A failure that got no answer from the server once the queue was on
    // this device: put off, the server's transport failure E inside.
    template <class E>
    void expectPostponed(QCoro::Task<> task) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "no failure";
        } catch (const SynchronisationPostponedError& postponed) {
            try {
                postponed.rethrowCause();
            } catch (const E&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << "unexpected cause: " << e.what();
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected failure: " << e.what();
        }
    }

    std::size_t reportsUnder(const QString& context) const {
        std::size_t n = 0;
        for (const auto& report : m_reporter->reports) n += report.context == context ? 1 : 0;
        return n;
    }

    std::vector<TessarynEvent> three() const {
        return {account(QStringLiteral("1_0"), QStringLiteral("p0")), account(QStringLiteral("1_1"), QStringLiteral("p1")),
                account(QStringLiteral("1_2"), QStringLiteral("p2"))};
    }

    FakePersonalServer fake;
};

}  // namespace synchrotest
