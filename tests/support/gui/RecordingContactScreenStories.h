/*
 * Swaps the contact stories for overrides that pack their arguments into a Call and hand it to
 * record(), which holds the control flow. A test either fills outcomes before the screen acts, or
 * leaves a story unscripted and later invokes the callbacks kept in calls. Links and scanned text
 * go through the real ContactProtocolStories, so those results have their true form. The scoped
 * holder owns the one fake that is registered and lends it to the test.
 */
#pragma once

// The fake of the trusted-contact screens' stories: every story records one
// Call (its name, its arguments and callbacks; the fields it has not stay
// empty) in `calls`, then runs the outcome scripted for its name, if any (a
// coroutine, so it can await the confirmation or the question the screen
// asks). The link builders and the scanned-text check are the stories' own;
// the password-backup warning answers `passwordWarning`.

#include "business_logic/stories/trusted_contacts/ContactProtocolStories.h"
#include "gui/services/ContactScreenStories.h"
#include "gui/services/StoryInterface.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class RecordingContactScreenStories final : public ContactScreenStories {
public:
    // The overrides fill the leading fields by position (story, contact, text, initialName,
    // myName) and the others by name. A field inserted among the first five would shift those
    // values, in some cases without a compile error.
    struct Call {
        QString story;
        TrustedContactState contact;
        QString text;  // the new name, the contact name, the code or the chosen name
        std::optional<QString> initialName;
        QString myName;
        TrustedContactData data;
        // Which callbacks are set depends on the story. For instance storyRetrieveContactName
        // fills onContactData and leaves onSuccess empty, so a scripted outcome should use just
        // those its story receives.
        Callback onError;
        Callback onSuccess;
        Callback onRevoked;
        Callback onSelfInvitation;
        OnCode onCode;
        OnReinvitation onReinvitation;
        OnContactData onContactData;
        Confirm confirm;
        AskAppVersion askAppVersion;
    };
    using Outcome = std::function<QCoro::Task<>(Call&)>;

    // Not a coroutine itself: it moves its arguments into the Call and returns the task of
    // record(). QCoro tasks start at once, so the call is already in calls when the caller gets
    // the task back.
    QCoro::Task<> storyInitDataBackupWithContact(TrustedContactState contact, Callback onError, Callback onSuccess,
                                                 Confirm confirm) override {
        Call call{QStringLiteral("storyInitDataBackupWithContact"), std::move(contact)};
        call.onError = std::move(onError);
        call.onSuccess = std::move(onSuccess);
        call.confirm = std::move(confirm);
        return record(std::move(call));
    }
    QCoro::Task<> storyCancelDataBackupWithContact(TrustedContactState contact, Callback onError, Callback onSuccess,
                                                   Confirm confirm) override {
        Call call{QStringLiteral("storyCancelDataBackupWithContact"), std::move(contact)};
        call.onError = std::move(onError);
        call.onSuccess = std::move(onSuccess);
        call.confirm = std::move(confirm);
        return record(std::move(call));
    }
    QCoro::Task<> storyCancelMasterPasswordBackupWithContact(TrustedContactState contact, Callback onError,
                                                             Callback onSuccess, Confirm confirm) override {
        Call call{QStringLiteral("storyCancelMasterPasswordBackupWithContact"), std::move(contact)};
        call.onError = std::move(onError);
        call.onSuccess = std::move(onSuccess);
        call.confirm = std::move(confirm);
        return record(std::move(call));
    }
    // Takes no confirmation, unlike storyInitDataBackupWithContact, so confirm stays empty in the
    // recorded Call.
    QCoro::Task<> storyInitMasterPasswordBackupWithContact(TrustedContactState contact, Callback onError,
                                                           Callback onSuccess) override {
        Call call{QStringLiteral("storyInitMasterPasswordBackupWithContact"), std::move(contact)};
        call.onError = std::move(onError);
        call.onSuccess = std::move(onSuccess);
        return record(std::move(call));
    }
    QCoro::Task<> storyGenerateContactDataBackupCode(TrustedContactState contact, Callback onError, OnCode onSuccess,
                                                     Confirm confirm) override {
        Call call{QStringLiteral("storyGenerateContactDataBackupCode"), std::move(contact)};
        call.onError = std::move(onError);
        // This success callback carries a code, so it is kept as onCode; the Call's onSuccess
        // stays empty.
        call.onCode = std::move(onSuccess);
        call.confirm = std::move(confirm);
        return record(std::move(call));
    }
    QCoro::Task<> storyGenerateContactMasterPasswordBackupCode(TrustedContactState contact, Callback onError,
                                                               OnCode onSuccess, Confirm confirm,
                                                               AskAppVersion askAppVersion) override {
        Call call{QStringLiteral("storyGenerateContactMasterPasswordBackupCode"), std::move(contact)};
        call.onError = std::move(onError);
        call.onCode = std::move(onSuccess);
        call.confirm = std::move(confirm);
        // No other story fills askAppVersion; an outcome scripted for this one can await both this
        // question and the confirmation.
        call.askAppVersion = std::move(askAppVersion);
        return record(std::move(call));
    }
    QCoro::Task<> storyReinviteTrustedContact(TrustedContactState contact, Callback onError,
                                              OnReinvitation onSuccess) override {
        Call call{QStringLiteral("storyReinviteTrustedContact"), std::move(contact)};
        call.onError = std::move(onError);
        // Kept apart from onSuccess and onCode because a reinvitation has its own callback type.
        call.onReinvitation = std::move(onSuccess);
        return record(std::move(call));
    }
    QCoro::Task<> storyEditTrustedContactName(TrustedContactState contact, QString newName, Callback onError,
                                              Callback onSuccess) override {
        // The new name lands in text, the third field; contact still holds the state passed in, as
        // the fake renames nothing.
        Call call{QStringLiteral("storyEditTrustedContactName"), std::move(contact), std::move(newName)};
        call.onError = std::move(onError);
        call.onSuccess = std::move(onSuccess);
        return record(std::move(call));
    }
    QCoro::Task<> storyDeleteTrustedContact(TrustedContactState contact, Callback onError, Callback onSuccess,
                                            Confirm confirm) override {
        Call call{QStringLiteral("storyDeleteTrustedContact"), std::move(contact)};
        call.onError = std::move(onError);
        call.onSuccess = std::move(onSuccess);
        call.confirm = std::move(confirm);
        return record(std::move(call));
    }
    QCoro::Task<> storyInviteNewTrustedContact(QString contactName, std::optional<QString> initialName,
                                               Callback onError, OnCode onSuccess, QString myName) override {
        // There is no contact yet, so the empty braces leave a default one and keep the following
        // values aligned with text, initialName and myName.
        Call call{QStringLiteral("storyInviteNewTrustedContact"), {}, std::move(contactName), std::move(initialName),
                  std::move(myName)};
        call.onError = std::move(onError);
        call.onCode = std::move(onSuccess);
        return record(std::move(call));
    }
    QCoro::Task<> storyRetrieveContactName(Callback onRevoked, Callback onError, Callback onSelfInvitation,
                                           OnContactData onSuccess, QString code) override {
        // The code is the last parameter but is stored in text, so a call with code "ABC" is
        // checked as calls.back().text == "ABC".
        Call call{QStringLiteral("storyRetrieveContactName"), {}, std::move(code)};
        call.onRevoked = std::move(onRevoked);
        call.onError = std::move(onError);
        call.onSelfInvitation = std::move(onSelfInvitation);
        call.onContactData = std::move(onSuccess);
        return record(std::move(call));
    }
    QCoro::Task<> storyChooseNewContactName(TrustedContactData data, QString name, Callback onError,
                                            Callback onSuccess) override {
        Call call{QStringLiteral("storyChooseNewContactName"), {}, std::move(name)};
        // Set by name, since data stands after fields this story does not have and cannot be
        // reached by position without filling them.
        call.data = std::move(data);
        call.onError = std::move(onError);
        call.onSuccess = std::move(onSuccess);
        return record(std::move(call));
    }
    // The contacts are ignored: the answer is the flag alone, and the question is not recorded in
    // calls.
    bool shouldShowPasswordBackupWarning(const std::vector<TrustedContactState>&) override { return passwordWarning; }
    QString storyBuildContactProtocolUrlForQRDisplay(const QString& code, const QString& name) override {
        return ContactProtocolStories::storyBuildContactProtocolUrlForQRDisplay(code, name);
    }
    bool storyContactProtocolQRValidator(const std::optional<QString>& text) override {
        return ContactProtocolStories::storyContactProtocolQRValidator(text);
    }
    QString buildDataBackupProtocolLink(const QString& code) override {
        return ContactProtocolStories::buildDataBackupProtocolLink(code);
    }
    QString buildPasswordBackupProtocolLink(const QString& code) override {
        return ContactProtocolStories::buildPasswordBackupProtocolLink(code);
    }

    // The names of the stories called, in order.
    QStringList storyNames() const {
        QStringList names;
        for (const Call& call : calls) names.append(call.story);
        return names;
    }

    // A reference into this vector is valid only until the next recorded story, because growth may
    // move the elements. Look the Call up again after each step that can trigger another story.
    std::vector<Call> calls;
    // Keyed by the exact method name; a misspelled key never matches, and the story is then merely
    // recorded. An entry is not used up: it serves each later call of the same story.
    std::map<QString, Outcome> outcomes;
    bool passwordWarning = false;

