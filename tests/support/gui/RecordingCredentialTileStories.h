#pragma once

// Fake of the credential bodies' and secure-code screens' stories: each call
// is recorded; the access level is a value the test sets; a story answers
// with the callback the test chose, at once, or, when `hold` is set, only
// after `release()`: until then the story is still running.

#include "gui/services/CredentialTileStories.h"
#include "gui/services/StoryInterface.h"
#include "support/AsyncTestSupport.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class RecordingCredentialTileStories final : public CredentialTileStories {
public:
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
        restoredPasswords.push_back(password);
        co_await held();
        (fails ? onError : onSuccess)();
    }

    QCoro::Task<> storyOpenAccountLink(InternetAccountStatePtr account, QString url,
                                       AskConfirmation askInsecureConfirmation, OnSuccess onSuccess,
                                       OnSuccess onError) override {
        calls.append(QStringLiteral("storyOpenAccountLink:") + url);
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

    QCoro::Task<> connect(QString login, OnText onError, QString password, QString url) override {
        calls.append(QStringLiteral("connect:") + login + QLatin1Char('|') + password + QLatin1Char('|') + url);
        if (!connectError.isEmpty()) onError(connectError);
        co_return;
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

private:
    // Waits for release() while hold is set.
    QCoro::Task<> held() {
        if (!hold) co_return;
        const std::shared_ptr<testsupport::Gate> gate = m_gate;
        co_await *gate;
    }

    std::shared_ptr<testsupport::Gate> m_gate = std::make_shared<testsupport::Gate>();
};

// Registers a fake for a scope.
class ScopedCredentialTileStories {
public:
    std::shared_ptr<RecordingCredentialTileStories> stories = std::make_shared<RecordingCredentialTileStories>();

private:
    ScopedStoryInterface<CredentialTileStories> m_registration{stories};
};
