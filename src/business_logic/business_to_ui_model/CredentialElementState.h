#pragma once

// One element of a vault's folder tree as the screens see it: a folder, an
// internet account, a secure code, a partner-site account or the placeholder of
// an empty folder. Immutable: a change is a new model (copyWith), and models are
// shared as std::shared_ptr<const ...>. Search keys are computed at their first
// read and kept for the life of the model; a copy starts without them.
//
// Equality: the element kinds compare by identity (same object), except the
// placeholder and FolderForDisplay, which compare by value (exact class
// required). equals() and hash() are the polymorphic forms used by the rows of
// the folder tree.
//
// Text forms never show a password, a one-time-password key, a code, a note or
// a card number: they may go to the log.

#include "business_logic/business_to_ui_model/LazyValue.h"

#include <QString>

#include <cstddef>
#include <memory>

class CredentialElementState {
public:
    virtual ~CredentialElementState() = default;
    CredentialElementState(const CredentialElementState&) = delete;
    CredentialElementState& operator=(const CredentialElementState&) = delete;

    // Element identifier; one holding "/" names an element inside a shared vault.
    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    // The containing folder; "0_0" is the vault's root.
    const QString& parentID() const { return m_parentID; }
    // The element is the only content of a shared vault (a single item shared on its own).
    bool isOneElementSharedVault() const { return m_isOneElementSharedVault; }

    // The identifier contains "/".
    bool isShared() const;
    // prepareForSearchMatch(name), computed once.
    const QString& searchableName() const;

    // Identity unless a kind says otherwise.
    virtual bool equals(const CredentialElementState& other) const { return this == &other; }
    virtual std::size_t hash() const;
    // "CredentialElement{name: N, id: I, parentID: P, isShared: B}".
    virtual QString toString() const;

protected:
    CredentialElementState(QString id, QString name, QString parentID, bool isOneElementSharedVault);

private:
    QString m_id;
    QString m_name;
    QString m_parentID;
    bool m_isOneElementSharedVault;
    LazyValue<QString> m_searchableName;
};

using CredentialElementStatePtr = std::shared_ptr<const CredentialElementState>;
