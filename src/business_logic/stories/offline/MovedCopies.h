#pragma once

// A move between two vaults (the personal vault and its shared vaults, a Pro
// vault and its shared vaults) is a copy queued in the target under a new id,
// then the source deleted. How the copies stand once the target was
// synchronised decides whether the sources go:
//
// - sent: the target's server holds them; the sources go now.
// - keptForNextSynchronisation: the upload failed (no answer, an error before
//   or after the server applied it) but they stay queued in the target and
//   written on this device, so they reach the server with its next
//   synchronisation (an upload that landed unanswered is recognised there):
//   the sources go now as well, and each element is left once.
// - refused: the target refused them or was dropped with them (the user may
//   no longer write there, the shared vault is gone): they will never land,
//   the sources stay.
// - notSaved: they could not be written on this device: taken back out of
//   the target's queue (unless an upload that may have stored them carried
//   them), the sources stay; the write's failure comes with it.

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

class MovedCopies {
public:
    enum Outcome { sent, keptForNextSynchronisation, refused, notSaved };

    MovedCopies(Outcome outcome) : m_outcome(outcome) {}
    // notSaved, with the failure of the write.
    static MovedCopies notSavedBecause(std::exception_ptr writeFailure) {
        MovedCopies copies(notSaved);
        copies.m_writeFailure = std::move(writeFailure);
        return copies;
    }

    Outcome outcome() const { return m_outcome; }
    // The write's failure of notSaved copies (null otherwise).
    const std::exception_ptr& writeFailure() const { return m_writeFailure; }
    bool operator==(Outcome outcome) const { return m_outcome == outcome; }

private:
    Outcome m_outcome;
    std::exception_ptr m_writeFailure;
};

// The error that tells the user how a move ended when it was not done at once:
// MoveFinishedAtNextSynchronisationException when the copies were kept (or the
// deletion of the sources could not be sent), MoveRefusedElementKeptException
// or MoveNotSavedElementKeptException (with the system's reason of the write
// that failed, when the machine refused it) when the sources stay; null for copies
// sent and sources deleted.
std::exception_ptr unfinishedMoveError(MovedCopies copies, bool sourcesDeletionSent);

// True for the three errors of unfinishedMoveError.
bool isUnfinishedMoveError(const std::exception_ptr& error);

// True when the sources are to be deleted (the copies sent or kept).
inline bool movedCopiesLand(MovedCopies copies) {
    return copies == MovedCopies::sent || copies == MovedCopies::keptForNextSynchronisation;
}

// The end of a move between two vaults once its copies were sent: the
// sources deleted by deleteSources (which synchronises their log) when the
// copies land, then the move's outcome raised when it was not done at once
// (unfinishedMoveError). A deletion that cannot be sent stays queued in the
// source's log for its next synchronisation; its failure is reported under
// reportContext when one is given (otherwise the synchronisation that failed
// reported it).
QCoro::Task<> finishMoveAcrossVaults(MovedCopies copies, std::function<QCoro::Task<>()> deleteSources,
                                     QString reportContext = {});
