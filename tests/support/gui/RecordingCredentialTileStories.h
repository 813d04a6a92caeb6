/*
 * Stands in for the credential tile stories in GUI tests: a story call writes a line into one
 * shared log, stores the arguments a test may want to inspect, then answers from public fields the
 * test sets. Stories that can be held pass through one private gate between the recording and the
 * answer, so a test can check what was recorded while the screen still waits. Their outcome fields
 * are read after that wait and can be changed until release() is called. A scope class creates the
 * fake and registers it.
 */
#pragma once

// Fake of the credential bodies' and secure-code screens' stories: each call
// is recorded; the access level is a value the test sets; a story answers
// with the callback the test chose, at once, or, when `hold` is set, only
// after `release()`: until then the story is still running.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "gui/services/CredentialTileStories.h"
#include "gui/services/StoryInterface.h"
#include "support/AsyncTestSupport.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class RecordingCredentialTileStories final : public CredentialTileStories {
public:
    // The id only goes into the log: callers share one observable, so a value set on it applies to
    // whatever element was asked for.
    std::shared_ptr<ObservableValue<AccessLevel>> watchAccessLevel(const QString& elementId) override {
        calls.append(QStringLiteral("watchAccessLevel:") + elementId);
        return level;
    }

    std::vector<PasswordHistoryEntry> storyGetPasswordHistory(const QString& accountId) override {
        calls.append(QStringLiteral("storyGetPasswordHistory:") + accountId);
        return history;
    }

    QCoro::Task<> storyRestoreAccountPassword(QString accountId, QString password, OnSuccess onSuccess,
                                              OnSuccess onError) override {
        calls.append(QStringLiteral("storyRestoreAccountPassword:") + accountId);
        // Kept before the wait and apart from the log line, so a test can check the password while
        // the story is held.
        restoredPasswords.push_back(password);
        co_await held();
        (fails ? onError : onSuccess)();
    }

    QCoro::Task<> storyOpenAccountLink(InternetAccountStatePtr account, QString url,
                                       AskConfirmation askInsecureConfirmation, OnSuccess onSuccess,
                                       OnSuccess onError) override {
        calls.append(QStringLiteral("storyOpenAccountLink:") + url);
        // This story does not go through held(), so hold does not delay it. A refusal logs
        // "declined" and ends without calling either callback; an acceptance logs "confirmed" and
        // goes on to the answer chosen by fails.
        if (asksConfirmation) {
            QCoro::Task<bool> asking = askInsecureConfirmation();
            const bool proceed = co_await std::move(asking);
            calls.append(proceed ? QStringLiteral("confirmed") : QStringLiteral("declined"));
            if (!proceed) co_return;
        }
        (fails ? onError : onSuccess)();
        (void)account;
    }

    QCoro::Task<> storyAddSecureCode(SecureCodeForm form, QString parentID, OnSuccess onSuccess,
                                     OnSuccess onError) override {
        calls.append(QStringLiteral("storyAddSecureCode:") + parentID);
        // Creations and editions share this vector in call order; the log lines tell which is
        // which.
        forms.push_back(std::move(form));
        co_await held();
        (fails ? onError : onSuccess)();
    }

    QCoro::Task<> storyEditSecureCode(QString secureCodeId, SecureCodeForm form, OnEdited onSuccess,
                                      OnSuccess onError) override {
        calls.append(QStringLiteral("storyEditSecureCode:") + secureCodeId);
        forms.push_back(std::move(form));
        co_await held();
        if (fails) onError();
        else onSuccess(hasChange);
    }

    // There is no success callback: with an empty connectError the task just ends. Neither fails
    // nor hold is consulted. Login "a", password "b" and url "c" are logged as "connect:a|b|c".
    QCoro::Task<> connect(QString login, OnText onError, QString password, QString url) override {
        calls.append(QStringLiteral("connect:") + login + QLatin1Char('|') + password + QLatin1Char('|') + url);
        if (!connectError.isEmpty()) onError(connectError);
        co_return;
    }

    // onError comes before onSuccess here, unlike in the secure-code stories. Both have the same
    // type, so a swap would still compile.
    QCoro::Task<> onCreateConnectorAccount(QString accountTitle, QString buttonId, QStringList fieldValues,
                                           std::vector<ButtonFieldDeclaration> fields, OnSuccess onError,
                                           OnSuccess onSuccess, QString url) override {
        calls.append(QStringLiteral("onCreateConnectorAccount:") + accountTitle + QLatin1Char('|') + buttonId +
                     QLatin1Char('|') + url);
        // Values and field declarations are pushed together, so the same index in both vectors
        // belongs to the same creation.
        createdValues.push_back(std::move(fieldValues));
        createdFields.push_back(std::move(fields));
        co_await held();
        (fails ? onError : onSuccess)();
    }

    // How the connector account edition answers.
    enum class EditOutcome { success, noChange, updateError, error };

    QCoro::Task<> onEditConnectorAccount(std::vector<SharedFieldStructure> accountData, QString name, QString note,
                                         QStringList fieldValues, ConnectorAccountStatePtr account,
                                         OnSuccess onError, OnSuccess onNoChange, OnSuccess onSuccess,
                                         story::OnTypedError onUpdateError) override {
        // A null account is logged with an empty id, as in "onEditConnectorAccount:|name|note".
        calls.append(QStringLiteral("onEditConnectorAccount:") + (account ? account->id() : QString()) +
                     QLatin1Char('|') + name + QLatin1Char('|') + note);
        editedData.push_back(std::move(accountData));
        editedValues.push_back(std::move(fieldValues));
        co_await held();
        // fails plays no part here: editOutcome alone picks the callback.
        switch (editOutcome) {
        case EditOutcome::success: onSuccess(); break;
        case EditOutcome::noChange: onNoChange(); break;
        case EditOutcome::updateError:
            // With updateError left null, this case calls nothing and the story ends silently.
            if (updateError) onUpdateError(*updateError);
            break;
        case EditOutcome::error: onError(); break;
        }
    }

    // Lets the held stories answer.
    void release() { std::exchange(m_gate, std::make_shared<testsupport::Gate>())->open(); }

    std::shared_ptr<ObservableValue<AccessLevel>> level =
        std::make_shared<ObservableValue<AccessLevel>>(OwnerAccess, QStringLiteral("accessLevel"));
    std::vector<PasswordHistoryEntry> history;
    QStringList calls;
    std::vector<QString> restoredPasswords;
    std::vector<SecureCodeForm> forms;
    bool fails = false;
    bool hold = false;
    bool asksConfirmation = false;
    bool hasChange = true;
    QString connectError;
    std::vector<QStringList> createdValues;
    std::vector<std::vector<ButtonFieldDeclaration>> createdFields;
    std::vector<std::vector<SharedFieldStructure>> editedData;
    std::vector<QStringList> editedValues;
    EditOutcome editOutcome = EditOutcome::success;
    // The partner's refusal handed to onUpdateError.
    std::shared_ptr<const TessarynException> updateError;

private:
    // Waits for release() while hold is set.
    QCoro::Task<> held() {
        // hold is read only on entry: clearing it later does not free a story already waiting,
        // which still needs release().
        if (!hold) co_return;
        // release() replaces m_gate before opening the old gate, so this copy keeps the old one
        // alive while the story waits on it.
        const std::shared_ptr<testsupport::Gate> gate = m_gate;
        co_await *gate;
    }

    // Stories held at the same time wait on this one gate. A release() with none waiting is not
    // remembered: the next held story finds a new gate and needs its own release().
    std::shared_ptr<testsupport::Gate> m_gate = std::make_shared<testsupport::Gate>();
};

// Registers a fake for a scope.
class ScopedCredentialTileStories {
public:
    std::shared_ptr<RecordingCredentialTileStories> stories = std::make_shared<RecordingCredentialTileStories>();

private:
    // Declared after stories because it is initialized from it; on destruction the registration
    // goes first, while the fake still exists.
    ScopedStoryInterface<CredentialTileStories> m_registration{stories};
};
