#pragma once

// One Pro shared vault as its Pro vault's state sees it: its root folder and its
// elements, each identifier and parent turned into the form the Pro vault uses
// ("sv", the shared vault's number, "/", the identifier inside: sv12/3). An
// element at the top of the shared vault has the parent sv12/0_0, the root
// folder's identifier. Rebuilt whole at every rebuild of the Pro vault's state.

#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"

#include <cstdint>
#include <optional>
#include <vector>

struct ConnectorAccountDTO;
struct FolderDTO;
struct InternetAccountDTO;
class RawProSharedVaultContent;
struct SecureCodeDTO;

struct ProSharedVaultState {
    // The root: stateID(id, "0_0"), the shared vault's name, parent "0_0", isSharedVault true.
    FolderStatePtr folder;
    std::vector<FolderStatePtr> folders;
    std::vector<InternetAccountStatePtr> internetAccounts;
    std::vector<ConnectorAccountStatePtr> connectorAccounts;
    std::vector<SecureCodeStatePtr> secureCodes;
    // The shared vault holds a single item shared on its own.
    bool isOneElementVault = false;

    // The state of the shared vault numbered sharedVaultId, named name, from its
    // content's lists (each kept in order); isOneElementVault false when the
    // content does not say. Building it from a shared vault's raw content is this
    // function applied to the content's folderList, internetAccountList,
    // connectorAccountList, secureCodeList and isOneElementVault.
    static ProSharedVaultState fromLists(int64_t sharedVaultId, const QString& name,
                                         const std::vector<FolderDTO>& folderList,
                                         const std::vector<InternetAccountDTO>& internetAccountList,
                                         const std::vector<ConnectorAccountDTO>& connectorAccountList,
                                         const std::vector<SecureCodeDTO>& secureCodeList,
                                         std::optional<bool> isOneElementVault);

    // The state of the shared vault numbered sharedVaultId, named name, from its raw content.
    static ProSharedVaultState fromRawContent(int64_t sharedVaultId, const RawProSharedVaultContent& content,
                                              const QString& name);
};
