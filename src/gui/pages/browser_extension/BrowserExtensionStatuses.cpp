/*
 * Builds the list of installed browsers with their extension states, and the dialogs around it.
 * UseBrowserExtensionStatuses holds the data: its changed signal runs refresh, which redraws the
 * rows, the mode switch and the port line from the same values, so the handlers set no widget
 * directly. A press is first checked against m_handlerRunning, then a coroutine raises that flag,
 * asks or opens a screen where needed, and calls a story. showBrowserExtensionSetupsDialog keeps a
 * single dialog with a process-wide flag, and installBrowserExtensionSetupsDialogSlot has to run
 * before story code can open it through its hook.
 */
#include "gui/pages/browser_extension/BrowserExtensionStatuses.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/browser_extension/BrowserExtensionHooks.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "gui/app/Assets.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/pages/browser_extension/BrowserManualSetupScreen.h"
#include "gui/services/BrowserExtensionScreenStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/ElidedLabel.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

BrowserExtensionScreenStories& listStories() { return storyInterface<BrowserExtensionScreenStories>(); }

constexpr int kToolTipWidth = 400;

// Plain text format, so that markup in a browser name or a translation is shown as typed, not
// interpreted.
QLabel* plainLabel(const QString& text, const QFont& font) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// Our own text as a tooltip at most 400 wide: a longer one wraps in a 400-wide box.
QString boundedToolTip(const QString& text) {
    // Measured in the tooltip's own font, on one line. A text of exactly 400 still takes this
    // branch.
    if (QFontMetrics(QToolTip::font()).horizontalAdvance(text) <= kToolTipWidth)
        return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
    // The table makes this rich text, hence the escaping. The width is filled in before the text
    // is appended, so a "%1" inside the text would stay as it is.
    return QStringLiteral("<table width=\"%1\"><tr><td>").arg(kToolTipWidth) + text.toHtmlEscaped() +
           QStringLiteral("</td></tr></table>");
}

// A function, not a constant: the text is translated at each call, in the language of that moment.
QString unidentifiedBrowserText() { return BrowserExtensionStatuses::tr("Unidentified browser"); }

// A row: the picture (48 x 48), the name on one line, the state's glyph and text.
BrowserExtensionStatuses::Row makeRow(const QString& iconAsset, const QString& name, BrowserExtensionState state,
                                      std::function<void()> onTap, qreal ratio) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("browserRow"));
    // The selectors name the frame by its object name, so that the labels inside it don't get the
    // border too. The second rule draws the focus ring and depends on the "focused" property set
    // further down.
    frame->setStyleSheet(QStringLiteral("#browserRow { border: 1px solid #DDDDDD; border-radius: 8px; background: white; }"
                                        "#browserRow[focused=\"true\"] { border: 2px solid %1; }")
                             .arg(TessarynColors::primary.name()));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto* picture = new QLabel;
    // The pixmap is drawn for the screen's pixel ratio, while the label keeps its 48 x 48 logical
    // size: at ratio 2 the picture stays sharp and takes no more room.
    picture->setPixmap(SvgGenImage(iconAsset).svg(48, 48, std::nullopt, ratio));
    picture->setFixedSize(48, 48);
    row->addWidget(picture);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ElidedLabel(name);
    title->setFont(OstrelFont::bodyMedium().font);
    texts->addWidget(title);
    const BrowserExtensionStateLook look = browserExtensionStateLook(state);
    auto* stateRow = new QHBoxLayout;
    stateRow->setSpacing(6);
    auto* glyph = new QLabel;
    glyph->setObjectName(QStringLiteral("stateIcon_") + look.glyph);
    glyph->setPixmap(Icons::pixmap(look.glyph, look.color, 18, ratio));
    glyph->setFixedSize(18, 18);
    stateRow->addWidget(glyph);
    auto* stateText = plainLabel(look.text, OstrelFont::hintRegular().font);
    stateText->setObjectName(QStringLiteral("stateText"));
    stateRow->addWidget(stateText, 1);
    texts->addLayout(stateRow);
    row->addLayout(texts, 1);

    // Read before onTap is moved from on the next line; afterwards its content is no longer
    // defined. An empty function is how a caller asks for a row that can't be activated.
    const bool activatable = static_cast<bool>(onTap);
    auto* area = new ClickableArea(std::move(onTap), frame, QString(), activatable);
    // The row is announced as one control, for example "Firefox, Connected", since the glyph alone
    // tells a screen reader nothing.
    area->setAccessibleName(name + QStringLiteral(", ") + look.text);
    if (!activatable) area->setCursor(Qt::ArrowCursor);
    // Qt evaluates a property selector when the widget is polished, not when the property changes.
    // Without the unpolish and polish pair the border would keep its former look after the focus
    // moved.
    QObject::connect(area, &ClickableArea::focusRingChanged, frame, [frame](bool focused) {
        frame->setProperty("focused", focused);
        frame->style()->unpolish(frame);
        frame->style()->polish(frame);
    });
    // Browser and session identifier are left empty here; rebuildRows fills in the one that fits
    // the kind of row.
    return {area, std::nullopt, QString(), stateText};
}

}  // namespace

