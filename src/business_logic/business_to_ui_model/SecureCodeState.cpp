/*
 * Builds immutable secure-code models from stored records and derives changed copies, both through
 * a Fields given to the one constructor. Since the note is not changed after construction, its
 * search key can be computed at the first read and kept.
 */
#include "business_logic/business_to_ui_model/SecureCodeState.h"

#include "business_logic/external_models/item_records/SecureCodeDTO.h"

#include "business_logic/services/foundation/TextForm.h"
#include "business_logic/services/search/PrepareForSearchMatch.h"

SecureCodeState::SecureCodeState(Fields fields)
    : CredentialElementState(std::move(fields.id), std::move(fields.name), std::move(fields.parentID),
                             fields.isOneElementSharedVault),
      m_code(std::move(fields.code)),
      m_note(std::move(fields.note)) {}

// Builds a new object rather than altering this one, so holders of the old pointer keep seeing the
// old values. An absent note keeps the current one; a note holding an empty optional removes it.
std::shared_ptr<const SecureCodeState> SecureCodeState::copyWith(const Changes& changes) const {
    return std::make_shared<const SecureCodeState>(Fields{
        .id = changes.id.value_or(id()),
        .name = changes.name.value_or(name()),
        .parentID = changes.parentID.value_or(parentID()),
        .code = changes.code.value_or(m_code),
        .note = changes.note.value_or(m_note),
        .isOneElementSharedVault = changes.isOneElementSharedVault.value_or(isOneElementSharedVault()),
    });
}

const std::optional<QString>& SecureCodeState::searchableNote() const {
    return m_searchableNote.get([this]() -> std::optional<QString> {
        // A missing note gives no key, which stays distinct from the key of an empty note.
        if (!m_note) return std::nullopt;
        return prepareForSearchMatch(*m_note);
    });
}

// Code and name are both left out; the note shows as masked when present, even if empty, and as
// "null" when absent.
QString SecureCodeState::toString() const {
    return QStringLiteral("SecureCodeState(note: ") + (m_note ? textform::redacted() : QStringLiteral("null")) +
           QStringLiteral(", isOneElementSharedVault: ") + textform::of(isOneElementSharedVault()) +
           QStringLiteral(", parentID: ") + parentID() + QStringLiteral(", id: ") + id() + u')';
}

std::shared_ptr<const SecureCodeState> SecureCodeState::fromDTO(const SecureCodeDTO& dto,
                                                               bool isOneElementSharedVault) {
    // Code and note are taken over unchanged. The shared-vault flag comes from the caller, not
    // from the record.
    return std::make_shared<const SecureCodeState>(Fields{.id = dto.id,
                                                          .name = dto.name,
                                                          .parentID = dto.parentID,
                                                          .code = dto.code,
                                                          .note = dto.note,
                                                          .isOneElementSharedVault = isOneElementSharedVault});
}
