/*
 * Runs the set-up of one browser extension and shows its progress. After construction start picks
 * the quick or the secure flow; their story callbacks store the link or the code in m_link and
 * m_code and call rebuild, which draws the whole body again from these two and the current step.
 * The step itself comes from UseBrowserSetupStep, whose changed signal also leads to rebuild.
 * Callbacks can outlive the page, so they hold guarded pointers. Leaving the page resets the
 * set-up exactly once, through hideEvent or the destructor, whichever comes first.
 */
#include "gui/pages/browser_extension/BrowserManualSetupScreen.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/browser_extension/BrowserExtensionHooks.h"
#include "gui/app/Assets.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/browser_extension/BrowserExtensionStatuses.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/BrowserExtensionScreenStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/ElidedLabel.h"
#include "gui/widgets/ValueButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

BrowserExtensionScreenStories& setupStories() { return storyInterface<BrowserExtensionScreenStories>(); }

QLabel* centredText(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(font);
    return label;
}

// A widget of bounded width centred across the layout. Not an aligned item:
// the rows keep the height their wrapped text needs at the width given.
void addCentred(QVBoxLayout* layout, QWidget* widget) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // The stretch of 1000 against 1 and 1 gives the widget nearly the full width until it reaches
    // its maximum; what is left is split between the sides. A body of at most 560 in a width of
    // 800 gets about 120 on each side.
    row->addWidget(widget, 1000);
    row->addStretch(1);
    layout->addLayout(row);
}

// Empties a layout: its widgets (also those of nested layouts) hidden and deleted.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // addCentred puts widgets in nested rows. Deleting such a row would leave its widgets
        // alive, as they belong to the parent widget and not to the layout, so it is emptied
        // first.
        if (QLayout* nested = item->layout()) clearLayout(nested);
        delete item;
    }
}

QString socketServerMissingText() {
    return BrowserManualSetupScreen::tr(
        "Failed to setup socket server. Browser extension communication will not work. Try to restart your computer.");
}

// A push button whose one line of text is cut with an ellipsis at its width.
class ElidedTextButton : public QPushButton {
public:
    // The Ignored width policy lets the layout set the width freely, so a long link can't widen
    // the page. m_full keeps the whole text, because the button's own text may be the shortened
    // one.
    explicit ElidedTextButton(const QString& text) : m_full(text) {
        setText(text);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QSize whole = QPushButton::sizeHint();
        return {std::min(whole.width(), FallbackUrlCopyPasting::kMaximumWidth), whole.height()};
    }
    QSize minimumSizeHint() const override { return {48, QPushButton::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPushButton::resizeEvent(event);
        // The style's label margins: 16 on each side.
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width() - 32));
        // Setting a text asks for a new layout, which may resize the button again, so an unchanged
        // text is left alone.
        if (shown != text()) {
            const QSignalBlocker block(this);
            setText(shown);
        }
    }

private:
    QString m_full;
};

}  // namespace

// The link is kept in two forms: what is shown passes through the external text helpers, while
// opening and copying use the link exactly as given. sensitive affects nothing but the copy
// button, which receives it.
FallbackUrlCopyPasting::FallbackUrlCopyPasting(const QString& link, bool sensitive, QWidget* parent)
    : QWidget(parent) {
    setMaximumWidth(kMaximumWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(centredText(tr("Then open this URL in the targeted browser or click it to open it into your "
                                     "default browser."),
                                  OstrelFont::bodyNormal().font));
    // A push button reads "&" as the mark of a shortcut key, and links often have "&" between
    // their parameters, so the label needs its own treatment, unlike the tooltip.
    const QString shown = externalMnemonicSafeText(link);
    auto* button = new ElidedTextButton(shown);
    TessarynThemeData::setButtonStyle(button, ButtonStyle::text);
    button->setObjectName(QStringLiteral("fallbackLink"));
    // Plain text in the tooltip too: a link is never read as markup.
    button->setToolTip(Qt::convertFromPlainText(externalDisplayText(link), Qt::WhiteSpaceNormal));
    button->setAccessibleName(externalDisplayText(link));
    connect(button, &QPushButton::clicked, this, [link] {
        fireAndForget(setupStories().storyOpenUrl(link), QStringLiteral("storyOpenUrl"));
    });
    m_link = button;
    column->addWidget(button);
    m_copy = new ClipboardButton(link, tr("Url"), sensitive);
    column->addWidget(m_copy, 0, Qt::AlignHCenter);
}

BrowserManualSetupScreen::BrowserManualSetupScreen(BrowserApp browser, bool quickSetupAllowed, QWidget* parent)
    : Route(Kind::page, parent),
      m_browser(browser),
      m_quickSetupAllowed(quickSetupAllowed),
      m_step(new UseBrowserSetupStep(this)) {
    QVBoxLayout* column = makeColumnPage(this, makePageAppBar(tr("Browser setup"), [this] { close(false); }));
    m_body = new QWidget;
    m_body->setMaximumWidth(560);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(16);
    addCentred(column, m_body);
    column->addStretch(1);
    connect(m_step, &UseBrowserSetupStep::changed, this, [this] { rebuild(); });
    // Gives the page a body at once, with the picture and the notice, before a flow has delivered
    // anything.
    rebuild();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { start(); });
}