// Authorization is looked at first, so tor matters only when there is no session. For example
// (true, false, true) gives authorizedButDisconnected, while (false, false, true) gives
// notSupported. Without authorization the connected argument has no effect.
BrowserExtensionState browserExtensionState(bool authorized, bool connected, bool tor) {
    if (authorized) return connected ? BrowserExtensionState::connected : BrowserExtensionState::authorizedButDisconnected;
    return tor ? BrowserExtensionState::notSupported : BrowserExtensionState::disconnected;
}

BrowserExtensionStateLook browserExtensionStateLook(BrowserExtensionState state) {
    // There is no default case, so a compiler that warns about unhandled enumerators will point
    // here when a state is added. The disconnected case leaves the switch for the final return,
    // which also gives the function a result for a value outside the enumeration.
    switch (state) {
    case BrowserExtensionState::connected:
        return {QStringLiteral("done_all"), TessarynColors::switchOn, BrowserExtensionStatuses::tr("Connected")};
    case BrowserExtensionState::authorizedButDisconnected:
        return {QStringLiteral("check"), TessarynColors::switchOn,
                BrowserExtensionStatuses::tr("Authorized but disconnected")};
    case BrowserExtensionState::notSupported:
        return {QStringLiteral("close"), TessarynColors::icon, BrowserExtensionStatuses::tr("Not supported")};
    case BrowserExtensionState::disconnected: break;
    }
    return {QStringLiteral("close"), TessarynColors::error, BrowserExtensionStatuses::tr("Disconnected")};
}

