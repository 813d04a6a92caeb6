/*
 * Shows the filtered credential tree as the credentials tab, on top of application-wide
 * observables for tree, folding, search text, filter and selection. Input from the list, the
 * footer and the bulk button is written to those observables, and the subscriptions made in the
 * constructors bring the change back to the widgets, so the widgets don't update each other
 * directly. A change of tree, search or filter ends in refreshBody(), which picks the page and
 * then calls placeOverlays() to lay out the children by hand. Creating folders runs in coroutines
 * that may outlast the view. registerCredentialScreens() has to run before these screens can be
 * created by name.
 */
#include "gui/widgets/credential/CredentialsView.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/search/FoldedFolders.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultHooks.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/services/CredentialListStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/SearchFooter.h"
#include "gui/widgets/SpeedDial.h"
#include "gui/widgets/TessarynToasts.h"
#include "gui/widgets/credential/CredentialMenuActions.h"
#include "gui/widgets/credential/CredentialSelectionAppBar.h"
#include "gui/widgets/credential/FolderPicker.h"
#include "gui/widgets/credential/PersoSharedVaultCreationForm.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Free width left and right of the strength bar; on the left it also clears the 32 wide bulk
// button in the corner.
constexpr int kShieldSide = 64;
// Both the height of the strength bar's widget and the distance the body moves down to make room
// for it, so the two can't drift apart.
constexpr int kShieldShift = 12;
// Taken from the footer's own constant so that the space kept free below the rows follows the
// footer when its strip changes.
constexpr int kBottomStrip = SearchFooter::kStripHeight;

const QColor kWeak{0xE5, 0x3E, 0x3E};
const QColor kMedium{0xDD, 0x6B, 0x20};
const QColor kStrong{0x38, 0xB2, 0xAC};

}  // namespace

// ---------------------------------------------------------------------------

ShieldStatistics::ShieldStatistics(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShieldStatistics"));
    // The order must match the Segment enum, because counts(), the painting colours and the
    // tooltips all use the same index: 0 weak, 1 medium, 2 strong.
    const AggStrength strengths[3] = {AggStrength::red, AggStrength::orange, AggStrength::green};
    for (int i = 0; i < 3; ++i) {
        m_counts[size_t(i)] = new UseAccountCount(strengths[i], this);
        // The parameterless update() is picked by qOverload. A repaint is enough on a change,
        // since the segments are computed from the live counts at each paint and nothing is
        // cached.
        connect(m_counts[size_t(i)], &UseAccountCount::changed, this, qOverload<>(&QWidget::update));
    }
    setFixedHeight(kShieldShift);
    setMouseTracking(true);
}

// Multiplies before dividing, as dividing first would cut nearly every share to 0. Counts 1, 1, 1
// give 33, 33, 33, so the weights may add up to less than 100. A share under one percent becomes
// 0: 1 weak among 200 gives 100 / 200 = 0, and that segment is then neither drawn nor given a
// tooltip.
std::array<int, 3> ShieldStatistics::weights(int64_t weak, int64_t medium, int64_t strong) {
    const int64_t total = weak + medium + strong;
    if (total <= 0) return {0, 0, 0};
    return {int(weak * 100 / total), int(medium * 100 / total), int(strong * 100 / total)};
}

// Zero, one and many are separate whole sentences so that each can be translated by itself.
// event() asks only for drawn segments, whose count is above 0, so the zero texts come up only for
// a direct call.
QString ShieldStatistics::tooltip(Segment segment, int64_t count) {
    const QString n = QString::number(count);
    switch (segment) {
    case weak:
        if (count == 0) return tr("No weak password");
        if (count == 1) return tr("1 weak password");
        return tr("%1 weak passwords").arg(n);
    case medium:
        if (count == 0) return tr("No medium password");
        if (count == 1) return tr("1 medium password");
        return tr("%1 medium passwords").arg(n);
    case strong:
        if (count == 0) return tr("No strong password");
        if (count == 1) return tr("1 strong password");
        return tr("%1 strong passwords").arg(n);
    }
    return {};
}

std::array<int64_t, 3> ShieldStatistics::counts() const {
    return {m_counts[0]->count(), m_counts[1]->count(), m_counts[2]->count()};
}

