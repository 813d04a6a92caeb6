/*
 * Shows the credential filter as check boxes that write to and read from one shared state. A
 * toggle sends a change holding just its row's field; the state's subscription then reads the
 * filter back into the boxes with their signals blocked, so the two directions do not feed each
 * other. Two counters supply the numbers in the password rows. The boxes and the Reset action must
 * exist before the first refresh at the constructor's end.
 */
#include "gui/widgets/credential/CredentialFilterBottomSheet.h"

#include "gui/theme/TessarynColors.h"
#include "business_logic/business_state/vault_list/VaultHooks.h"
#include "gui/app/Navigator.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {


QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(OstrelFont::bodyExtraBold().font);
    return label;
}

// A button as wide as the row of labels laid out inside it.
class LaidOutButton : public QPushButton {
public:
    // The labels sit in a layout, which QPushButton's own hint does not measure. A row of 100 by
    // 20 pixels asks for 108 by 28.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() + QSize(8, 8) : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

}  // namespace

CredentialFilters::CredentialFilters(QWidget* parent) : AppDialog(QStringLiteral("CredentialFilters"), parent) {
    QVBoxLayout* content = contentLayout();
    content->setSpacing(4);
    // The heading is the dialog's title, in the frame's place.
    setTitle(tr("Advanced search & filters"));
    m_heading = titleLabel();

    // The counters are children of the dialog and are destroyed with it; their numbers reach the
    // labels through refreshCounts().
    m_orange = new UseAccountCount(AggStrength::orange, this);
    m_red = new UseAccountCount(AggStrength::red, this);

    // Makes a row's box, wires it and records it under the row's index, which readFilter() and
    // refreshCounts() use to find it. The order of the calls below is the order on screen.
    const auto box = [&](Row row, const QString& text) {
        auto* check = new QCheckBox(text);
        check->setTristate(false);
        check->setFont(OstrelFont::bodyNormal().font);
        // The row is captured by value, as the helper's parameter is gone by the time the user
        // toggles the box.
        connect(check, &QCheckBox::toggled, this, [row](bool checked) { setFilter(changeOf(row, checked)); });
        m_boxes[size_t(row)] = check;
        content->addWidget(check);
    };
    const auto section = [&](const QString& text) {
        content->addSpacing(4);
        content->addWidget(divider());
        content->addSpacing(4);
        content->addWidget(heading(text));
    };
    box(hideRootElements, tr("Hide items located in the root folder"));
    section(tr("Only show items which are"));
    box(showUnsharedItems, tr("not shared"));
    box(showSharedItems, tr("shared"));
    section(tr("Only show items of type"));
    box(showInternetAccounts, tr("internet account"));
    // This row and the next get their text from refreshCounts(), since it contains a count.
    box(showWeakPasswords, QString());
    box(showVeryWeakPasswords, QString());
    box(showSecureCodes, tr("secret code"));
    section(tr("Search fields"));
    box(searchInLogins, tr("Pseudo/email"));
    box(searchInNotes, tr("Note"));
    box(searchInFolderNames, tr("Folder title"));
    box(searchInCredentialNames, tr("Credential title"));
    box(searchInUrlOrigins, tr("Url's domain name"));
    section(tr("Search by tree structure"));
    m_help = new QLabel(
        tr("Use / in the search to search a certain tree structure.\nFor example, ‘/folder/subfolder/mail’ searches for "
           "accounts or folders matching ‘mail’ that are direct children of a folder matching ‘subfolder’, itself a "
           "direct child of a folder matching ‘folder’ at the root."));
    m_help->setObjectName(QStringLiteral("treeSearchHelp"));
    m_help->setTextFormat(Qt::PlainText);
    m_help->setWordWrap(true);
    m_help->setFont(OstrelFont::bodyNormal().font);
    content->addWidget(m_help);

    // The hint: a down arrow, "Scroll down", a down arrow; a press scrolls to the end.
    m_scrollDown = new LaidOutButton;
    m_scrollDown->setObjectName(QStringLiteral("scrollDownHint"));
    m_scrollDown->setFlat(true);
    m_scrollDown->setFocusPolicy(Qt::NoFocus);
    m_scrollDown->setAccessibleName(tr("Scroll down"));
    m_scrollDown->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto* hint = new QHBoxLayout(m_scrollDown);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(4);
    const auto arrow = [] {
        auto* label = new QLabel;
        label->setPixmap(Icons::pixmap(u"arrow_downward", QColor(0x58, 0x60, 0x81), 16));
        return label;
    };
    auto* hintText = new QLabel(tr("Scroll down"));
    hintText->setTextFormat(Qt::PlainText);
    hintText->setFont(OstrelFont::hintRegular().font);
    hint->addWidget(arrow());
    hint->addWidget(hintText);
    hint->addWidget(arrow());
    // Climbs from the help text to the nearest enclosing scroll area at each press and moves its
    // bar to the maximum. The search happens on the press, so the dialog need not know its scroll
    // area here; with none above, nothing happens.
    connect(m_scrollDown, &QPushButton::clicked, this, [this] {
        for (QWidget* above = m_help->parentWidget(); above; above = above->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(above)) {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                return;
            }
        }
    });
    addActionWidget(m_scrollDown);
    // The handler touches no box itself: the boxes follow through the subscription to the filter
    // state below.
    m_reset = addAction(tr("Reset"), [] { resetFilter(); });
    m_reset->setObjectName(QStringLiteral("resetFilters"));
    m_reset->setStyleSheet(QStringLiteral("color: %1;").arg(TessarynColors::warning.name()));
    // Changes apply at once: "OK" only closes, as every dialog that asks nothing does.
    m_ok = addClosingAction(tr("OK"));

    connect(m_orange, &UseAccountCount::changed, this, [this] { refreshCounts(); });
    connect(m_red, &UseAccountCount::changed, this, [this] { refreshCounts(); });
    // The value passed in is ignored; readFilter() fetches the state itself, so the first fill and
    // later updates take the same path.
    m_subscription = credentialFilterState().subscribe([this](const CredentialFilterPtr&) { readFilter(); });
    // Both run once by hand, so that the labels and checks are right before any change is
    // announced.
    refreshCounts();
    readFilter();
}

