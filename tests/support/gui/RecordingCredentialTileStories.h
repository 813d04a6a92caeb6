#pragma once

// Fake of the credential bodies' and secure-code screens' stories: each call
// is recorded; the access level is a value the test sets; a story answers
// with the callback the test chose, at once, or later when `hold` is set
// (then `release()` runs the held answer).

#include "gui/services/CredentialTileStories.h"
#include "gui/services/StoryInterface.h"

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
        answer(fails ? std::move(onError) : std::move(onSuccess));
        co_return;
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
        answer(fails ? std::move(onError) : std::move(onSuccess));
        co_return;
    }

    QCoro::Task<> storyEditSecureCode(QString secureCodeId, SecureCodeForm form, OnEdited onSuccess,
                                      OnSuccess onError) override {
        calls.append(QStringLiteral("storyEditSecureCode:") + secureCodeId);
        forms.push_back(std::move(form));
        if (fails) answer(std::move(onError));
        else answer([onSuccess = std::move(onSuccess), change = hasChange] { onSuccess(change); });
        co_return;
    }

    QCoro::Task<> connect(QString login, OnText onError, QString password, QString url) override {
        calls.append(QStringLiteral("connect:") + login + QLatin1Char('|') + password + QLatin1Char('|') + url);
        if (!connectError.isEmpty()) onError(connectError);
        co_return;
    }

    // Runs the held answer, if any.
    void release() {
        if (auto held = std::exchange(m_held, nullptr)) held();
    }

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
    void answer(std::function<void()> callback) {
        if (hold) m_held = std::move(callback);
        else callback();
    }

    std::function<void()> m_held;
};

// Registers a fake for a scope.
class ScopedCredentialTileStories {
public:
    std::shared_ptr<RecordingCredentialTileStories> stories = std::make_shared<RecordingCredentialTileStories>();

private:
    ScopedStoryInterface<CredentialTileStories> m_registration{stories};
};