// Shares the width by weight / sum rather than weight / 100, and gives the last non-empty segment
// whatever is left, so that rounding leaves no gap at the right end. With counts 1, 1, 1 and a
// width of 200 the weights are 33 each and the sum 99: the first two get 200 * 33 / 99 = 66, the
// last 200 - 132 = 68. Painting and tooltips both use these rectangles, so the hover areas match
// what is drawn.
std::array<QRect, 3> ShieldStatistics::segmentRects() const {
    const auto c = counts();
    const auto w = weights(c[0], c[1], c[2]);
    const int sum = w[0] + w[1] + w[2];
    std::array<QRect, 3> rects{};
    if (sum == 0) return rects;
    // Finds the last segment with a weight. The search stops before index -1 because a sum of 0
    // has already returned.
    int last = 2;
    while (w[size_t(last)] == 0) --last;
    // Centres the 4 high bar: in a height of 12 it starts at y = 4. paintEvent() computes the same
    // value for its clip, so the two must change together.
    const int barTop = (height() - 4) / 2;
    int x = 0;
    for (int i = 0; i <= last; ++i) {
        if (w[size_t(i)] == 0) continue;
        const int segmentWidth = i == last ? width() - x : width() * w[size_t(i)] / sum;
        rects[size_t(i)] = QRect(x, barTop, segmentWidth, 4);
        x += segmentWidth;
    }
    return rects;
}

void ShieldStatistics::paintEvent(QPaintEvent*) {
    const auto rects = segmentRects();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The clip rounds only the outer ends of the whole bar; the joints between neighbouring
    // segments stay straight.
    clip.addRoundedRect(QRectF(0, (height() - 4) / 2, width(), 4), 2, 2);
    painter.setClipPath(clip);
    const QColor colours[3] = {kWeak, kMedium, kStrong};
    for (int i = 0; i < 3; ++i)
        if (!rects[size_t(i)].isEmpty()) painter.fillRect(rects[size_t(i)], colours[i]);
}

// Answers tooltip requests itself because the text depends on the segment under the cursor. Only x
// is compared, so the whole height of the widget reacts and not just the thin bar. QRect::right()
// is the last column inside the rectangle, so neighbouring segments don't both match the same
// pixel.
bool ShieldStatistics::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto rects = segmentRects();
        const auto c = counts();
        for (int i = 0; i < 3; ++i) {
            const QRect& r = rects[size_t(i)];
            if (!r.isEmpty() && help->pos().x() >= r.left() && help->pos().x() <= r.right()) {
                QToolTip::showText(help->globalPos(), tooltip(Segment(i), c[size_t(i)]), this);
                return true;
            }
        }
        // No segment under the cursor: a text still showing from another segment is taken away,
        // and the event counts as handled.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------

BulkFoldingStateButton::BulkFoldingStateButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("BulkFoldingStateButton"));
    setAutoRaise(true);
    setFixedSize(32, 32);
    setIconSize(QSize(20, 20));
    connect(this, &QToolButton::clicked, this, [this] { press(); });
    // The mode depends on the number of folders and on the number of folded ones, so either change
    // has to refresh it.
    m_subscriptions.push_back(filteredCredentials().subscribe([this](const FolderTreePtr&) { refresh(); }));
    m_subscriptions.push_back(foldedFolders().valueNotifier.subscribe([this](const FolderIdSetPtr&) { refresh(); }));
    refresh();
}

// With 4 folders, 4 folded gives expandAll and 3 folded gives collapseAll, so a partly folded tree
// is first folded completely. Whether the button is hidden depends on the folder count alone;
// folding by itself can't change it, which is why CredentialsView::onFolded() needs no new layout.
BulkFoldingStateButton::Mode BulkFoldingStateButton::modeFor(int64_t folderCount, int64_t foldedCount) {
    if (folderCount == 1) return Mode::hidden;
    return foldedCount == folderCount ? Mode::expandAll : Mode::collapseAll;
}

// Works out the mode from the current values, with a missing tree or set counting as 0, and then
// sets visibility, icon and texts from it. press() acts on the stored mode, so a click does what
// the icon last showed.
void BulkFoldingStateButton::refresh() {
    const FolderTreePtr& tree = filteredCredentials().value();
    const FolderIdSetPtr& folded = foldedFolders().valueNotifier.value();
    const int64_t folders = tree ? tree->allSubFolderIds().size() : 0;
    m_mode = modeFor(folders, folded ? int64_t(folded->size()) : 0);
    setVisible(m_mode != Mode::hidden);
    const bool expand = m_mode == Mode::expandAll;
    setIcon(Icons::icon(expand ? QStringLiteral("keyboard_double_arrow_right") : QStringLiteral("keyboard_double_arrow_down"),
                        TessarynColors::icon, 20));
    setToolTip(expand ? tr("Expand all") : tr("Collapse all"));
    setAccessibleName(toolTip());
}

