/*
 * Turns values held by the current vault's Pro engine into small Qt objects that emit changed(). A
 * follower watches both the current vault and the vault list and calls its owner back when the
 * engine behind them is another one. The owner then drops its subscriptions to the old engine,
 * subscribes to the new one and recomputes its value in refresh(), which later notifications from
 * the engine also run. The two list hooks also start a refetch, whose result comes back through
 * that same subscription.
 */
#include "business_logic/stories/shamir_approval/ShamirApprovalHooks.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shamir_approval/ShamirApprovalStories.h"

#include <optional>
#include <utility>

namespace {

// One shared empty list per hook type: refresh() compares pointers, so passing from one vault
// without a Pro engine to another gives the same pointer and emits nothing.
const auto kHooksNoConfigChanges = std::make_shared<const std::vector<ShamirConfigChangeToApprove>>();
const auto kHooksNoRecoveryRequests = std::make_shared<const std::vector<ShamirRecoveryToApprove>>();

std::shared_ptr<ProVaultEngine> hooksCurrentProEngine() {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault || !vault->isPro) return nullptr;
    return std::dynamic_pointer_cast<ProVaultEngine>(proVault(vault->index));
}

}  // namespace

// The callback runs inside this constructor, while the owner's m_follower is still being built.
// This works because the hooks declare m_follower last, so the members the callback uses already
// exist, and because follow() stores the engine before calling. It also means the follower is
// destroyed first and cannot call into members already gone.
CurrentProEngineFollower::CurrentProEngineFollower(OnEngine onEngine) : m_onEngine(std::move(onEngine)) {
    follow();
    m_currentVault = currentVault().subscribe([this](const std::optional<CurrentVault>&) { follow(); });
    m_vaultList = vaultListOrchestrator().subscribe([this](const VaultDescriptionList&) { follow(); });
}

void CurrentProEngineFollower::follow() {
    const std::shared_ptr<ProVaultEngine> engine = hooksCurrentProEngine();
    // Same control block: the same orchestrator (a weak pointer keeps its block).
    const bool same = !m_engine.owner_before(engine) && !engine.owner_before(m_engine);
    // An empty m_engine and a null engine count as the same, so m_following is what lets the very
    // first call through and gives the owner its starting value even without a Pro vault.
    if (m_following && same) return;
    m_following = true;
    // Stored before the callback, since the owner's refresh() reads it back through engine().
    m_engine = engine;
    m_onEngine(engine);
}

UseShamirConfigChangesToApprove::UseShamirConfigChangesToApprove(QObject* parent)
    : QObject(parent), m_value(kHooksNoConfigChanges), m_follower([this](const std::shared_ptr<ProVaultEngine>& engine) {
          // Needed for the null case too: without it the hook would keep listening to the engine
          // of the vault just left.
          m_changes.unsubscribe();
          if (engine) {
              m_changes = engine->shamirConfigChangesToApprove.subscribe([this](const Changes&) { refresh(); });
          }
          // Shows what the engine already holds before the fetch has answered.
          refresh();
          if (engine) {
              fireAndForget(ShamirApprovalStories::refetchShamirConfigChangesToApprove(),
                            QStringLiteral("refetchShamirConfigChangesToApprove"));
          }
      }) {}

void UseShamirConfigChangesToApprove::refresh() {
    const std::shared_ptr<ProVaultEngine> engine = m_follower.engine();
    Changes value = engine ? engine->shamirConfigChangesToApprove.value() : kHooksNoConfigChanges;
    // Compares the pointers, not the entries: a refetched list with equal entries is a new object
    // and still emits changed().
    if (value == m_value) return;
    m_value = std::move(value);
    emit changed();
}

// The changed() emitted during construction reaches nobody, as nothing can be connected yet; the
// owner reads value() once after creating the hook.
UseShamirRecoveriesToApprove::UseShamirRecoveriesToApprove(QObject* parent)
    : QObject(parent), m_value(kHooksNoRecoveryRequests), m_follower([this](const std::shared_ptr<ProVaultEngine>& engine) {
          m_requests.unsubscribe();
          if (engine) {
              m_requests = engine->shamirRecoveriesToApprove.subscribe([this](const Requests&) { refresh(); });
          }
          refresh();
          if (engine) {
              fireAndForget(ShamirApprovalStories::refetchShamirRecoveriesToApprove(),
                            QStringLiteral("refetchShamirRecoveriesToApprove"));
          }
      }) {}

void UseShamirRecoveriesToApprove::refresh() {
    const std::shared_ptr<ProVaultEngine> engine = m_follower.engine();
    Requests value = engine ? engine->shamirRecoveriesToApprove.value() : kHooksNoRecoveryRequests;
    if (value == m_value) return;
    m_value = std::move(value);
    emit changed();
}

UseIsShamirTrustedPerson::UseIsShamirTrustedPerson(QObject* parent)
    : QObject(parent), m_follower([this](const std::shared_ptr<ProVaultEngine>& engine) {
          // The result depends on two engine values, so a change of either must recompute it.
          m_trusted.unsubscribe();
          m_changes.unsubscribe();
          if (engine) {
              m_trusted = engine->isShamirTrustedPerson.subscribe([this](const bool&) { refresh(); });
              m_changes = engine->shamirConfigChangesToApprove.subscribe(
                  [this](const UseShamirConfigChangesToApprove::Changes&) { refresh(); });
          }
          refresh();
      }) {}

void UseIsShamirTrustedPerson::refresh() {
    const std::shared_ptr<ProVaultEngine> engine = m_follower.engine();
    // A null list counts as empty. Example: not a trusted person but one change waiting gives
    // true; once the refetched list is empty, it gives false again.
    const bool value = engine && (engine->isShamirTrustedPerson.value() ||
                                  (engine->shamirConfigChangesToApprove.value() &&
                                   !engine->shamirConfigChangesToApprove.value()->empty()));
    // Compares the result, so a list growing from one change to two emits nothing.
    if (value == m_value) return;
    m_value = value;
    emit changed();
}

UseShamirChainIntegrityBroken::UseShamirChainIntegrityBroken(QObject* parent)
    : QObject(parent), m_follower([this](const std::shared_ptr<ProVaultEngine>& engine) {
          m_broken.unsubscribe();
          if (engine) m_broken = engine->shamirChainIntegrityBroken.subscribe([this](const bool&) { refresh(); });
          refresh();
      }) {}

void UseShamirChainIntegrityBroken::refresh() {
    const std::shared_ptr<ProVaultEngine> engine = m_follower.engine();
    // Leaving a vault whose chain is broken for none gives false and emits changed().
    const bool value = engine && engine->shamirChainIntegrityBroken.value();
    if (value == m_value) return;
    m_value = value;
    emit changed();
}
