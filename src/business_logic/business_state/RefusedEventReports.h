#pragma once

// The refused events of one personal vault already reported in this run. A
// refused event (a kind that cannot stand in the log it was found in) is
// skipped by the replay and reported; the vault's orchestrator keeps one of
// these for the whole run and hands it to every rebuild, so that an event
// refused again at each rebuild is reported once. Safe to use from several
// threads.

#include <QSet>
#include <QString>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>

class RefusedEventReports {
public:
    // Reports an EventRefusedException with the refusal's text (empty for a
    // refusal without one), the event's kind ("eventType") and its position in
    // its log ("position"), and for a shared vault's log the shared vault's id
    // ("sharedVaultId"), unless that event was reported before. Nothing of the
    // event's content is reported.
    void report(const QString& message, const std::optional<QString>& sharedVaultId, std::size_t position,
                std::string_view tag);

    // How many distinct refused events were reported.
    std::size_t count() const;

private:
    mutable std::mutex m_mutex;
    QSet<QString> m_reported;
};
