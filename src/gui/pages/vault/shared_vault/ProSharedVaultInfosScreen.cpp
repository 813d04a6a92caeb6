/*
 * Shows the recipients of a Pro shared vault grouped by access level, and lets owners change
 * levels, exclude, or add people, one at a time or through a ticked selection. The hook delivers a
 * loading, error or list result; rebuild() turns it into one of five stacked pages and, for a
 * list, into rows, id lookups and the rules that say what the user may do. updateActions() then
 * derives the buttons from the page, the rules and the selection. A successful level change or
 * exclusion clears the selection and asks the hook to reload, and the new result comes back
 * through rebuild().
 */
#include "gui/pages/vault/shared_vault/ProSharedVaultInfosScreen.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Loader.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/pages/vault/shared_vault/ProSharedVaultRecipientAdditionScreen.h"
#include "gui/pages/vault/shared_vault/RecipientRows.h"
#include "gui/pages/vault/shared_vault/SharingScreenParts.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/FloatingActionButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace {

const QString kRecipientListBuilder = QStringLiteral("RecipientList.Builder");
// The order of the sections on screen, and also an index: rebuild() uses kind() of a level as a
// position among them, and AccessLevelDialog pairs them with its answers by position. Owner,
// editor, reader and blind therefore have to be kinds 0 to 3, and a reordering has to be made in
// those places too.
constexpr std::array kProSections{OwnerAccess, EditorAccess, ReaderAccess, BlindAccess};

QLabel* proSharingText(const QString& text, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(OstrelFont::bodyNormal().font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Used by the exclusion, leaving and level changes alike. The navigator is a QPointer because it
// can be destroyed before the question is asked; the answer is then false and the caller gives up.
QCoro::Task<bool> proSharingConfirm(QPointer<Navigator> navigator, ConfirmationDialog::Options options) {
    if (!navigator) co_return false;
    QCoro::Task<bool> asking = showConfirmationDialog(*navigator, std::move(options));
    co_return co_await std::move(asking);
}

// A choice of the access-level dialog: its title and description (French ones
// are long) wrap within the dialog's width instead of being cut at its edge.
class AccessLevelChoiceButton : public TessarynButton {
public:
    static constexpr int kHorizontalPadding = 12;
    static constexpr int kVerticalPadding = 10;

    using TessarynButton::TessarynButton;

    bool hasHeightForWidth() const override { return true; }
    // Measures the wrapped text in the width left between the paddings. For a width of 160 the
    // text gets 160 - 24 = 136, and 20 is added to its height. The max() keeps the text width at 1
    // or more for very narrow buttons, and the box is made 1 << 20 high so that its height does
    // not limit the text.
    int heightForWidth(int width) const override {
        const int textWidth = std::max(1, width - 2 * kHorizontalPadding);
        const QRect box = fontMetrics().boundingRect(QRect(0, 0, textWidth, 1 << 20), kTextFlags, text());
        return box.height() + 2 * kVerticalPadding;
    }
    // In a box this wide just the explicit line breaks count, so the result is the width of the
    // longest line. One spare pixel keeps that line from wrapping: a 200-wide text gives 200 + 24
    // + 1 = 225, and heightForWidth(225) measures it in 201.
    QSize sizeHint() const override {
        const int width = fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), kTextFlags, text()).width() +
                          2 * kHorizontalPadding + 1;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {kMinimumWidth, heightForWidth(kMinimumWidth)}; }

protected:
    // The style draws the button with its text removed, because a push button's own label does not
    // wrap. The text is then painted with the paddings and wrapping flags that heightForWidth()
    // measured with; if one of the two changes alone, the text no longer fits its button.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(rect().adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding),
                         kTextFlags | Qt::AlignVCenter, text());
    }

private:
    static constexpr int kTextFlags = Qt::AlignLeft | Qt::TextWordWrap;
    static constexpr int kMinimumWidth = 160;
};

