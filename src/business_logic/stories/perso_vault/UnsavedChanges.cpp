/*
 * Keeps a queue of changes per log, stamped from one process-wide counter, so marks rise from
 * front to back. Noting appends, a landed write trims the front, and taking back empties the log
 * and records the failure. A log with nothing unsaved has no entry, which the key lookups rely on.
 */
#include "business_logic/stories/perso_vault/UnsavedChanges.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Every change of the process gets the next mark (UI thread only).
UnsavedChanges::Mark g_nextMark = 1;

}  // namespace

// Does not advance the counter: the next change noted gets this very mark, hence >= for "since"
// and < for "written".
UnsavedChanges::Mark UnsavedChanges::now() { return g_nextMark; }

void UnsavedChanges::note(const QString& log, std::vector<TessarynEvent> events) {
    if (events.empty()) return;
    m_logs[log].push_back(Change{g_nextMark++, std::move(events)});
}

void UnsavedChanges::written(const QString& log, Mark written) {
    const auto found = m_logs.find(log);
    if (found == m_logs.end()) return;
    // With marks 3, 5 and 8, a write taken at 5 drops only 3: change 5 was noted after its content
    // was taken.
    std::deque<Change>& changes = found->second;
    while (!changes.empty() && changes.front().mark < written) changes.pop_front();
    if (changes.empty()) m_logs.erase(found);
}

bool UnsavedChanges::holdsSince(const QString& log, Mark since) const {
    const auto found = m_logs.find(log);
    if (found == m_logs.end()) return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [since](const Change& change) { return change.mark >= since; });
}

std::vector<QString> UnsavedChanges::logs() const {
    std::vector<QString> logs;
    logs.reserve(m_logs.size());
    for (const auto& entry : m_logs) logs.push_back(entry.first);
    return logs;
}

std::vector<TessarynEvent> UnsavedChanges::takeBack(const QString& log, std::exception_ptr failure) {
    std::vector<TessarynEvent> events;
    const auto found = m_logs.find(log);
    if (found == m_logs.end()) return events;
    for (Change& change : found->second) {
        // Shared by all logs, so taking back an older log must not lower it.
        m_lastTakenBack = std::max(m_lastTakenBack, change.mark);
        if (events.empty()) {
            events = std::move(change.events);
        } else {
            std::move(change.events.begin(), change.events.end(), std::back_inserter(events));
        }
    }
    m_logs.erase(found);
    m_takeBackFailure = std::move(failure);
    return events;
}

std::exception_ptr UnsavedChanges::takenBackSince(Mark since) const {
    if (!m_takeBackFailure || m_lastTakenBack < since) return nullptr;
    return m_takeBackFailure;
}

void UnsavedChanges::forget(const QString& log) { m_logs.erase(log); }

void UnsavedChanges::clear() {
    m_logs.clear();
    // The process-wide counter keeps running, so marks already held stay comparable.
    m_lastTakenBack = 0;
    m_takeBackFailure = nullptr;
}
