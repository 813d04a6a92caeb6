/*
 * Plays both halves of the Shamir stories for a test: the published values and the actions on
 * them. A setter stores a value and pushes it to the living hooks, and a hook made later starts
 * from the stored value. An action awaits the screen's question, records the reply, then goes
 * through one shared failure switch before it reports success. Answering a request or a change
 * feeds back into the setters, so the screen sees its list shrink before it hears of the success.
 */
#pragma once

// The recording fake of the Shamir screens' stories. Each call is appended to
// calls (its name and its argument). The five hooks it hands out follow the
// values the test publishes (setRecoveries, setChanges, setChainBroken,
// setSharingKeyChanged, setSigningKeyChanged).
//
// The answers run the story's confirmation, record "confirmed:true|false",
// and when confirmed fail with `failure` (set) or succeed; a success drops
// the answered request or change from the published list, as the stories'
// refetch does. The recovery stories ask their callbacks when the test says
// so (askNewPassword, askPassword with passwordCheck) and then succeed, or
// fail with `failure`.

#include "gui/services/ShamirScreenStories.h"
#include "gui/services/StoryInterface.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

class RecordingShamirScreenStories final : public ShamirScreenStories {
public:
    using Requests = std::vector<ShamirRecoveryToApprove>;
    using Changes = std::vector<ShamirConfigChangeToApprove>;

    // ---- published hook values ----
    void setRecoveries(Requests requests) {
        // A new immutable list is built for each change instead of editing the old one, so a hook
        // or screen that still holds the former pointer keeps a stable list.
        m_recoveries = std::make_shared<const Requests>(std::move(requests));
        publish(m_recoveriesHooks, m_recoveries);
    }
    void setChanges(Changes changes) {
        m_changes = std::make_shared<const Changes>(std::move(changes));
        publish(m_changesHooks, m_changes);
    }
    // The assignment runs first and yields the member, so the value is stored for later hooks and
    // sent to the present ones in one expression.
    void setChainBroken(bool value) { publish(m_chainHooks, m_chain = value); }
    void setSharingKeyChanged(bool value) { publish(m_sharingHooks, m_sharing = value); }
    void setSigningKeyChanged(bool value) { publish(m_signingHooks, m_signing = value); }

    // The hook begins with the current list, so it makes no difference whether the test publishes
    // before or after the screen is created.
    std::unique_ptr<ShamirRecoveriesHook> useShamirRecoveriesToApprove() override {
        return follow(m_recoveriesHooks, m_recoveries);
    }
    std::unique_ptr<ShamirConfigChangesHook> useShamirConfigChangesToApprove() override {
        return follow(m_changesHooks, m_changes);
    }
    std::unique_ptr<ShamirFlagHook> useShamirChainIntegrityBroken() override { return follow(m_chainHooks, m_chain); }
    std::unique_ptr<ShamirFlagHook> useSharingPublicKeyChanged() override { return follow(m_sharingHooks, m_sharing); }
    std::unique_ptr<ShamirFlagHook> useSigningPublicKeyChanged() override { return follow(m_signingHooks, m_signing); }

    // ---- answers ----
    QCoro::Task<> openRecoveryShares(ShamirRecoveryToApprove request, Confirm confirm, OnSuccess onSuccess,
                                     OnError onError) override {
        // The call is recorded before the question is asked, so a refusal still leaves two
        // entries: the call, then "confirmed:false".
        calls.append(QStringLiteral("openRecoveryShares:") + request.email);
        QCoro::Task<bool> asking = confirmed(confirm);
        const bool confirmedByUser = co_await std::move(asking);
        // A refusal ends the story without calling onSuccess or onError, and the request stays in
        // the list.
        if (!confirmedByUser) co_return;
        if (fail(onError)) co_return;
        // The list is updated before onSuccess, so code run by that callback already sees the
        // request gone. After a failure this line is not reached and the request can be answered
        // again.
        dropRequest(request);
        onSuccess();
    }
    QCoro::Task<> storyDenyShamirRequest(ShamirRecoveryToApprove request, Confirm confirm, OnSuccess onSuccess,
                                         OnError onError) override {
        calls.append(QStringLiteral("storyDenyShamirRequest:") + request.email);
        QCoro::Task<bool> asking = confirmed(confirm);
        const bool confirmedByUser = co_await std::move(asking);
        if (!confirmedByUser) co_return;
        if (fail(onError)) co_return;
        dropRequest(request);
        onSuccess();
    }
    QCoro::Task<> storyApproveOrDenyShamirConfigChange(bool approved, ShamirConfigChangeToApprove change,
                                                       Confirm confirm, OnSuccess onSuccess, OnError onError) override {
        // The approved flag only changes this text: with true and bankName "b" the entry ends in
        // ":true:b". Approval and denial then take the same path.
        calls.append(QStringLiteral("storyApproveOrDenyShamirConfigChange:") +
                     (approved ? QStringLiteral("true:") : QStringLiteral("false:")) + change.bankName);
        QCoro::Task<bool> asking = confirmed(confirm);
        const bool confirmedByUser = co_await std::move(asking);
        if (!confirmedByUser) co_return;
        if (fail(onError)) co_return;
        // The remaining changes are gathered in a separate list first, because setChanges replaces
        // the list that the loop is reading. Changes equal to the answered one are dropped,
        // duplicates included.
        Changes left;
        for (const auto& each : *m_changes)
            if (!(each == change)) left.push_back(each);
        setChanges(std::move(left));
        onSuccess();
    }

