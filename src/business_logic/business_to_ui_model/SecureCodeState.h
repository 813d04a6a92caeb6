#pragma once

// A secure code of the vault's tree. The code and the note never appear in its
// text form.

#include "business_logic/business_to_ui_model/CredentialElementState.h"

#include <optional>

struct SecureCodeDTO;

class SecureCodeState : public CredentialElementState {
public:
    struct Fields {
        QString id;
        QString name;
        QString parentID;
        QString code;
        std::optional<QString> note;
        bool isOneElementSharedVault = false;
    };
    // Every argument optional: an absent one keeps the current value; note is
    // wrapped so that a copy can clear it.
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> parentID;
        std::optional<QString> name;
        std::optional<QString> code;
        std::optional<std::optional<QString>> note;
        std::optional<bool> isOneElementSharedVault;
    };

    explicit SecureCodeState(Fields fields);

    static std::shared_ptr<const SecureCodeState> fromDTO(const SecureCodeDTO& dto,
                                                          bool isOneElementSharedVault = false);
    std::shared_ptr<const SecureCodeState> copyWith(const Changes& changes) const;

    const QString& code() const { return m_code; }
    const std::optional<QString>& note() const { return m_note; }
    // None when there is no note.
    const std::optional<QString>& searchableNote() const;

    // "SecureCodeState(note: ***, isOneElementSharedVault: ..., parentID: ..., id: ...)".
    QString toString() const override;

private:
    QString m_code;
    std::optional<QString> m_note;
    LazyValue<std::optional<QString>> m_searchableNote;
};

using SecureCodeStatePtr = std::shared_ptr<const SecureCodeState>;
