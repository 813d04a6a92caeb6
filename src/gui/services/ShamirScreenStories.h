#pragma once

// The stories and hooks of the Shamir approval and recovery screens, through
// StoryInterface.h: the requests of colleagues and the configuration changes
// awaiting the user's answer, the three alerts of the banner, the answers,
// and the stories of the user's own recovery of a forgotten Pro master
// password. Members take the story's arguments in the story's order.

#include "business_logic/external_models/check_password_result/CheckPasswordResult.h"
#include "business_logic/external_models/shamir/ShamirConfigChangeToApprove.h"
#include "business_logic/external_models/shamir/ShamirRecoveryStatus.h"
#include "business_logic/external_models/shamir/ShamirRecoveryToApprove.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A value that follows something and tells its changes (changed()).
class ShamirHook : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

template <class T>
class ShamirValueHook : public ShamirHook {
public:
    using ValueType = T;
    explicit ShamirValueHook(T value = T{}) : m_value(std::move(value)) {}
    const T& value() const { return m_value; }
    void setValue(T value) {
        if (value == m_value) return;
        m_value = std::move(value);
        emit changed();
    }

private:
    T m_value;
};

using ShamirRecoveriesHook = ShamirValueHook<std::shared_ptr<const std::vector<ShamirRecoveryToApprove>>>;
using ShamirConfigChangesHook = ShamirValueHook<std::shared_ptr<const std::vector<ShamirConfigChangeToApprove>>>;
using ShamirFlagHook = ShamirValueHook<bool>;

class ShamirScreenStories {
public:
    using OnSuccess = std::function<void()>;
    // The failure when it is one of the system's own, else null.
    using OnError = std::function<void(std::exception_ptr tessarynExceptionOrNull)>;
    using Confirm = std::function<QCoro::Task<bool>()>;
    // The new password the user chose, or none to stop.
    using AskNewPassword = std::function<QCoro::Task<std::optional<QString>>()>;
    using CheckPassword = std::function<QCoro::Task<CheckPasswordResult>(QString password)>;
    // The password dialog with that check: the accepted password, or none.
    using AskPassword = std::function<QCoro::Task<std::optional<QString>>(CheckPassword check)>;

    virtual ~ShamirScreenStories() = default;

    // ---- hooks of the current Pro vault (owned by the caller) ----
    virtual std::unique_ptr<ShamirRecoveriesHook> useShamirRecoveriesToApprove() = 0;
    virtual std::unique_ptr<ShamirConfigChangesHook> useShamirConfigChangesToApprove() = 0;
    virtual std::unique_ptr<ShamirFlagHook> useShamirChainIntegrityBroken() = 0;
    virtual std::unique_ptr<ShamirFlagHook> useSharingPublicKeyChanged() = 0;
    virtual std::unique_ptr<ShamirFlagHook> useSigningPublicKeyChanged() = 0;

    // ---- answers ----
    virtual QCoro::Task<> openRecoveryShares(ShamirRecoveryToApprove request, Confirm confirm, OnSuccess onSuccess,
                                             OnError onError) = 0;
    virtual QCoro::Task<> storyDenyShamirRequest(ShamirRecoveryToApprove request, Confirm confirm, OnSuccess onSuccess,
                                                 OnError onError) = 0;
    virtual QCoro::Task<> storyApproveOrDenyShamirConfigChange(bool approved, ShamirConfigChangeToApprove change,
                                                               Confirm confirm, OnSuccess onSuccess,
                                                               OnError onError) = 0;

    // ---- the user's own recovery ----
    virtual QCoro::Task<> storyRefreshShamirRecoveryStatus(int64_t vaultIndex, bool withLoaders) = 0;
    virtual QCoro::Task<> storyStartShamirRecoveryProcess(int64_t vaultIndex, AskNewPassword askNewPassword,
                                                          OnSuccess onSuccess, OnError onError) = 0;
    virtual QCoro::Task<> storyAbortShamirRecoveryProcess(int64_t vaultIndex, Confirm confirm, OnSuccess onSuccess,
                                                          OnError onError) = 0;
    virtual QCoro::Task<> storyFinishShamirRecoveryProcess(int64_t vaultIndex, RecoveryReady ready,
                                                           AskPassword askPassword, OnSuccess onSuccess,
                                                           OnError onError, OnSuccess onUnlocked) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<ShamirScreenStories> makeProduction();
};
