#pragma once

// The screens' view of the vault list, the current vault and its content: each
// hook is a small object owned by its widget that listens from its
// construction to its destruction and emits changed() when what it gives changes.

#include "business_logic/business_state/PersoVaultState.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultContentLists.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

// The display name of the vault with that index; "" when there is none.
class UseVaultNameWithId : public QObject {
    Q_OBJECT
public:
    explicit UseVaultNameWithId(int64_t index, QObject* parent = nullptr);
    const QString& name() const { return m_name; }
signals:
    void changed();

private:
    void refresh();
    int64_t m_index;
    QString m_name;
    Subscription m_subscription;
};

// The current vault; with listen false it is read once and never changes.
class UseCurrentVault : public QObject {
    Q_OBJECT
public:
    explicit UseCurrentVault(bool listen, QObject* parent = nullptr);
    const std::optional<CurrentVault>& value() const { return m_value; }
signals:
    void changed();

private:
    std::optional<CurrentVault> m_value;
    Subscription m_subscription;
};

// The number of accounts with a password whose rating has that colour.
class UseAccountCount : public QObject {
    Q_OBJECT
public:
    explicit UseAccountCount(AggStrength strength, QObject* parent = nullptr);
    int64_t count() const { return m_count; }
signals:
    void changed();

private:
    void refresh();
    AggStrength m_strength;
    int64_t m_count = 0;
    Subscription m_subscription;
};

// The internet account with that id in internetAccountListState; none when
// there is none (reported under "useInternetAccount", as are several).
class UseInternetAccount : public QObject {
    Q_OBJECT
public:
    explicit UseInternetAccount(QString id, QObject* parent = nullptr);
    const InternetAccountStatePtr& account() const { return m_account; }
signals:
    void changed();

private:
    void refresh();
    QString m_id;
    InternetAccountStatePtr m_account;
    Subscription m_subscription;
};

// The secure code with that id in secureCodeListState ("useSecureCode").
class UseSecureCode : public QObject {
    Q_OBJECT
public:
    explicit UseSecureCode(QString id, QObject* parent = nullptr);
    const SecureCodeStatePtr& code() const { return m_code; }
signals:
    void changed();

private:
    void refresh();
    QString m_id;
    SecureCodeStatePtr m_code;
    Subscription m_subscription;
};

// The single credit card with that id, or the error saying there is none or
// several (never thrown from a notification).
class UseCreditCard : public QObject {
    Q_OBJECT
public:
    UseCreditCard(QString id, bool listen, QObject* parent = nullptr);
    const CreditCardStatePtr& card() const { return m_card; }
    // "No credit card with id …" / "Several credit cards with same ID …"; none when found.
    const std::optional<QString>& error() const { return m_error; }
signals:
    void changed();

private:
    void refresh();
    QString m_id;
    CreditCardStatePtr m_card;
    std::optional<QString> m_error;
    Subscription m_subscription;
};

class UseIban : public QObject {
    Q_OBJECT
public:
    UseIban(QString id, bool listen, QObject* parent = nullptr);
    const IbanStatePtr& iban() const { return m_iban; }
    const std::optional<QString>& error() const { return m_error; }
signals:
    void changed();

private:
    void refresh();
    QString m_id;
    IbanStatePtr m_iban;
    std::optional<QString> m_error;
    Subscription m_subscription;
};

// The state of the current vault when it is a personal vault; none while no
// vault or a Pro vault is current, or when the vault has no orchestrator.
// With listen, follows the current vault and its orchestrator's state.
class UsePersoVaultState : public QObject {
    Q_OBJECT
public:
    explicit UsePersoVaultState(bool listen, QObject* parent = nullptr);
    const PersoVaultStatePtr& state() const { return m_state; }
signals:
    void changed();

private:
    void follow();
    bool m_listen;
    PersoVaultStatePtr m_state;
    Subscription m_vaultSubscription;
    Subscription m_stateSubscription;
};

// Read once: the state of the current personal vault, or none.
PersoVaultStatePtr usePersoVaultState();
