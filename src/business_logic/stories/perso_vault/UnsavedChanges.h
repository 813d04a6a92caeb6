#pragma once

// The changes the user made in a personal vault (the events an edit, a
// deletion, a move, a creation or an import queued) that no write of their
// log's file holds yet. A change is saved once a write of its log lands; one
// that cannot be written (a full disk, a read-only file system) is taken back
// out of its queue, so that what the screens show and what the stories tell
// is what the file holds, and nothing told as failed is sent later.
//
// Marks order the changes of every vault and log of the process: a change
// noted after mark m is "since m", and a write whose content was taken at mark
// w holds every change of its log noted before w. A story takes a mark before
// it queues anything, then saves what it queued since (and learns that one of
// its changes was taken back by another save in between).
//
// One record per vault engine, keyed by log (empty: the vault's own queue, or
// a shared vault's id). UI thread only.

#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <vector>

class UnsavedChanges {
public:
    using Mark = uint64_t;

    // The mark of this moment: changes noted from now on are since it.
    static Mark now();

    // Events of one change just queued in the log, in their order.
    void note(const QString& log, std::vector<TessarynEvent> events);
    // A write of the log landed with the content taken at mark `written`:
    // the changes noted before it are saved.
    void written(const QString& log, Mark written);
    // Whether the log holds changes not yet written, noted since the mark
    // (any at all with holds).
    bool holdsSince(const QString& log, Mark since) const;
    bool holds(const QString& log) const { return m_logs.contains(log); }
    // The logs holding changes not yet written, in key order.
    std::vector<QString> logs() const;
    // Takes every change of the log not yet written out of the record (its
    // events, in the order noted) and remembers the failure that took them
    // back for takenBackSince.
    std::vector<TessarynEvent> takeBack(const QString& log, std::exception_ptr failure);
    // The failure that took back a change noted since the mark, or null.
    std::exception_ptr takenBackSince(Mark since) const;
    // Forgets the log's changes (its queue is gone: a lock, a shared vault dropped).
    void forget(const QString& log);
    // Forgets everything (the vault locked).
    void clear();

private:
    struct Change {
        Mark mark;
        std::vector<TessarynEvent> events;
    };
    std::map<QString, std::deque<Change>> m_logs;
    // The latest change taken back and the failure that did it.
    Mark m_lastTakenBack = 0;
    std::exception_ptr m_takeBackFailure;
};
