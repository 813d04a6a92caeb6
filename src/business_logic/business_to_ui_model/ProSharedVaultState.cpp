/*
 * Turns the raw lists of one shared vault into display models whose identifiers are unique to that
 * vault inside the Pro vault. fromRawContent only unpacks the content; fromLists does the work. It
 * makes the root folder first, then converts each list in order, passing every model through the
 * same renaming step so that parent links still match.
 */
#include "business_logic/business_to_ui_model/ProSharedVaultState.h"

#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/external_models/item_records/ConnectorAccountDTO.h"
#include "business_logic/external_models/item_records/FolderDTO.h"
#include "business_logic/external_models/item_records/InternetAccountDTO.h"
#include "business_logic/external_models/item_records/SecureCodeDTO.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"

ProSharedVaultState ProSharedVaultState::fromLists(int64_t sharedVaultId, const QString& name,
                                                   const std::vector<FolderDTO>& folderList,
                                                   const std::vector<InternetAccountDTO>& internetAccountList,
                                                   const std::vector<ConnectorAccountDTO>& connectorAccountList,
                                                   const std::vector<SecureCodeDTO>& secureCodeList,
                                                   std::optional<bool> isOneElementVault) {
    ProSharedVaultState state;
    // The root's own parent is kRoot without the prefix, which places it at the top level outside
    // the shared vault. The root is kept in folder and is not added to folders.
    state.folder = std::make_shared<const FolderState>(FolderState::Fields{
        .id = stateID(sharedVaultId, elementid::kRoot),
        .name = name,
        .parentID = elementid::kRoot,
        .isSharedVault = true,
    });
    // Each record is made into its display model, then moved under the shared vault's prefix.
    const auto rename = [sharedVaultId](const auto& model) {
        // Identifier and parent must get the same prefix, or children would lose their folder. In
        // shared vault 12, an item 7 in folder 5 becomes sv12/7 with parent sv12/5, the new
        // identifier of that folder. Models are immutable, so this returns a copy.
        return model->copyWith({.id = stateID(sharedVaultId, model->id()),
                                .parentID = stateID(sharedVaultId, model->parentID())});
    };
    state.folders.reserve(folderList.size());
    for (const FolderDTO& dto : folderList) state.folders.push_back(rename(FolderState::fromDTO(dto)));
    state.internetAccounts.reserve(internetAccountList.size());
    for (const InternetAccountDTO& dto : internetAccountList)
        state.internetAccounts.push_back(rename(InternetAccountState::fromDTO(dto)));
    state.connectorAccounts.reserve(connectorAccountList.size());
    for (const ConnectorAccountDTO& dto : connectorAccountList)
        state.connectorAccounts.push_back(rename(ConnectorAccountState::fromDTO(dto)));
    state.secureCodes.reserve(secureCodeList.size());
    for (const SecureCodeDTO& dto : secureCodeList) state.secureCodes.push_back(rename(SecureCodeState::fromDTO(dto)));
    // The flag is recorded on the state only; the accounts and secure codes above are built with
    // their own flag at its default, false.
    state.isOneElementVault = isOneElementVault.value_or(false);
    return state;
}

ProSharedVaultState ProSharedVaultState::fromRawContent(int64_t sharedVaultId, const RawProSharedVaultContent& content,
                                                        const QString& name) {
    return fromLists(sharedVaultId, name, content.folderList, content.internetAccountList,
                     content.connectorAccountList, content.secureCodeList, content.isOneElementVault);
}