// Builds the fixed controls once; only the rows are made again later. The order matters at the
// end: refresh uses the information button, the switch and the port label, so they must exist
// first, and changed is connected before the detection starts so that its result reaches the page.
BrowserExtensionStatuses::BrowserExtensionStatuses(QWidget* parent)
    : QWidget(parent), m_values(new UseBrowserExtensionStatuses(this)) {
    // Compact enough for the usual list (four browsers and a session) to show
    // whole in the default window, without scrolling inside the dialog.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(6);
    column->addLayout(m_rowsLayout);

    // The unlisted browser takes the same path as a listed one, with BrowserApp::unknown as its
    // value; pressBrowser then skips the session lookup.
    m_unlisted = new OutlinedTightColoredButton([this] { onPressBrowser(BrowserApp::unknown); },
                                                tr("Connect an unlisted browser"));
    column->addWidget(m_unlisted, 0, Qt::AlignHCenter);

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(4);
    auto* modeLabel = plainLabel(tr("Strengthened security mode"), OstrelFont::bodyMedium().font);
    modeLabel->setWordWrap(false);
    modeRow->addWidget(modeLabel);
    m_information = new IconButton([this] {
        // A press shows the same tooltip that hovering does, so the explanation can also be
        // reached from the keyboard.
        QToolTip::showText(m_information->mapToGlobal(m_information->rect().bottomLeft()), m_information->toolTip(),
                           m_information);
    });
    m_information->setIconOnly(Icons::icon(u"info", TessarynColors::icon, 20), tr("Strengthened security mode"));
    m_information->setIconSize(QSize(20, 20));
    modeRow->addWidget(m_information);
    modeRow->addStretch(1);
    m_switch = new QCheckBox;
    m_switch->setProperty("toggleSwitch", true);
    m_switch->setAccessibleName(tr("Strengthened security mode"));
    // toggled also fires for changes made by code, not just by the user. refresh therefore blocks
    // the signal when it sets the switch.
    connect(m_switch, &QCheckBox::toggled, this, [this](bool value) { onSwitchSecureMode(value); });
    modeRow->addWidget(m_switch);
    // The port line is the mode's caption, right under it.
    auto* modeAndPort = new QVBoxLayout;
    modeAndPort->setSpacing(2);
    modeAndPort->addLayout(modeRow);

    m_port = plainLabel(QString(), OstrelFont::hintItalic().font);
    m_port->setObjectName(QStringLiteral("portLine"));
    modeAndPort->addWidget(m_port);
    column->addLayout(modeAndPort);

    connect(m_values, &UseBrowserExtensionStatuses::changed, this, [this] { refresh(); });
    // Draws what the values hold already; what the detection finds afterwards arrives through
    // changed.
    refresh();
    fireAndForget(listStories().storyLoadAvailableBrowsers(), QStringLiteral("storyLoadAvailableBrowsers"));
}

// Brings the page in line with the current values. It can be called at any time after construction
// and changes no preference.
void BrowserExtensionStatuses::refresh() {
    const BrowserExtensionStatusesValues& values = m_values->value();
    rebuildRows();

    const bool forced = values.setupStatus.anyAdminForceSafeBrowserSetup;
    const QString tip =
        forced ? tr("The administrator of your pro vault has made the strengthened security mode mandatory to "
                    "authorize browser extensions.")
               : tr("This reinforces the application's resilience against potential viruses present on your machine.");
    m_information->setToolTip(boundedToolTip(tip));
    // The description gets the plain text, because the tooltip may hold table markup that a screen
    // reader should not read out.
    m_information->setAccessibleDescription(tip);
    // No switch while an administrator forces the mode.
    m_switch->setVisible(!forced);
    {
        // Without the blocker setChecked would emit toggled, and onSwitchSecureMode would take the
        // redraw for a choice of the user and send the preference to the story again.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(values.setupStatus.anyUserUseSafeBrowserSetup);
    }

    const QString port =
        values.activeSocketPort ? QString::number(*values.activeSocketPort) : QStringLiteral("--");
    // Both values are inserted in one arg call. Port 5000 once synced reads "(Port 5000
    // notified)"; with no socket open and nothing synced it reads "(Port -- not notified)".
    m_port->setText(tr("(Port %1 %2)").arg(port, values.portSyncedToServer ? tr("notified") : tr("not notified")));
}

// The Tab chain is set up only in rebuildRows, so the rows are made again to link the new control.
// m_next is a guarded pointer: once the control is destroyed, later rebuilds leave it out.
void BrowserExtensionStatuses::setNextInTabOrder(QWidget* next) {
    m_next = next;
    rebuildRows();
}

