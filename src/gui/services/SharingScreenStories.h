#pragma once

// The stories and hooks of the shared-vault access screens (personal and Pro)
// and of the recipient addition, through StoryInterface.h. Members take the
// screens' callbacks in the screens' order; the forwarder hands them to the
// stories in the stories' own order.

#include "business_logic/business_to_ui_model/RecipientCandidateListResult.h"
#include "business_logic/business_to_ui_model/RecipientListResult.h"
#include "business_logic/business_to_ui_model/TrustedContactState.h"
#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/perso_shared_vault_dto/SharedVaultDTO.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TessarynException;

// A value that follows something and tells its changes (changed()).
class SharingHook : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

template <class T>
class SharingValueHook : public SharingHook {
public:
    using ValueType = T;
    explicit SharingValueHook(T value = T{}) : m_value(std::move(value)) {}
    const T& value() const { return m_value; }
    // Every new value is told (results carry callbacks and do not compare).
    void setValue(T value) {
        m_value = std::move(value);
        emit changed();
    }

private:
    T m_value;
};

using PersoSharedVaultHook = SharingValueHook<std::optional<SharedVaultDTO>>;
using MyRecipientIndexHook = SharingValueHook<std::optional<int64_t>>;
using RecipientListHook = SharingValueHook<RecipientListResult>;

// The addresses offered for the text typed; a new text searches again (from 3 characters).
class RecipientCandidateListHook : public SharingValueHook<RecipientCandidateListResult> {
public:
    virtual void setTypedText(const QString& typedText) = 0;
};

class SharingScreenStories {
public:
    using OnSuccess = std::function<void()>;
    // The failure when it is one of the system's own, else null (valid during the call).
    using OnError = std::function<void(const TessarynException* error)>;
    using OnFailure = std::function<void()>;
    // Shows the invitable contacts; the chosen contact's relationship id, or none.
    using AskContact = std::function<QCoro::Task<std::optional<QString>>(std::vector<TrustedContactState> contacts)>;
    using OnRecipientError = std::function<void(const QString& email, const TessarynException& error)>;
    using OnRecipientSuccess = std::function<void(const QString& email)>;

    virtual ~SharingScreenStories() = default;

    // ---- hooks (owned by the caller) ----
    virtual std::unique_ptr<PersoSharedVaultHook> usePersoSharedVault(const QString& elementId) = 0;
    virtual std::unique_ptr<MyRecipientIndexHook> useMyRecipientIndex(const QString& elementId) = 0;
    virtual std::unique_ptr<RecipientListHook> useProSharedVaultRecipientList(int64_t sharedVaultId) = 0;
    virtual std::unique_ptr<RecipientCandidateListHook> useProSharedVaultRecipientCandidateList(int64_t sharedVaultId,
                                                                                              const QString& typedText) = 0;
    // The user's e-mail in the current Pro vault's description; none without a current Pro vault.
    virtual std::optional<QString> currentProVaultEmail() = 0;

    // ---- a personal shared vault ----
    virtual QCoro::Task<> storyPersoSharedVaultAddRecipient(OnError onError, OnSuccess onNoContactToInvite,
                                                            OnSuccess onContactNotConfirmed, OnSuccess onSuccess,
                                                            AskContact chooseContact, QString elementId) = 0;
    virtual QCoro::Task<> storyPersoSharedVaultGiveOwnership(OnError onError, OnSuccess onSuccess,
                                                             PersoSharedVaultRecipient recipient, QString elementId) = 0;
    virtual QCoro::Task<> storyPersoSharedVaultRemoveOwnership(OnError onError, OnSuccess onSuccess,
                                                               PersoSharedVaultRecipient recipient,
                                                               QString elementId) = 0;
    virtual QCoro::Task<> storyPersoSharedVaultExcludeRecipient(OnError onError, OnSuccess onSuccess,
                                                                PersoSharedVaultRecipient recipient,
                                                                QString elementId) = 0;
    virtual QCoro::Task<> storyPersoSharedVaultLeave(std::optional<int64_t> myRecipientIndex, OnError onError,
                                                     OnSuccess onSuccess, QString elementId) = 0;
    // May throw (no personal vault current, shared vault unknown).
    virtual AccessLevel storyGetMyAccessLevel(const QString& elementId) = 0;
    virtual AccessLevel storyGetRecipientAccessLevel(const QString& elementId, int64_t recipientIndex) = 0;

    // ---- a Pro shared vault ----
    virtual QCoro::Task<> storyProSharedVaultUpdateRecipientsAccessLevel(AccessLevel newLevel, OnError onError,
                                                                         OnSuccess onSuccess,
                                                                         std::vector<int64_t> recipientIds,
                                                                         int64_t sharedVaultId) = 0;
    virtual QCoro::Task<> storyProSharedVaultExcludeRecipients(OnFailure onError, OnSuccess onSuccess,
                                                               std::vector<int64_t> recipientIds,
                                                               int64_t sharedVaultId) = 0;
    virtual QCoro::Task<> storyProSharedVaultLeave(int64_t myRecipientId, OnFailure onError, OnSuccess onSuccess,
                                                   int64_t sharedVaultId) = 0;
    // onCompleted when every address was added; onError for a failure that stopped the loop.
    virtual QCoro::Task<> storyProSharedVaultAddRecipients(QStringList emails, OnFailure onError,
                                                           OnRecipientError onRecipientError,
                                                           OnRecipientSuccess onRecipientSuccess,
                                                           OnSuccess onCompleted, int64_t sharedVaultId) = 0;

    static std::shared_ptr<SharingScreenStories> makeProduction();
};