private:
    // Takes the Call by value, so that it lives in the coroutine's own frame and does not depend
    // on the caller's variables.
    QCoro::Task<> record(Call call) {
        calls.push_back(std::move(call));
        // The name is read from the stored entry because call has just been moved from.
        const auto found = outcomes.find(calls.back().story);
        // Without a script the task ends here and no callback has run; the test can still answer
        // through the recorded Call.
        if (found == outcomes.end()) co_return;
        // A copy: the outcome may record further calls (the vector grows).
        Call current = calls.back();
        // The outcome gets a reference to current, which stays alive in this frame until the await
        // below is over. Its changes to that Call do not reach calls. If the outcome is a lambda
        // coroutine, its captures live in the function stored in outcomes, so the entry must not
        // be replaced or erased while it is suspended.
        QCoro::Task<> outcome = found->second(current);
        // Awaiting the outcome makes the story last as long as its script: a screen that awaits
        // the story resumes only once the scripted answers are over.
        co_await std::move(outcome);
    }
};

// The fake registered for a scope.
class ScopedContactScreenStories {
public:
    RecordingContactScreenStories& operator*() { return *m_fake; }
    RecordingContactScreenStories* operator->() { return m_fake.get(); }
    // Shares ownership, so the fake and its recorded calls can be inspected after this holder is
    // gone, though it is no longer registered by then.
    std::shared_ptr<RecordingContactScreenStories> shared() const { return m_fake; }

private:
    // Must stay above the registration, whose initializer uses it; members are built in the order
    // they are declared.
    std::shared_ptr<RecordingContactScreenStories> m_fake = std::make_shared<RecordingContactScreenStories>();
    ScopedStoryInterface<ContactScreenStories> m_registration{m_fake};
};
