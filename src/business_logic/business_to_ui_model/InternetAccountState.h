#pragma once

// An internet account of the vault's tree. The password, the one-time-password
// key and the note never appear in its text form.

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"
#include "business_logic/services/password_strength/Strength.h"

#include <QStringList>

#include <optional>
#include <vector>

struct InternetAccountDTO;

class InternetAccountState : public CredentialElementState {
public:
    struct Fields {
        QString id;
        QString name;
        QString parentID;
        QStringList urls;
        QString login;
        QString password;
        std::optional<QString> note;
        std::optional<TotpUrlDescriptor> totp;
        // The password's rating; none until the account list rates it.
        std::optional<DetailedStrength> strength;
        bool isOneElementSharedVault = false;
    };
    // Every argument optional: an absent one keeps the current value. note and
    // totp are wrapped so that a copy can clear them (an engaged empty optional).
    struct Changes {
        std::optional<QString> id;
        std::optional<QString> parentID;
        std::optional<QString> name;
        std::optional<QStringList> urls;
        std::optional<QString> login;
        std::optional<QString> password;
        std::optional<std::optional<QString>> note;
        std::optional<std::optional<TotpUrlDescriptor>> totp;
        std::optional<DetailedStrength> strength;
        std::optional<bool> isOneElementSharedVault;
    };

    explicit InternetAccountState(Fields fields);

    // The record's fields; urls without the bare "https://" placeholder of an
    // empty address, totp from totpV2, no strength.
    static std::shared_ptr<const InternetAccountState> fromDTO(const InternetAccountDTO& dto,
                                                               bool isOneElementSharedVault = false);
    std::shared_ptr<const InternetAccountState> copyWith(const Changes& changes) const;

    const QStringList& urls() const { return m_urls; }
    const QString& login() const { return m_login; }
    const QString& password() const { return m_password; }
    const std::optional<QString>& note() const { return m_note; }
    const std::optional<TotpUrlDescriptor>& totp() const { return m_totp; }
    const std::optional<DetailedStrength>& strength() const { return m_strength; }

    bool hasPassword() const { return !m_password.isEmpty(); }
    // Search keys, each computed at its first read.
    const QString& searchableLogin() const;
    // None when there is no note.
    const std::optional<QString>& searchableNote() const;
    // For each address in order, the key of its origin (scheme, host and port
    // when present): a search never matches an address's path or query.
    const QStringList& searchableUrls() const;
    // The search key of one address: the key of its origin.
    static QString searchKeyOfUrl(const QString& url);

    // "InternetAccountState(id: ..., parentID: ..., name: ..., urls: [...],
    // login: ..., note: ***, isOneElementSharedVault: ...)".
    QString toString() const override;

private:
    QStringList m_urls;
    QString m_login;
    QString m_password;
    std::optional<QString> m_note;
    std::optional<TotpUrlDescriptor> m_totp;
    std::optional<DetailedStrength> m_strength;
    LazyValue<QString> m_searchableLogin;
    LazyValue<std::optional<QString>> m_searchableNote;
    LazyValue<QStringList> m_searchableUrls;
};

using InternetAccountStatePtr = std::shared_ptr<const InternetAccountState>;

// Some account has a one-time-password key.
bool hasAtLeastOneTotp(const std::vector<InternetAccountStatePtr>& accounts);