ConfirmationDialog::Options proExclusionOptions() {
    ConfirmationDialog::Options options;
    options.title = ProSharedVaultInfosScreen::tr("Exclude these recipients from shared vault?");
    options.message = ProSharedVaultInfosScreen::tr("This action cannot be undone.");
    options.cancelLabel = ProSharedVaultInfosScreen::tr("Cancel");
    options.confirmLabel = ProSharedVaultInfosScreen::tr("Exclude");
    options.confirmIsDestructive = true;
    return options;
}

}  // namespace

// ---------------------------------------------------------------------------

AccessLevelDialog::AccessLevelDialog(int selectedCount, QWidget* parent)
    : AppDialog(QStringLiteral("AccessLevelDialog"), parent) {
    setTitle(tr("Change access level"));
    m_text = new QLabel(tr("Choose the access level to give to %1.")
                            .arg(SharedVaultRecipientTexts::accessLevelTarget(selectedCount)));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(OstrelFont::bodyNormal().font);
    contentLayout()->addWidget(m_text);
    contentLayout()->addSpacing(8);
    std::vector<AccessLevelEditChoice> choices;
    // Parallel to kProSections: results[i] is the answer for the level at position i. The
    // exclusion has no level and is added after the loop, marked as dangerous.
    const std::array results{EditAccessLevelResult::owner, EditAccessLevelResult::editor, EditAccessLevelResult::reader,
                             EditAccessLevelResult::blind};
    for (size_t i = 0; i < kProSections.size(); ++i) {
        const EditAccessLevelResult result = results[i];
        choices.push_back({SharedVaultRecipientTexts::levelTitle(kProSections[i]),
                           SharedVaultRecipientTexts::levelDescription(kProSections[i]), [this, result] { finish(result); },
                           false});
    }
    choices.push_back({tr(" Exclude from shared vault"), std::nullopt, [this] { finish(EditAccessLevelResult::exclude); },
                       true});
    for (AccessLevelEditChoice& choice : choices) {
        QString label = choice.title;
        // The description goes on a line of its own in parentheses, as in "Title\n(description)";
        // the exclusion has none and keeps its title alone.
        if (choice.description) label += QStringLiteral("\n(") + *choice.description + u')';
        auto* button = new AccessLevelChoiceButton("", std::move(choice.onPressed), label);
        // The transparent border takes up the focus ring's two pixels in advance, so that the ring
        // appears by a change of colour and the text does not move.
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid transparent; "
                                             "border-radius: 6px; padding: 8px 10px; text-align: left; font-weight: 600; }"
                                             "QPushButton[focusRing=\"true\"] { border-color: #4D54D1; }")
                                  .arg(choice.danger ? QStringLiteral("#FED7D7") : QStringLiteral("#F1F5FF"),
                                       choice.danger ? QStringLiteral("#E53E3E") : QStringLiteral("#111111")));
        // Keeps the opening focus off the exclusion, so that a hasty Enter does not choose it.
        button->setProperty(Route::kNoInitialFocus, choice.danger);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        button->setSizePolicy(policy);
        contentLayout()->addWidget(button);
        contentLayout()->addSpacing(8);
        m_choices.push_back(button);
    }
    // A choice closes it with its answer: no lone Cancel, the dialog's close control instead.
    addCloseButton();
}

// Gives nothing when the dialog ends without a choice, which onPressEditRecipients() takes as a
// cancellation.
QCoro::Task<std::optional<EditAccessLevelResult>> requestAccessLevelInput(Navigator& navigator, int selectedCount) {
    QCoro::Task<std::optional<EditAccessLevelResult>> asking =
        navigator.pushFor<EditAccessLevelResult>(new AccessLevelDialog(selectedCount));
    co_return co_await std::move(asking);
}

// ---------------------------------------------------------------------------

