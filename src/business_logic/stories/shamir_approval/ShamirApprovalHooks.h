#pragma once

// The hooks of the Shamir approval page, the vault settings and the banner of
// requests to approve. Each is a small object owned by its widget that
// follows, from its construction to its destruction, the current vault, the
// Pro orchestrator that vault has and the orchestrator's value it gives, and
// emits changed() when what it gives changes. Without a current Pro vault
// each gives its default and asks nothing of any server.

#include "business_logic/external_models/shamir/ShamirConfigChangeToApprove.h"
#include "business_logic/external_models/shamir/ShamirRecoveryToApprove.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class ProVaultEngine;

// Calls back with the Pro orchestrator of the current vault (null without a
// current Pro vault) at construction and each time another one (or none)
// takes its place: the current vault changed, or the vault list replaced the
// orchestrator of its index.
class CurrentProEngineFollower {
public:
    using OnEngine = std::function<void(const std::shared_ptr<ProVaultEngine>& engine)>;

    explicit CurrentProEngineFollower(OnEngine onEngine);
    CurrentProEngineFollower(const CurrentProEngineFollower&) = delete;
    CurrentProEngineFollower& operator=(const CurrentProEngineFollower&) = delete;

    std::shared_ptr<ProVaultEngine> engine() const { return m_engine.lock(); }

private:
    void follow();
    OnEngine m_onEngine;
    bool m_following = false;
    std::weak_ptr<ProVaultEngine> m_engine;
    Subscription m_currentVault;
    Subscription m_vaultList;
};

// The configuration changes awaiting the user's signature (empty without a
// current Pro vault). Each orchestrator followed starts
// ShamirApprovalStories::refetchShamirConfigChangesToApprove, not awaited.
class UseShamirConfigChangesToApprove : public QObject {
    Q_OBJECT
public:
    using Changes = std::shared_ptr<const std::vector<ShamirConfigChangeToApprove>>;
    explicit UseShamirConfigChangesToApprove(QObject* parent = nullptr);
    const Changes& value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    Changes m_value;
    Subscription m_changes;
    CurrentProEngineFollower m_follower;
};

// The recovery requests awaiting the user's answer (empty without a current
// Pro vault). Each orchestrator followed starts
// ShamirApprovalStories::refetchShamirRecoveriesToApprove, not awaited.
class UseShamirRecoveriesToApprove : public QObject {
    Q_OBJECT
public:
    using Requests = std::shared_ptr<const std::vector<ShamirRecoveryToApprove>>;
    explicit UseShamirRecoveriesToApprove(QObject* parent = nullptr);
    const Requests& value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    Requests m_value;
    Subscription m_requests;
    CurrentProEngineFollower m_follower;
};

// True when the current Pro vault's user is a shareholder (isShamirTrustedPerson)
// or has a configuration change to sign; false without a current Pro vault.
// Starts no fetch.
class UseIsShamirTrustedPerson : public QObject {
    Q_OBJECT
public:
    explicit UseIsShamirTrustedPerson(QObject* parent = nullptr);
    bool value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    bool m_value = false;
    Subscription m_trusted;
    Subscription m_changes;
    CurrentProEngineFollower m_follower;
};

// The current Pro vault's shamirChainIntegrityBroken; false without one.
class UseShamirChainIntegrityBroken : public QObject {
    Q_OBJECT
public:
    explicit UseShamirChainIntegrityBroken(QObject* parent = nullptr);
    bool value() const { return m_value; }
signals:
    void changed();

private:
    void refresh();
    bool m_value = false;
    Subscription m_broken;
    CurrentProEngineFollower m_follower;
};
