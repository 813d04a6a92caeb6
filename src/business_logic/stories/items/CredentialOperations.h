#pragma once

// The engine operations that the item, folder and selection stories call by
// the kind of the element they act on, the same on both engines.

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/connector/RequestableField.h"
#include "business_logic/stories/StoryRunner.h"

#include <QCoroTask>
#include <QString>

namespace story {

enum class CredentialKind { internetAccount, secureCode, connectorAccount, other };
CredentialKind credentialKindOf(const CredentialElementState& credential);

// moveInternetAccount, moveSecureCode or moveConnectorAccount by the kind of
// the element; nothing for another kind.
QCoro::Task<> moveCredential(Engine engine, CredentialElementStatePtr credential, QString targetId, bool withSync,
                             bool withStateRebuild = true);

// deleteInternetAccount or deleteSecureCode by the kind of the element
// (nothing for another kind); a connector account through
// deleteConnectorAccount, not moved when kept, whose partner's answer is
// returned (canceled when askPartner is false). done for the other kinds.
QCoro::Task<DeletionStatus> deleteCredential(Engine engine, CredentialElementStatePtr credential, bool withSync,
                                             bool askPartner, bool withStateRebuild = true);

}  // namespace story
