#pragma once

// Fake of the selection bar's and folder picker's stories: records each call
// ("storyMoveSelected", "storyDeleteSelected", "unusableFoldersForPicker:<ids>",
// "accessLevel:<id>") and plays the outcome it is given.
//
// - A move asks the picker with the current selection, records "picked:<id>"
//   or "picked:none", then calls onSuccess (moveFails: onError;
//   moveUnfinished: onMoveUnfinished with it) when a folder was picked.
// - A deletion plays the script (after the gate, when one is given): the one-time key refusal (then nothing
//   else); the confirmation (recording "confirmed:<bool>", ending on false);
//   onNotAllowed notAllowed times; then onError when allFail, else
//   onPartialFailure with the failures when there are some.
// - Levels are read from levels by shared-vault prefix (owner by default).

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "gui/services/CredentialSelectionStories.h"
#include "gui/services/StoryInterface.h"
#include "support/AsyncTestSupport.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

class RecordingCredentialSelectionStories final : public CredentialSelectionStories {
public:
    QCoro::Task<> storyMoveSelected(PickTargetFolder pickTargetFolder, OnSuccess onSuccess, OnSuccess onError,
                                    OnTypedError onMoveUnfinished) override {
        calls.append(QStringLiteral("storyMoveSelected"));
        const CredentialSelection selection = selectedCredentials().valueNotifier.value();
        std::vector<CredentialElementStatePtr> elements = selection ? *selection : std::vector<CredentialElementStatePtr>{};
        QCoro::Task<std::shared_ptr<const FolderForDisplay>> picking = pickTargetFolder(std::move(elements));
        const std::shared_ptr<const FolderForDisplay> folder = co_await std::move(picking);
        calls.append(QStringLiteral("picked:") + (folder ? folder->id() : QStringLiteral("none")));
        if (!folder) co_return;
        if (moveUnfinished) onMoveUnfinished(*moveUnfinished);
        else if (moveFails) onError();
        else onSuccess();
    }

    QCoro::Task<> storyDeleteSelected(AskConfirmation askConfirmation, OnSuccess onTotpForbidden, OnSuccess onNotAllowed,
                                      OnPartialFailure onPartialFailure, OnSuccess onError) override {
        calls.append(QStringLiteral("storyDeleteSelected"));
        if (gate) co_await *gate;
        if (totpForbidden) {
            onTotpForbidden();
            co_return;
        }
        QCoro::Task<bool> asking = askConfirmation();
        const bool confirmed = co_await std::move(asking);
        calls.append(QStringLiteral("confirmed:") + (confirmed ? QStringLiteral("true") : QStringLiteral("false")));
        if (!confirmed) co_return;
        for (int i = 0; i < notAllowed; ++i) onNotAllowed();
        if (allFail) onError();
        else if (!failures.empty()) onPartialFailure(failures);
    }

    QSet<QString> unusableFoldersForPicker(const std::vector<CredentialElementStatePtr>& elements) override {
        QStringList ids;
        for (const auto& element : elements) ids.append(element->id());
        calls.append(QStringLiteral("unusableFoldersForPicker:") + ids.join(QLatin1Char(',')));
        return unusable;
    }

    AccessLevel accessLevel(const QString& elementId) override {
        calls.append(QStringLiteral("accessLevel:") + elementId);
        return levels.value(elementId.section(QLatin1Char('/'), 0, 0), OwnerAccess);
    }

    QStringList calls;
    bool moveFails = false;
    std::shared_ptr<TessarynException> moveUnfinished;
    // Given: the deletion waits for it before answering anything.
    testsupport::Gate* gate = nullptr;
    bool totpForbidden = false;
    int notAllowed = 0;
    bool allFail = false;
    DeletionFailures failures;
    QSet<QString> unusable;
    QHash<QString, AccessLevel> levels;
};

class ScopedCredentialSelectionStories {
public:
    std::shared_ptr<RecordingCredentialSelectionStories> stories = std::make_shared<RecordingCredentialSelectionStories>();

private:
    ScopedStoryInterface<CredentialSelectionStories> m_registration{stories};
};