// Passes an empty set to expand and the ids of the filtered tree's folders to collapse. Nothing on
// the button changes here: the new look comes from refresh() through the folding subscription. In
// hidden mode it does nothing.
void BulkFoldingStateButton::press() {
    if (m_mode == Mode::expandAll) {
        foldedFolders().bulkSetFoldingState(FolderIdSet());
    } else if (m_mode == Mode::collapseAll) {
        const FolderTreePtr& tree = filteredCredentials().value();
        std::vector<QString> ids;
        if (tree)
            for (const QString& id : tree->allSubFolderIds()) ids.push_back(id);
        foldedFolders().bulkSetFoldingState(FolderIdSet(ids));
    }
}

// ---------------------------------------------------------------------------

CredentialsView::CredentialsView(QWidget* parent) : Route(QStringLiteral("CredentialsView"), Kind::page, parent) {
    m_bodyHost = new QWidget(this);
    auto* column = new QVBoxLayout(m_bodyHost);
    // The bottom margin keeps the rows out of the strip where the footer lies, as the footer is
    // placed over this host and takes no part in its layout.
    column->setContentsMargins(0, 0, 0, kBottomStrip);
    column->setSpacing(0);
    m_stack = new QStackedWidget(m_bodyHost);
    m_welcome = new QLabel(tr("Save your credentials for each website: internet address of the website as well as the "
                              "corresponding identifier and password; easily access them as many times as you need "
                              "without ever getting it wrong again."));
    m_welcome->setObjectName(QStringLiteral("welcomeText"));
    m_welcome->setFont(OstrelFont::bodyItalic().font);
    m_welcome->setWordWrap(true);
    m_welcome->setAlignment(Qt::AlignCenter);
    m_welcome->setContentsMargins(32, 0, 32, 0);
    m_list = new CredentialListView;
    m_nothingFound = new QLabel(tr("No element matches your search"));
    m_nothingFound->setObjectName(QStringLiteral("nothingFoundText"));
    m_nothingFound->setFont(OstrelFont::bodyNormal().font);
    m_nothingFound->setAlignment(Qt::AlignCenter);
    m_nothingFound->setWordWrap(true);
    // The order of these three calls fixes the indexes refreshBody() uses: 0 welcome, 1 list, 2
    // nothing found.
    m_stack->addWidget(m_welcome);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_nothingFound);
    column->addWidget(m_stack);

    m_shield = new ShieldStatistics(this);
    m_bulk = new BulkFoldingStateButton(this);

    m_filters = new QToolButton;
    m_filters->setObjectName(QStringLiteral("filtersButton"));
    m_filters->setAutoRaise(true);
    m_filters->setIcon(Icons::icon(QStringLiteral("filter_list"), TessarynColors::icon));
    m_filters->setIconSize(QSize(24, 24));
    m_filters->setFixedSize(40, 40);
    m_filters->setToolTip(tr("Advanced search & filters"));
    m_filters->setAccessibleName(m_filters->toolTip());
    // The dot is a child of the button, so it moves and hides with it. At x = 28 and 8 wide it
    // ends at 36, inside the button's 40.
    m_filterDot = new QWidget(m_filters);
    m_filterDot->setObjectName(QStringLiteral("filterDot"));
    m_filterDot->setFixedSize(8, 8);
    m_filterDot->setAttribute(Qt::WA_StyledBackground);
    m_filterDot->setStyleSheet(QStringLiteral("background: #E53E3E; border-radius: 4px;"));
    m_filterDot->move(28, 6);
    // Without this the dot would take the clicks that land on it, and the filters button would not
    // react there.
    m_filterDot->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The exception is caught here because Qt does not support exceptions thrown out of a slot
    // through its event loop; the user gets a toast instead.
    connect(m_filters, &QToolButton::clicked, this, [] {
        try {
            storyInterface<CredentialListStories>().showCredentialFilterBottomSheet();
        } catch (...) {
            showErrorToast(std::current_exception());
        }
    });

    SearchFooterOptions options;
    options.searchText = searchState().value();
    options.onSearch = [](const QString& text) { setSearch(text); };
    // Clearing resets the search text and the filter together, matching onSearchOrFilter(), which
    // offers the clear button when either is set.
    options.onClear = [] {
        setSearch(QString());
        resetFilter();
    };
    options.trailing = {m_filters};
    options.addMenuOpen = &m_addMenuOpen;
    // Makes a click handler for one screen. The navigator is looked up at the click and not here,
    // since during construction the view need not be inside one yet; without a navigator the click
    // does nothing.
    const auto push = [this](ScreenName screen) {
        return [this, screen] {
            // The push stands once made; nothing waits for the screen's answer.
            if (Navigator* navigator = navigatorOf(this)) navigator->push(ScreenFactory::create(screen));
        };
    };
    // The two folder entries start coroutines, which a plain callback can't await, so they go
    // through fireAndForget with a name for each task. The other entries just push a screen.
    options.addMenuEntries = {
        new TessarynSpeedDialChild(this, Icons::icon(QStringLiteral("language"), TessarynColors::icon),
                                   tr("Add a password"), push(ScreenNames::InternetAccountCreationScreen)),
        new TessarynSpeedDialChild(this, Icons::icon(QStringLiteral("dialpad"), TessarynColors::icon),
                                   tr("Add a secure code"), push(ScreenNames::SecureCodeCreationScreen)),
        new TessarynSpeedDialChild(this, Icons::icon(QStringLiteral("folder"), TessarynColors::icon), tr("Add a folder"),
                                   [this] { fireAndForget(createFolder(), QStringLiteral("CredentialsView.createFolder")); }),
        new TessarynSpeedDialChild(this, Icons::icon(QStringLiteral("folder_shared"), TessarynColors::icon),
                                   tr("Create a shared folder"),
                                   [this] { fireAndForget(createSharedFolder(), QStringLiteral("CredentialsView.createSharedFolder")); }),
        new TessarynSpeedDialChild(this, Icons::icon(QStringLiteral("save"), TessarynColors::icon),
                                   tr("Import a list of credentials (.csv, .xml)"), push(ScreenNames::ImportCredentialsScreen)),
    };
    m_footer = new SearchFooter(std::move(options), this);

    // Only the shared folding state is changed here. The list gets the result through the
    // subscription that calls onFolded().
    connect(m_list, &CredentialListView::folderSwitchRequested, this,
            [](const QString& id) { foldedFolders().switchFolderState(id); });
    connect(m_list, &CredentialListView::menuRequested, this,
            [this](CredentialElementStatePtr element, RowControl control, QPoint position) {
                openRowMenu(element, control, position);
            });
    connect(m_list, &CredentialListView::selectionToggled, this, [](CredentialElementStatePtr element, bool selected) {
        if (selected) {
            selectedCredentials().select(element);
            return;
        }
        selectedCredentials().unselect(element);
    });

    m_subscriptions.push_back(filteredCredentials().subscribe([this](const FolderTreePtr&) { onTree(); }));
    m_subscriptions.push_back(foldedFolders().valueNotifier.subscribe([this](const FolderIdSetPtr&) { onFolded(); }));
    m_subscriptions.push_back(searchState().subscribe([this](const QString&) { onSearchOrFilter(); }));
    m_subscriptions.push_back(credentialFilterState().subscribe([this](const CredentialFilterPtr&) { onSearchOrFilter(); }));
    // No selection is passed on as nullopt and an empty selection as an empty set, so the model
    // can tell being out of selection mode from having nothing selected yet. Null elements are
    // skipped.
    m_subscriptions.push_back(selectedCredentials().valueNotifier.subscribe([this](const CredentialSelection& selection) {
        std::optional<QSet<QString>> ids;
        if (selection) {
            ids.emplace();
            for (const auto& element : *selection)
                if (element) ids->insert(element->id());
        }
        m_list->listModel()->setSelection(std::move(ids));
    }));
    // Sets the first state from the current values. Both calls end in placeOverlays(), which uses
    // the footer, the shield and the bulk button, so they must stay after the creation of all
    // children.
    onSearchOrFilter();
    onTree();
}

