/*
 * Plays the vault creation, recovery and forgotten-password stories from functions that the test
 * supplies. Each story first records its call, then bundles the screen's callbacks into a struct
 * and hands them to the matching outcome function, which decides which of them to run. With no
 * outcome set, a story ends without calling anything back. Creation can also be suspended on a
 * shared gate, which lets a test observe the screen while the work is pending.
 */
#pragma once

// The fake of the vault creation screens' stories: the personal vault names
// taken are `personalNames`; the Pro preconfiguration story records its
// calls and runs `preconfigOutcome` with its callbacks; the personal vault
// creation records each name and runs `createOutcome`, then waits for
// release() when `holdCreation` is set. The recovery and forgotten-password
// stories record their codes and run their scripted outcome (a coroutine, so
// that it can await the password the screen asks for); the link checks are
// the stories' own (plain parsing).

#include "gui/services/StoryInterface.h"
#include "gui/services/VaultCreationStories.h"

#include "support/AsyncTestSupport.h"

#include <QStringList>

#include <memory>

#include <functional>

class RecordingVaultCreationStories final : public VaultCreationStories {
public:
    // The comparison is exact and case-sensitive: with "Home" in the list, "home" still counts as
    // free.
    bool isVaultNameTaken(const QString& name) override { return personalNames.contains(name); }

    QCoro::Task<> storyCreateProVaultWithPreconfig(
        CreateProVaultStory::LoaderMessage loaderMessage, CreateProVaultStory::OnError onError,
        CreateProVaultStory::OnDnsLookupFailure onDnsLookupFailure,
        CreateProVaultStory::OnNoPreconfiguration onNoPreconfiguration,
        CreateProVaultStory::OnServerNotFound onServerNotFound, CreateProVaultStory::OnSuccess onSuccess) override {
        ++preconfigCalls;
        // An empty outcome only counts the call: the callbacks are dropped and the screen hears
        // nothing back.
        if (preconfigOutcome) {
            // The braces fill PreconfigCallbacks by position, so the order here must follow the
            // order of its fields. The struct is a temporary that dies when the outcome returns;
            // an outcome that wants to answer later has to copy what it needs.
            preconfigOutcome({std::move(loaderMessage), std::move(onError), std::move(onDnsLookupFailure), std::move(onNoPreconfiguration),
                              std::move(onServerNotFound), std::move(onSuccess)});
        }
        co_return;
    }

    // Filled by position in storyCreatePersoVault: a field moved here without moving the argument
    // there could swap two callbacks of the same type, such as onNameAlreadyUsed and onCreated,
    // without a compile error.
    struct CreateCallbacks {
        PersoVaultCreationStories::OnName onNameAlreadyUsed;
        PersoVaultCreationStories::OnName onCreated;
        PersoVaultCreationStories::Callback onOpenVault;
        PersoVaultCreationStories::OnException onError;
        PersoVaultCreationStories::Callback onUnexpectedError;
    };
    QCoro::Task<> storyCreatePersoVault(QString name, PersoVaultCreationStories::OnName onNameAlreadyUsed,
                                        PersoVaultCreationStories::OnName onCreated,
                                        PersoVaultCreationStories::Callback onOpenVault,
                                        PersoVaultCreationStories::OnException onError,
                                        PersoVaultCreationStories::Callback onUnexpectedError) override {
        // Recorded before any wait, so a test can check the name while the creation is still held.
        createdNames.append(name);
        if (holdCreation) {
            // The local pointer shares ownership of the gate for as long as the coroutine waits on
            // it. The code after the wait still reads createOutcome from this object, so the fake
            // itself must also outlive a held creation.
            const std::shared_ptr<testsupport::Gate> gate = m_gate;
            co_await *gate;
        }
        // Looked up only after the wait, so a test may choose or change the outcome while the
        // creation is held.
        if (createOutcome) {
            createOutcome(name, {std::move(onNameAlreadyUsed), std::move(onCreated), std::move(onOpenVault),
                                 std::move(onError), std::move(onUnexpectedError)});
        }
    }