ProSharedVaultInfosScreen::ProSharedVaultInfosScreen(QString elementId, QString elementName, QWidget* parent)
    : Route(QStringLiteral("ProSharedVaultInfosScreen"), Kind::page, parent), m_elementName(std::move(elementName)),
      m_sharedVaultId(proSharedVaultIdOf(elementId)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makePageAppBar(tr("Who can access %1").arg(externalDisplayText(m_elementName)), [this] {
        if (navigator()) navigator()->backAction();
    }, &m_title));
    // showBody() uses the value of Shown as the page index, so the pages have to be added in the
    // enum's order: nothing, loading, error, unknown error, list. A page inserted between them
    // shifts those after it.
    m_pages = new QStackedWidget;
    layout->addWidget(m_pages, 1);

    m_pages->addWidget(new QWidget);  // nothing

    m_pages->addWidget(loaderPage(new Loader(TessarynColors::primary)));

    auto* error = new QWidget;
    auto* errorColumn = new QVBoxLayout(error);
    errorColumn->setContentsMargins(24, 24, 24, 24);
    errorColumn->addStretch(1);
    errorColumn->addWidget(proSharingText(genericErrorMessage(), TessarynColors::error));
    errorColumn->addSpacing(8);
    m_retry = new OutlinedTightColoredButton([this] { reload(); }, tr("Retry"));
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    m_pages->addWidget(error);

    auto* unknown = new QWidget;
    auto* unknownColumn = new QVBoxLayout(unknown);
    unknownColumn->addStretch(1);
    unknownColumn->addWidget(proSharingText(tr("Unknown error"), TessarynColors::error));
    unknownColumn->addStretch(1);
    m_pages->addWidget(unknown);

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 12, 0, 0);
    m_bodyColumn = bodyColumn;
    bodyColumn->setSpacing(12);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(12, 0, 12, 0);
    actions->setSpacing(12);
    actions->addStretch(1);
    m_edit = new TessarynButton("", [this] {
        fireAndForget(onPressEditRecipients(), QStringLiteral("ProSharedVaultInfosScreen.onPressEditRecipients"));
    }, QString());
    actions->addWidget(m_edit);
    // The rules are read at the time of the click, since a rebuild may have replaced or dropped
    // them. For the last owner the button is dimmed but still answers, so that the click can
    // explain why leaving is refused.
    m_leave = new OutlinedTightColoredButton([this] {
        if (!m_rules) return;
        if (m_rules->onlyOwner) {
            TessarynNotifications::error(tr("You are the last owner of this shared vault."));
            return;
        }
        fireAndForget(leaveSharedZone(m_rules->myRecipientId), QStringLiteral("ProSharedVaultInfosScreen.leaveSharedZone"));
    }, tr(" Leave shared vault"));
    m_leave->setStyleSheet(QStringLiteral("QPushButton { color: #E53E3E; border: 1px solid #E53E3E; }"));
    m_leave->setGraphicsEffect(new QGraphicsOpacityEffect(m_leave));
    actions->addWidget(m_leave);
    bodyColumn->addLayout(actions);
    m_model = new RecipientRowModel(this);
    m_list = new RecipientRowList(m_model, nullptr);
    m_list->setAccessibleName(tr("Recipients"));
    bodyColumn->addWidget(m_list, 1);
    m_pages->addWidget(body);

    // A child of the screen and not of the list page, so it is not hidden along with that page:
    // updateActions() has to hide it on the others.
    m_add = new FloatingActionButton(this, QStringLiteral("group_add"), tr(" Add recipients"), [this] {
        fireAndForget(onAddRecipients(), QStringLiteral("ProSharedVaultInfosScreen.onAddRecipients"));
    });
    m_add->hide();
    // The selection is kept by recipient id, not by row, because rows move when someone changes
    // section.
    connect(m_list, &RecipientRowList::toggleRequested, this, [this](int row, bool willBeChecked) {
        onToggleRecipientSelect(m_model->rowAt(row).key, willBeChecked);
    });
    connect(m_list, &RecipientRowList::menuRequested, this, &ProSharedVaultInfosScreen::showMenu);

    if (!m_sharedVaultId) {
        // Nothing is fetched for an identifier that names no Pro shared vault.
        reportException(std::make_exception_ptr(RecipientListBuildError("not a Pro shared vault identifier")),
                        kRecipientListBuilder);
    } else {
        // Made just for a valid identifier; otherwise m_hook stays null. rebuild() tests the
        // identifier before it touches the hook, and reload() tests the hook itself.
        m_hook = storyInterface<SharingScreenStories>().useProSharedVaultRecipientList(*m_sharedVaultId);
        connect(m_hook.get(), &SharingHook::changed, this, &ProSharedVaultInfosScreen::rebuild);
    }
    rebuild();
}