CredentialsView::~CredentialsView() = default;

// Uses isHidden() because it reports the dot's own flag; isVisible() would also be false whenever
// the view itself is not on screen.
bool CredentialsView::filterDotShown() const { return !m_filterDot->isHidden(); }

QSet<QString> CredentialsView::effectiveFolded() const {
    // A search shows every folder open and never touches the stored folding.
    if (!searchState().value().isEmpty()) return {};
    const FolderIdSetPtr& folded = foldedFolders().valueNotifier.value();
    return folded ? folded->toSet() : QSet<QString>();
}

// m_showShield has to be set before refreshBody(), because placeOverlays() at its end reads it to
// find the top of the body. The tree and its folding go to the list in one call.
void CredentialsView::onTree() {
    const FolderTreePtr& tree = filteredCredentials().value();
    m_showShield = tree && tree->hasAtLeastOnePassword();
    m_list->setTree(tree, effectiveFolded());
    refreshBody();
}

void CredentialsView::onFolded() {
    m_list->setFolded(effectiveFolded());
}

// Also refreshes the body, because the same empty tree means welcome without a search or filter
// and nothing found with one, even if the tree itself does not change.
void CredentialsView::onSearchOrFilter() {
    const CredentialFilterPtr& filter = credentialFilterState().value();
    const bool hasFilters = filter && filter->hasFilters();
    m_filterDot->setVisible(hasFilters);
    m_footer->setShowClear(!searchState().value().isEmpty() || hasFilters);
    refreshBody();
}

