/*
 * Runs the Pro engine and the Pro set-up story for real inside a child process, as two coroutines
 * registered by scenario name. Each checks its argument count, initialises the cryptography, then
 * awaits its steps one at a time. A marker goes out only after the step before it has finished, so
 * a step that throws leaves its marker unprinted.
 */
#include "support/CrashChildProIdentity.h"

#include "support/AliceProDescription.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/pro_setup/ProSetupStory.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "tessaryn_core_linux/TessarynCoreLinux.h"

namespace {

QCoro::Task<int> crashChildProChangePassword(crashchild::Context context) {
    if (context.arguments.size() != 2) co_return 2;
    TessarynCryptographyV2::initSync();
    auto engine = ProVaultEngine::create(testsupport::aliceProDescription(3, context.serverOrigin));
    // Stored under 3, the index its description also carries, so a lookup of vault 3 in the shared
    // orchestrator finds this engine.
    vaultListOrchestrator().proVaultOrchestrators[3] = engine;
    engine->proApi()->setMasterPassword(context.arguments.at(0));
    // Needs the password set just above; the vault data is opened only after this has finished.
    auto authenticating = engine->proApi()->fullReauth();
    co_await std::move(authenticating);
    auto opening = engine->initVaultData(false);
    co_await std::move(opening);
    crashchild::marker(QStringLiteral("unlocked"));
    auto changing = engine->updateMasterPassword(context.arguments.at(1));
    co_await std::move(changing);
    crashchild::marker(QStringLiteral("changed"));
    co_return 0;
}

QCoro::Task<int> crashChildProEnrol(crashchild::Context context) {
    if (context.arguments.size() != 1) co_return 2;
    TessarynCryptographyV2::initSync();
    TessarynCorePlatform::setInstance(std::make_shared<TessarynCoreLinux>());
    auto reading = RawVaultListPersistor::read();
    PersistableVaultList list = co_await std::move(reading);
    vaultListOrchestrator().setRawVaultList(std::move(list));
    ProVaultConfig config;
    config.bankName = QStringLiteral("Company");
    std::optional<int64_t> enrolled;
    // The callback writes to a local of this coroutine's frame, which stays valid because the
    // story is awaited before the function returns.
    auto enrolling = ProSetupStory::createProVaultWithEmailSubStory(
        std::move(config), context.arguments.at(0), context.serverOrigin, std::nullopt,
        [&enrolled](DeviceAccessRequestResult, int64_t index) { enrolled = index; }, {});
    co_await std::move(enrolling);
    // No index means the callback never ran; 4 keeps this apart from wrong arguments (2) and a
    // thrown error (3).
    if (!enrolled) co_return 4;
    crashchild::marker(QStringLiteral("enrolled ") + QString::number(*enrolled));
    co_return 0;
}

}  // namespace

void addProIdentityCrashScenarios(std::map<QString, crashchild::Scenario>& scenarios) {
    scenarios.emplace(QStringLiteral("pro-change-password"), &crashChildProChangePassword);
    scenarios.emplace(QStringLiteral("pro-enrol"), &crashChildProEnrol);
}