ProSharedVaultInfosScreen::~ProSharedVaultInfosScreen() = default;

void ProSharedVaultInfosScreen::showBody(Shown shown) {
    m_shown = shown;
    m_pages->setCurrentIndex(static_cast<int>(shown));
    updateActions();
}

void ProSharedVaultInfosScreen::reload() {
    if (m_hook && m_hook->value().reload) m_hook->value().reload();
}

int ProSharedVaultInfosScreen::rowOfRecipient(int64_t recipientId) const { return m_rowOfId.value(recipientId, -1); }

// Starts by dropping the rules, so that an early return leaves the screen without permissions:
// updateActions() hides the owner buttons, and toggles and menus are ignored until a list has been
// read again. The tests run in order: a valid identifier, a signed-in Pro e-mail, then the state
// of the result.
void ProSharedVaultInfosScreen::rebuild() {
    if (m_menu) m_menu->close();
    m_rules.reset();
    if (!m_sharedVaultId) return showBody(Shown::unknownError);
    const std::optional<QString> email = storyInterface<SharingScreenStories>().currentProVaultEmail();
    if (!email) return showBody(Shown::nothing);
    const RecipientListResult& result = m_hook->value();
    if (result.is<RecipientListLoading>()) return showBody(Shown::loading);
    if (result.is<RecipientListError>()) return showBody(Shown::error);
    m_recipients = std::get<RecipientList>(result.kind).recipients;
    try {
        // The user is found among the recipients by e-mail. If the rules cannot be worked out, no
        // list is shown, as nothing could say which rows are editable.
        m_rules = ProRecipientRules::of(m_recipients, *email);
    } catch (...) {
        reportCurrentException(kRecipientListBuilder);
        m_model->setRows({});
        return showBody(Shown::unknownError);
    }

    // The recipients of each level, in the server's order.
    std::array<std::vector<size_t>, kProSections.size()> byLevel;
    for (size_t i = 0; i < m_recipients.size(); ++i)
        byLevel[size_t(m_recipients[i].accessLevel.kind())].push_back(i);
    std::vector<RecipientRow> rows;
    // Up to three extra rows per section (title, "None", end) and one footer. For two owners and
    // three readers this reserves 5 + 12 + 1 = 18; the rows made are 4 + 3 + 5 + 3 + 1 = 16, since
    // a section with people has no "None".
    rows.reserve(m_recipients.size() + 3 * kProSections.size() + 1);
    m_rowOfId.clear();
    m_rowOfId.reserve(qsizetype(m_recipients.size()));
    m_indexOfId.clear();
    m_indexOfId.reserve(qsizetype(m_recipients.size()));
    for (size_t section = 0; section < kProSections.size(); ++section) {
        RecipientRow title;
        title.kind = RecipientRowKind::sectionTitle;
        title.boxed = true;
        title.text = SharedVaultRecipientTexts::levelTitle(kProSections[section]);
        title.description = SharedVaultRecipientTexts::levelDescription(kProSections[section]);
        rows.push_back(std::move(title));
        for (const size_t index : byLevel[section]) {
            const ProSharedVaultRecipientWithEmail& recipient = m_recipients[index];
            RecipientRow row;
            row.text = recipient.email;
            row.key = recipient.id;
            row.boxed = true;
            row.isMe = row.dot = recipient.id == m_rules->myRecipientId;
            row.checkable = row.hasMenu = m_rules->isEditable(recipient);
            // The selection outlives a rebuild, so ticks are restored from it here. A recipient
            // who is no longer editable shows no tick even if the id is still in the selection.
            row.checked = row.checkable && m_selection.contains(recipient.id);
            // Two lookups with different targets: the row in the list, and the position in
            // m_recipients. With two owners and no editor, the first reader is at row 8 (owners 0
            // to 3, editors 4 to 6, title 7), whatever their position in the server's list.
            m_rowOfId.insert(recipient.id, int(rows.size()));
            m_indexOfId.insert(recipient.id, index);
            rows.push_back(std::move(row));
        }
        if (byLevel[section].empty()) {
            RecipientRow none;
            none.kind = RecipientRowKind::none;
            none.boxed = true;
            none.text = tr("None");
            rows.push_back(std::move(none));
        }
        RecipientRow end;
        end.kind = RecipientRowKind::sectionEnd;
        end.boxed = true;
        rows.push_back(std::move(end));
    }
    RecipientRow footer;
    footer.kind = RecipientRowKind::footer;
    rows.push_back(std::move(footer));
    m_model->setRows(std::move(rows));
    showBody(Shown::list);
}