void BrowserExtensionStatuses::rebuildRows() {
    const BrowserExtensionStatusesValues& values = m_values->value();
    // The focus stays on the row at the same place.
    int focused = -1;
    // The place has to be noted before the old rows are hidden, because hiding a widget takes the
    // focus from it.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].area->hasFocus()) focused = static_cast<int>(i);
    }
    // Deleting a layout item does not delete its widget, so each is handled separately. Widgets
    // are hidden at once, or they would still be drawn beside the new rows until the event loop
    // runs. deleteLater is needed because a rebuild may happen while a row's own press is still
    // being handled.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The records point to widgets that are about to be deleted, so they go in the same step.
    m_rows.clear();
    m_noBrowser = nullptr;

    const qreal ratio = devicePixelRatioF();
    for (const BrowserApp browser : values.availableBrowsers) {
        const std::optional<QString> session = values.sessionOf(browser);
        const bool tor = browser == BrowserApp::tor;
        // Having a session means authorized; that session being among the open ones means
        // connected. A session that is known but not open gives authorizedButDisconnected.
        const BrowserExtensionState state =
            browserExtensionState(session.has_value(), session && values.openSessions.contains(*session), tor);
        std::function<void()> onTap;
        // Tor's function stays empty, which makes makeRow build a row that can't be activated.
        if (!tor) onTap = [this, browser] { onPressBrowser(browser); };
        Row row = makeRow(browser.iconAsset(), browser.displayName(), state, std::move(onTap), ratio);
        row.browser = browser;
        row.area->setObjectName(QStringLiteral("browser_") + browser.name());
        m_rowsLayout->addWidget(row.area);
        m_rows.push_back(row);
    }
    // Tests the detected browsers alone: the message can stand above rows of unidentified
    // sessions.
    if (values.availableBrowsers.empty()) {
        m_noBrowser = plainLabel(tr("Browser detection failed."), OstrelFont::bodyNormal().font);
        m_noBrowser->setAlignment(Qt::AlignHCenter);
        m_rowsLayout->addWidget(m_noBrowser);
    }
    for (const QString& sessionId : values.authorizedUnknownSessions) {
        // Sessions in this list are authorized by definition, so a row here is either connected or
        // authorized but disconnected.
        const BrowserExtensionState state = browserExtensionState(true, values.openSessions.contains(sessionId), false);
        Row row = makeRow(BrowserApp(BrowserApp::unknown).iconAsset(), unidentifiedBrowserText(), state,
                          [this, sessionId] { onPressUnknownBrowser(sessionId); }, ratio);
        row.sessionId = sessionId;
        row.area->setObjectName(QStringLiteral("unidentifiedBrowser"));
        m_rowsLayout->addWidget(row.area);
        m_rows.push_back(row);
    }
    // Tab order: the rows in reading order, then the controls below them.
    std::vector<QWidget*> chain;
    for (const Row& row : m_rows) {
        if (row.area->focusPolicy() != Qt::NoFocus) chain.push_back(row.area);
    }
    // The fixed controls are linked again at each rebuild, because the last of the new rows has to
    // lead to them.
    chain.insert(chain.end(), {m_unlisted, m_information, m_switch});
    if (m_next) chain.push_back(m_next);
    for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
    if (focused >= 0 && !m_rows.empty()) {
        // The old place is capped at the last row. With the focus on index 3 and two rows left,
        // min(3, 1) gives index 1. If the row there takes no focus, none is set.
        ClickableArea* area = m_rows[std::min<std::size_t>(static_cast<std::size_t>(focused), m_rows.size() - 1)].area;
        if (area->focusPolicy() != Qt::NoFocus) area->setFocus();
    }
}

// The task is already running when it gets here, as a QCoro task starts when it is called, and it
// has set m_handlerRunning. That is why the test for a running handler sits in the callers, before
// they create the task.
void BrowserExtensionStatuses::runHandler(QCoro::Task<> task, const QString& name) {
    fireAndForget(std::move(task), name);
}

void BrowserExtensionStatuses::onPressBrowser(BrowserApp browser) {
    if (m_handlerRunning) return;
    runHandler(pressBrowser(browser), QStringLiteral("BrowserExtensionStatuses.onPressBrowser"));
}

void BrowserExtensionStatuses::onPressUnknownBrowser(const QString& sessionId) {
    if (m_handlerRunning) return;
    runHandler(pressUnknownBrowser(sessionId), QStringLiteral("BrowserExtensionStatuses.onPressUnknownBrowser"));
}

