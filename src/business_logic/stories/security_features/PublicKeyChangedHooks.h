#pragma once

// The alerts of the banner of requests to approve: whether the current Pro
// vault's server holds other public keys than the vault's own (set by the
// public-key check after a Pro synchronisation). Each hook follows the current
// vault and its Pro orchestrator from its construction to its destruction and
// emits changed() when its value changes; false without a current Pro vault.

#include "business_logic/stories/shamir_approval/ShamirApprovalHooks.h"

#include <QObject>

class UseSigningPublicKeyChanged : public QObject {
    Q_OBJECT
public:
    explicit UseSigningPublicKeyChanged(QObject* parent = nullptr);
    bool value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    bool m_value = false;
    Subscription m_flag;
    CurrentProEngineFollower m_follower;
};

class UseSharingPublicKeyChanged : public QObject {
    Q_OBJECT
public:
    explicit UseSharingPublicKeyChanged(QObject* parent = nullptr);
    bool value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    bool m_value = false;
    Subscription m_flag;
    CurrentProEngineFollower m_follower;
};