// Covers a page destroyed without a hide event after leaving the navigator.
BrowserManualSetupScreen::~BrowserManualSetupScreen() { resetSetUpOnce(); }

void BrowserManualSetupScreen::hideEvent(QHideEvent* event) {
    Route::hideEvent(event);
    // Hidden because it left the navigator (covered, it stays in it).
    if (!navigator()) resetSetUpOnce();
}

void BrowserManualSetupScreen::resetSetUpOnce() {
    if (m_resetDone) return;
    // Set before the call, so that a failed reset is not tried again by the destructor.
    m_resetDone = true;
    try {
        setupStories().browserSetupResetOnPageQuit();
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("browserSetupResetOnPageQuit"));
    }
}

QString BrowserManualSetupScreen::displayedCode(const QString& code) {
    // Splits after the third character to make the code easier to remember: "123456" becomes "123
    // 456". The spaces are for display only; m_code stays as received.
    return code.left(3) + QStringLiteral("  ") + code.mid(3);
}

QString BrowserManualSetupScreen::stepText(BrowserSetupSteps step) {
    switch (step) {
    case BrowserSetupSteps::generatingSecrets: return tr("Generating secrets...");
    case BrowserSetupSteps::waitingForExtensionToOpenSocket:
        return tr("Waiting for browser extension to open the channel...");
    case BrowserSetupSteps::encryptingSecret: return tr("Secret encryption...");
    case BrowserSetupSteps::waitingForAuthCodeOnExtension:
        return tr("Waiting for the key decryption in the browser extension...");
    case BrowserSetupSteps::verifyingExtension: return tr("Verification of the extension...");
    case BrowserSetupSteps::timerExpired: return tr("The configuration delay has expired.");
    case BrowserSetupSteps::errored: return tr("An error occurred.");
    case BrowserSetupSteps::hackDetected: return tr("Hack attempt detected!");
    // These steps have no text of their own. They are listed instead of using a default, so that a
    // compiler can warn about a step added later.
    case BrowserSetupSteps::notStarted:
    case BrowserSetupSteps::waitingForUserReadiness:
    case BrowserSetupSteps::done: break;
    }
    return {};
}

bool BrowserManualSetupScreen::isFailureStep(BrowserSetupSteps step) {
    return step == BrowserSetupSteps::timerExpired || step == BrowserSetupSteps::errored ||
           step == BrowserSetupSteps::hackDetected;
}

void BrowserManualSetupScreen::start() {
    // m_quickSetupAllowed is fixed at construction, so a page runs one flow for its whole life.
    if (m_quickSetupAllowed) fireAndForget(startQuick(), QStringLiteral("BrowserManualSetupScreen.quickSetup"));
    else fireAndForget(startSecure(), QStringLiteral("BrowserManualSetupScreen.secureSetup"));
}

QCoro::Task<> BrowserManualSetupScreen::startQuick() {
    QPointer<BrowserManualSetupScreen> self(this);
    QCoro::Task<> story = setupStories().getBrowserQuickSetupUrl(
        m_browser, [] { TessarynNotifications::error(genericErrorMessage()); },
        [self] {
            if (self) self->close(true);
        },
        [] { TessarynNotifications::error(socketServerMissingText()); },
        [self](QString link) {
            if (!self) return;
            // With a link and no code, rebuild shows just the link block.
            self->m_link = std::move(link);
            self->rebuild();
        });
    co_await std::move(story);
}

QCoro::Task<> BrowserManualSetupScreen::startSecure() {
    QPointer<BrowserManualSetupScreen> self(this);
    // Copied before the wait, because the success callback needs the name even if the page is gone
    // by then: it closes the page if it can, and shows the toast in both cases.
    const QString displayName = m_browser.displayName();
    QCoro::Task<> story = setupStories().browserSecureSetupInit(
        m_browser,
        [self](QString code) {
            if (!self) return;
            self->m_code = std::move(code);
            self->rebuild();
        },
        [] { TessarynNotifications::error(genericErrorMessage()); },
        [self, displayName] {
            if (self) self->close(true);
            TessarynNotifications::success(tr("Communication established with %1").arg(displayName));
        });
    co_await std::move(story);
    // The link to copy is fetched only for an unlisted browser, which the application can't start
    // itself, and only once a code has arrived. The page is tested first, as it may have closed
    // during the story.
    if (!self || !self->m_code || self->m_browser != BrowserApp::unknown) co_return;
    try {
        self->m_link = setupStories().getBrowserRedirectUrlToCopyForSecureSetup(
            [] { TessarynNotifications::error(socketServerMissingText()); });
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("getBrowserRedirectUrlToCopyForSecureSetup"));
        TessarynNotifications::error(genericErrorMessage());
    }
    // Reached after a failure too: the code then stays on screen without a link.
    self->rebuild();
}

