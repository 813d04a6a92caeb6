/*
 * Ends a move between vaults by turning the state of its copies into a deletion of the sources
 * and, where needed, an error for the caller. finishMoveAcrossVaults deletes first, then asks
 * unfinishedMoveError for the result, which depends on both the copies' outcome and whether that
 * deletion went through. Errors travel as exception pointers and are rethrown to find their type.
 */
#include "business_logic/stories/offline/MovedCopies.h"

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/services/foundation/ErrorReporter.h"

namespace {

// The system's reason of a write the machine refused; none for any other failure.
std::optional<QString> movedCopiesRefusalReason(const std::exception_ptr& writeFailure) {
    // Rethrowing a null exception pointer is undefined, so this check has to come first.
    if (!writeFailure) return std::nullopt;
    try {
        std::rethrow_exception(writeFailure);
    } catch (const StorageWriteException& refused) {
        return refused.reason();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::exception_ptr unfinishedMoveError(MovedCopies copies, bool sourcesDeletionSent) {
    switch (copies.outcome()) {
        case MovedCopies::refused: return std::make_exception_ptr(MoveRefusedElementKeptException());
        case MovedCopies::notSaved:
            return std::make_exception_ptr(
                MoveNotSavedElementKeptException(movedCopiesRefusalReason(copies.writeFailure())));
        case MovedCopies::keptForNextSynchronisation:
            return std::make_exception_ptr(MoveFinishedAtNextSynchronisationException());
        case MovedCopies::sent: break;
    }
    // Reached only for sent copies: the target has them, but the sources' deletion is still to be
    // synchronised.
    if (!sourcesDeletionSent) return std::make_exception_ptr(MoveFinishedAtNextSynchronisationException());
    return nullptr;
}

bool isUnfinishedMoveError(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const MoveFinishedAtNextSynchronisationException&) {
        return true;
    } catch (const MoveRefusedElementKeptException&) {
        return true;
    } catch (const MoveNotSavedElementKeptException&) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<> finishMoveAcrossVaults(MovedCopies copies, std::function<QCoro::Task<>()> deleteSources,
                                     QString reportContext) {
    bool deletionSent = false;
    // For refused or notSaved copies deleteSources is never called; deletionSent stays false, but
    // unfinishedMoveError returns on the outcome before reading it.
    if (movedCopiesLand(copies)) {
        try {
            auto deleting = deleteSources();
            co_await std::move(deleting);
            deletionSent = true;
        } catch (...) {
            // The exception stops here; the caller sees it as
            // MoveFinishedAtNextSynchronisationException, because deletionSent is still false.
            if (!reportContext.isEmpty()) reportCurrentException(reportContext);
        }
    }
    if (const std::exception_ptr unfinished = unfinishedMoveError(copies, deletionSent)) {
        std::rethrow_exception(unfinished);
    }
}
