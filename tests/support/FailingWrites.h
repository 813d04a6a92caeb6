#pragma once

// Writes of the application's files that fail with a system error (ENOSPC,
// EROFS...), through the writers' test seam (FileWriteFaults): a full or
// read-only data directory without mounting one. While an object lives its
// rules apply; each rule names a file ("v6-…"), the error, and how many of
// that file's writes go through first (every later one fails). Writes are
// counted per file, with the threads that asked.
//
//     testsupport::FailingWrites disk;
//     disk.fail(QStringLiteral("v6-settings.json"), ENOSPC);      // every write
//     disk.fail(QStringLiteral("v6-vault1.DATA.txt"), EROFS, 1);  // from the second on
//     disk.failAfterWriteOf(QStringLiteral("v6-vault1.DATA.txt"), QStringLiteral("v6-settings.json"), ENOSPC);

#include "business_logic/platform_and_web_services/local_filesystem/FileWriteFaults.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace testsupport {

class FailingWrites {
public:
    FailingWrites() : m_state(std::make_shared<State>()) {
        FileWriteFaults::setWriteFaultsForTests([state = m_state](const QString& fileName) { return state->ask(fileName); });
    }
    ~FailingWrites() { FileWriteFaults::setWriteFaultsForTests({}); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    // The writes of fileName after the first `after` ones (counted from now)
    // fail with error.
    void fail(const QString& fileName, int error, int after = 0) {
        std::lock_guard lock(m_state->mutex);
        m_state->rules[fileName] = Rule{error, m_state->asked[fileName] + after, {}};
    }
    // The writes of fileName fail with error once a write of `first` was
    // asked for (from now on): a failure at a later step of a story.
    void failAfterWriteOf(const QString& first, const QString& fileName, int error) {
        std::lock_guard lock(m_state->mutex);
        m_state->rules[fileName] = Rule{error, 0, std::make_pair(first, m_state->asked[first])};
    }
    // Every write goes through again (space freed, the file system writable).
    void clear() {
        std::lock_guard lock(m_state->mutex);
        m_state->rules.clear();
    }
    // Writes of fileName asked so far, failed so far, and those asked from thread.
    int asked(const QString& fileName) const {
        std::lock_guard lock(m_state->mutex);
        return m_state->asked[fileName];
    }
    int failed(const QString& fileName) const {
        std::lock_guard lock(m_state->mutex);
        return m_state->failed[fileName];
    }
    int askedFrom(const QString& fileName, std::thread::id thread) const {
        std::lock_guard lock(m_state->mutex);
        int n = 0;
        for (const auto& [name, id] : m_state->askers) n += name == fileName && id == thread ? 1 : 0;
        return n;
    }

private:
    struct Rule {
        int error;
        int from;   // the number of writes of the file after which it fails
        // A file whose writes, beyond that count, open the rule.
        std::optional<std::pair<QString, int>> after;
    };
    struct State {
        std::mutex mutex;
        std::map<QString, Rule> rules;
        std::map<QString, int> asked;
        std::map<QString, int> failed;
        std::vector<std::pair<QString, std::thread::id>> askers;

        int ask(const QString& fileName) {
            std::lock_guard lock(mutex);
            const int number = asked[fileName]++;
            askers.emplace_back(fileName, std::this_thread::get_id());
            const auto rule = rules.find(fileName);
            if (rule == rules.end() || number < rule->second.from) return 0;
            if (rule->second.after && asked[rule->second.after->first] <= rule->second.after->second) return 0;
            ++failed[fileName];
            return rule->second.error;
        }
    };
    std::shared_ptr<State> m_state;
};

}  // namespace testsupport
