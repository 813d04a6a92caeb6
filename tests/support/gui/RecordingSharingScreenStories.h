/*
 * Gives a test control over what the shared-vault screens see and a record of what they ask for.
 * Values flow from the setters into members and on to the living hooks; calls flow the other way,
 * from the screen into one vector per kind of story, with their callbacks inside. A test either
 * scripts an outcome beforehand or takes the stored record afterwards and calls its callbacks.
 * Hooks and reload callbacks point back to the fake, so it must outlive their use.
 */
#pragma once

// The fake of the shared-vault screens' stories and hooks. The hooks follow
// values the test sets (setPersoSharedVault, setMyRecipientIndex,
// setRecipientList, setCandidates…), each new value told to every hook alive;
// the access levels come from `myLevel` and `recipientLevels` (a getter throws
// when `levelsThrow`). Each story records its call (arguments and callbacks)
// and then runs its scripted outcome when one is set (a coroutine, so it can
// await what the screen asks).

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/services/foundation/StateError.h"
#include "gui/services/SharingScreenStories.h"
#include "gui/services/StoryInterface.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class RecordingSharingScreenStories final : public SharingScreenStories {
public:
    // The call records are filled by position, so their field order must match the braces in the
    // story. Here three callbacks have the same type, and a swap between them would compile
    // unnoticed.
    struct PersoAddCall {
        OnError onError;
        OnSuccess onNoContactToInvite;
        OnSuccess onContactNotConfirmed;
        OnSuccess onSuccess;
        AskContact chooseContact;
        QString elementId;
    };
    // One record serves three stories that take the same arguments; the story field tells them
    // apart.
    struct PersoChangeCall {
        QString story;  // "give", "remove", "exclude"
        OnError onError;
        OnSuccess onSuccess;
        PersoSharedVaultRecipient recipient;
        QString elementId;
    };
    struct PersoLeaveCall {
        std::optional<int64_t> myRecipientIndex;
        OnError onError;
        OnSuccess onSuccess;
        QString elementId;
    };
    struct ProLevelCall {
        AccessLevel newLevel;
        OnError onError;
        OnSuccess onSuccess;
        std::vector<int64_t> recipientIds;
        int64_t sharedVaultId;
    };
    // The error callback is an OnFailure here and in the leave and add records, but an OnError in
    // ProLevelCall.
    struct ProExcludeCall {
        OnFailure onError;
        OnSuccess onSuccess;
        std::vector<int64_t> recipientIds;
        int64_t sharedVaultId;
    };
    struct ProLeaveCall {
        int64_t myRecipientId;
        OnFailure onError;
        OnSuccess onSuccess;
        int64_t sharedVaultId;
    };
    struct ProAddCall {
        QStringList emails;
        OnFailure onError;
        OnRecipientError onRecipientError;
        OnRecipientSuccess onRecipientSuccess;
        OnSuccess onCompleted;
        int64_t sharedVaultId;
    };

    // ---- hooks ----
    class FakeCandidateHook final : public RecipientCandidateListHook {
    public:
        explicit FakeCandidateHook(RecordingSharingScreenStories* owner) : m_owner(owner) {}
        void setTypedText(const QString& typedText) override {
            // Typing the same text again is ignored. The stored text starts empty, so an initial
            // empty text leaves no trace either.
            if (typedText == m_typed) return;
            m_typed = typedText;
            m_owner->typedTexts.push_back(typedText);
            // Texts of three or more UTF-16 units count as a search: "al" goes only into
            // typedTexts, "ali" into both lists. Going from "ali" to "al" and back adds "ali" to
            // searches a second time.
            if (typedText.size() >= 3) m_owner->searches.push_back(typedText);
        }

    private:
        // A plain pointer without ownership: the fake must still exist when setTypedText is
        // called.
        RecordingSharingScreenStories* m_owner;
        QString m_typed;
    };

    // The member is assigned first and then published, so hooks created later start from the same
    // value as those told now.
    void setPersoSharedVault(std::optional<SharedVaultDTO> value) { publish(m_persoHooks, m_perso = std::move(value)); }
    void setMyRecipientIndex(std::optional<int64_t> value) { publish(m_indexHooks, m_index = value); }
    // The loading, error and list setters replace one another, since the result is in one of these
    // states at a time.
    void setRecipientListLoading() { setRecipientResult(RecipientListLoading{}); }
    void setRecipientListError() { setRecipientResult(RecipientListError{}); }
    void setRecipientList(std::vector<ProSharedVaultRecipientWithEmail> recipients) {
        setRecipientResult(RecipientList{std::move(recipients)});
    }
    void setCandidatesLoading() { setCandidateResult(RecipientCandidateListLoading{}); }
    void setCandidatesError() { setCandidateResult(RecipientCandidateListError{}); }
    void setCandidates(QStringList candidates) { setCandidateResult(RecipientCandidateList{std::move(candidates)}); }

    std::unique_ptr<PersoSharedVaultHook> usePersoSharedVault(const QString& elementId) override {
        // Records which element the screen asked for, but the value does not depend on it: hooks
        // for different elements follow the same m_perso.
        hookElementIds.push_back(elementId);
        return follow(m_persoHooks, m_perso);
    }
    std::unique_ptr<MyRecipientIndexHook> useMyRecipientIndex(const QString&) override {
        return follow(m_indexHooks, m_index);
    }
    std::unique_ptr<RecipientListHook> useProSharedVaultRecipientList(int64_t sharedVaultId) override {
        listSharedVaultIds.push_back(sharedVaultId);
        return follow(m_listHooks, recipientResult());
    }
    std::unique_ptr<RecipientCandidateListHook> useProSharedVaultRecipientCandidateList(int64_t sharedVaultId,
                                                                                      const QString& typedText) override {
        candidateSharedVaultIds.push_back(sharedVaultId);
        auto hook = std::make_unique<FakeCandidateHook>(this);
        // The first text goes through the same path as later typing, so a non-empty one is already
        // in typedTexts, and in searches if long enough, before the screen gets the hook.
        hook->setTypedText(typedText);
        hook->setValue(candidateResult());
        // Registered as a FakeCandidateHook, so setCandidateResult can reach it while the caller
        // owns it through the base type.
        m_candidateHooks.emplace_back(hook.get());
        return hook;
    }
    std::optional<QString> currentProVaultEmail() override { return proEmail; }

    // ---- personal stories ----
    QCoro::Task<> storyPersoSharedVaultAddRecipient(OnError onError, OnSuccess onNoContactToInvite,
                                                    OnSuccess onContactNotConfirmed, OnSuccess onSuccess,
                                                    AskContact chooseContact, QString elementId) override {
        persoAddCalls.push_back({std::move(onError), std::move(onNoContactToInvite), std::move(onContactNotConfirmed),
                                 std::move(onSuccess), std::move(chooseContact), std::move(elementId)});
        if (persoAddOutcome) {
            // Works on a copy in the coroutine's frame. The outcome may suspend, and another add
            // call meanwhile can make the vector reallocate, which would leave a reference to the
            // stored record dangling.
            PersoAddCall call = persoAddCalls.back();
            co_await persoAddOutcome(call);
        }
    }
    QCoro::Task<> storyPersoSharedVaultGiveOwnership(OnError onError, OnSuccess onSuccess,
                                                     PersoSharedVaultRecipient recipient, QString elementId) override {
        // Not a coroutine itself: it returns the task of the shared helper, which has already
        // recorded the call by then.
        return change(QStringLiteral("give"), std::move(onError), std::move(onSuccess), std::move(recipient),
                      std::move(elementId));
    }
    QCoro::Task<> storyPersoSharedVaultRemoveOwnership(OnError onError, OnSuccess onSuccess,
                                                       PersoSharedVaultRecipient recipient, QString elementId) override {
        return change(QStringLiteral("remove"), std::move(onError), std::move(onSuccess), std::move(recipient),
                      std::move(elementId));
    }
    QCoro::Task<> storyPersoSharedVaultExcludeRecipient(OnError onError, OnSuccess onSuccess,
                                                        PersoSharedVaultRecipient recipient, QString elementId) override {
        return change(QStringLiteral("exclude"), std::move(onError), std::move(onSuccess), std::move(recipient),
                      std::move(elementId));
    }
    QCoro::Task<> storyPersoSharedVaultLeave(std::optional<int64_t> myRecipientIndex, OnError onError,
                                             OnSuccess onSuccess, QString elementId) override {
        persoLeaveCalls.push_back({myRecipientIndex, std::move(onError), std::move(onSuccess), std::move(elementId)});
        // The outcome gets the stored record itself, not a copy, so changes it makes stay visible
        // to the test.
        if (persoLeaveOutcome) persoLeaveOutcome(persoLeaveCalls.back());
        co_return;
    }
    AccessLevel storyGetMyAccessLevel(const QString&) override {
        // Throws straight to the caller, since this getter is not a coroutine and has no error
        // callback.
        if (levelsThrow) throw StateError("no personal vault");
        return myLevel;
    }
    AccessLevel storyGetRecipientAccessLevel(const QString&, int64_t recipientIndex) override {
        if (levelsThrow) throw StateError("no personal vault");
        const auto found = recipientLevels.find(recipientIndex);
        // A recipient missing from the map counts as a reader. With an entry for index 2 only,
        // index 3 gives ReaderAccess.
        return found == recipientLevels.end() ? ReaderAccess : found->second;
    }

    // ---- Pro stories ----
    QCoro::Task<> storyProSharedVaultUpdateRecipientsAccessLevel(AccessLevel newLevel, OnError onError,
                                                                 OnSuccess onSuccess, std::vector<int64_t> recipientIds,
                                                                 int64_t sharedVaultId) override {
        proLevelCalls.push_back({newLevel, std::move(onError), std::move(onSuccess), std::move(recipientIds), sharedVaultId});
        // Without an outcome none of the callbacks runs and the task simply ends; the test can
        // still call them later from proLevelCalls.
        if (proLevelOutcome) proLevelOutcome(proLevelCalls.back());
        co_return;
    }
    QCoro::Task<> storyProSharedVaultExcludeRecipients(OnFailure onError, OnSuccess onSuccess,
                                                       std::vector<int64_t> recipientIds, int64_t sharedVaultId) override {
        proExcludeCalls.push_back({std::move(onError), std::move(onSuccess), std::move(recipientIds), sharedVaultId});
        if (proExcludeOutcome) proExcludeOutcome(proExcludeCalls.back());
        co_return;
    }
    QCoro::Task<> storyProSharedVaultLeave(int64_t myRecipientId, OnFailure onError, OnSuccess onSuccess,
                                           int64_t sharedVaultId) override {
        proLeaveCalls.push_back({myRecipientId, std::move(onError), std::move(onSuccess), sharedVaultId});
        if (proLeaveOutcome) proLeaveOutcome(proLeaveCalls.back());
        co_return;
    }
    QCoro::Task<> storyProSharedVaultAddRecipients(QStringList emails, OnFailure onError,
                                                   OnRecipientError onRecipientError,
                                                   OnRecipientSuccess onRecipientSuccess, OnSuccess onCompleted,
                                                   int64_t sharedVaultId) override {
        // The two per-recipient callbacks and onCompleted are only stored. How often they run, and
        // in what order, is up to the outcome or the test.
        proAddCalls.push_back({std::move(emails), std::move(onError), std::move(onRecipientError),
                               std::move(onRecipientSuccess), std::move(onCompleted), sharedVaultId});
        if (proAddOutcome) proAddOutcome(proAddCalls.back());
        co_return;
    }

    // Reload calls of the recipient list and of the candidate search.
    int listReloads = 0;
    // Counts requests only: a reload does not touch the published result, so the test sets a new
    // one if it wants the screen to change.
    int candidateReloads = 0;

    AccessLevel myLevel = ReaderAccess;
    std::map<int64_t, AccessLevel> recipientLevels;
    // Affects both access level getters at once.
    bool levelsThrow = false;
    std::optional<QString> proEmail;

    std::vector<QString> hookElementIds;
    std::vector<int64_t> listSharedVaultIds;
    std::vector<int64_t> candidateSharedVaultIds;
    // Shared by all candidate hooks of this fake, in the order the texts were set.
    QStringList typedTexts;
    QStringList searches;

    std::vector<PersoAddCall> persoAddCalls;
    // The only outcome here that is a coroutine. It is called from this member and not from a
    // copy, so a lambda with captures must stay in place until the add story has finished.
    std::function<QCoro::Task<>(PersoAddCall&)> persoAddOutcome;
    std::vector<PersoChangeCall> persoChangeCalls;
    // The reference points into persoChangeCalls and is valid only until the next give, remove or
    // exclude call, which may move the records. An outcome that keeps a callback for later should
    // copy it.
    std::function<void(PersoChangeCall&)> persoChangeOutcome;
    std::vector<PersoLeaveCall> persoLeaveCalls;
    std::function<void(PersoLeaveCall&)> persoLeaveOutcome;
    std::vector<ProLevelCall> proLevelCalls;
    std::function<void(ProLevelCall&)> proLevelOutcome;
    std::vector<ProExcludeCall> proExcludeCalls;
    std::function<void(ProExcludeCall&)> proExcludeOutcome;
    std::vector<ProLeaveCall> proLeaveCalls;
    std::function<void(ProLeaveCall&)> proLeaveOutcome;
    std::vector<ProAddCall> proAddCalls;
    std::function<void(ProAddCall&)> proAddOutcome;