// Has to be called after a change of page, rules or selection, because the buttons do not follow
// those by themselves. Without the list page or without rules the user counts as no owner, and the
// add and edit buttons go.
void ProSharedVaultInfosScreen::updateActions() {
    const bool list = m_shown == Shown::list && m_rules;
    const bool amOwner = list && m_rules->amOwner;
    m_add->setVisible(amOwner);
    // The list runs to the page's bottom; the button floats over it, and the
    // rows scroll up past it by a blank band, so that it never hides the last
    // row or its menu button.
    m_list->setBottomRoom(amOwner ? FloatingActionButton::kRoom : 0);
    m_add->place();
    const bool edit = amOwner && !m_selection.isEmpty();
    m_edit->setVisible(edit);
    if (edit) m_edit->setText(SharedVaultRecipientTexts::editRecipientsLabel(int(m_selection.size())));
    // The cast relies on the opacity effect the constructor gives to m_leave.
    if (list) static_cast<QGraphicsOpacityEffect*>(m_leave->graphicsEffect())->setOpacity(m_rules->onlyOwner ? 0.3 : 1.0);
}

// Keeps at least one owner out of the selection, so that a group change cannot take in the whole
// set of owners. With two owners, one of them ticked, ticking the other is refused with a warning
// and the selection stays as it was.
void ProSharedVaultInfosScreen::onToggleRecipientSelect(int64_t recipientId, bool willBeSelected) {
    if (!m_rules) return;
    const SelectToggleOutcome outcome = toggleRecipientSelect(m_selection, recipientId, willBeSelected,
                                                              lastUnselectedOwner(m_recipients, m_selection));
    if (outcome == SelectToggleOutcome::refusedLastOwner) {
        TessarynNotifications::warning(tr("You cannot select all the owners."));
        return;
    }
    if (outcome == SelectToggleOutcome::unchanged) return;
    const int row = rowOfRecipient(recipientId);
    if (row >= 0) {
        // The tick is taken from the selection after the toggle, not from the requested state, so
        // the row shows what was really recorded. Changing one row avoids a full rebuild.
        RecipientRow value = m_model->rowAt(row);
        value.checked = m_selection.contains(recipientId);
        m_model->setRow(row, std::move(value));
    }
    updateActions();
}

void ProSharedVaultInfosScreen::showMenu(int row, QPoint globalPosition) {
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
        m_menu = nullptr;
    }
    if (!m_rules || row < 0 || row >= m_model->rowCount()) return;
    const RecipientRow& value = m_model->rowAt(row);
    // Titles, "None" rows, section ends and the footer are rows too, so a valid row number is not
    // enough. The recipient is then looked up by the row's key, because rows and m_recipients are
    // ordered differently.
    if (value.kind != RecipientRowKind::recipient || !value.hasMenu) return;
    const auto found = m_indexOfId.constFind(value.key);
    if (found == m_indexOfId.constEnd()) return;
    const ProSharedVaultRecipientWithEmail recipient = m_recipients[*found];
    auto* menu = new ActionMenu(this);
    const std::array<std::pair<AccessLevel, QString>, 4> levels{{{OwnerAccess, tr("Make owner")},
                                                                {EditorAccess, tr("Make editor")},
                                                                {ReaderAccess, tr("Make reader")},
                                                                {BlindAccess, tr("Make blind")}}};
    const int64_t id = recipient.id;
    for (const auto& entry : levels) {
        const AccessLevel level = entry.first;
        // The entry for the present level has its last flag false: for an editor, "Make editor" is
        // off and the other three are on. The callbacks capture the level and the id by value,
        // since a reload may replace the recipients first.
        menu->addEntry({QStringLiteral("edit"), entry.second, false, level != recipient.accessLevel, [this, level, id] {
                            fireAndForget(onChangeRecipientAccess(level, id),
                                          QStringLiteral("ProSharedVaultInfosScreen.onChangeRecipientAccess"));
                        }});
        menu->addDivider();
    }
    menu->addEntry({QStringLiteral("delete"), tr("Delete"), true, true, [this, id] {
                        fireAndForget(onExcludeRecipient(id), QStringLiteral("ProSharedVaultInfosScreen.onExcludeRecipient"));
                    }});
    m_menu = menu;
    menu->popupInWindow(globalPosition);
}

