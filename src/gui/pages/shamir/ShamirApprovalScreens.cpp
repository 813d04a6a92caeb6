/*
 * Shows a trusted person the recovery requests and configuration changes that await an answer,
 * first as a banner and then as a page with two tabs, and carries each answer to the stories.
 * ShamirApprovalHooks gathers the live values for both screens, and a change in one of them makes
 * the screen rebuild its variable part from scratch. A button in a row starts a page coroutine,
 * which hands the story a confirmation callback; the callback pushes a dialog whose boolean result
 * decides. Rows can vanish while a story is still waiting, so requests, changes and the navigator
 * are passed on as copies or guarded pointers.
 */
#include "gui/pages/shamir/ShamirApprovalScreens.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/DateFormatter.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/StateError.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/ExternalText.h"
#include "gui/pages/shamir/ShamirRecoveryScreens.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/DisplayHelpers.h"
#include "gui/widgets/FitTitleLabel.h"
#include "gui/widgets/TabNav.h"
#include "gui/widgets/TessarynToasts.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Dark red is for the banner's request lines, grey blue for the block headings of a configuration,
// and the half-transparent blue (alpha 128 of 255) for struck values.
const QColor kApprovalDarkRed{0x74, 0x2A, 0x2A};
const QColor kApprovalGreyBlue{0x58, 0x60, 0x81};
const QColor kApprovalStruck{0x2E, 0x38, 0x62, 128};

// Asked for again by each row that is built, so the dates follow the application's language as of
// the latest rebuild.
QLocale approvalLocale() { return QLocale(AppLocalizations::current().localeName()); }

// Plain text format makes the label show markup in a server text as characters instead of
// interpreting it. An invalid colour, which is the default, sets no style sheet. HexArgb keeps the
// alpha: kApprovalStruck becomes "#802e3862", where the shorter form of the name would lose its
// transparency.
QLabel* approvalPlainLabel(const QString& text, const QFont& font, const QColor& color = QColor()) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    if (color.isValid())
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

// Interprets its text as HTML, so callers must have escaped each variable part. Without text
// interaction, a link in the text could not be activated.
QLabel* approvalRichLabel(const QString& html, const QFont& font) {
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// The style is filled in before the text is appended, so a "%1" inside the text is not taken for a
// placeholder. The text itself must already be escaped.
QString approvalSpan(const QString& escaped, const char* style) {
    return QStringLiteral("<span style=\"%1\">").arg(QLatin1String(style)) + escaped + QStringLiteral("</span>");
}

// Escaping comes last, so that it covers whatever externalDisplayText returns.
QString approvalEscaped(const QString& text) { return externalDisplayText(text).toHtmlEscaped(); }

// The style sheet removes the frame's own border, so the line is just the one-pixel background.
QFrame* approvalDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E2E8F0; border: none;"));
    return line;
}

QLabel* approvalAvatar() {
    // A grey person glyph on a light grey disc.
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("shamirAvatar"));
    label->setPixmap(Icons::pixmap(u"person", QColor(0x71, 0x80, 0x96), 26, qApp->devicePixelRatio()));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(40, 40);
    // The radius of 20 is half the fixed side of 40, which makes the square a disc; the two must
    // change together.
    label->setStyleSheet(QStringLiteral("#shamirAvatar { background: #E2E8F0; border-radius: 20px; }"));
    return label;
}

// A bar 5 high across the width, rounded, in a level's colour.
QFrame* approvalLevelBar(const QColor& color) {
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("levelBar"));
    bar->setFixedHeight(5);
    // The colour is also kept as a property, so it can be read back without parsing the style
    // sheet.
    bar->setProperty("levelColor", color);
    bar->setStyleSheet(QStringLiteral("#levelBar { background: %1; border-radius: 2px; }").arg(color.name()));
    return bar;
}

// Used for values that a change removes or replaces; strike-out is set on a copy of the body font,
// so other labels are not affected.
QLabel* approvalStruckLabel(const QString& text) {
    QFont font = OstrelFont::bodyNormal().font;
    font.setStrikeOut(true);
    QLabel* label = approvalPlainLabel(text, font, kApprovalStruck);
    label->setObjectName(QStringLiteral("struck"));
    return label;
}

// Shows the dialog and gives its answer; a dialog closed without a result counts as no. Without a
// navigator the dialog would never be shown and has no parent to delete it, so it is deleted here
// and the answer is again no. Both arguments are taken by value, so they live in the coroutine's
// own frame while it waits.
QCoro::Task<bool> confirmShamirAnswer(QPointer<Navigator> navigator, Route* dialog) {
    if (!navigator) {
        delete dialog;
        co_return false;
    }
    const std::optional<bool> answer = co_await navigator->pushFor<bool>(dialog);
    co_return answer.value_or(false);
}