private:
    // Common body of the give, remove and exclude stories, which therefore share one list of calls
    // and one outcome.
    QCoro::Task<> change(QString story, OnError onError, OnSuccess onSuccess, PersoSharedVaultRecipient recipient,
                         QString elementId) {
        persoChangeCalls.push_back({std::move(story), std::move(onError), std::move(onSuccess), std::move(recipient),
                                    std::move(elementId)});
        if (persoChangeOutcome) persoChangeOutcome(persoChangeCalls.back());
        co_return;
    }

    RecipientListResult recipientResult() {
        // The reload callback captures this fake, so a result must not be reloaded after the fake
        // is gone. It is built anew for each result, and all of them raise the same counter.
        RecipientListResult result{m_list, [this] { ++listReloads; }};
        return result;
    }
    RecipientCandidateListResult candidateResult() {
        RecipientCandidateListResult result{m_candidates, [this] { ++candidateReloads; }};
        return result;
    }
    void setRecipientResult(decltype(RecipientListResult::kind) kind) {
        // Stored before recipientResult() is called, because that method builds the result from
        // m_list.
        m_list = std::move(kind);
        publish(m_listHooks, recipientResult());
    }
    void setCandidateResult(decltype(RecipientCandidateListResult::kind) kind) {
        m_candidates = std::move(kind);
        // Hooks that have been destroyed read as null and are skipped. Each living hook gets a
        // result built for it from the same stored state.
        for (const QPointer<FakeCandidateHook>& hook : m_candidateHooks)
            if (hook) hook->setValue(candidateResult());
    }

    template <class Hook, class T>
    static void publish(std::vector<QPointer<Hook>>& hooks, const T& value) {
        // Dead entries are skipped but stay in the vector, so its size is the number of hooks ever
        // handed out, not of those alive.
        for (const QPointer<Hook>& hook : hooks)
            if (hook) hook->setValue(value);
    }
    template <class T>
    static std::unique_ptr<SharingValueHook<T>> follow(std::vector<QPointer<SharingValueHook<T>>>& hooks, const T& value) {
        auto hook = std::make_unique<SharingValueHook<T>>(value);
        // The pointer is taken before ownership passes to the caller; the QPointer then notices
        // when the caller destroys the hook.
        hooks.emplace_back(hook.get());
        return hook;
    }

    std::optional<SharedVaultDTO> m_perso;
    std::optional<int64_t> m_index;
    // The recipient list starts as loading, while the candidates below start as an empty list. A
    // screen opened before any setter is called therefore sees those two different states.
    decltype(RecipientListResult::kind) m_list = RecipientListLoading{};
    decltype(RecipientCandidateListResult::kind) m_candidates = RecipientCandidateList{};
    std::vector<QPointer<PersoSharedVaultHook>> m_persoHooks;
    std::vector<QPointer<MyRecipientIndexHook>> m_indexHooks;
    std::vector<QPointer<RecipientListHook>> m_listHooks;
    std::vector<QPointer<FakeCandidateHook>> m_candidateHooks;
};

// Registers a fake for a scope.
class ScopedSharingScreenStories {
public:
    // Returns a non-const pointer from a const method, so even a const scope object lets the test
    // script outcomes and read calls.
    RecordingSharingScreenStories* operator->() const { return m_stories.get(); }
    RecordingSharingScreenStories& operator*() const { return *m_stories; }
    // Gives out shared ownership, which lets a holder keep the fake alive after the scope object
    // has ended.
    std::shared_ptr<RecordingSharingScreenStories> shared() const { return m_stories; }

private:
    std::shared_ptr<RecordingSharingScreenStories> m_stories = std::make_shared<RecordingSharingScreenStories>();
    // Must stay declared after m_stories. Members are initialised in declaration order, so the
    // pointer would otherwise not exist yet when it is passed here; on destruction the
    // registration goes first, while this object still holds the fake.
    ScopedStoryInterface<SharingScreenStories> m_registration{m_stories};
};
