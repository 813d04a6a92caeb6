/*
 * Picks the engine call that moves or deletes one vault element from the element's runtime type.
 * credentialKindOf turns that type into a kind, and moveCredential and deleteCredential switch on
 * it, then use std::visit so that one generic lambda serves both engines. Each visit yields a task
 * that is awaited before the coroutine goes on, so an engine failure reaches the caller as an
 * exception. Nothing here asks the user or tests access rights; callers do that first.
 */
#include "business_logic/stories/items/CredentialOperations.h"

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <memory>
#include <utility>
#include <variant>

namespace story {

// Tests the dynamic type, so a subclass counts as its base kind. An element that matches none of
// the casts is other, which the callers here treat as nothing to do.
CredentialKind credentialKindOf(const CredentialElementState& credential) {
    if (dynamic_cast<const InternetAccountState*>(&credential)) return CredentialKind::internetAccount;
    if (dynamic_cast<const SecureCodeState*>(&credential)) return CredentialKind::secureCode;
    if (dynamic_cast<const ConnectorAccountState*>(&credential)) return CredentialKind::connectorAccount;
    return CredentialKind::other;
}

QCoro::Task<> moveCredential(Engine engine, CredentialElementStatePtr credential, QString targetId, bool withSync,
                             bool withStateRebuild) {
    // The coroutine holds credential by value in its frame, so id stays valid across the
    // suspensions below.
    const QString& id = credential->id();
    switch (credentialKindOf(*credential)) {
    case CredentialKind::internetAccount: {
        auto moving = std::visit(
            [&](const auto& e) { return e->moveInternetAccount(id, targetId, withSync, withStateRebuild); }, engine);
        co_await std::move(moving);
        break;
    }
    case CredentialKind::secureCode: {
        auto moving =
            std::visit([&](const auto& e) { return e->moveSecureCode(id, targetId, withSync, withStateRebuild); },
                       engine);
        co_await std::move(moving);
        break;
    }
    case CredentialKind::connectorAccount: {
        auto moving = std::visit(
            [&](const auto& e) { return e->moveConnectorAccount(id, targetId, withSync, withStateRebuild); }, engine);
        co_await std::move(moving);
        break;
    }
    case CredentialKind::other:
        break;
    }
}

QCoro::Task<DeletionStatus> deleteCredential(Engine engine, CredentialElementStatePtr credential, bool withSync,
                                             bool askPartner, bool withStateRebuild) {
    const QString& id = credential->id();
    switch (credentialKindOf(*credential)) {
    case CredentialKind::internetAccount: {
        auto deleting =
            std::visit([&](const auto& e) { return e->deleteInternetAccount(id, withSync, withStateRebuild); }, engine);
        co_await std::move(deleting);
        break;
    }
    case CredentialKind::secureCode: {
        auto deleting =
            std::visit([&](const auto& e) { return e->deleteSecureCode(id, withSync, withStateRebuild); }, engine);
        co_await std::move(deleting);
        break;
    }
    case CredentialKind::connectorAccount: {
        // The cast cannot give null here, since the kind was just established from the same type.
        // The engine takes the account itself, not only its id.
        const auto account = std::dynamic_pointer_cast<const ConnectorAccountState>(credential);
        auto deleting = std::visit(
            [&](const auto& e) {
                return e->deleteConnectorAccount(account, false, withSync, askPartner, withStateRebuild);
            },
            engine);
        // The one branch whose status comes from the engine. The other kinds leave the switch and
        // report done.
        co_return co_await std::move(deleting);
    }
    case CredentialKind::other:
        break;
    }
    co_return DeletionStatus::done;
}

}  // namespace story