    // ---- the user's own recovery ----
    QCoro::Task<> storyRefreshShamirRecoveryStatus(int64_t vaultIndex, bool withLoaders) override {
        calls.append(QStringLiteral("storyRefreshShamirRecoveryStatus:") + QString::number(vaultIndex) +
                     (withLoaders ? QStringLiteral(":true") : QStringLiteral(":false")));
        co_return;
    }
    QCoro::Task<> storyStartShamirRecoveryProcess(int64_t vaultIndex, AskNewPassword askNewPassword,
                                                  OnSuccess onSuccess, OnError onError) override {
        calls.append(QStringLiteral("storyStartShamirRecoveryProcess:") + QString::number(vaultIndex));
        QCoro::Task<std::optional<QString>> asking = askNewPassword();
        const std::optional<QString> password = co_await std::move(asking);
        // A dialog closed without a password is recorded and ends the story with no callback. The
        // failure switch is not consulted in that case.
        if (!password) {
            calls.append(QStringLiteral("newPassword:none"));
            co_return;
        }
        // Only the fact that a password was given is recorded, not its text.
        calls.append(QStringLiteral("newPassword:given"));
        if (fail(onError)) co_return;
        onSuccess();
    }
    QCoro::Task<> storyAbortShamirRecoveryProcess(int64_t vaultIndex, Confirm confirm, OnSuccess onSuccess,
                                                  OnError onError) override {
        calls.append(QStringLiteral("storyAbortShamirRecoveryProcess:") + QString::number(vaultIndex));
        QCoro::Task<bool> asking = confirmed(confirm);
        const bool confirmedByUser = co_await std::move(asking);
        if (!confirmedByUser) co_return;
        if (fail(onError)) co_return;
        onSuccess();
    }
    QCoro::Task<> storyFinishShamirRecoveryProcess(int64_t vaultIndex, RecoveryReady, AskPassword askPassword,
                                                   OnSuccess onSuccess, OnError onError,
                                                   OnSuccess onUnlocked) override {
        calls.append(QStringLiteral("storyFinishShamirRecoveryProcess:") + QString::number(vaultIndex));
        // The story does not run passwordCheck itself; the dialog receives it and decides when to
        // call it. The RecoveryReady argument is ignored, so the story goes on whether or not the
        // recovery is ready.
        QCoro::Task<std::optional<QString>> asking = askPassword(passwordCheck);
        const std::optional<QString> password = co_await std::move(asking);
        if (!password) {
            calls.append(QStringLiteral("password:none"));
            co_return;
        }
        calls.append(QStringLiteral("password:given"));
        if (fail(onError)) co_return;
        onSuccess();
        // Runs after onSuccess, and only on success; a failure or a missing password calls
        // neither.
        onUnlocked();
    }

    QStringList calls;
    // The failure the confirmed answers and the recovery stories report (null: they succeed).
    std::exception_ptr failure;
    // Makes the stories fail with a null exception pointer, a case that failure alone cannot
    // express because null there means success.
    bool failWithNull = false;
    // The check handed to the finish story's password dialog.
    CheckPassword passwordCheck = [](QString) -> QCoro::Task<CheckPasswordResult> { co_return CheckPasswordSuccess{}; };

private:
    // Takes the callback by reference, which holds because the calling stories keep it as their
    // own parameter and await this task to its end.
    QCoro::Task<bool> confirmed(const Confirm& confirm) {
        QCoro::Task<bool> asking = confirm();
        const bool answer = co_await std::move(asking);
        calls.append(QStringLiteral("confirmed:") + (answer ? QStringLiteral("true") : QStringLiteral("false")));
        co_return answer;
    }
    // Returns true when it has reported a failure, and the caller must then stop. With failure
    // null, failWithNull false gives false, while failWithNull true calls onError with null and
    // gives true. A set failure is passed on whatever failWithNull says.
    bool fail(const OnError& onError) {
        if (!failure && !failWithNull) return false;
        onError(failure);
        return true;
    }
    // Removes whatever equals the request: from A, B, A, answering A leaves B. The list is
    // published again even if nothing matched.
    void dropRequest(const ShamirRecoveryToApprove& request) {
        Requests left;
        for (const auto& each : *m_recoveries)
            if (!(each == request)) left.push_back(each);
        setRecoveries(std::move(left));
    }
    template <class T>
    static void publish(std::vector<QPointer<ShamirValueHook<T>>>& hooks, const T& value) {
        // QPointer turns null when its hook is destroyed. Such entries are removed here, so the
        // vectors do not keep growing as screens come and go.
        hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [](const auto& hook) { return hook.isNull(); }),
                    hooks.end());
        for (const auto& hook : hooks) hook->setValue(value);
    }
    template <class T>
    static std::unique_ptr<ShamirValueHook<T>> follow(std::vector<QPointer<ShamirValueHook<T>>>& hooks,
                                                      const T& value) {
        auto hook = std::make_unique<ShamirValueHook<T>>(value);
        // The vector only observes the hook; the caller owns it and may destroy it at any time.
        hooks.emplace_back(hook.get());
        return hook;
    }

    // Starts as an empty list, not as a null pointer, because dropRequest and the change story
    // dereference it without a check.
    std::shared_ptr<const Requests> m_recoveries = std::make_shared<const Requests>();
    std::shared_ptr<const Changes> m_changes = std::make_shared<const Changes>();
    bool m_chain = false;
    bool m_sharing = false;
    bool m_signing = false;
    std::vector<QPointer<ShamirRecoveriesHook>> m_recoveriesHooks;
    std::vector<QPointer<ShamirConfigChangesHook>> m_changesHooks;
    std::vector<QPointer<ShamirFlagHook>> m_chainHooks;
    std::vector<QPointer<ShamirFlagHook>> m_sharingHooks;
    std::vector<QPointer<ShamirFlagHook>> m_signingHooks;
};