// The failure callback shared by the stories below. It touches no widget of the page, so it works
// even when the page has been closed in the meantime.
void showShamirFailure(std::exception_ptr error) { showErrorToast(error); }

}  // namespace

// ---- hooks ----

ShamirApprovalHooks::ShamirApprovalHooks(QObject* owner, std::function<void()> onChanged) {
    // Calls onChanged only on later changes, not from here. The owners create this object in their
    // initialiser list, before the widgets that rebuild needs exist, and therefore call rebuild
    // themselves at the end of their constructors.
    ShamirScreenStories& stories = storyInterface<ShamirScreenStories>();
    m_requests = stories.useShamirRecoveriesToApprove();
    m_changesHook = stories.useShamirConfigChangesToApprove();
    m_chain = stories.useShamirChainIntegrityBroken();
    m_sharing = stories.useSharingPublicKeyChanged();
    m_signing = stories.useSigningPublicKeyChanged();
    keepAnswerableChanges();
    // Must be connected before the loop below. Qt runs slots in the order of their connection, so
    // the filtered list is up to date when onChanged rebuilds the screen; the other way round the
    // screen would show the list from before the change.
    QObject::connect(m_changesHook.get(), &ShamirHook::changed, owner, [this] { keepAnswerableChanges(); });
    for (ShamirHook* hook : std::initializer_list<ShamirHook*>{m_requests.get(), m_changesHook.get(), m_chain.get(),
                                                               m_sharing.get(), m_signing.get()})
        QObject::connect(hook, &ShamirHook::changed, owner, onChanged);
}

// Returns a reference, so the case without a value needs a vector that outlives the call, hence
// the static one. Callers can't tell "no value yet" from "no request".
const std::vector<ShamirRecoveryToApprove>& ShamirApprovalHooks::requests() const {
    static const std::vector<ShamirRecoveryToApprove> none;
    return m_requests->value() ? *m_requests->value() : none;
}

// Goes through shamirBannerContent with no requests and no changes, so the page lists its alerts
// in the same order as the banner.
std::vector<SecurityAlertType> ShamirApprovalHooks::alerts() const {
    return shamirBannerContent({}, 0, chainIntegrityBroken(), sharingKeyChanged(), signingKeyChanged()).alerts;
}

// Keeps only changes that have a history, because ConfigChangeToApprove reads the last entry of it
// without checking. Counts, titles and tabs use this filtered list: with histories of 1, 0 and 2
// entries the page speaks of two changes. Without a value the list is left empty.
void ShamirApprovalHooks::keepAnswerableChanges() {
    m_changes.clear();
    if (!m_changesHook->value()) return;
    for (const auto& change : *m_changesHook->value()) {
        if (!change.shamirConfigHistory.empty()) {
            m_changes.push_back(change);
        } else if (!m_reportedEmptyHistory) {
            // The flag limits the report to one for the life of this object; otherwise each update
            // of the hook would send it again.
            m_reportedEmptyHistory = true;
            reportException(
                std::make_exception_ptr(StateError("A configuration change to approve has no history: left out")),
                QStringLiteral("ShamirApprovalPage"));
        }
    }
}

// ---- banner ----

ShamirRequestsToApprove::ShamirRequestsToApprove(QWidget* parent)
    : Route(Kind::page, parent), m_hooks(this, [this] { rebuild(); }) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 8);
    m_box = new QFrame;
    m_box->setObjectName(QStringLiteral("shamirBanner"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setStyleSheet(
        QStringLiteral("#shamirBanner { background: #FFF5F5; border: 1px solid #E53E3E; border-radius: 8px; }"));
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(u"warning", TessarynColors::error, 24, qApp->devicePixelRatio()));
    icon->setFixedSize(24, 24);
    row->addWidget(icon, 0, Qt::AlignTop);
    m_column = new QVBoxLayout;
    m_column->setSpacing(6);
    row->addLayout(m_column, 1);
    m_show = new FilledPurpleButton(
        [this] {
            // The navigator is looked up at the press rather than at construction, when the banner
            // has not yet been placed anywhere. Without one the press does nothing.
            if (Navigator* navigator = Route::navigatorOf(this)) navigator->push(new ShamirApprovalPage);
        },
        tr("Show"));
    row->addWidget(m_show, 0, Qt::AlignVCenter);
    outer->addWidget(m_box);
    rebuild();
}

