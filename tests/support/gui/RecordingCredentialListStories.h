/*
 * Plays the folder creation stories of the credential list with a result chosen in advance through
 * outcome. The two shared vault stories meet in answer(), which turns that outcome into a
 * callback, while the plain folder story decides by itself. Only the personal story waits for its
 * caller, since it awaits the form before it reads the outcome.
 */
#pragma once

// Fakes of the credentials tab's tests and gallery: RecordingCredentialListStories
// records each call ("storyCreateFolder:<name>@<parent>",
// "storyCreateProSharedVaultFolder:<name>", "storyCreatePersoSharedVaultFolder",
// "showCredentialFilterBottomSheet", "showPersoSharedVaultCreationForm:<vault>")
// and answers with the outcome it is given: success, a typed error, an
// unexpected one, or a server that could not be reached (told as a story
// tells its failure). The personal story asks the form first and ends on none.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/stories/StoryRunner.h"
#include "gui/services/CredentialListStories.h"
#include "gui/services/StoryInterface.h"

#include <QStringList>

#include <memory>
#include <optional>

class RecordingCredentialListStories final : public CredentialListStories {
public:
    enum class Outcome { success, typedError, unexpectedError, serverUnreachable };

    QCoro::Task<> storyCreateFolder(QString folderName, QString parentID, Callback onSuccess, Callback onError) override {
        calls.append(QStringLiteral("storyCreateFolder:") + folderName + QLatin1Char('@') + parentID);
        // This story has a single error callback, so typedError, unexpectedError and
        // serverUnreachable all end in the same onError().
        if (outcome == Outcome::success) onSuccess();
        else onError();
        co_return;
    }
    QCoro::Task<> storyCreateProSharedVaultFolder(QString folderName, Callback onSuccess, OnTypedError onError,
                                                  Callback onUnexpectedError) override {
        calls.append(QStringLiteral("storyCreateProSharedVaultFolder:") + folderName);
        answer(onSuccess, onError, onUnexpectedError);
        co_return;
    }
    QCoro::Task<> storyCreatePersoSharedVaultFolder(SharedFolderStories::AskForm askForm, Callback onSuccess,
                                                    OnTypedError onError, Callback onUnexpectedError) override {
        calls.append(QStringLiteral("storyCreatePersoSharedVaultFolder"));
        QCoro::Task<std::optional<PersoSharedFolderForm>> asking = askForm(QStringLiteral("Perso"));
        const std::optional<PersoSharedFolderForm> form = co_await std::move(asking);
        // A dismissed form ends the story with neither success nor error. The values of a
        // completed form are not recorded; only its presence counts.
        if (!form) co_return;
        answer(onSuccess, onError, onUnexpectedError);
    }
    void showCredentialFilterBottomSheet() override { calls.append(QStringLiteral("showCredentialFilterBottomSheet")); }
    QCoro::Task<std::optional<PersoSharedFolderForm>> showPersoSharedVaultCreationForm(QString vaultName) override {
        calls.append(QStringLiteral("showPersoSharedVaultCreationForm:") + vaultName);
        // Returns the form set by the test; while it is unset, the caller sees the same empty
        // result as for a dismissed form.
        co_return form;
    }

    QStringList calls;
    Outcome outcome = Outcome::success;
    std::optional<PersoSharedFolderForm> form;
    // Receives the screen's typed handler and calls it with an exception of the test's choice. It
    // must be set before Outcome::typedError is used, as calling an empty std::function throws.
    std::function<void(const OnTypedError&)> typedError;

private:
    void answer(const Callback& onSuccess, const OnTypedError& onError, const Callback& onUnexpectedError) {
        switch (outcome) {
        case Outcome::success: onSuccess(); break;
        case Outcome::typedError: typedError(onError); break;
        case Outcome::unexpectedError: onUnexpectedError(); break;
        case Outcome::serverUnreachable:
            // Goes through the story runner's failure path instead of calling a handler directly,
            // so typedOrUnexpected picks the handler for the ServerUnreachableError.
            story::endStoryWithFailure(
                std::make_exception_ptr(ServerUnreachableError(ServerUnreachableError::Reason::hostNotFound)),
                story::typedOrUnexpected(QStringLiteral("RecordingCredentialListStories"), onError, onUnexpectedError));
            break;
        }
    }
};

class ScopedCredentialListStories {
public:
    std::shared_ptr<RecordingCredentialListStories> stories = std::make_shared<RecordingCredentialListStories>();

private:
    // Built from stories, so it has to be declared after it.
    ScopedStoryInterface<CredentialListStories> m_registration{stories};
};