// An empty or null tree with a filter set, for example, gives nothingFound and so index 2, while
// any tree with items gives the list whatever the search is.
void CredentialsView::refreshBody() {
    const FolderTreePtr& tree = filteredCredentials().value();
    const bool empty = !tree || tree->listItemCount() == 0;
    const CredentialFilterPtr& filter = credentialFilterState().value();
    const bool searching = !searchState().value().isEmpty() || (filter && filter->hasFilters());
    m_body = !empty ? Body::list : searching ? Body::nothingFound : Body::welcome;
    if (m_body != Body::list) m_list->releaseExpanded();
    m_stack->setCurrentIndex(m_body == Body::welcome ? 0 : m_body == Body::list ? 1 : 2);
    placeOverlays();
}

// Called after each refresh of the body and on each resize, as no layout manages these overlapping
// children. The top is the larger of the two heights: 32 with the bulk button, 12 with the
// strength bar alone, 0 with neither. At a width of 400 the bar starts at 64 and is 400 - 128 =
// 272 wide. The max(0, ...) calls keep sizes from going negative while the view is still very
// small.
void CredentialsView::placeOverlays() {
    const int footerHeight = m_footer->sizeHint().height();
    // The bulk button holds the top-left corner: the rows start below it, so
    // it never covers the first row's strength shield.
    const int top = std::max(m_showShield ? kShieldShift : 0, m_bulk->isHidden() ? 0 : m_bulk->height());
    m_bodyHost->setGeometry(0, top, width(), std::max(0, height() - top));
    m_shield->setVisible(m_showShield);
    m_shield->setGeometry(kShieldSide, 0, std::max(0, width() - 2 * kShieldSide), kShieldShift);
    // The button and the footer are raised so that they stay above the body host where they
    // overlap it.
    m_bulk->move(0, 0);
    m_bulk->raise();
    m_footer->setGeometry(0, height() - footerHeight, width(), footerHeight);
    m_footer->raise();
}

void CredentialsView::resizeEvent(QResizeEvent* event) {
    Route::resizeEvent(event);
    placeOverlays();
}

// Out of line: the menu's class is complete only here.
CredentialMenuBase* CredentialsView::rowMenu() const { return m_rowMenu; }

void CredentialsView::openRowMenu(const CredentialElementStatePtr& element, RowControl control, QPoint globalPosition) {
    // The previous menu goes now: a closed menu stays until the next opening,
    // so that its choice, signalled after it closed, still reaches this view.
    if (m_rowMenu) {
        m_rowMenu->close();
        // Deleted later and not at once, so that a menu still handling one of its own events is
        // not destroyed under it. m_rowMenu is overwritten below, so the old menu's end does not
        // affect the new one.
        m_rowMenu->deleteLater();
    }
    // The level comes from the list's model by the element's id; without an element, OwnerAccess
    // is used.
    const AccessLevel folderLevel = element ? m_list->listModel()->accessLevelOf(element->id()) : OwnerAccess;
    m_rowMenu = CredentialMenuActions::makeMenu(this, element, control, folderLevel);
    // makeMenu() may give no menu, in which case nothing opens and rowMenu() returns null.
    if (m_rowMenu) m_rowMenu->popupInWindow(globalPosition);
}

void CredentialsView::hideEvent(QHideEvent* event) {
    // Another tab or a lock: no card (and no secret) stays behind, no menu stays open.
    m_list->releaseExpanded();
    // Closed but not deleted, so a choice signalled after the closing can still arrive; the next
    // openRowMenu() removes it.
    if (m_rowMenu) m_rowMenu->close();
    Route::hideEvent(event);
}

