/*
 * Replaces process-wide services with test ones before a test and clears them afterwards. SetUp
 * points both the transport and the registered TessarynApi at the origin of the fake server, so
 * code under test reaches it through its normal client. A test then checks the outcome by opening
 * the vault file again, counting reports by context, or expecting a failure of a given type.
 * Because the replaced state is global, SetUp and TearDown must stay in step.
 */
#pragma once

// The fixture of the creation, pairing and recovery tests: the engine's
// fixture plus the fake personal server (with its one-time transfer routes)
// behind a registered client, the Linux platform (no biometry), a fixed
// device name, and an empty vault list.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"
#include "business_logic/platform_and_web_services/api/HttpTransportSettings.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"
#include "business_logic/services/foundation/Json.h"
#include "support/LoopbackHttpSettings.h"
#include "support/FakePersoTransfers.h"
#include "tessaryn_core_linux/TessarynCoreLinux.h"
#include "support/FakePersonalServer.h"

#include <chrono>
#include <stdexcept>

namespace creationtest {

inline const QString kCreateApiVersion = QStringLiteral("7.3.1");

class PersoVaultCreateFixture : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        TessarynCorePlatform::setInstance(std::make_shared<TessarynCoreLinux>());
        testsupport::setUpLoopbackTransport(fake.origin(), std::chrono::milliseconds(3000));
        useServer(fake.origin());
        nameThisDevice(QStringLiteral("laptop-a"));
        // The reset comes first, so that the empty list is what stays in place.
        vaultListOrchestrator().resetForTests();
        vaultListOrchestrator().setRawVaultList(PersistableVaultList::empty());
    }
    void TearDown() override {
        // Queued events run while the API client and the platform are still installed; later they
        // would find them gone.
        testsupport::drainEvents();
        vaultListOrchestrator().resetForTests();
        setDeviceNamesSource({});
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        ProxiedRequest::tearDownProxy();
        TessarynCorePlatform::setInstance(nullptr);
        EngineTest::TearDown();
    }

    // The personal server client talks to that origin from now on.
    static void useServer(const QString& origin) {
        ServiceRegistry::instance().registerService<TessarynApi>(std::make_shared<TessarynApi>(kCreateApiVersion, origin));
    }
    static void nameThisDevice(const QString& hostName) {
        // The name is captured by value, since the source outlives this call and its reference
        // parameter.
        setDeviceNamesSource([hostName] { return DeviceNames{QStringLiteral("Debian GNU/Linux 12"), hostName}; });
    }

    // The vault file of that index, opened with that password.
    RawPersoVaultContent fileOf(int64_t vaultIndex, const QString& password) const {
        std::exception_ptr toReport;
        PersoVaultFileUnlockResult result = PersoVaultFileUnlock::decryptAndRead(
            readBytes(QStringLiteral("vault%1.DATA.txt").arg(vaultIndex)), password, toReport);
        // Throws instead of asserting, because fatal gtest assertions need a function that returns
        // void.
        if (!result.isSuccess || !result.content) throw std::runtime_error("the vault file does not open");
        return *result.content;
    }
    // The file's second line.
    QString backupLineOf(int64_t vaultIndex) const {
        const QByteArray bytes = readBytes(QStringLiteral("vault%1.DATA.txt").arg(vaultIndex));
        // With "abc\ndef" the newline is at 3, so the text from 4, "def", is returned.
        return QString::fromUtf8(bytes.mid(bytes.indexOf('\n') + 1));
    }

    std::size_t reportsUnder(const QString& context) const {
        std::size_t n = 0;
        for (const auto& report : m_reporter->reports) n += report.context == context ? 1 : 0;
        return n;
    }

    // E comes first so that a caller names just the exception; T is deduced from the task.
    template <class E, class T>
    void expectFailure(QCoro::Task<T> task) {
        try {
            testsupport::runTask(std::move(task));
            ADD_FAILURE() << "no failure";
        } catch (const E&) {
        } catch (const std::exception& e) {
            // Reached for types other than E, as the handlers are tried in order.
            ADD_FAILURE() << "unexpected failure: " << e.what();
        }
    }

    testsupport::FakePersonalServer fake;
    // Built from fake, so it must stay declared after it.
    testsupport::FakePersoTransfers transfers{fake};
};

}  // namespace creationtest
