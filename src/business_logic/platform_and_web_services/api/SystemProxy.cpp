/*
 * Settles which proxy text applies to an address from two sources: a manual text kept in the
 * settings and the environment's text, cached per origin. getProxyForUrl does the waiting work and
 * fills m_manualProxy and m_proxyByOrigin, while findProxy answers at once from those two fields.
 * An origin therefore has to go through getProxyForUrl or computeUrlProxyFromSystemSettings before
 * findProxy can give its environment proxy. getProxyForUrl and saveManualProxyConfig publish the
 * resulting state with setValue.
 */
#include "business_logic/platform_and_web_services/api/SystemProxy.h"

#include "business_logic/platform_and_web_services/api/ProxyTextFactory.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferenceKeys.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/services/SafeUri.h"
#include "business_logic/services/foundation/ErrorReporter.h"

namespace {

// An address that names no server ("https://" alone): always direct.
bool namesNoHost(const QUrl& uri) {
    return uri.host().isEmpty();
}

}  // namespace

SystemProxy::SystemProxy(DeploymentSettings deployment, EnvironmentReader environment)
    : ObservableValue<ProxyConfigValue>(ProxyConfigValue{}, QStringLiteral("SystemProxy")),
      m_deployment(std::move(deployment)),
      m_environment(std::move(environment)) {}

QString SystemProxy::personalOrigin() const {
    return getSafeOrigin(m_deployment.personalServiceOriginUrl());
}

QString SystemProxy::detectedForPersonalOrigin() const {
    return m_proxyByOrigin.value(personalOrigin(), directProxyText());
}

QCoro::Task<QString> SystemProxy::getProxyForUrl(std::optional<QUrl> uri) {
    if (uri && namesNoHost(*uri)) co_return directProxyText();
    // GCC 12 moves from the operand of co_return even when it is not a local
    // variable: answers are copied into locals first, so that the kept texts
    // stay as they are.
    if (uri) {
        const auto found = m_proxyByOrigin.constFind(getSafeOrigin(*uri));
        if (found != m_proxyByOrigin.cend()) {
            QString known = *found;
            co_return known;
        }
    }
    // A call without an address has skipped the lookup above, so it reads the settings, works out
    // the personal origin again and publishes.
    const QUrl target = uri.value_or(m_deployment.personalServiceOriginUrl());

    std::optional<QString> manual;
    try {
        manual = co_await SimpleStorage::get<QString>(QString::fromLatin1(PreferenceKeys::kManualProxyConfig));
    } catch (...) {
        // One unreadable settings file must not stop every request: go on
        // without a manual proxy.
        LocalLogger::shared().tryWrite(QStringLiteral("SystemProxy.getProxyForUrl could not read the manual proxy: ") +
                                       describeException(std::current_exception()));
    }
    // An empty saved text counts as no manual proxy, so m_manualProxy is either unset or holds
    // some text.
    if (manual && !manual->isEmpty()) m_manualProxy = *manual;
    else m_manualProxy.reset();

    // This goes before setValue, whose argument reads the map: on the first call for the personal
    // origin the published value would otherwise say "DIRECT".
    computeUrlProxyFromSystemSettings(target);
    setValue(ProxyConfigValue{detectedForPersonalOrigin(), manual, proxyError()});

    QString inForce = m_manualProxy ? *m_manualProxy : m_proxyByOrigin.value(getSafeOrigin(target), directProxyText());
    co_return inForce;
}

void SystemProxy::computeUrlProxyFromSystemSettings(const QUrl& uri) {
    if (namesNoHost(uri)) return;
    m_proxyByOrigin.insert(getSafeOrigin(uri), joinProxyEntries(environmentProxyText(uri, m_environment)));
}

QString SystemProxy::findProxy(const QUrl& uri) const {
    if (namesNoHost(uri)) return directProxyText();
    if (m_manualProxy && !m_manualProxy->isEmpty()) return *m_manualProxy;
    const QString text = m_proxyByOrigin.value(getSafeOrigin(uri), directProxyText());
    return text.isEmpty() ? directProxyText() : text;
}

std::optional<QString> SystemProxy::proxyError() const {
    const auto found = m_errorByOrigin.constFind(personalOrigin());
    if (found == m_errorByOrigin.cend()) return std::nullopt;
    return *found;
}

QCoro::Task<> SystemProxy::saveManualProxyConfig(QString text) {
    const QString detected = detectedForPersonalOrigin();
    // The comparison is exact: with "PROXY p:8080" detected, "proxy p:8080" is stored as a manual
    // proxy.
    const std::optional<QString> manual =
        (text == detected || text.isEmpty()) ? std::nullopt : std::optional<QString>(text);
    // The write is awaited first: if it throws, the two lines below do not run and the earlier
    // proxy stays in force.
    co_await SimpleStorage::set<QString>(QString::fromLatin1(PreferenceKeys::kManualProxyConfig), manual);
    m_manualProxy = manual;
    setValue(ProxyConfigValue{detected, manual, proxyError()});
}
