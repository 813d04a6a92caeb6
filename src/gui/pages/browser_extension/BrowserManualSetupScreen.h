#pragma once

// The set-up of one browser's extension, pushed by the list of installed
// browsers as the route "BrowserManualSetupScreen"; it answers true when the
// set-up succeeded (false from its back arrow, none when it is removed).
//
// After its first frame it starts the set-up:
// - quickSetupAllowed (an unlisted browser only): the quick link is asked
//   for and shown to be opened or copied (the copy is sensitive: the link
//   holds the session's key); the screen closes with true when that
//   browser's extension first connects;
// - otherwise the strengthened set-up: a 6-digit code shown as "123  456",
//   and for a listed browser the button that opens it on the set-up link
//   (ignored for 5 seconds after each press), for an unlisted one the
//   set-up link (no key) to open or copy.
// The body follows the set-up's step; the code disappears once the step is
// timerExpired or hackDetected, the failure steps are written in red. When
// the screen goes, the set-up is reset (browserSetupResetOnPageQuit, once).
//
// FallbackUrlCopyPasting: the explanation, the link as a one-line text button
// (elided, the whole link in its tooltip, pressed: opened in the default
// browser) and its copy button; at most 400 wide. The link is shown as plain text.

#include "business_logic/external_models/browsers/BrowserApp.h"
#include "business_logic/services/foundation/AppTimer.h"
#include "gui/app/Route.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class ClipboardButton;
class QVBoxLayout;
class UseBrowserSetupStep;
enum class BrowserSetupSteps;

class FallbackUrlCopyPasting : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximumWidth = 400;
    // sensitive: the link holds a secret (its copy is marked and cleared).
    FallbackUrlCopyPasting(const QString& link, bool sensitive, QWidget* parent = nullptr);

    QPushButton* linkButton() const { return m_link; }
    ClipboardButton* copyButton() const { return m_copy; }

private:
    QPushButton* m_link;
    ClipboardButton* m_copy;
};

class BrowserManualSetupScreen : public Route {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kButtonGuard{5};

    BrowserManualSetupScreen(BrowserApp browser, bool quickSetupAllowed, QWidget* parent = nullptr);
    ~BrowserManualSetupScreen() override;

    // The code as shown ("123  456"); the first three digits, two spaces, the rest.
    static QString displayedCode(const QString& code);
    // The text of a step (empty for those without one) and whether it is a failure.
    static QString stepText(BrowserSetupSteps step);
    static bool isFailureStep(BrowserSetupSteps step);

    BrowserApp browser() const { return m_browser; }
    // What is shown now (null when absent).
    QLabel* codeLabel() const { return m_codeLabel; }
    QLabel* stepLabel() const { return m_stepLabel; }
    QPushButton* activateButton() const { return m_activate; }
    FallbackUrlCopyPasting* linkBlock() const { return m_linkBlock; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void resetSetUpOnce();
    void start();
    QCoro::Task<> startQuick();
    QCoro::Task<> startSecure();
    void activate();
    void rebuild();
    void close(bool result);

    BrowserApp m_browser;
    bool m_quickSetupAllowed;
    UseBrowserSetupStep* m_step;
    std::optional<QString> m_code;
    std::optional<QString> m_link;
    std::unique_ptr<AppTimer> m_guard;
    bool m_resetDone = false;

    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<QLabel> m_codeLabel;
    QPointer<QLabel> m_stepLabel;
    QPointer<QPushButton> m_activate;
    QPointer<FallbackUrlCopyPasting> m_linkBlock;
};

// Installs the browser-extension screens: the screen factory's
// "BrowserManualSetupScreen" (arguments "browser" as BrowserApp,
// "quickSetupAllowed" as bool) and the slot that opens the list of installed
// browsers (BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog).
void registerBrowserExtensionScreens();
