/*
 * Serves the screens that manage who takes part in a shared vault, personal or Pro. Personal
 * vaults are keyed by a text element id and Pro ones by a number, and the two kinds go to separate
 * groups of stories. For display, a screen gets a mirror object that follows a story hook and
 * republishes its value. For changes, it awaits a coroutine that rearranges the arguments into the
 * story's order and passes the callbacks on. Access levels and the current Pro email are answered
 * at once, as plain reads.
 */
#include "gui/services/SharingScreenStories.h"

#include "business_logic/business_state/pro_shared_vault/RecipientHooks.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/stories/shared_vault/perso_shared_vault/recipients/PersoSharedVaultHooks.h"
#include "business_logic/stories/shared_vault/perso_shared_vault/recipients/PersoSharedVaultRecipientStories.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/recipients/ProSharedVaultRecipientStories.h"

#include <variant>

namespace {

// A personal hook of the stories mirrored into the screens' hook type.
template <class StoryHook, class T>
class MirroredSharingHook final : public SharingValueHook<T> {
public:
    // The element id is fixed at construction: to follow another vault, create another hook.
    explicit MirroredSharingHook(const QString& elementId) : m_hook(new StoryHook(elementId, this)) {
        // Copied before connecting, because the signal brings later values only and the screen
        // would otherwise start with the default one.
        this->setValue(m_hook->value());
        // Naming this as the context ends the connection when the mirror goes, so the lambda
        // cannot run on a deleted object.
        QObject::connect(m_hook, &StoryHook::changed, this, [this] { this->setValue(m_hook->value()); });
    }

private:
    StoryHook* m_hook;
};

class MirroredRecipientListHook final : public RecipientListHook {
public:
    explicit MirroredRecipientListHook(int64_t sharedVaultId)
        : m_hook(new UseProSharedVaultRecipientList(sharedVaultId, this)) {
        // result() takes the place of value() here and is stored whole, so whatever it holds
        // besides a finished list reaches the screen too.
        setValue(m_hook->result());
        QObject::connect(m_hook, &UseProSharedVaultRecipientList::changed, this, [this] { setValue(m_hook->result()); });
    }

private:
    // Not deleted by hand: its QObject parent is this mirror.
    UseProSharedVaultRecipientList* m_hook;
};

// The one mirror that also carries input: typed text goes down to the story hook, and candidates
// come back up through changed.
class MirroredCandidateListHook final : public RecipientCandidateListHook {
public:
    // The initial text is given to the story hook at once, so the first result copied already
    // belongs to that text.
    MirroredCandidateListHook(int64_t sharedVaultId, const QString& typedText)
        : m_hook(new UseProSharedVaultRecipientCandidateList(sharedVaultId, typedText, this)) {
        setValue(m_hook->result());
        QObject::connect(m_hook, &UseProSharedVaultRecipientCandidateList::changed, this,
                         [this] { setValue(m_hook->result()); });
    }
    // Leaves the mirrored value alone. The screen keeps the earlier candidates until the story
    // hook signals, so one hook can serve a whole search instead of one per keystroke.
    void setTypedText(const QString& typedText) override { m_hook->setTypedText(typedText); }

private:
    UseProSharedVaultRecipientCandidateList* m_hook;
};

class SharingScreenStoriesForwarder final : public SharingScreenStories {
public:
    std::unique_ptr<PersoSharedVaultHook> usePersoSharedVault(const QString& elementId) override {
        // The mirror is handed over as its base type, and the caller's pointer controls its life:
        // dropping it stops the updates.
        return std::make_unique<MirroredSharingHook<UsePersoSharedVault, PersoSharedVaultHook::ValueType>>(elementId);
    }
    std::unique_ptr<MyRecipientIndexHook> useMyRecipientIndex(const QString& elementId) override {
        return std::make_unique<MirroredSharingHook<UseMyRecipientIndex, MyRecipientIndexHook::ValueType>>(elementId);
    }
    std::unique_ptr<RecipientListHook> useProSharedVaultRecipientList(int64_t sharedVaultId) override {
        return std::make_unique<MirroredRecipientListHook>(sharedVaultId);
    }
    std::unique_ptr<RecipientCandidateListHook> useProSharedVaultRecipientCandidateList(int64_t sharedVaultId,
                                                                                      const QString& typedText) override {
        // typedText is only the starting text; later edits go through setTypedText() on the
        // returned hook.
        return std::make_unique<MirroredCandidateListHook>(sharedVaultId, typedText);
    }
    std::optional<QString> currentProVaultEmail() override {
        // A copy of the description at this moment. The answer does not follow a later change of
        // vault, so ask again when it matters.
        const std::optional<VaultPublicDescription> description = currentVaultDescriptionState().value();
        // No description for the current vault: nothing to report.
        if (!description) return std::nullopt;
        // get_if needs a pointer to the variant, hence &*, and gives null for another kind of
        // vault. A personal vault therefore falls through to the empty answer, the same one as
        // with no vault.
        if (const auto* pro = std::get_if<ProVaultPublicDescription>(&*description)) return pro->email();
        return std::nullopt;
    }

