/*
 * Builds immutable partner-account models from a record or from an existing model, and derives
 * their search keys on demand. Both factories fill a Fields and go through the one constructor,
 * which splits it between the base class and this class. As no member changes after construction,
 * a search key once computed cannot go stale.
 */
#include "business_logic/business_to_ui_model/ConnectorAccountState.h"

#include "business_logic/external_models/item_records/ConnectorAccountDTO.h"

#include "business_logic/services/search/PrepareForSearchMatch.h"

// Taken by value so that each string can be moved out, once, into the base or into a member. The
// lazy search keys are not set here and start uncomputed.
ConnectorAccountState::ConnectorAccountState(Fields fields)
    : CredentialElementState(std::move(fields.id), std::move(fields.name), std::move(fields.parentID),
                             fields.isOneElementSharedVault),
      m_url(std::move(fields.url)),
      m_userId(std::move(fields.userId)),
      m_password(std::move(fields.password)),
      m_note(std::move(fields.note)),
      m_accountData(std::move(fields.accountData)) {}

std::shared_ptr<const ConnectorAccountState> ConnectorAccountState::copyWith(const Changes& changes) const {
    // Goes through Fields because the base class deletes its copy constructor. An absent note
    // means "keep", so a note can be replaced but not removed: with the note "a", an absent change
    // gives "a" and an empty string gives "".
    return std::make_shared<const ConnectorAccountState>(Fields{
        .id = changes.id.value_or(id()),
        .name = changes.name.value_or(name()),
        .parentID = changes.parentID.value_or(parentID()),
        .url = m_url,
        .userId = m_userId,
        .password = m_password,
        .note = changes.note ? changes.note : m_note,
        .accountData = changes.accountData.value_or(m_accountData),
        .isOneElementSharedVault = changes.isOneElementSharedVault.value_or(isOneElementSharedVault()),
    });
}

const std::optional<QString>& ConnectorAccountState::searchableNote() const {
    return m_searchableNote.get([this]() -> std::optional<QString> {
        if (!m_note) return std::nullopt;
        return prepareForSearchMatch(*m_note);
    });
}

const QString& ConnectorAccountState::searchableUrl() const {
    return m_searchableUrl.get([this] { return prepareForSearchMatch(m_url); });
}

std::shared_ptr<const ConnectorAccountState> ConnectorAccountState::fromDTO(const ConnectorAccountDTO& dto,
                                                                           bool isOneElementSharedVault) {
    // Designated initializers must follow the order in which Fields declares its members, so
    // reordering either side alone does not compile.
    return std::make_shared<const ConnectorAccountState>(Fields{
        .id = dto.id,
        .name = dto.name,
        .parentID = dto.parentID,
        .url = dto.url,
        .userId = dto.login,
        .password = dto.password,
        .note = dto.note,
        .accountData = dto.accountData,
        .isOneElementSharedVault = isOneElementSharedVault,
    });
}