void BrowserManualSetupScreen::activate() {
    // One launch per 5 seconds: the guard starts with the press, so that a
    // second press while the browser starts opens nothing more.
    if (m_guard && m_guard->isActive()) return;
    // Measured from the press, not from the end of the launch. After a press at 0 seconds, one at
    // 3 seconds is ignored and one at 6 opens the browser again.
    m_guard = startAppTimer(kButtonGuard, AppTimer::Mode::singleShot, [] {});
    fireAndForget(
        setupStories().browserSecureSetupOpenBrowser(
            [](const TessarynException* error) {
                // Two cases end in the generic message: no exception was given, or its kind has no
                // translation.
                std::optional<QString> message;
                if (error) message = TessarynCoreExceptionTranslations::t(*error);
                TessarynNotifications::error(message.value_or(genericErrorMessage()));
            },
            [] { TessarynNotifications::error(socketServerMissingText()); }),
        QStringLiteral("browserSecureSetupOpenBrowser"));
}

void BrowserManualSetupScreen::close(bool result) {
    // Does nothing once the page is out of a navigator, so a late callback can't pop another
    // route.
    if (Navigator* navigator = this->navigator()) navigator->popRoute(this, result);
}

// Draws the body from m_code, m_link and the step, and keeps no state in the widgets. The focus of
// the activation button has to be read first, since clearLayout hides it.
void BrowserManualSetupScreen::rebuild() {
    const bool hadFocus = m_activate && m_activate->hasFocus();
    clearLayout(m_bodyLayout);
    // The old widgets are about to be deleted, and each of these is set again only if its part is
    // drawn this time.
    m_codeLabel = nullptr;
    m_stepLabel = nullptr;
    m_activate = nullptr;
    m_linkBlock = nullptr;

    const BrowserSetupSteps step = m_step->value();
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("browserPicture"));
    picture->setPixmap(SvgGenImage(m_browser.iconAsset()).svg(50, 50, std::nullopt, devicePixelRatioF()));
    picture->setFixedSize(50, 50);
    m_bodyLayout->addWidget(picture, 0, Qt::AlignHCenter);

    // The quick link carries the session's key; the strengthened one none.
    const bool linkIsSensitive = m_quickSetupAllowed;
    if (!m_code) {
        if (m_link) {
            m_linkBlock = new FallbackUrlCopyPasting(*m_link, linkIsSensitive);
            addCentred(m_bodyLayout, m_linkBlock);
        }
    } else {
        // The code disappears on hackDetected and timerExpired, but stays on errored, even though
        // all three count as failures for the colour of the step text.
        if (step != BrowserSetupSteps::hackDetected && step != BrowserSetupSteps::timerExpired) {
            m_bodyLayout->addWidget(centredText(tr("Memorize this code."), OstrelFont::bodyNormal().font));
            m_codeLabel = centredText(displayedCode(*m_code), OstrelFont::font(OstrelFont::kInter, 40, 700));
            m_codeLabel->setObjectName(QStringLiteral("code"));
            m_codeLabel->setWordWrap(false);
            m_bodyLayout->addWidget(m_codeLabel);
        }
        if (m_browser == BrowserApp::unknown) {
            if (m_link) {
                m_linkBlock = new FallbackUrlCopyPasting(*m_link, linkIsSensitive);
                addCentred(m_bodyLayout, m_linkBlock);
            }
        } else if (step == BrowserSetupSteps::waitingForUserReadiness ||
                   step == BrowserSetupSteps::waitingForExtensionToOpenSocket) {
            m_activate = new FilledPurpleButton([this] { activate(); }, tr("Activate code and continue in browser"));
            m_bodyLayout->addWidget(m_activate, 0, Qt::AlignHCenter);
            if (hadFocus) m_activate->setFocus();
        }
        m_stepLabel = centredText(stepText(step), OstrelFont::bodyNormal().font);
        m_stepLabel->setObjectName(QStringLiteral("step"));
        if (isFailureStep(step)) {
            QPalette palette = m_stepLabel->palette();
            palette.setColor(QPalette::WindowText, TessarynColors::error);
            m_stepLabel->setPalette(palette);
        }
        m_stepLabel->setVisible(!m_stepLabel->text().isEmpty());
        m_bodyLayout->addWidget(m_stepLabel);
    }
    auto* closing = centredText(
        tr("This authorization will have to be performed each time the app or the browser restarts."),
        OstrelFont::hintRegular().font);
    closing->setObjectName(QStringLiteral("restartNotice"));
    m_bodyLayout->addSpacing(16);
    m_bodyLayout->addWidget(closing);
}

// Has to run before a screen is requested by name, and installs the hook for the dialog of
// installed browsers as well.
void registerBrowserExtensionScreens() {
    ScreenFactory::registerScreen(QStringLiteral("BrowserManualSetupScreen"), [](const ScreenArguments& args) -> Route* {
        const BrowserApp* browser = args.get<BrowserApp>(QStringLiteral("browser"));
        const bool* quick = args.get<bool>(QStringLiteral("quickSetupAllowed"));
        // A missing argument falls back to the unlisted browser and to the secure flow, so the
        // quick one is used only when it was explicitly allowed.
        return new BrowserManualSetupScreen(browser ? *browser : BrowserApp::unknown, quick && *quick);
    });
    installBrowserExtensionSetupsDialogSlot();
}