    QCoro::Task<> storyPersoSharedVaultAddRecipient(OnError onError, OnSuccess onNoContactToInvite,
                                                    OnSuccess onContactNotConfirmed, OnSuccess onSuccess,
                                                    AskContact chooseContact, QString elementId) override {
        // The element id moves from last to first and onError from first to last.
        // onNoContactToInvite, onContactNotConfirmed and onSuccess share one type, so only their
        // order keeps the three outcomes apart.
        co_await PersoSharedVaultRecipientStories::storyPersoSharedVaultAddRecipient(
            std::move(elementId), std::move(chooseContact), std::move(onNoContactToInvite),
            std::move(onContactNotConfirmed), std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyPersoSharedVaultGiveOwnership(OnError onError, OnSuccess onSuccess,
                                                     PersoSharedVaultRecipient recipient, QString elementId) override {
        // The recipient comes before the element id here, unlike in the add story above. Giving
        // ownership, removing it and excluding a recipient share this order.
        co_await PersoSharedVaultRecipientStories::storyPersoSharedVaultGiveOwnership(
            std::move(recipient), std::move(elementId), std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyPersoSharedVaultRemoveOwnership(OnError onError, OnSuccess onSuccess,
                                                       PersoSharedVaultRecipient recipient, QString elementId) override {
        co_await PersoSharedVaultRecipientStories::storyPersoSharedVaultRemoveOwnership(
            std::move(recipient), std::move(elementId), std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyPersoSharedVaultExcludeRecipient(OnError onError, OnSuccess onSuccess,
                                                        PersoSharedVaultRecipient recipient, QString elementId) override {
        co_await PersoSharedVaultRecipientStories::storyPersoSharedVaultExcludeRecipient(
            std::move(recipient), std::move(elementId), std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyPersoSharedVaultLeave(std::optional<int64_t> myRecipientIndex, OnError onError,
                                             OnSuccess onSuccess, QString elementId) override {
        // An empty index is handed on as it is; the decision what to do without one is left to the
        // story.
        co_await PersoSharedVaultRecipientStories::storyPersoSharedVaultLeave(myRecipientIndex, std::move(elementId),
                                                                              std::move(onSuccess), std::move(onError));
    }
    // Not a coroutine, so the reference to the id need only last for the call, and a screen can
    // ask while it lays out a row.
    AccessLevel storyGetMyAccessLevel(const QString& elementId) override {
        return PersoSharedVaultRecipientStories::storyGetMyAccessLevel(elementId);
    }
    AccessLevel storyGetRecipientAccessLevel(const QString& elementId, int64_t recipientIndex) override {
        return PersoSharedVaultRecipientStories::storyGetRecipientAccessLevel(elementId, recipientIndex);
    }

    QCoro::Task<> storyProSharedVaultUpdateRecipientsAccessLevel(AccessLevel newLevel, OnError onError,
                                                                 OnSuccess onSuccess, std::vector<int64_t> recipientIds,
                                                                 int64_t sharedVaultId) override {
        // Five arguments change place: (newLevel, onError, onSuccess, recipientIds, sharedVaultId)
        // becomes (recipientIds, sharedVaultId, newLevel, onSuccess, onError). The ids are moved,
        // so the list must not be read here afterwards.
        co_await ProSharedVaultRecipientStories::storyProSharedVaultUpdateRecipientsAccessLevel(
            std::move(recipientIds), sharedVaultId, newLevel, std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyProSharedVaultExcludeRecipients(OnFailure onError, OnSuccess onSuccess,
                                                       std::vector<int64_t> recipientIds,
                                                       int64_t sharedVaultId) override {
        // One call covers a whole list of recipients, with a single pair of outcome callbacks for
        // the list.
        co_await ProSharedVaultRecipientStories::storyProSharedVaultExcludeRecipients(
            std::move(recipientIds), sharedVaultId, std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyProSharedVaultLeave(int64_t myRecipientId, OnFailure onError, OnSuccess onSuccess,
                                           int64_t sharedVaultId) override {
        // The two ids are both int64_t and change places: a screen's call with recipient 7 and
        // vault 42 reaches the story as (42, 7). Swapped, they would still compile and name the
        // wrong vault.
        co_await ProSharedVaultRecipientStories::storyProSharedVaultLeave(sharedVaultId, myRecipientId,
                                                                          std::move(onSuccess), std::move(onError));
    }
    QCoro::Task<> storyProSharedVaultAddRecipients(QStringList emails, OnFailure onError,
                                                   OnRecipientError onRecipientError,
                                                   OnRecipientSuccess onRecipientSuccess, OnSuccess onCompleted,
                                                   int64_t sharedVaultId) override {
        // Two levels of outcome: onRecipientSuccess and onRecipientError concern single
        // recipients, onCompleted and onError the run as a whole. The story wants success before
        // error in both pairs, while the screen passes the errors first.
        co_await ProSharedVaultRecipientStories::storyProSharedVaultAddRecipients(
            std::move(emails), sharedVaultId, std::move(onRecipientSuccess), std::move(onRecipientError),
            std::move(onCompleted), std::move(onError));
    }
};

}  // namespace

std::shared_ptr<SharingScreenStories> SharingScreenStories::makeProduction() {
    // Nothing is shared between instances, so a screen may hold this one or make another with the
    // same effect.
    return std::make_shared<SharingScreenStoriesForwarder>();
}
