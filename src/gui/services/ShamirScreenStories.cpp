/*
 * Gives the Shamir approval and recovery screens their live values and their actions. Values
 * arrive through mirror objects: each creates a story hook, copies its current value and copies it
 * again whenever the hook signals, so screens depend on one hook type instead of the stories' own.
 * Actions are coroutines that pass their arguments to the approval or recovery stories and finish
 * when those do. The forwarder has no state, so what lives on between calls belongs to the hooks'
 * owners or to the stories.
 */
#include "gui/services/ShamirScreenStories.h"

#include "business_logic/stories/security_features/PublicKeyChangedHooks.h"
#include "business_logic/stories/shamir_approval/ShamirApprovalHooks.h"
#include "business_logic/stories/shamir_approval/ShamirApprovalStories.h"
#include "business_logic/stories/shamir_recovery/ShamirRecoveryStories.h"

namespace {

// A hook of the stories mirrored into the screens' hook type.
template <class StoryHook, class T>
class MirroredHook final : public ShamirValueHook<T> {
public:
    // Parented to the mirror, so deleting the mirror deletes the story hook and ends the
    // connection with it.
    MirroredHook() : m_hook(new StoryHook(this)) {
        // The base depends on T, so setValue() is found only through this->. A first value that
        // differs from T{} emits changed() here, before anyone can listen: a flag already true is
        // seen by reading value(), not by waiting for the signal.
        this->setValue(m_hook->value());
        // For the two list hooks T is a shared pointer, and setValue() compares pointers, not
        // contents. A new list with equal entries is announced again, while the same list object
        // is not.
        QObject::connect(m_hook, &StoryHook::changed, this, [this] { this->setValue(m_hook->value()); });
    }

private:
    StoryHook* m_hook;
};

class ShamirScreenStoriesForwarder final : public ShamirScreenStories {
public:
    std::unique_ptr<ShamirRecoveriesHook> useShamirRecoveriesToApprove() override {
        // ValueType is taken from the returned hook's alias, so the mirror converts to that return
        // type even if the alias changes. The list pointer can be null, its value before a first
        // copy, so readers should check it.
        return std::make_unique<MirroredHook<UseShamirRecoveriesToApprove, ShamirRecoveriesHook::ValueType>>();
    }
    std::unique_ptr<ShamirConfigChangesHook> useShamirConfigChangesToApprove() override {
        return std::make_unique<MirroredHook<UseShamirConfigChangesToApprove, ShamirConfigChangesHook::ValueType>>();
    }
    std::unique_ptr<ShamirFlagHook> useShamirChainIntegrityBroken() override {
        // Three flags share this type, and only the story hook named in the template tells them
        // apart.
        return std::make_unique<MirroredHook<UseShamirChainIntegrityBroken, bool>>();
    }
    std::unique_ptr<ShamirFlagHook> useSharingPublicKeyChanged() override {
        return std::make_unique<MirroredHook<UseSharingPublicKeyChanged, bool>>();
    }
    std::unique_ptr<ShamirFlagHook> useSigningPublicKeyChanged() override {
        return std::make_unique<MirroredHook<UseSigningPublicKeyChanged, bool>>();
    }

    QCoro::Task<> openRecoveryShares(ShamirRecoveryToApprove request, Confirm confirm, OnSuccess onSuccess,
                                     OnError onError) override {
        // The request is the screen's copy and is moved on, so the story works on its own data
        // even if the list that showed it is replaced meanwhile.
        co_await ShamirApprovalStories::openRecoveryShares(std::move(request), std::move(confirm), std::move(onSuccess),
                                                           std::move(onError));
    }
    QCoro::Task<> storyDenyShamirRequest(ShamirRecoveryToApprove request, Confirm confirm, OnSuccess onSuccess,
                                         OnError onError) override {
        co_await ShamirApprovalStories::storyDenyShamirRequest(std::move(request), std::move(confirm),
                                                               std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyApproveOrDenyShamirConfigChange(bool approved, ShamirConfigChangeToApprove change,
                                                       Confirm confirm, OnSuccess onSuccess, OnError onError) override {
        // One story serves both answers: true approves the change, false denies it, so the flag
        // must match the button pressed.
        co_await ShamirApprovalStories::storyApproveOrDenyShamirConfigChange(
            approved, std::move(change), std::move(confirm), std::move(onSuccess), std::move(onError));
    }

    QCoro::Task<> storyRefreshShamirRecoveryStatus(int64_t vaultIndex, bool withLoaders) override {
        // No callbacks here: the caller learns of the end by awaiting the task, and an exception
        // from the story comes out at that await.
        co_await ShamirRecoveryStories::storyRefreshShamirRecoveryStatus(vaultIndex, withLoaders);
    }
    QCoro::Task<> storyStartShamirRecoveryProcess(int64_t vaultIndex, AskNewPassword askNewPassword,
                                                  OnSuccess onSuccess, OnError onError) override {
        // Asking for the password is left to the story, which gets the function and not a ready
        // password.
        co_await ShamirRecoveryStories::storyStartShamirRecoveryProcess(vaultIndex, std::move(askNewPassword),
                                                                        std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyAbortShamirRecoveryProcess(int64_t vaultIndex, Confirm confirm, OnSuccess onSuccess,
                                                  OnError onError) override {
        co_await ShamirRecoveryStories::storyAbortShamirRecoveryProcess(vaultIndex, std::move(confirm),
                                                                        std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyFinishShamirRecoveryProcess(int64_t vaultIndex, RecoveryReady ready, AskPassword askPassword,
                                                   OnSuccess onSuccess, OnError onError,
                                                   OnSuccess onUnlocked) override {
        // onSuccess and onUnlocked have the same type, so a swap would compile. They stay apart by
        // position: onSuccess before onError, onUnlocked last.
        co_await ShamirRecoveryStories::storyFinishShamirRecoveryProcess(vaultIndex, std::move(ready),
                                                                         std::move(askPassword), std::move(onSuccess),
                                                                         std::move(onError), std::move(onUnlocked));
    }
};

}  // namespace

std::shared_ptr<ShamirScreenStories> ShamirScreenStories::makeProduction() {
    // The caller receives the interface type alone; the forwarder's class cannot be named outside
    // this source.
    return std::make_shared<ShamirScreenStoriesForwarder>();
}
