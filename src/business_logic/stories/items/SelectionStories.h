#pragma once

// What the selection bar of the vault screen asks of the selected elements:
// delete them all, or move them all into one folder. Both work element by
// element without synchronising or rebuilding the state, keep going past the
// failures of single elements (the system's own errors, reported under the
// story's name), synchronise once at the end and leave the selection mode
// when they end normally. Any other failure ends the story through onError()
// with the loader hidden and the indicator at failure; what was already
// queued stays queued for the next synchronisation.

#include "business_logic/business_to_ui_model/CredentialElementState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/stories/StoryRunner.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// One element of a multiple deletion that was not deleted, and why (one of
// the system's own errors, TessarynException).
struct DeletionFailure {
    CredentialElementStatePtr element;
    std::exception_ptr error;
    // The error's text.
    QString message;
};
// In the order of the selection.
using DeletionFailures = std::vector<DeletionFailure>;

class SelectionStories {
public:
    using OnSuccess = story::OnSuccess;
    using AskConfirmation = story::AskConfirmation;
    using OnPartialFailure = std::function<void(const DeletionFailures& failures)>;
    // Given the selected elements; completes with the folder chosen, or none.
    using PickTargetFolder = std::function<QCoro::Task<std::shared_ptr<const FolderForDisplay>>(
        std::vector<CredentialElementStatePtr> selection)>;

    // Logged "storyDeleteSelected". An internet account with a one-time key in
    // the selection: onTotpForbidden() and nothing deleted, nothing asked.
    // Then the confirmation; each element the user does not own calls
    // onNotAllowed() and stays. A connector account whose partner does not
    // delete it stays in the vault as a failure entry. When every element
    // failed (an empty selection included): onError(), no synchronisation, the
    // selection kept. Otherwise onPartialFailure(failures) when some failed,
    // one synchronisation (the full one when a selected element lies in a
    // shared vault), the selection mode left; no success callback.
    static QCoro::Task<> storyDeleteSelected(AskConfirmation askConfirmation, OnSuccess onTotpForbidden,
                                             OnSuccess onNotAllowed, OnPartialFailure onPartialFailure,
                                             OnSuccess onError);

    // Logged "storyMoveSelected". Asks the folder; a folder of a shared vault
    // the user cannot write to fails the story ("User selected a folder he
    // does not own."). An element the user does not own moves only inside its
    // own shared vault (otherwise skipped without a word). An element that
    // crosses into or out of a shared vault is copied first; the copies are
    // sent to the target's log (sendGatheredCopies), and the sources deleted
    // when the copies land (MovedCopies.h). Then the selection mode left, one
    // synchronisation, onSuccess(). Copies refused or not saved keep the
    // sources and the selection; copies kept for the next synchronisation, or
    // sources whose deletion could not be sent, end the story once the
    // selection mode is left: these go to onMoveUnfinished(e) (its message
    // says which), the other failures to onError().
    static QCoro::Task<> storyMoveSelected(PickTargetFolder pickTargetFolder, OnSuccess onSuccess, OnSuccess onError,
                                           story::OnTypedError onMoveUnfinished = nullptr);
};
