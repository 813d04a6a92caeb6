/*
 * Asks a Wayland compositor to activate a window through the xdg-activation protocol.
 * WindowActivation::activate sends the request at once for an exposed window; otherwise it leaves
 * an ActivationWhenExposed filter on the window, which sends it at the first exposure. Both paths
 * use the single XdgActivation object, which binds the protocol on its own event queue and obtains
 * a token when the caller has none. A true result means the request was sent or put off, not that
 * the compositor granted it.
 */
#include "business_logic/platform_and_web_services/platform/WindowActivation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>
#include "xdg-activation-v1-client-protocol.h"

#include <cstring>

namespace {

bool activationRunsOnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// The compositor's xdg-activation, reached through the application's own
// connection on an event queue of this object's (the toolkit's dispatching
// never sees its events). Lives as long as the application object.
class XdgActivation final : public QObject {
public:
    static XdgActivation* instance() {
        static QPointer<XdgActivation> activation;
        // The QPointer clears itself when the application object deletes its child, so a later
        // application gets a fresh object. Off Wayland nothing is created and callers get nullptr.
        if (!activation && qApp && activationRunsOnWayland()) activation = new XdgActivation(qApp);
        return activation.data();
    }

    bool available() const { return m_manager != nullptr; }

    bool activate(QWindow* window, const QString& token) {
        if (!m_manager || !window) return false;
        auto* surface = static_cast<wl_surface*>(
            QGuiApplication::platformNativeInterface()->nativeResourceForWindow(QByteArrayLiteral("surface"), window));
        if (!surface) return false;
        // A token from the caller is used as it is; an empty one costs blocking round trips to the
        // compositor in newToken.
        const QByteArray used = token.isEmpty() ? newToken(surface) : token.toUtf8();
        if (used.isEmpty()) return false;
        xdg_activation_v1_activate(m_manager, used.constData(), surface);
        // Requests sit in the client's buffer until flushed; without this the activation could
        // wait for the next unrelated write.
        wl_display_flush(m_display);
        return true;
    }

private:
    explicit XdgActivation(QObject* parent) : QObject(parent) {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        m_display = native ? static_cast<wl_display*>(native->nativeResourceForIntegration(QByteArrayLiteral("wl_display")))
                           : nullptr;
        // Each early return leaves m_manager null, so available() and activate() answer false; the
        // object stays and the binding is not tried again.
        if (!m_display) return;
        m_queue = wl_display_create_queue(m_display);
        auto* display = static_cast<wl_display*>(wl_proxy_create_wrapper(m_display));
        if (!m_queue || !display) return;
        // Proxies inherit the queue of the object that creates them. Setting it on a wrapper moves
        // the registry, and what is bound from it, to m_queue while the toolkit's display keeps
        // its own.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display), m_queue);
        m_registry = wl_display_get_registry(display);
        wl_proxy_wrapper_destroy(display);
        if (!m_registry) return;
        // Static because libwayland keeps the pointer to the listener instead of copying it.
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<XdgActivation*>(data);
                if (!self->m_manager && std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
                    self->m_manager = static_cast<xdg_activation_v1*>(
                        wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
                }
            },
            [](void*, wl_registry*, uint32_t) {},
        };
        wl_registry_add_listener(m_registry, &listener, this);
        // Blocks until the compositor has announced its globals, so m_manager is settled when the
        // constructor ends: bound, or null if the protocol is not offered.
        wl_display_roundtrip_queue(m_display, m_queue);
    }

    ~XdgActivation() override {
        // Proxies go before the queue they are attached to. The display belongs to the toolkit and
        // is not closed here.
        if (m_manager) xdg_activation_v1_destroy(m_manager);
        if (m_registry) wl_registry_destroy(m_registry);
        if (m_queue) wl_event_queue_destroy(m_queue);
    }

    // A token asked for the surface now, without an input event behind it;
    // empty when the compositor gives none.
    QByteArray newToken(wl_surface* surface) {
        xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(m_manager);
        if (!request) return {};
        QByteArray token;
        // Copies the text, which libwayland frees after the handler returns. The data pointer is
        // newToken's local variable, valid because the request is destroyed before that function
        // returns.
        static const xdg_activation_token_v1_listener listener = {
            [](void* data, xdg_activation_token_v1*, const char* given) { *static_cast<QByteArray*>(data) = given; },
        };
        xdg_activation_token_v1_add_listener(request, &listener, &token);
        xdg_activation_token_v1_set_surface(request, surface);
        const QString appId = QGuiApplication::desktopFileName();
        if (!appId.isEmpty()) xdg_activation_token_v1_set_app_id(request, appId.toUtf8().constData());
        xdg_activation_token_v1_commit(request);
        // The compositor answers the commit before the round trip's end.
        for (int round = 0; round < 3 && token.isEmpty(); ++round) {
            // A negative result is a connection error, so further rounds are pointless; the token
            // stays empty and activate() returns false.
            if (wl_display_roundtrip_queue(m_display, m_queue) < 0) break;
        }
        xdg_activation_token_v1_destroy(request);
        return token;
    }

    wl_display* m_display = nullptr;
    wl_event_queue* m_queue = nullptr;
    wl_registry* m_registry = nullptr;
    xdg_activation_v1* m_manager = nullptr;
};

// Activates its window once the window shows on the screen, then goes.
class ActivationWhenExposed final : public QObject {
public:
    // The window is the parent, so a window destroyed before it is ever exposed takes the waiting
    // activation with it.
    ActivationWhenExposed(QWindow* window, QString token) : QObject(window), m_token(std::move(token)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        // Expose events also arrive when a window stops being visible, hence the second condition.
        if (event->type() == QEvent::Expose && window->isExposed()) {
            // Removed at once because deleteLater() acts later, and another expose event before
            // then would activate a second time.
            window->removeEventFilter(this);
            if (XdgActivation* activation = XdgActivation::instance()) activation->activate(window, m_token);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_token;
};

}  // namespace

bool WindowActivation::available() {
    const XdgActivation* activation = XdgActivation::instance();
    return activation && activation->available();
}

bool WindowActivation::activate(QWindow* window, const QString& token) {
    XdgActivation* activation = XdgActivation::instance();
    if (!window || !activation || !activation->available()) return false;
    if (!window->isExposed()) {
        // One activation waits: the latest request's.
        static QPointer<ActivationWhenExposed> waiting;
        // Shared by all windows: a new request drops the earlier one and its token, even if that
        // was for another window. Deleting null is harmless.
        delete waiting.data();
        waiting = new ActivationWhenExposed(window, token);
        return true;
    }
    return activation->activate(window, token);
}