// Computes the content anew and replaces the whole block of lines, then sets the visibility of the
// button and of the banner itself.
void ShamirRequestsToApprove::rebuild() {
    m_content = shamirBannerContent(m_hooks.requests(), m_hooks.changes().size(), m_hooks.chainIntegrityBroken(),
                                    m_hooks.sharingKeyChanged(), m_hooks.signingKeyChanged());
    if (m_lines) {
        // Deletion waits for the event loop, so the old block is hidden at once; otherwise old and
        // new lines could be seen together.
        m_lines->hide();
        m_lines->deleteLater();
    }
    m_lines = new QWidget;
    auto* lines = new QVBoxLayout(m_lines);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    for (SecurityAlertType alert : m_content.alerts) lines->addWidget(new SecurityAlertText(alert));
    if (m_content.showsChangesLine) {
        QLabel* changes =
            approvalPlainLabel(tr("Pending fallback procedure config changes"), OstrelFont::bodySemiBold().font);
        // Limits the label to three lines of its font: with a line spacing of 20 pixels it grows
        // to 60 at most. The font has to be set before the metrics are read.
        changes->setMaximumHeight(changes->fontMetrics().lineSpacing() * 3);
        lines->addWidget(changes);
    }
    const QString heading = approvalSpan(tr("Fallback unlocking requests:").toHtmlEscaped(), "font-weight:600");
    const QString color = QStringLiteral("color: %1; background: transparent;").arg(kApprovalDarkRed.name());
    // The inline request brings its own leading space and shares a rich-text label with the bold
    // heading, so it is escaped here. The bullets below go into plain-text labels and must not be
    // escaped, or entities such as "&amp;" would be visible.
    if (m_content.inlineRequest) {
        QLabel* line =
            approvalRichLabel(heading + m_content.inlineRequest->toHtmlEscaped(), OstrelFont::bodyNormal().font);
        line->setObjectName(QStringLiteral("requestLine"));
        line->setStyleSheet(color);
        lines->addWidget(line);
    } else if (!m_content.requestBullets.isEmpty()) {
        QLabel* head = approvalRichLabel(heading, OstrelFont::bodyNormal().font);
        head->setStyleSheet(color);
        lines->addWidget(head);
        for (const QString& bullet : m_content.requestBullets) {
            QLabel* line = approvalPlainLabel(bullet, OstrelFont::bodyNormal().font, kApprovalDarkRed);
            line->setObjectName(QStringLiteral("requestLine"));
            lines->addWidget(line);
        }
    }
    m_column->addWidget(m_lines);
    m_show->setVisible(m_content.showsButton);
    // With nothing to show the whole route is hidden, margins included, so it takes no room in the
    // layout around it.
    setVisible(!m_content.isEmpty());
}

// ---- one recovery request ----