// Asks for the name and parent, then runs the creation story. The dialog can stay open for long,
// so the view may be gone when it answers: everything after the first co_await uses only locals of
// the coroutine, and the callbacks capture nothing. Keep it so, or add a guard as in
// createSharedFolder(). A cancelled dialog ends the task without a message.
QCoro::Task<> CredentialsView::createFolder() {
    Navigator* navigator = navigatorOf(this);
    if (!navigator) co_return;
    const FolderRowList& folders = flatFolderListState().value();
    // A choice of parent makes sense only with more than one row: a missing list or a single row
    // gives false, two rows give true.
    const bool mayChooseParent = folders && folders->size() > 1;
    QCoro::Task<std::optional<FolderCreationAnswer>> dialog = showFolderCreationDialog(*navigator, mayChooseParent);
    const std::optional<FolderCreationAnswer> answer = co_await std::move(dialog);
    if (!answer) co_return;
    QCoro::Task<> story = storyInterface<CredentialListStories>().storyCreateFolder(
        answer->name, answer->parentID, [] { TessarynNotifications::success(tr("Folder created")); },
        [] { TessarynNotifications::error(notSavedMessageOr(tr("Cannot create folder"))); });
    co_await std::move(story);
}

// A pro vault asks for the name here and then starts its story; otherwise, also when there is no
// current vault, the story receives a callback and asks for its form itself. The three outcome
// callbacks are shared by both ways and capture nothing of the view, so they still work after it
// is gone.
QCoro::Task<> CredentialsView::createSharedFolder() {
    QPointer<CredentialsView> self(this);
    const auto onSuccess = [] { TessarynNotifications::success(tr("Shared vault created")); };
    const auto onError = [](const TessarynException& error) {
        // An error without a translation of its own falls back to the generic message.
        TessarynNotifications::error(TessarynCoreExceptionTranslations::t(error).value_or(genericErrorMessage()));
    };
    const auto onUnexpected = [] { TessarynNotifications::error(genericErrorMessage()); };
    // This reference into shared state is read only before the first co_await; the current vault
    // may change while a dialog is open, so it should not be used after that.
    const std::optional<CurrentVault>& vault = currentVault().value();
    if (vault && vault->isPro) {
        Navigator* navigator = navigatorOf(this);
        if (!navigator) co_return;
        QCoro::Task<std::optional<QString>> dialog = showTextEditionDialog(*navigator, tr("Shared folder name"));
        const std::optional<QString> name = co_await std::move(dialog);
        // The view may have been destroyed or hidden, by a change of tab or a lock, while the
        // dialog was open, and then no folder is created. self must be tested before isVisible()
        // is called on it.
        if (!name || !self || !self->isVisible()) co_return;
        QCoro::Task<> story =
            storyInterface<CredentialListStories>().storyCreateProSharedVaultFolder(*name, onSuccess, onError, onUnexpected);
        co_await std::move(story);
        co_return;
    }
    SharedFolderStories::AskForm askForm = [](QString vaultName) {
        return storyInterface<CredentialListStories>().showPersoSharedVaultCreationForm(std::move(vaultName));
    };
    QCoro::Task<> story = storyInterface<CredentialListStories>().storyCreatePersoSharedVaultFolder(
        std::move(askForm), onSuccess, onError, onUnexpected);
    co_await std::move(story);
}

// Ties each name to a function that builds a new screen at every request, so no instance is shared
// between requests. The names are looked up as strings and must match those the callers use.
void registerCredentialScreens() {
    ScreenFactory::registerScreen(QStringLiteral("CredentialsView"),
                                  [](const ScreenArguments&) -> Route* { return new CredentialsView; });
    ScreenFactory::registerScreen(QStringLiteral("CredentialSelectionAppBar"),
                                  [](const ScreenArguments&) -> Route* { return new CredentialSelectionAppBar; });
    ScreenFactory::registerScreen(QStringLiteral("showPersoSharedVaultCreationForm"),
                                  [](const ScreenArguments& arguments) -> Route* {
                                      // The argument is optional: get() returns a pointer, and
                                      // when it is null the form starts with an empty name.
                                      const auto* vaultName = arguments.get<QString>(QStringLiteral("vaultName"));
                                      return new PersoSharedVaultCreationFormDialog(vaultName ? *vaultName : QString());
                                  });
    registerFolderPickerScreens();
}