// Serves the row menu with one id and the group edit with several. The outcome may arrive after
// the screen has closed: the message is shown anyway, while the rest needs the screen.
QCoro::Task<> ProSharedVaultInfosScreen::changeLevel(AccessLevel level, std::vector<int64_t> ids) {
    if (!m_sharedVaultId) co_return;
    const QPointer<ProSharedVaultInfosScreen> self(this);
    QCoro::Task<> changing = storyInterface<SharingScreenStories>().storyProSharedVaultUpdateRecipientsAccessLevel(
        level, [](const TessarynException*) { TessarynNotifications::error(genericErrorMessage()); },
        [self] {
            TessarynNotifications::success(ProSharedVaultInfosScreen::tr("Done"));
            if (!self) return;
            // The whole selection is cleared, even after a change made from one row's menu.
            // updateActions() hides the edit button at once; the ticks go when the reloaded list
            // is rebuilt.
            self->m_selection.clear();
            self->updateActions();
            self->reload();
        },
        std::move(ids), *m_sharedVaultId);
    co_await std::move(changing);
}

// Asks for confirmation itself, so its callers must not ask before. The vault's identifier is
// copied ahead of the dialog, and the screen is tested after it, before the story starts.
QCoro::Task<> ProSharedVaultInfosScreen::exclude(std::vector<int64_t> ids) {
    if (!m_sharedVaultId) co_return;
    const QPointer<ProSharedVaultInfosScreen> self(this);
    const int64_t sharedVaultId = *m_sharedVaultId;
    QCoro::Task<bool> asking = proSharingConfirm(navigatorOf(this), proExclusionOptions());
    if (!co_await std::move(asking) || !self) co_return;
    QCoro::Task<> excluding = storyInterface<SharingScreenStories>().storyProSharedVaultExcludeRecipients(
        [] { TessarynNotifications::error(ProSharedVaultInfosScreen::tr("The recipients exclusion failed.")); },
        [self] {
            TessarynNotifications::success(ProSharedVaultInfosScreen::tr("Contact excluded"));
            if (!self) return;
            self->m_selection.clear();
            self->updateActions();
            self->reload();
        },
        std::move(ids), sharedVaultId);
    co_await std::move(excluding);
}

QCoro::Task<> ProSharedVaultInfosScreen::onChangeRecipientAccess(AccessLevel newAccessLevel, int64_t recipientId) {
    QCoro::Task<> changing = changeLevel(newAccessLevel, {recipientId});
    co_await std::move(changing);
}

QCoro::Task<> ProSharedVaultInfosScreen::onExcludeRecipient(int64_t recipientId) {
    QCoro::Task<> excluding = exclude({recipientId});
    co_await std::move(excluding);
}

