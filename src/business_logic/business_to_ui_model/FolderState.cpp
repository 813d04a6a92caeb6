/*
 * Creates immutable folders from a record or as a changed copy of another folder, both through the
 * one constructor, which always passes false to the base for the one-element flag.
 */
#include "business_logic/business_to_ui_model/FolderState.h"

#include "business_logic/external_models/item_records/FolderDTO.h"

FolderState::FolderState(Fields fields)
    : CredentialElementState(std::move(fields.id), std::move(fields.name), std::move(fields.parentID), false),
      m_isSharedVault(fields.isSharedVault) {}

std::shared_ptr<const FolderState> FolderState::copyWith(const Changes& changes) const {
    // Changes has no isSharedVault, so a renamed or moved folder carries the flag over unchanged.
    // The new object also starts without the old name's search key.
    return std::make_shared<const FolderState>(Fields{
        .id = changes.id.value_or(id()),
        .name = changes.name.value_or(name()),
        .parentID = changes.parentID.value_or(parentID()),
        .isSharedVault = m_isSharedVault,
    });
}

std::shared_ptr<const FolderState> FolderState::fromDTO(const FolderDTO& dto) {
    return std::make_shared<const FolderState>(
        Fields{.id = dto.id, .name = dto.name, .parentID = dto.parentID, .isSharedVault = dto.isSharedVault});
}
