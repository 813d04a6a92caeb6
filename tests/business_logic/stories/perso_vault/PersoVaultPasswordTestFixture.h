#pragma once

// The fixture of the unlock, master-password and contacts' backup tests: the
// engine fixture with the fake personal server (and its contact routes) as
// the registered personal server, one server vault, and a vault 1 written to
// disk under a chosen password with its password backup key and devices.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"
#include "business_logic/platform_and_web_services/api/HttpTransportSettings.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "support/LoopbackHttpSettings.h"
#include "support/FakePersoContactBackups.h"
#include "tessaryn_core_linux/TessarynCoreLinux.h"
#include "support/FakePersonalServer.h"

#include <chrono>

namespace enginetest {

inline const QString kPwTestCode = QStringLiteral("pw-test-code");
// Standard base64 of 32 bytes of 0x02, 0x04 and 0x05.
inline const QString kPwTestSyncKey = QStringLiteral("AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=");
inline const QString kPwTestBackupKey = QStringLiteral("BAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=");
inline const QString kPwTestRelationshipKey = QStringLiteral("BQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU=");
inline const QString kPwTestFile = QStringLiteral("vault1.DATA.txt");

inline TessarynEvent pwTestDevice(int64_t index, const QString& name) {
    return DeviceAdditionEvent{index, name, QStringLiteral("7.3.1"), kEngineTestDate};
}
inline TessarynEvent pwTestPasswordOf(int64_t device, const QString& password) {
    return MasterPasswordUpdate{device, password, kEngineTestDate};
}

class PasswordEngineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        testsupport::setUpLoopbackTransport(fake.origin(), std::chrono::milliseconds(3000));
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), fake.origin()));
        vaultId = fake.state().createVault(kPwTestCode);
        TessarynCorePlatform::setInstance(std::make_shared<TessarynCoreLinux>());
    }
    void TearDown() override {
        testsupport::drainEvents();
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        TessarynCorePlatform::setInstance(nullptr);
        ProxiedRequest::tearDownProxy();
        EngineTest::TearDown();
    }

    // Device 1's content: the password backup key, device 1, then `stored`.
    RawPersoVaultContent pwContent(const std::vector<TessarynEvent>& stored = {},
                                   const std::vector<TessarynEvent>& queue = {}) const {
        RawPersoVaultContent content = RawPersoVaultContent::virgin();
        int64_t index = 0;
        content.eventList.emplace(index++, PasswordBackupKeyGenerationEvent{kPwTestBackupKey});
        content.eventList.emplace(index++, pwTestDevice(1, QStringLiteral("Laptop")));
        for (const TessarynEvent& event : stored) content.eventList.emplace(index++, event);
        content.eventQueue = queue;
        content.metadata = content.metadata.withCurrentDeviceIndex(1)
                               .withSyncID(vaultId)
                               .withSyncAuthCode(kPwTestCode)
                               .withSyncKey(kPwTestSyncKey);
        return content;
    }

    // Writes vault 1's file (and its has-password flag) as an unlocked engine
    // with that password would, then drops that engine.
    void writeVault(RawPersoVaultContent content, const QString& password) {
        serverHolds(content);
        auto writer = PersoVaultEngine::virgin({1, QStringLiteral("Perso")});
        writer->rawContent = std::move(content);
        writer->setMasterPassword(password);
        writer->setEncryptedMasterPasswordBackup(backupLineOf(password));
        testsupport::runTask(writer->_persist());
    }

    // The server's log holds the content's stored events (when it holds none yet).
    void serverHolds(const RawPersoVaultContent& content) {
        if (!fake.state().vault(vaultId).log.empty()) return;
        const QByteArray key = QByteArray::fromBase64(kPwTestSyncKey.toLatin1());
        for (const auto& [index, event] : content.eventList) {
            ASSERT_EQ(fake.state().appendEvent(
                          vaultId, TessarynCryptographyV2::encryptWithSecretKey(
                                       QString::fromStdString(compactJson(event.toJson())), key)),
                      index);
        }
    }

    static QString backupLineOf(const QString& password) {
        return TessarynCryptographyV2::encryptWithSecretKey(password, QByteArray::fromBase64(kPwTestBackupKey.toLatin1()));
    }

    // A locked engine of vault 1, as at start-up.
    static std::shared_ptr<PersoVaultEngine> lockedEngine() { return PersoVaultEngine::create({1, QStringLiteral("Perso")}); }

    // The file opened with that password (none: it does not open).
    std::optional<PersoVaultFileUnlockResult> fileUnder(const QString& password) const {
        std::exception_ptr toReport;
        PersoVaultFileUnlockResult result = PersoVaultFileUnlock::decryptAndRead(readBytes(kPwTestFile), password, toReport);
        if (!result.isSuccess) return std::nullopt;
        return result;
    }

    static bool hasPasswordFlag() { return testsupport::runTask(HasPasswordPersistor::hasPassword(1)); }

    std::size_t reportsUnder(const QString& context) const {
        std::size_t n = 0;
        for (const auto& report : m_reporter->reports) n += report.context == context ? 1 : 0;
        return n;
    }

    template <class E>
    static void expectFailure(QCoro::Task<> task) {
        try {
            testsupport::runTask(std::move(task));
            ADD_FAILURE() << "no failure";
        } catch (const E&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected failure: " << e.what();
        }
    }

    static std::size_t queuedPasswordUpdates(const PersoVaultEngine& engine) {
        std::size_t n = 0;
        for (const TessarynEvent& event : engine.rawContent->eventQueue) n += event.is<MasterPasswordUpdate>() ? 1 : 0;
        return n;
    }

    testsupport::FakePersonalServer fake;
    testsupport::FakePersoContactBackups contacts{fake};
    QString vaultId;
};

}  // namespace enginetest