QCoro::Task<> ProSharedVaultInfosScreen::onPressEditRecipients() {
    const QPointer<ProSharedVaultInfosScreen> self(this);
    const QPointer<Navigator> navigator(navigatorOf(this));
    if (!navigator || m_selection.isEmpty()) co_return;
    // The ids are fixed here, so later ticks do not alter the group the user was asked about.
    // Sorting gives them a stable order whatever order the selection yields.
    std::vector<int64_t> ids(m_selection.begin(), m_selection.end());
    std::sort(ids.begin(), ids.end());
    QCoro::Task<std::optional<EditAccessLevelResult>> asking = requestAccessLevelInput(*navigator, int(ids.size()));
    const std::optional<EditAccessLevelResult> answer = co_await std::move(asking);
    if (!answer || !self) co_return;
    ConfirmationDialog::Options options;
    options.cancelLabel = tr("Cancel");
    options.confirmColor = sharingscreens::kOrange;
    AccessLevel level = BlindAccess;
    switch (*answer) {
    case EditAccessLevelResult::owner:
        options.message = tr("Give owner access level to these recipients?");
        options.confirmLabel = tr("Make owner");
        level = OwnerAccess;
        break;
    case EditAccessLevelResult::editor:
        options.message = tr("Give editor access level to these recipients?");
        options.confirmLabel = tr("Make editor");
        level = EditorAccess;
        break;
    case EditAccessLevelResult::reader: level = ReaderAccess; break;
    case EditAccessLevelResult::blind: level = BlindAccess; break;
    // Handed over whole, with its own question and story, so neither the confirmation nor the
    // level change below runs.
    case EditAccessLevelResult::exclude: {
        QCoro::Task<> excluding = exclude(std::move(ids));
        co_await std::move(excluding);
        co_return;
    }
    }
    // An empty confirm label means that no question was prepared. Owner and editor, which give
    // more rights, are confirmed first; reader and blind set just the level and go straight to
    // changeLevel().
    if (!options.confirmLabel.isEmpty()) {
        QCoro::Task<bool> confirming = proSharingConfirm(navigator, std::move(options));
        if (!co_await std::move(confirming) || !self) co_return;
    }
    QCoro::Task<> changing = changeLevel(level, std::move(ids));
    co_await std::move(changing);
}

// Takes the id by value because a rebuild may drop m_rules while the question is open. The stack
// is checked after the answer, so a yes given once the screen has been left starts nothing.
QCoro::Task<> ProSharedVaultInfosScreen::leaveSharedZone(int64_t myRecipientId) {
    if (!m_sharedVaultId) co_return;
    const QPointer<ProSharedVaultInfosScreen> self(this);
    const int64_t sharedVaultId = *m_sharedVaultId;
    ConfirmationDialog::Options options;
    options.title = tr("Leave this shared vault?");
    options.message = tr("You will not be able to access it anymore.");
    options.cancelLabel = tr("Cancel");
    options.confirmLabel = tr("Leave");
    options.confirmIsDestructive = true;
    QCoro::Task<bool> asking = proSharingConfirm(navigatorOf(this), std::move(options));
    if (!co_await std::move(asking)) co_return;
    // Only while the screen is still shown.
    if (!self || !sharingscreens::isOnStack(self->navigator(), self)) co_return;
    QCoro::Task<> leaving = storyInterface<SharingScreenStories>().storyProSharedVaultLeave(
        myRecipientId, [] { TessarynNotifications::error(ProSharedVaultInfosScreen::tr("Cannot leave shared vault")); },
        [self] {
            TessarynNotifications::success(ProSharedVaultInfosScreen::tr("Shared vault left"));
            // The screen may have closed while the story ran; there is then nothing to pop.
            if (self && self->navigator()) sharingscreens::popBackToVaultScreen(*self->navigator(), self);
        },
        sharedVaultId);
    co_await std::move(leaving);
}

QCoro::Task<> ProSharedVaultInfosScreen::onAddRecipients() {
    const QPointer<ProSharedVaultInfosScreen> self(this);
    const QPointer<Navigator> navigator(navigatorOf(this));
    if (!navigator || !m_sharedVaultId) co_return;
    // The addition screen receives the e-mails of the present recipients, copied from the list
    // last read.
    QStringList emails;
    emails.reserve(qsizetype(m_recipients.size()));
    for (const ProSharedVaultRecipientWithEmail& recipient : m_recipients) emails.append(recipient.email);
    QCoro::Task<std::optional<bool>> adding = navigator->pushFor<bool>(
        new ProSharedVaultRecipientAdditionScreen(m_elementName, *m_sharedVaultId, std::move(emails)));
    const std::optional<bool> added = co_await std::move(adding);
    // A reload follows just an explicit true; closing the addition screen without an answer, or
    // with false, leaves the list as it is.
    if (added && *added && self) self->reload();
}
