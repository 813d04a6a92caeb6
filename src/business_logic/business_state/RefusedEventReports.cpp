/*
 * Turns a refused event into a text key and passes an EventRefusedException to the error reporter
 * when that key is new. The set of keys is the one shared state, and count() reads its size under
 * the same mutex.
 */
#include "business_logic/business_state/RefusedEventReports.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <QVariantMap>

#include <exception>

void RefusedEventReports::report(const QString& message, const std::optional<QString>& sharedVaultId,
                                 std::size_t position, std::string_view tag) {
    // The view need not end in a zero byte, so its size goes along. The message stays out of the
    // key below: kind "x" at position 3 of the own log gives "own", "3" and "x" on three lines,
    // whatever the text.
    const QString kind = QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size()));
    // The vault's own log and each shared vault's log count positions apart.
    const QString key = (sharedVaultId ? QStringLiteral("shared:") + *sharedVaultId : QStringLiteral("own")) +
                        u'\n' + QString::number(position) + u'\n' + kind;
    {
        // Lookup and insertion share one lock, so of two threads with the same key a single one
        // goes on; the lock is released before reportException runs.
        const std::lock_guard lock(m_mutex);
        if (m_reported.contains(key)) return;
        m_reported.insert(key);
    }
    QVariantMap hints{{QStringLiteral("eventType"), kind},
                      {QStringLiteral("position"), QVariant::fromValue(static_cast<qulonglong>(position))}};
    if (sharedVaultId) hints.insert(QStringLiteral("sharedVaultId"), *sharedVaultId);
    reportException(std::make_exception_ptr(EventRefusedException(message)),
                    sharedVaultId ? QStringLiteral("PersoVaultStateUnlocked.applyShareVaultEvents")
                                  : QStringLiteral("PersoVaultStateUnlocked.applyEvent"),
                    hints);
}

std::size_t RefusedEventReports::count() const {
    const std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(m_reported.size());
}