void BrowserExtensionStatuses::onSwitchSecureMode(bool value) {
    if (m_handlerRunning) {
        // Not taken: the switch shows the preference again.
        refresh();
        return;
    }
    runHandler(switchSecureMode(value), QStringLiteral("BrowserExtensionStatuses.onSwitchSecureMode"));
}

namespace {

// Marks the page busy for the handler's life (the page may go meanwhile).
class HandlerScope {
public:
    // The flag is a member of the page, so it may be written only while the page exists. The
    // guarded pointer tells the destructor whether it still does; the flag is also lowered when
    // the handler ends by an exception.
    HandlerScope(QObject* page, bool* flag) : m_page(page), m_flag(flag) { *m_flag = true; }
    ~HandlerScope() {
        if (m_page) *m_flag = false;
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    QPointer<QObject> m_page;
    bool* m_flag;
};

}  // namespace

QCoro::Task<> BrowserExtensionStatuses::pressBrowser(BrowserApp browser) {
    const HandlerScope busy(this, &m_handlerRunning);
    if (browser == BrowserApp::unknown) {
        co_await startSetup(browser);
        co_return;
    }
    // The session alone decides. A browser that is authorized but disconnected is thus asked about
    // too, not set up again.
    if (!m_values->value().sessionOf(browser)) {
        co_await startSetup(browser);
        co_return;
    }
    Navigator* nav = Route::navigatorOf(this);
    if (!nav) co_return;
    QCoro::Task<std::optional<bool>> asking = _showDisconnectConfirmation(*nav, browser.displayName());
    const std::optional<bool> answer = co_await std::move(asking);
    // Both "Cancel" (false) and a dismissed question (no value) stop here; just an explicit true
    // goes on.
    if (answer != std::optional<bool>(true)) co_return;
    QCoro::Task<> story = listStories().storyDisconnectBrowser(browser);
    co_await std::move(story);
}

QCoro::Task<> BrowserExtensionStatuses::pressUnknownBrowser(QString sessionId) {
    const HandlerScope busy(this, &m_handlerRunning);
    Navigator* nav = Route::navigatorOf(this);
    if (!nav) co_return;
    QCoro::Task<std::optional<bool>> asking = _showDisconnectConfirmation(*nav, unidentifiedBrowserText());
    const std::optional<bool> answer = co_await std::move(asking);
    if (answer != std::optional<bool>(true)) co_return;
    QCoro::Task<> story = listStories().storyDisconnectUnknownBrowser(std::move(sessionId));
    co_await std::move(story);
}

// Chooses between the two set-ups. The quick one needs a known browser to open the link in, so the
// unlisted browser goes to the screen even when quick set-up is allowed; the screen is told so and
// offers the link to copy instead.
QCoro::Task<> BrowserExtensionStatuses::startSetup(BrowserApp browser) {
    const bool quickSetupAllowed = m_values->value().setupStatus.quickSetupAllowed();
    if (quickSetupAllowed && browser != BrowserApp::unknown) {
        // None of these callbacks captures the page, so they can still run after it has closed.
        // The empty one stands where BrowserManualSetupScreen closes itself; here there is no
        // screen to close.
        QCoro::Task<> story = listStories().getBrowserQuickSetupUrl(
            browser, [] { TessarynNotifications::error(tr("Unknown error")); }, [] {},
            [] {
                TessarynNotifications::error(tr("Failed to setup socket server. Browser extension communication will "
                                                "not work. Try to restart your computer."));
            },
            [browser](QString link) {
                fireAndForget(listStories().storyOpenQuickSetupUrl(browser, std::move(link)),
                              QStringLiteral("storyOpenQuickSetupUrl"));
            });
        co_await std::move(story);
        co_return;
    }
    Navigator* nav = Route::navigatorOf(this);
    if (!nav) co_return;
    // The screen's answer is not needed: the page follows the lists.
    (void)nav->push(new BrowserManualSetupScreen(browser, quickSetupAllowed));
}

QCoro::Task<> BrowserExtensionStatuses::switchSecureMode(bool value) {
    QPointer<BrowserExtensionStatuses> self(this);
    const HandlerScope busy(this, &m_handlerRunning);
    // The first three callbacks are refusals, each with its own toast. The bank and the email come
    // from outside the application, hence externalDisplayText.
    QCoro::Task<> story = listStories().storyUpdateBrowserSetupUserPreference(
        [] { TessarynNotifications::error(tr("Unknown error")); },
        [] { TessarynNotifications::error(tr("First open a PRO vault.")); },
        [](QString bank, QString email) {
            TessarynNotifications::error(
                tr("First open the vault %1 - %2.").arg(externalDisplayText(bank), externalDisplayText(email)));
        },
        value);
    co_await std::move(story);
    // A refused change leaves the preference as it was: the switch shows it again.
    if (self) self->refresh();
}

BrowserExtensionSetupsDialog::BrowserExtensionSetupsDialog(QWidget* parent) : AppDialog({}, parent) {
    setTitle(BrowserExtensionStatuses::tr("Your installed browsers"));
    m_statuses = new BrowserExtensionStatuses;
    contentLayout()->addWidget(m_statuses);
    // It asks nothing: it closes with "Close", last in Tab order.
    QPushButton* close = addClosingAction(tr("Close"));
    // Must follow the creation of the button, and links it after the switch in the Tab chain.
    m_statuses->setNextInTabOrder(close);
}

DisconnectConfirmationDialog::DisconnectConfirmationDialog(const QString& name, QWidget* parent)
    : AppDialog({}, parent) {
    setTitle(tr("Do you wish to disconnect the browser extension for %1?").arg(name));
    m_cancel = addAction(tr("Cancel"), [this] { finish(false); });
    // A dangerous action: a flat red button, never the filled main one.
    m_disconnect = addAction(tr("Disconnect"), [this] { finish(true); }, DialogAction::colored, TessarynColors::error);
    setDefaultButton(m_cancel);
}

QCoro::Task<std::optional<bool>> _showDisconnectConfirmation(Navigator& navigator, QString name) {
    QCoro::Task<std::optional<bool>> asking = navigator.pushFor<bool>(new DisconnectConfirmationDialog(name));
    co_return co_await std::move(asking);
}

bool& browserSetupsDialogShowing() {
    static bool showing = false;
    return showing;
}

// The navigator is held by reference across the wait, so it must outlive the dialog. An open
// set-up screen is removed even when the dialog turns out to be showing already.
QCoro::Task<> showBrowserExtensionSetupsDialog(Navigator& navigator) {
    try {
        navigator.removeRoutesOfType<BrowserManualSetupScreen>();
    } catch (...) {
        // The dialog opens all the same.
    }
    if (browserSetupsDialogShowing()) {
        TessarynNotifications::info(BrowserExtensionStatuses::tr("Page already opened"));
        co_return;
    }
    // Raised before the push, since the coroutine is suspended for as long as the dialog is open
    // and a second request may come in meanwhile.
    browserSetupsDialogShowing() = true;
    // Lowers the flag on each way out, an exception included. It is declared after the early
    // return on purpose: a refused second request must not clear the flag of the dialog that is
    // showing.
    struct ClearOnExit {
        ~ClearOnExit() { browserSetupsDialogShowing() = false; }
    } clear;
    QCoro::Task<RouteResult> shown = navigator.push(new BrowserExtensionSetupsDialog);
    co_await std::move(shown);
}

void installBrowserExtensionSetupsDialogSlot() {
    // The hook lets story code open the dialog without depending on GUI classes. With no current
    // navigator the request is dropped.
    BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog = [] {
        Navigator* navigator = Navigator::current();
        if (!navigator) return;
        fireAndForget(showBrowserExtensionSetupsDialog(*navigator), QStringLiteral("showBrowserExtensionSetupsDialog"));
    };
}
