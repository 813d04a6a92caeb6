#pragma once

// Remembers which keys were already seen during this run of the program, so
// that a problem met again at every recomputation (a folder cycle, a bad
// address) is reported once instead of flooding the log and the crash reports.
// Thread-safe; keys are never forgotten.

#include <QSet>
#include <QString>

#include <mutex>

class OncePerRun {
public:
    // True the first time this key is given, false afterwards.
    bool firstTime(const QString& key) {
        std::lock_guard lock(m_mutex);
        if (m_seen.contains(key)) return false;
        m_seen.insert(key);
        return true;
    }

private:
    std::mutex m_mutex;
    QSet<QString> m_seen;
};