    // Passed by value to recoveryOutcome, unlike the creation callbacks: the outcome is a
    // coroutine and needs its own copy to use them after it has suspended.
    struct RecoveryCallbacks {
        PersoVaultCreationStories::AskPasswordWithCheck askPassword;
        PersoVaultCreationStories::OnName onNameAlreadyUsed;
        PersoVaultCreationStories::Callback onLeave;
        PersoVaultCreationStories::OnName onRestored;
        PersoVaultCreationStories::OnException onError;
        PersoVaultCreationStories::Callback onUnexpectedError;
    };
    QCoro::Task<> storySubmitPersoVaultRecoveryCode(QString code, QString name,
                                                    PersoVaultCreationStories::AskPasswordWithCheck askPassword,
                                                    PersoVaultCreationStories::OnName onNameAlreadyUsed,
                                                    PersoVaultCreationStories::Callback onLeave,
                                                    PersoVaultCreationStories::OnName onRestored,
                                                    PersoVaultCreationStories::OnException onError,
                                                    PersoVaultCreationStories::Callback onUnexpectedError) override {
        // Code "ABC" for the name "Home" gives "ABC as Home".
        recoveries.append(code + QStringLiteral(" as ") + name);
        if (!recoveryOutcome) co_return;
        // A lambda's captures live in the function object, not in the coroutine it starts. This
        // copy stays in the frame until the awaited outcome ends, so the captures remain valid
        // even if the test assigns another recoveryOutcome meanwhile.
        const auto outcome = recoveryOutcome;
        // The outcome takes the name by reference; it refers to this coroutine's own parameter,
        // which lives until the await below is over.
        QCoro::Task<> running =
            outcome(name, {std::move(askPassword), std::move(onNameAlreadyUsed), std::move(onLeave),
                           std::move(onRestored), std::move(onError), std::move(onUnexpectedError)});
        co_await std::move(running);
    }
    bool storyValidatePersoVaultRecoveryQrCode(const QString& text) override {
        // The class-qualified call runs the real check instead of a scripted answer, so a test
        // must supply text that really parses. Nothing is recorded.
        return PersoVaultCreationStories::storyValidatePersoVaultRecoveryQrCode(text);
    }

    struct ForgottenCallbacks {
        MasterPasswordStories::AskNewPassword askNewPassword;
        MasterPasswordStories::Callback onPasswordUpdated;
        MasterPasswordStories::Callback onOpenVault;
        MasterPasswordStories::OnException onError;
        MasterPasswordStories::Callback onUnexpectedError;
    };
    QCoro::Task<> storySubmitPersoPasswordForgottenCode(QString code, int64_t vaultIndex,
                                                        MasterPasswordStories::AskNewPassword askNewPassword,
                                                        MasterPasswordStories::Callback onPasswordUpdated,
                                                        MasterPasswordStories::Callback onOpenVault,
                                                        MasterPasswordStories::OnException onError,
                                                        MasterPasswordStories::Callback onUnexpectedError) override {
        // Code "ABC" for vault 2 gives "ABC for 2".
        forgottenCodes.append(code + QStringLiteral(" for ") + QString::number(vaultIndex));
        if (!forgottenOutcome) co_return;
        // Copied for the same reason as in the recovery story: the captures must last across the
        // suspension, whatever happens to the member.
        const auto outcome = forgottenOutcome;
        QCoro::Task<> running = outcome({std::move(askNewPassword), std::move(onPasswordUpdated),
                                         std::move(onOpenVault), std::move(onError), std::move(onUnexpectedError)});
        co_await std::move(running);
    }
    bool storyValidatePersoPasswordForgottenQrCode(const QString& text) override {
        return MasterPasswordStories::storyValidatePersoPasswordForgottenQrCode(text);
    }

    struct PreconfigCallbacks {
        CreateProVaultStory::LoaderMessage loaderMessage;
        CreateProVaultStory::OnError onError;
        CreateProVaultStory::OnDnsLookupFailure onDnsLookupFailure;
        CreateProVaultStory::OnNoPreconfiguration onNoPreconfiguration;
        CreateProVaultStory::OnServerNotFound onServerNotFound;
        CreateProVaultStory::OnSuccess onSuccess;
    };

    QStringList personalNames;
    int preconfigCalls = 0;
    // Plain function, not a coroutine: it runs to its end inside the story call, so whatever it
    // calls back happens before the story's task completes.
    std::function<void(const PreconfigCallbacks&)> preconfigOutcome;
    QStringList createdNames;
    std::function<void(const QString&, const CreateCallbacks&)> createOutcome;
    // Read when a creation starts; clearing it does not let go of one that already waits, which
    // takes release().
    bool holdCreation = false;
    // "<code> as <name>" per recovery, "<code> for <index>" per forgotten-password code.
    QStringList recoveries;
    // An exception thrown by this coroutine passes through the await into the story's own task,
    // and so reaches whoever awaits the story.
    std::function<QCoro::Task<>(const QString& name, RecoveryCallbacks)> recoveryOutcome;
    QStringList forgottenCodes;
    std::function<QCoro::Task<>(ForgottenCallbacks)> forgottenOutcome;
    void release() { m_gate->open(); }

private:
    // Never replaced during the fake's life, so all held creations wait on this one gate.
    std::shared_ptr<testsupport::Gate> m_gate = std::make_shared<testsupport::Gate>();
};
