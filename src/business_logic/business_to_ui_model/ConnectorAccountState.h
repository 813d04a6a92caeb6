#pragma once

// An account at a partner website. Its text form is the element's common one
// (name, identifier, parent, shared), so the password, the note and the
// partner's data never appear in it.

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/services/foundation/OpaqueJson.h"

#include <optional>
#include <vector>

struct ConnectorAccountDTO;

class ConnectorAccountState : public CredentialElementState {
public:
    struct Fields {
        QString id;
        QString name;
        QString parentID;
        // The partner site.
        QString url;
        // The account's identifier at the partner.
        QString userId;
        QString password;
        std::optional<QString> note;
        // The partner's data fields (JSON objects), read-only.
        std::vector<OpaqueJson> accountData;
        bool isOneElementSharedVault = false;
    };
    // Every argument optional: an absent one keeps the current value. url,
    // userId and password are always kept.
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> parentID;
        std::optional<QString> name;
        std::optional<QString> note;
        std::optional<std::vector<OpaqueJson>> accountData;
        std::optional<bool> isOneElementSharedVault;
    };

    explicit ConnectorAccountState(Fields fields);

    // url from the record's url, userId from its login.
    static std::shared_ptr<const ConnectorAccountState> fromDTO(const ConnectorAccountDTO& dto,
                                                                bool isOneElementSharedVault = false);
    std::shared_ptr<const ConnectorAccountState> copyWith(const Changes& changes) const;

    const QString& url() const { return m_url; }
    const QString& userId() const { return m_userId; }
    const QString& password() const { return m_password; }
    const std::optional<QString>& note() const { return m_note; }
    const std::vector<OpaqueJson>& accountData() const { return m_accountData; }

    // None when there is no note.
    const std::optional<QString>& searchableNote() const;
    // The key of the whole address (path and query included).
    const QString& searchableUrl() const;

private:
    QString m_url;
    QString m_userId;
    QString m_password;
    std::optional<QString> m_note;
    std::vector<OpaqueJson> m_accountData;
    LazyValue<std::optional<QString>> m_searchableNote;
    LazyValue<QString> m_searchableUrl;
};

using ConnectorAccountStatePtr = std::shared_ptr<const ConnectorAccountState>;
