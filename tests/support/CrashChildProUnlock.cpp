/*
 * Queues three edits on an opened Pro vault and writes them to disk, then either kills the process
 * or synchronises. The edits go both into the vault's content and into the engine's queue, and the
 * first marker follows only once they are persisted. What a later run finds after "hold" is
 * therefore what the file held at that marker.
 */
#include "support/CrashChildProUnlock.h"

#include "support/AliceProDescription.h"

#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <csignal>

namespace {

TessarynEvent crashChildProCreation(const QString& id, const QString& name) {
    InternetAccountCreationEvent event;
    event.elId = id;
    event.name = name;
    event.login = QStringLiteral("me");
    event.pwd = QStringLiteral("pw-") + name;
    event.parentID = QStringLiteral("0_0");
    event.date = *DateTimeValue::fromLocalFields(2024, 6, 1, 10, 0);
    return event;
}

QCoro::Task<int> crashChildProQueueEdits(crashchild::Context context) {
    if (context.arguments.size() != 2) co_return 2;
    // Any first argument other than "hold" takes the uploading path; no mode is refused.
    const bool hold = context.arguments.at(0) == u"hold";
    TessarynCryptographyV2::initSync();
    auto engine = ProVaultEngine::create(testsupport::aliceProDescription(3, context.serverOrigin));
    engine->proApi()->setMasterPassword(context.arguments.at(1));
    auto opening = engine->initVaultData(false);
    co_await std::move(opening);

    RawProVaultContent& content = engine->rawProVaultContent();
    const QString first = content.nextElementID();
    const QString second = content.nextElementID();
    // The order matters: the renaming carries the id of the first creation, so that account must
    // exist before it is applied. Its date is 10:05, five minutes after the creations.
    for (const TessarynEvent& event :
         {crashChildProCreation(first, QStringLiteral("Queued 1")), crashChildProCreation(second, QStringLiteral("Queued 2")),
          TessarynEvent(InternetAccountNameEditionEvent{first, QStringLiteral("Queued 1 renamed"),
                                                        *DateTimeValue::fromLocalFields(2024, 6, 1, 10, 5)})}) {
        // Applied and queued together, so that the content in memory and the unsent edits describe
        // the same state.
        content.applyEvent(event);
        engine->eventQueue.push_back(event);
    }
    auto persisting = engine->persistPendingEdits();
    co_await std::move(persisting);
    crashchild::marker(QStringLiteral("queued"));
    // SIGKILL cannot be caught, so no destructor or exit handler runs; the marker is already out
    // because it was flushed.
    if (hold) std::raise(SIGKILL);

    auto synchronising = engine->_launchProVaultSynchro();
    co_await std::move(synchronising);
    crashchild::marker(QStringLiteral("synced"));
    co_return 0;
}

}  // namespace

void addProUnlockCrashScenarios(std::map<QString, crashchild::Scenario>& scenarios) {
    scenarios.emplace(QStringLiteral("pro-queue-edits"), &crashChildProQueueEdits);
}
