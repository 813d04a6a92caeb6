/*
 * Turns each list of active connections from the source into one observable boolean, and runs a
 * second set of callbacks on the step from offline to online. A change is logged first, then
 * published to the ordinary subscribers through setValue, and only then compared with the previous
 * change. The restored callbacks therefore run when value() already says online. Their list stays
 * sorted by id, which the walk over it relies on.
 */
#include "business_logic/business_state/app_indicators/TessarynConnectivity.h"

#include "business_logic/business_state/UiThread.h"
#include "business_logic/business_state/app_indicators/NetworkManagerConnectivitySource.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <algorithm>
#include <utility>

namespace {

void writeConnectivityLogLine(const QString& text) { LocalLogger::shared().tryWrite(text); }

}  // namespace

TessarynConnectivity::TessarynConnectivity(std::unique_ptr<ConnectivitySource> source, LogWriter log)
    : ObservableValue<bool>(true, QStringLiteral("connectivity")),
      m_log(log ? std::move(log) : LogWriter(writeConnectivityLogLine)), m_source(std::move(source)) {
    // Started in the constructor's body, once every member exists, because the callback uses m_log
    // and m_restored through this. With a null source nothing is started and the value keeps its
    // initial true.
    if (m_source) m_source->start([this](const QList<ConnectionKind>& kinds) { onConnectivityChanged(kinds); });
}

TessarynConnectivity::~TessarynConnectivity() = default;

TessarynConnectivity::ListenerId TessarynConnectivity::addConnectivityRestoredListener(RestoredListener listener) {
    assertUiThread();
    // Ids count up from 1 and are not reused, so appending keeps m_restored sorted and an old id
    // cannot remove a newer listener.
    const ListenerId id = ++m_lastId;
    m_restored.push_back(RestoredEntry{id, std::move(listener)});
    return id;
}

void TessarynConnectivity::removeConnectivityRestoredListener(ListenerId id) {
    assertUiThread();
    std::erase_if(m_restored, [id](const RestoredEntry& entry) { return entry.id == id; });
}

bool TessarynConnectivity::isOnline(const QList<ConnectionKind>& kinds) {
    return std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind kind) {
        return kind == ConnectionKind::ethernet || kind == ConnectionKind::wifi || kind == ConnectionKind::mobile ||
               kind == ConnectionKind::vpn;
    });
}

void TessarynConnectivity::onConnectivityChanged(const QList<ConnectionKind>& kinds) {
    assertUiThread();
    m_log(QStringLiteral("connectivityChange ") + toString(kinds));
    const bool online = isOnline(kinds);
    setValue(online);
    // The optional is empty before the first change, and an empty optional does not equal false.
    // So a first [wifi] runs nothing, while [none] followed by [wifi] runs the listeners once, and
    // a further [wifi, vpn] does not run them again.
    if (m_previousIsOnline == false && online) runRestoredListeners();
    m_previousIsOnline = online;
}

void TessarynConnectivity::runRestoredListeners() {
    // Over the live list, by position: a listener may add entries (appended,
    // with larger ids: they run too) or remove some (itself included). After
    // each call the walk goes on with the first entry whose id is larger than
    // the one just called, wherever the list has moved it.
    std::size_t position = 0;
    while (position < m_restored.size()) {
        const ListenerId id = m_restored[position].id;
        const RestoredListener listener = m_restored[position].listener;  // the entry may go while it runs
        try {
            listener();
        } catch (...) {
            reportException(std::current_exception(), QStringLiteral("TessarynConnectivity.connectivityRestoredListeners"));
        }
        // Example: with ids 1, 2, 3, listener 2 removes 1 and itself, leaving [3]. The search for
        // an id above 2 gives position 0, so 3 runs next; adding one to the old position 1 would
        // have ended the loop without it.
        position = static_cast<std::size_t>(
            std::upper_bound(m_restored.begin(), m_restored.end(), id,
                             [](ListenerId value, const RestoredEntry& entry) { return value < entry.id; }) -
            m_restored.begin());
    }
}

TessarynConnectivity& connectivity() {
    static TessarynConnectivity instance(std::make_unique<NetworkManagerConnectivitySource>());
    return instance;
}