CredentialFilters::~CredentialFilters() = default;

// Maps a row to its field for reading; changeOf() is the counterpart for writing. A new row needs
// a case in both, as well as a box in the constructor. rowCount is a bound and not a row, so it
// gives false.
bool CredentialFilters::flagOf(const CredentialFilter& filter, Row row) {
    switch (row) {
    case hideRootElements: return filter.hideRootElements;
    case showUnsharedItems: return filter.showUnsharedItems;
    case showSharedItems: return filter.showSharedItems;
    case showInternetAccounts: return filter.showInternetAccounts;
    case showWeakPasswords: return filter.showWeakPasswords;
    case showVeryWeakPasswords: return filter.showVeryWeakPasswords;
    case showSecureCodes: return filter.showSecureCodes;
    case searchInLogins: return filter.searchInLogins;
    case searchInNotes: return filter.searchInNotes;
    case searchInFolderNames: return filter.searchInFolderNames;
    case searchInCredentialNames: return filter.searchInCredentialNames;
    case searchInUrlOrigins: return filter.searchInUrlOrigins;
    case rowCount: break;
    }
    return false;
}

// Assigns one field and leaves the others as a new CredentialFilterChange has them. For example,
// (searchInNotes, true) sets just change.searchInNotes.
CredentialFilterChange CredentialFilters::changeOf(Row row, bool value) {
    CredentialFilterChange change;
    switch (row) {
    case hideRootElements: change.hideRootElements = value; break;
    case showUnsharedItems: change.showUnsharedItems = value; break;
    case showSharedItems: change.showSharedItems = value; break;
    case showInternetAccounts: change.showInternetAccounts = value; break;
    case showWeakPasswords: change.showWeakPasswords = value; break;
    case showVeryWeakPasswords: change.showVeryWeakPasswords = value; break;
    case showSecureCodes: change.showSecureCodes = value; break;
    case searchInLogins: change.searchInLogins = value; break;
    case searchInNotes: change.searchInNotes = value; break;
    case searchInFolderNames: change.searchInFolderNames = value; break;
    case searchInCredentialNames: change.searchInCredentialNames = value; break;
    case searchInUrlOrigins: change.searchInUrlOrigins = value; break;
    case rowCount: break;
    }
    return change;
}

// Copies the state into the boxes. A null filter counts as CredentialFilter::none(). Each index
// below rowCount must have its box by now, because the pointers are used unchecked.
void CredentialFilters::readFilter() {
    const CredentialFilterPtr& filter = credentialFilterState().value();
    const CredentialFilter current = filter ? *filter : CredentialFilter::none();
    for (int row = 0; row < rowCount; ++row) {
        QCheckBox* check = m_boxes[size_t(row)];
        // Without the blocker, setChecked would emit toggled and send the value just read back
        // through setFilter as a new change. It lasts for one pass of the loop.
        const QSignalBlocker blocker(check);
        check->setChecked(flagOf(current, Row(row)));
    }
    // Reset is offered only while hasFilters() holds for the filter just read.
    m_reset->setVisible(current.hasFilters());
}

// Rewrites both labels whichever counter changed. With a count of 3 the first reads "... having a
// weak password (3)" before translation.
void CredentialFilters::refreshCounts() {
    m_boxes[showWeakPasswords]->setText(tr("... having a weak password (%1)").arg(m_orange->count()));
    m_boxes[showVeryWeakPasswords]->setText(tr("... having a very weak password  (%1)").arg(m_red->count()));
}

// Finishes when the pushed route's task does. The RouteResult is dropped, since each toggle has
// already been applied and closing carries no choice.
QCoro::Task<> showCredentialFilterBottomSheet(Navigator& navigator) {
    QCoro::Task<RouteResult> pushed = navigator.push(new CredentialFilters);
    co_await std::move(pushed);
}