RecoveryProcedureToApprove::RecoveryProcedureToApprove(ShamirRecoveryToApprove request, OnAnswer onDeny,
                                                       OnAnswer onApprove, bool approveAllowed, QWidget* parent)
    : QWidget(parent) {
    // The dates and the remaining time are worked out once, when the row is built; the row has no
    // timer, so they move on only with the next rebuild.
    const QLocale locale = approvalLocale();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(16);
    row->addWidget(approvalAvatar(), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    row->addLayout(column, 1);

    // The sentence is escaped before the values go in, because escaping afterwards would destroy
    // the spans. Both values go in with one arg call, which replaces in a single pass: an e-mail
    // that contains "%2" is shown as it is and does not swallow the bank's name.
    QString who = tr("%1 of the bank %2 needs your help").toHtmlEscaped();
    column->addWidget(approvalRichLabel(who.arg(approvalSpan(approvalEscaped(request.email), "font-weight:600"),
                                                approvalSpan(approvalEscaped(request.bankName), "font-style:italic")),
                                        OstrelFont::bodyNormal().font));
    const QString expiration =
        tr("Request expiration: %1 (until %2 at %3)")
            .arg(remainingTimeFromDate(request.expiryDate), getLocalizedYMDSlashDateString(request.expiryDate, locale),
                 getLocalizedHmTimeString(request.expiryDate, locale));
    column->addWidget(new StatusTag(expiration, StatusTagType::blue, true), 0, Qt::AlignLeft);
    column->addWidget(approvalPlainLabel(tr("Request date: %1 at %2")
                                             .arg(getLocalizedYMDSlashDateString(request.requestedAt, locale),
                                                  getLocalizedHmTimeString(request.requestedAt, locale)),
                                         OstrelFont::hintItalic().font));
    column->addWidget(
        approvalPlainLabel(tr("From: device %1 (type %2 - %3)")
                               .arg(externalDisplayText(request.deviceName), externalDisplayText(request.deviceType),
                                    externalDisplayText(request.osFamily)),
                           OstrelFont::hintRegular().font));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Each button holds its own copy of the request, so the answer always concerns the request
    // this row was built from. Refusing is possible whatever approveAllowed says.
    m_refuse = new OutlinedTightColoredButton([request, onDeny] { onDeny(request); }, tr("Refuse"));
    std::function<void()> approve;
    // When approving is not allowed the function stays empty and the button has nothing to run.
    // The page passes false while the chain integrity is reported as broken.
    if (approveAllowed) approve = [request, onApprove] { onApprove(request); };
    m_approve = new FilledPurpleButton(std::move(approve), tr("Approve request"));
    buttons->addWidget(m_refuse);
    buttons->addWidget(m_approve);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// ---- one configuration ----

ConfigDescription::ConfigDescription(const std::optional<ShamirConfigFootprint>& config,
                                     const std::optional<ShamirConfigFootprint>& previousConfig, bool isCurrent,
                                     const std::map<QString, QString>& allBanksMap,
                                     const std::map<int64_t, QString>& shareholderEmails, QWidget* parent)
    : QWidget(parent),
      m_rows(configDescriptionRows(config, previousConfig, isCurrent, allBanksMap, shareholderEmails)) {
    // Lays out the rows computed by configDescriptionRows without deciding anything more. Each
    // struck value goes directly above the one that replaces it, and the level bars follow the
    // lines they judge: security after the consensus, resilience after the trusted persons.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(approvalPlainLabel(m_rows.title, OstrelFont::elementTitle().font), 1);
    titleRow->addWidget(new StatusTag(m_rows.tagLabel, m_rows.tagType, true), 0, Qt::AlignVCenter);
    column->addLayout(titleRow);
    // Nothing below may run for an absent configuration: its dates, levels and lists were never
    // filled in.
    if (m_rows.absent) {
        column->addWidget(approvalPlainLabel(QStringLiteral("--"), OstrelFont::bodyNormal().font));
        return;
    }
    const auto blockLabel = [column](const QString& text) {
        column->addSpacing(8);
        column->addWidget(approvalPlainLabel(text, OstrelFont::hintMedium().font, kApprovalGreyBlue));
    };
    const auto level = [column](const ShamirLevelRows& rows) {
        column->addWidget(approvalLevelBar(rows.color));
        column->addWidget(approvalPlainLabel(rows.level, OstrelFont::hintMedium().font));
        for (const QString& explanation : rows.explanations)
            column->addWidget(approvalPlainLabel(explanation, OstrelFont::hintRegular().font));
    };
    blockLabel(tr("Creation date"));
    column->addWidget(approvalPlainLabel(m_rows.creationDate, OstrelFont::bodyNormal().font));
    blockLabel(tr("Required consensus"));
    if (m_rows.struckConsensus) column->addWidget(approvalStruckLabel(*m_rows.struckConsensus));
    column->addWidget(approvalPlainLabel(m_rows.consensus, OstrelFont::bodyNormal().font));
    level(m_rows.security);
    blockLabel(tr("Trusted persons"));
    for (const QString& line : m_rows.struckShareholders) column->addWidget(approvalStruckLabel(line));
    for (const QString& line : m_rows.shareholders)
        column->addWidget(approvalPlainLabel(line, OstrelFont::bodyNormal().font));
    level(m_rows.resilience);
    blockLabel(tr("Support email"));
    if (m_rows.struckSupportEmail) column->addWidget(approvalStruckLabel(*m_rows.struckSupportEmail));
    column->addWidget(approvalPlainLabel(m_rows.supportEmail, OstrelFont::bodyNormal().font));
}

// ---- one configuration change ----

ConfigChangeToApprove::ConfigChangeToApprove(ShamirConfigChangeToApprove change, OnAnswer onDeny, OnAnswer onApprove,
                                             QWidget* parent)
    : QWidget(parent) {
    const QLocale locale = approvalLocale();
    // The history must not be empty, which keepAnswerableChanges sees to. The last entry is the
    // one presented for an answer. The reference points into the parameter and is valid only
    // during the constructor, so the buttons capture the whole change instead.
    const ShamirConfigForChangeApprovers& entry = change.shamirConfigHistory.back();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(16);
    row->addWidget(approvalAvatar(), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    row->addLayout(column, 1);
    const QString who = tr("%1 wants to change the fallback protocol for the bank %2").toHtmlEscaped();
    column->addWidget(approvalRichLabel(who.arg(approvalSpan(approvalEscaped(entry.creatorEmail), "font-weight:600"),
                                                approvalSpan(approvalEscaped(change.bankName), "font-weight:600")),
                                        OstrelFont::bodyNormal().font));
    column->addWidget(approvalPlainLabel(tr("Request date: %1 at %2")
                                             .arg(getLocalizedYMDSlashDateString(entry.createdAt, locale),
                                                  getLocalizedHmTimeString(entry.createdAt, locale)),
                                         OstrelFont::bodyItalic().font));
    const std::optional<ShamirConfigFootprint>& previous = entry.change.previousShamirConfig;
    // The old configuration is described without a predecessor, so nothing in it is struck; the
    // new one is compared with it and shows what is removed. If there was none before, the first
    // block reads "No fallback protocol" with "--", and the second has no struck lines.
    column->addWidget(new ConfigDescription(previous, std::nullopt, true, change.allBanksMap, entry.shareholderEmails));
    column->addWidget(new ConfigDescription(entry.change.thisShamirConfig, previous, false, change.allBanksMap,
                                            entry.shareholderEmails));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // The complete change is copied into each button, since the story needs all of it and not just
    // the entry shown here.
    m_refuse = new OutlinedTightColoredButton([change, onDeny] { onDeny(change); }, tr("Refuse"));
    m_approve = new FilledPurpleButton([change, onApprove] { onApprove(change); }, tr("Approve the change"));
    buttons->addWidget(m_refuse);
    buttons->addWidget(m_approve);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// ---- the page ----

ShamirApprovalPage::ShamirApprovalPage(QWidget* parent)
    : Route(Kind::page, parent), m_hooks(this, [this] { rebuild(); }) {
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // The starting tab is chosen once from the values present now. Later updates do not switch it,
    // so the page doesn't jump away from the tab the user is reading.
    m_tab = initialShamirTab(m_hooks.requests().size(), m_hooks.changes().size());
    m_page = new QVBoxLayout(this);
    m_page->setContentsMargins(0, 0, 0, 0);
    m_page->setSpacing(0);
    QLabel* plainTitle = nullptr;
    QWidget* bar = makePageAppBar(
        QString(), [this] { finish(); }, &plainTitle);
    // Has to exist before the first rebuild, which sets its text straight away.
    m_title = new FitTitleLabel(shamirApprovalPageTitle(m_hooks.changes().size()));
    if (auto* row = qobject_cast<QHBoxLayout*>(bar->layout())) {
        // replaceWidget hands back the layout item of the old label and leaves the label itself
        // alone, so both have to be deleted here.
        delete row->replaceWidget(plainTitle, m_title);
        delete plainTitle;
    }
    m_page->addWidget(bar);
    rebuild();
}

QString ShamirApprovalPage::title() const { return m_title->text(); }

// Choosing the tab already shown does nothing; a rebuild would throw away the scroll position for
// no gain.
void ShamirApprovalPage::selectTab(ShamirTabs tab) {
    if (tab == m_tab) return;
    m_tab = tab;
    rebuild();
}

// Replaces everything under the app bar: alerts, tabs and body. New widgets are appended to
// m_page, so they must be created in the order in which they appear. The old ones stay in the
// layout, hidden, until they are deleted.
void ShamirApprovalPage::rebuild() {
    m_title->setText(shamirApprovalPageTitle(m_hooks.changes().size()));
    for (QWidget* old : {m_alerts, static_cast<QWidget*>(m_tabNav), m_body}) {
        if (!old) continue;
        old->hide();
        // A rebuild can start from a press on the tab bar that is being replaced, through
        // selectTab. Deleting it at once would destroy the widget while its own handler is still
        // running, so deletion waits for the event loop.
        old->deleteLater();
    }
    // These pointers lead into the old body and would dangle once it is deleted, so they are
    // dropped before new rows are made.
    m_requestRows.clear();
    m_changeRows.clear();
    m_empty = nullptr;

    m_alerts = new QWidget;
    auto* alerts = new QVBoxLayout(m_alerts);
    alerts->setContentsMargins(24, 12, 24, 8);
    alerts->setSpacing(6);
    const std::vector<SecurityAlertType> alertTypes = m_hooks.alerts();
    for (SecurityAlertType alert : alertTypes) alerts->addWidget(new SecurityAlertText(alert));
    m_alerts->setVisible(!alertTypes.empty());
    m_page->addWidget(m_alerts);

    // Each tab carries the state of its own list, whichever tab is open, so a user on one tab can
    // learn that the other has entries.
    const bool hasRequests = !m_hooks.requests().empty();
    const bool hasChanges = !m_hooks.changes().empty();
    std::vector<NavItemDescriptor> items;
    items.push_back({tr("Password recovery requests"), QIcon(), tr("Pwd. recovery"),
                     m_tab == ShamirTabs::recoveryRequests, [this] { selectTab(ShamirTabs::recoveryRequests); },
                     hasRequests});
    items.push_back({tr("Protocol change requests"), QIcon(), tr("Protocol change"), m_tab == ShamirTabs::configChange,
                     [this] { selectTab(ShamirTabs::configChange); }, hasChanges});
    m_tabNav = new TabNav(std::move(items), kTabBreakpoint);
    m_page->addWidget(m_tabNav);

    QVBoxLayout* column = nullptr;
    // The body is a new scroll area each time, so an update of the hooks also takes the view back
    // to the top.
    QScrollArea* scroll = makeScrollingColumn(&column);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = scroll;
    const bool recoveryTab = m_tab == ShamirTabs::recoveryRequests;
    column->addWidget(approvalPlainLabel(
        recoveryTab ? tr("As a designated trusted person, you hold a part of the backup keys that allow unlocking "
                         "other people's vaults.")
                    : tr("As a designated trusted person, any proposed changes to the fallback recovery protocol "
                         "configuration are subject to your approval."),
        OstrelFont::bodyNormal().font));
    column->addSpacing(16);
    // The row callbacks hold a guarded pointer instead of the page itself; if the page is gone, a
    // late press is ignored.
    QPointer<ShamirApprovalPage> self(this);
    // Only the open tab's list counts: with no requests and two changes, the recovery tab still
    // says that nothing is pending.
    if (recoveryTab ? !hasRequests : !hasChanges) {
        m_empty = approvalPlainLabel(tr("No pending request for now."), OstrelFont::bodySemiBold().font);
        column->addWidget(m_empty);
    } else if (recoveryTab) {
        bool first = true;
        for (const auto& request : m_hooks.requests()) {
            if (!first) column->addWidget(approvalDivider());
            first = false;
            auto* row = new RecoveryProcedureToApprove(
                request,
                [self](const ShamirRecoveryToApprove& answered) {
                    if (self)
                        fireStory(self->onDenyRecoveryRequestPressed(answered),
                                  QStringLiteral("storyDenyShamirRequest"));
                },
                [self](const ShamirRecoveryToApprove& answered) {
                    if (self)
                        fireStory(self->onApproveRecoveryRequestPressed(answered),
                                  QStringLiteral("openRecoveryShares"));
                },
                !m_hooks.chainIntegrityBroken());
            m_requestRows.push_back(row);
            column->addWidget(row);
        }
    } else {
        bool first = true;
        for (const auto& change : m_hooks.changes()) {
            if (!first) column->addWidget(approvalDivider());
            first = false;
            auto* row = new ConfigChangeToApprove(
                change,
                [self](const ShamirConfigChangeToApprove& answered) {
                    if (self)
                        fireStory(self->onConfigChangeAnswerPressed(false, answered),
                                  QStringLiteral("storyApproveOrDenyShamirConfigChange"));
                },
                [self](const ShamirConfigChangeToApprove& answered) {
                    if (self)
                        fireStory(self->onConfigChangeAnswerPressed(true, answered),
                                  QStringLiteral("storyApproveOrDenyShamirConfigChange"));
                });
            m_changeRows.push_back(row);
            column->addWidget(row);
        }
    }
    // The stretch takes up the spare height, so a short list stays at the top instead of spreading
    // out.
    column->addStretch(1);
    m_page->addWidget(scroll, 1);
}

// The request is taken by value because the row that holds the original may be deleted by a
// rebuild while the story waits for the dialog. The navigator is fetched before the first
// suspension, while the page certainly exists, and is kept in a guarded pointer that becomes null
// if it is destroyed.
QCoro::Task<> ShamirApprovalPage::onApproveRecoveryRequestPressed(ShamirRecoveryToApprove request) {
    const QPointer<Navigator> navigator = Route::navigatorOf(this);
    // The dialog is created only when the story asks for confirmation, and anew each time. The
    // lambda is not a coroutine itself: it passes copies to confirmShamirAnswer, whose frame keeps
    // them, so the wait does not depend on the lambda's captures.
    ShamirScreenStories::Confirm confirm = [navigator, request] {
        return confirmShamirAnswer(navigator, new ShamirApprovalConfirmationDialog(request));
    };
    QCoro::Task<> story = storyInterface<ShamirScreenStories>().openRecoveryShares(
        request, std::move(confirm),
        [] {
            // The callback captures nothing, so it can run after the page has closed. The
            // translation context is spelled out because there is no object here whose tr could
            // supply it.
            TessarynNotifications::success(QCoreApplication::translate(
                "ShamirApprovalPage",
                "You have successfully approved the request. Other trusted persons may still need to "
                "approve the request as well."));
        },
        showShamirFailure);
    co_await std::move(story);
}

// Works like the approval with the denial dialog in its place. The success callback is empty, so
// the page announces nothing after a refusal; a failure still shows the error toast.
QCoro::Task<> ShamirApprovalPage::onDenyRecoveryRequestPressed(ShamirRecoveryToApprove request) {
    const QPointer<Navigator> navigator = Route::navigatorOf(this);
    ShamirScreenStories::Confirm confirm = [navigator, request] {
        return confirmShamirAnswer(navigator, new ShamirDenialConfirmationDialog(request));
    };
    QCoro::Task<> story = storyInterface<ShamirScreenStories>().storyDenyShamirRequest(
        request, std::move(confirm), [] {}, showShamirFailure);
    co_await std::move(story);
}

// One coroutine serves both answers; the flag chooses the question, the story's direction and the
// final message. Unlike a refused recovery request, a refused change is also confirmed with a
// message, since other trusted persons may still approve it.
QCoro::Task<> ShamirApprovalPage::onConfigChangeAnswerPressed(bool approve, ShamirConfigChangeToApprove change) {
    const QPointer<Navigator> navigator = Route::navigatorOf(this);
    ShamirScreenStories::Confirm confirm = [navigator, approve] {
        // The cast gives the conditional a common type: the two dialogs are unrelated pointer
        // types until one of them is a Route pointer.
        Route* question = approve ? static_cast<Route*>(new ShamirConfigChangeApprovalConfirmationDialog)
                                  : new ShamirConfigChangeDenialConfirmationDialog;
        return confirmShamirAnswer(navigator, question);
    };
    QCoro::Task<> story = storyInterface<ShamirScreenStories>().storyApproveOrDenyShamirConfigChange(
        approve, std::move(change), std::move(confirm),
        [approve] {
            TessarynNotifications::success(
                approve ? QCoreApplication::translate(
                              "ShamirApprovalPage",
                              "You have successfully approved this config change. Other trusted persons may still "
                              "need to approve it as well.")
                        : QCoreApplication::translate(
                              "ShamirApprovalPage",
                              "You have successfully denied approval of this config change. However, other trusted "
                              "persons may still approve it."));
        },
        showShamirFailure);
    co_await std::move(story);
}

// ---- dialogs ----

ShamirConfirmationDialog::ShamirConfirmationDialog(const QString& title, const QString& confirmLabel, bool refusal) {
    // Both buttons finish the dialog with a boolean, the type that confirmShamirAnswer waits for;
    // another type here would break the match with pushFor. The constructor builds only the title
    // and the buttons, and subclasses then add their texts from top to bottom.
    setTitle(title);
    m_cancel = new FilledGreyButton([this] { finish(false); }, tr("Cancel"));
    m_confirm = new FilledPurpleButton([this] { finish(true); }, confirmLabel);
    addActionWidget(m_cancel, DialogAction::secondary);
    // A vote against is a refusal: red, never the main button.
    if (refusal) addActionWidget(m_confirm, DialogAction::colored, QColor(0xE5, 0x3E, 0x3E));
    else addActionWidget(m_confirm, DialogAction::main);
    // The Enter key goes to the confirming button, also when it is the red one of a refusal.
    setDefaultButton(m_confirm);
}

// Uses a plain-text label, so callers can pass server texts without escaping them.
QLabel* ShamirConfirmationDialog::addText(const QString& text, const QFont& font) {
    QLabel* label = approvalPlainLabel(text, font);
    contentLayout()->addWidget(label);
    return label;
}

// The texts are joined rather than filled into placeholders, so a "%1" in a device name stays as
// it is. The first line consists of the bullet, "User email:" and the "email - bank" text of
// shamirRequestLine, which has already been through externalDisplayText. As a free function it has
// to name the dialog's translation context itself.
QStringList shamirReminderLines(const ShamirRecoveryToApprove& request) {
    const QLocale locale = approvalLocale();
    return {
        QStringLiteral("\u00A0\u2022\u00A0") + QCoreApplication::translate("ShamirConfirmationDialog", "User email:") +
            QLatin1Char(' ') + shamirRequestLine(request),
        QStringLiteral("\u00A0\u2022\u00A0") +
            QCoreApplication::translate("ShamirConfirmationDialog", "Request date:") + QLatin1Char(' ') +
            getLocalizedYMDHmDateTimeString(request.requestedAt, locale),
        QStringLiteral("\u00A0\u2022\u00A0") + QCoreApplication::translate("ShamirConfirmationDialog", "Device:") +
            QLatin1Char(' ') + externalDisplayText(request.deviceName) + QStringLiteral(" - ") +
            externalDisplayText(request.deviceType) + QStringLiteral(" - ") + externalDisplayText(request.osFamily)};
}

// Gives each reminder line its own label, so a long device name wraps without running into the
// next line.
void ShamirConfirmationDialog::addReminder(const ShamirRecoveryToApprove& request) {
    addText(tr("Reminder:"), OstrelFont::bodySemiBold().font);
    for (const QString& line : shamirReminderLines(request)) addText(line, OstrelFont::bodyItalic().font);
}

// Approving takes two steps here: the box about the requester's identity has to be ticked before
// the confirming button does anything. Cancel works from the start.
ShamirApprovalConfirmationDialog::ShamirApprovalConfirmationDialog(const ShamirRecoveryToApprove& request)
    : ShamirConfirmationDialog(tr("Are you sure to approve this request?"), tr("I approve the request"), false) {
    addReminder(request);
    addText(tr("By approving this request, you confirm that you have applied all necessary control measures to "
               "reliably verify the requester's identity."),
            OstrelFont::bodySemiBold().font);
    addText(tr("These measures can include, for instance:"), OstrelFont::bodyNormal().font);
    addText(
        QStringLiteral("\u00A0\u2022\u00A0") + tr("In person: verification of official ID, visual confirmation of the "
                                                  "person, checking a badge or secure access."),
        OstrelFont::bodyNormal().font);
    addText(QStringLiteral("\u00A0\u2022\u00A0") +
                tr("Remotely: validation via a secure authentication channel, confirmation "
                   "via video exchange, or verification of the business address used."),
            OstrelFont::bodyNormal().font);
    // The box's text wraps beside it (a check box's own text never wraps).
    const QString confirmation = tr("I confirm that I have verified the identity of the person making the request");
    m_check = new QCheckBox;
    // The box has no text of its own, so without this name a screen reader would have nothing to
    // announce for it.
    m_check->setAccessibleName(confirmation);
    auto* checkRow = new QHBoxLayout;
    checkRow->setSpacing(8);
    checkRow->addWidget(m_check, 0, Qt::AlignTop);
    QLabel* checkText = approvalPlainLabel(confirmation, OstrelFont::bodyNormal().font);
    checkText->setBuddy(m_check);
    checkRow->addWidget(checkText, 1);
    // Required to approve: whole in sight, also while the texts above it scroll.
    addBelowContent(checkRow);
    // The cast relies on the base constructor having created m_confirm as a FilledPurpleButton.
    // The action set there is taken away at once; otherwise a press, or Enter on this default
    // button, would approve without the tick.
    auto* approve = static_cast<TessarynButton*>(m_confirm);
    approve->setOnPressed({});
    // Handles both directions: ticking installs the action and unticking removes it again, so the
    // button can approve only while the box is ticked.
    connect(m_check, &QCheckBox::toggled, this, [this, approve](bool ticked) {
        approve->setOnPressed(ticked ? std::function<void()>([this] { finish(true); }) : std::function<void()>());
    });
    // The check box first in Tab order after the texts, the buttons after it.
    setTabOrder(m_check, m_cancel);
    // Continues the chain from the line above, giving box, Cancel, confirm; each call only places
    // its second widget after its first.
    setTabOrder(m_cancel, m_confirm);
}

// Needs no check box, so the confirming button works at once. The warning comes before the
// reminder of the request.
ShamirDenialConfirmationDialog::ShamirDenialConfirmationDialog(const ShamirRecoveryToApprove& request)
    : ShamirConfirmationDialog(tr("Are you sure you want to vote against approval of this request?"),
                               tr("Do not approve"), true) {
    addText(tr("This action cannot be undone."), OstrelFont::bodyNormal().font);
    addReminder(request);
}

// Takes no change as argument: the text is the same for each one, and the details are left to the
// page underneath.
ShamirConfigChangeApprovalConfirmationDialog::ShamirConfigChangeApprovalConfirmationDialog()
    : ShamirConfirmationDialog(tr("Are you sure to approve this configuration change?"), tr("Approve the change"),
                               false) {
    addText(tr("This choice has real consequences for the security of your colleagues' data, so make sure you have "
               "read the details of the proposed configuration carefully."),
            OstrelFont::bodySemiBold().font);
    addText(tr("Once validated, you will not be able to change your choice."), OstrelFont::bodyNormal().font);
}

// The refusal flag makes the confirming button red; the remaining sentence is the same as in the
// approval, because either vote is final.
ShamirConfigChangeDenialConfirmationDialog::ShamirConfigChangeDenialConfirmationDialog()
    : ShamirConfirmationDialog(tr("Are you sure you want to vote against this configuration change?"),
                               tr("Do not approve"), true) {
    addText(tr("Once validated, you will not be able to change your choice."), OstrelFont::bodyNormal().font);
}

// Must run before a screen is opened by one of these names, since other code, such as the vault
// settings, reaches the page through the ScreenFactory and not through its class. The names
// therefore have to match those used there. Each call of a factory function makes a new screen
// without a parent and ignores the arguments.
void registerShamirScreens() {
    ScreenFactory::registerScreen(QStringLiteral("ShamirRequestsToApprove"),
                                  [](const ScreenArguments&) -> Route* { return new ShamirRequestsToApprove; });
    ScreenFactory::registerScreen(QStringLiteral("ShamirApprovalPage"),
                                  [](const ScreenArguments&) -> Route* { return new ShamirApprovalPage; });
    registerShamirRecoveryScreens();
}
