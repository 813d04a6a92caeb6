#pragma once

// Helpers of the screens' tests: the language for a scope, a shown and active
// window, pixels of a grabbed widget, and the fake shell services registered.

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/services/ShellServices.h"
#include "gui/services/StoryInterface.h"
#include "support/AsyncTestSupport.h"
#include "support/gui/RecordingShellServices.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace guitest {

// Installs a language for the scope; English afterwards.
class ScopedLanguage {
public:
    explicit ScopedLanguage(AppLanguage language) { AppLocalizations::install(language); }
    ~ScopedLanguage() { AppLocalizations::install(AppLanguage::english); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;
};

// Shows the window at its size and makes it the active one (focus goes there).
inline void showActive(QWidget& window, QSize size = QSize(960, 640)) {
    window.resize(size);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    testsupport::spinUntil([&] { return window.isActiveWindow(); });
    testsupport::drainEvents();
}

inline QColor pixel(QWidget& widget, QPoint point) {
    const QImage image = widget.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(qRound(point.x() * ratio), qRound(point.y() * ratio)));
}

// Colours equal within tolerance on each channel.
inline bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The recording shell services for a scope, the loader hidden before and after.
class ScopedShellFakes {
public:
    ScopedShellFakes() { hideLoader(); }
    ~ScopedShellFakes() { hideLoader(); }
    RecordingShellServices& shell() { return *m_shell; }

private:
    std::shared_ptr<RecordingShellServices> m_shell = std::make_shared<RecordingShellServices>();
    ScopedStoryInterface<ShellServices> m_registration{m_shell};
};

}  // namespace guitest
