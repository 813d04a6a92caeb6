/*
 * Lets the user search for people by e-mail, pick several and give them all access to one shared
 * vault after a confirmation. Typed text passes through a debounce timer to the hook, whose result
 * rebuild() turns into list rows together with the picks made so far. The picks do not depend on
 * the search, so they survive new searches, loading and errors. The search, selection and
 * submission handlers change members first and then call rebuild(), which derives the visible
 * state from them. Submission gathers the answers for each address, shows them as notifications,
 * and closes the screen with true only when the run reports completion.
 */
#include "gui/pages/vault/shared_vault/ProSharedVaultRecipientAdditionScreen.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Loader.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/pages/vault/shared_vault/RecipientRows.h"
#include "gui/pages/vault/shared_vault/SharedVaultRecipientRules.h"
#include "gui/pages/vault/shared_vault/SharingScreenParts.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/FloatingActionButton.h"
#include "gui/widgets/SearchFooter.h"
#include "gui/widgets/TextFields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {


// The form in which current recipients are stored and looked up, so "Ann " and "ann" count as the
// same person. The selection itself compares exact strings instead.
QString additionKey(const QString& email) { return email.trimmed().toLower(); }

// Plain text format keeps names and messages from being read as rich text markup. The label is
// returned without a parent; the layout it is added to gives it one.
QLabel* additionText(const QString& text, const TextStyle& style, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A navigator that is already gone gives false, the same answer as a refusal, so the caller has
// one case to handle.
QCoro::Task<bool> additionConfirm(QPointer<Navigator> navigator, ConfirmationDialog::Options options) {
    if (!navigator) co_return false;
    QCoro::Task<bool> asking = showConfirmationDialog(*navigator, std::move(options));
    co_return co_await std::move(asking);
}

// What the addition answered, address by address, gathered until it ends.
struct AdditionOutcome {
    // Kept in the order in which the callbacks arrive, since onSubmit() chooses between a single
    // notification and a grouped one by their count.
    std::vector<std::pair<TessarynNotifications::Kind, QString>> toasts;
    QStringList added;
    // Set by the completion callback alone; while it is false the screen stays open after the run.
    bool completed = false;
};

}  // namespace

// Builds the widgets once; later changes go through rebuild(). A null timer set is replaced by the
// default one, so m_timers can be used without a check elsewhere.
ProSharedVaultRecipientAdditionScreen::ProSharedVaultRecipientAdditionScreen(QString name, int64_t sharedVaultId,
                                                                             QStringList currentEmails,
                                                                             std::shared_ptr<DebounceTimers> timers,
                                                                             QWidget* parent)
    : Route(QStringLiteral("ProSharedVaultRecipientAdditionScreen"), Kind::page, parent), m_name(std::move(name)),
      m_sharedVaultId(sharedVaultId), m_timers(timers ? std::move(timers) : DebounceTimers::makeDefault()) {
    for (const QString& email : currentEmails) m_current.insert(additionKey(email));
    m_hook = storyInterface<SharingScreenStories>().useProSharedVaultRecipientCandidateList(m_sharedVaultId, QString());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchRow = new QWidget;
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(4);
    TextFieldOptions options;
    options.autofocus = true;
    options.keyboardType = KeyboardType::emailAddress;
    options.decoration.hint = tr("Type an email");
    options.onChanged = [this](const QString& text) { onChanged(text); };
    m_field = new FreezeSafeTextField(std::move(options));
    m_field->lineEdit()->setFrame(false);
    m_field->lineEdit()->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    m_field->lineEdit()->setAccessibleName(tr("Type an email"));
    searchLayout->addWidget(m_field, 1);
    // Clearing skips the debounce: a search still waiting from earlier typing is cancelled first,
    // otherwise it would bring the old text back, and then the empty text is applied at once.
    m_clear = new IconButton([this] {
        m_field->setText(QString());
        if (m_pending) m_timers->cancel(*m_pending);
        m_pending.reset();
        setSearchText(QString());
        m_field->lineEdit()->setFocus();
    });
    m_clear->setIconOnly(Icons::icon(u"backspace", TessarynColors::icon), tr("Clear search"));
    m_clear->hide();
    searchLayout->addWidget(m_clear);
    layout->addWidget(makePageAppBar(searchRow, [this] {
        if (navigator()) navigator()->backAction();
    }));

    // The header row: the notice and the candidate part's states other than rows.
    m_header = new QWidget;
    auto* headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(16, 16, 16, 12);
    headerColumn->setSpacing(12);
    headerColumn->addWidget(additionText(tr("You can only add people that have created a Tessaryn PRO vault in the same "
                                            "bank as yours."),
                                         OstrelFont::bodyNormal(), TessarynColors::onSurface));
    // The page order matters: rebuild() selects loading as 0, the error with its retry button as 1
    // and the message as 2.
    m_status = new QStackedWidget;
    auto* loading = new QWidget;
    auto* loadingRow = new QHBoxLayout(loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    m_loader = new Loader(TessarynColors::primary);
    loadingRow->addWidget(m_loader, 0, Qt::AlignCenter);
    m_status->addWidget(loading);
    auto* error = new QWidget;
    auto* errorColumn = new QVBoxLayout(error);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(8);
    QLabel* errorText = additionText(genericErrorMessage(), OstrelFont::bodyNormal(), TessarynColors::error);
    errorText->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorText);
    // The reload function is read from the hook's value at the time of the press, because that
    // value changes with the results, and it is tested because it may be empty.
    m_retry = new OutlinedTightColoredButton([this] {
        if (m_hook->value().reload) m_hook->value().reload();
    }, tr("Retry"));
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_status->addWidget(error);
    m_message = additionText(QString(), OstrelFont::bodyItalic(), TessarynColors::onSurface);
    m_status->addWidget(m_message);
    headerColumn->addWidget(m_status);

    m_model = new RecipientRowModel(this);
    m_list = new RecipientRowList(m_model, m_header);
    // Leaves space under the last row so that the floating button, which is not in the layout,
    // does not cover it.
    m_list->setBottomRoom(FloatingActionButton::kRoom);
    m_list->setAccessibleName(tr("Recipients"));
    layout->addWidget(m_list, 1);
    // A row stands for its address here: the text is handed on, so candidates and picked rows
    // share one toggle.
    connect(m_list, &RecipientRowList::activated, this, [this](int row) {
        if (row < 0 || row >= m_model->rowCount()) return;
        onSelectEmail(m_model->rowAt(row).text);
    });
    m_add = new FloatingActionButton(this, QString(), QString(), [this] {
        fireAndForget(onSubmit(), QStringLiteral("ProSharedVaultRecipientAdditionScreen.onSubmit"));
    });
    m_add->hide();
    // Connected last because rebuild() touches the clear button, status pages, model and floating
    // button, which must exist by then. The direct call after it shows the hook's present state
    // without waiting for a change.
    connect(m_hook.get(), &SharingHook::changed, this, &ProSharedVaultRecipientAdditionScreen::rebuild);
    rebuild();
}

// The timer set is shared and may outlive this screen, so a search still waiting is withdrawn
// here.
ProSharedVaultRecipientAdditionScreen::~ProSharedVaultRecipientAdditionScreen() {
    if (m_pending) m_timers->cancel(*m_pending);
}

QPushButton* ProSharedVaultRecipientAdditionScreen::clearButton() const { return m_clear; }

// Focus is taken only on the first showing; when the screen is shown again, the focus is left as
// it is.
void ProSharedVaultRecipientAdditionScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    if (m_focusedOnce) return;
    m_focusedOnce = true;
    // The field takes the focus once the navigator has focused the route's first control.
    QTimer::singleShot(0, m_field->lineEdit(), [field = m_field->lineEdit()] { field->setFocus(Qt::OtherFocusReason); });
}

bool ProSharedVaultRecipientAdditionScreen::isCurrentRecipient(const QString& email) const {
    return m_current.contains(additionKey(email));
}

// Each change restarts the wait, so typing "a" and then "ab" within the delay searches for "ab"
// only. The callback forgets its own handle before searching, so that a timer that has already
// fired is not cancelled later.
void ProSharedVaultRecipientAdditionScreen::onChanged(const QString& text) {
    if (m_pending) m_timers->cancel(*m_pending);
    QPointer<ProSharedVaultRecipientAdditionScreen> self(this);
    m_pending = m_timers->start(kDebounce, [self, text] {
        if (!self) return;
        self->m_pending.reset();
        self->setSearchText(text);
    });
}

// The text is stored before the hook hears of it, so a rebuild triggered by the hook already sees
// the new text. The explicit rebuild covers the case where the hook reports no change, as the
// clear button and the message depend on the text too.
void ProSharedVaultRecipientAdditionScreen::setSearchText(const QString& text) {
    m_searchText = text;
    m_hook->setTypedText(text);
    rebuild();
}

// Toggles an address. Removal is tried before the recipient check, so a picked address can be
// dropped in any case, while a current recipient can never be picked.
void ProSharedVaultRecipientAdditionScreen::onSelectEmail(const QString& email) {
    const qsizetype at = m_selected.indexOf(email);
    if (at >= 0) {
        m_selected.removeAt(at);
    } else {
        if (isCurrentRecipient(email)) return;
        m_selected.append(email);
        // The field empties; the search text, hence the candidates, stay until the next keystroke.
        m_field->setText(QString());
    }
    rebuild();
}

// Recomputes the whole view from the hook's value, the search text, the selection and the
// submitting flag. It changes none of these, so calling it again is harmless.
void ProSharedVaultRecipientAdditionScreen::rebuild() {
    m_clear->setVisible(!m_searchText.isEmpty());
    const RecipientCandidateListResult& result = m_hook->value();
    m_candidates.clear();
    if (result.is<RecipientCandidateListLoading>()) {
        m_part = CandidatePart::loading;
    } else if (result.is<RecipientCandidateListError>()) {
        m_part = CandidatePart::error;
    } else {
        // Any result that is neither loading nor error is taken as the list; std::get would throw
        // if another kind were added to the variant without a branch here.
        const QStringList& found = std::get<RecipientCandidateList>(result.kind).candidates;
        if (found.isEmpty()) {
            m_part = CandidatePart::message;
            m_message->setText(m_searchText.size() >= 3 ? tr("No result.") : tr("Please type more than 3 characters"));
        } else {
            m_part = CandidatePart::rows;
            m_candidates = found;
        }
    }
    m_status->setVisible(m_part != CandidatePart::rows);
    m_status->setCurrentIndex(m_part == CandidatePart::loading ? 0 : m_part == CandidatePart::error ? 1 : 2);

    std::vector<RecipientRow> rows;
    // An upper bound: both groups plus the header and footer. With candidates a, b, c and picks b,
    // x it reserves 7, but b is skipped among the candidates, so the rows are header, a, c, b, x,
    // footer: 6.
    rows.reserve(size_t(m_candidates.size() + m_selected.size()) + 2);
    RecipientRow header;
    header.kind = RecipientRowKind::header;
    rows.push_back(header);
    QSet<QString> picked;
    picked.reserve(m_selected.size());
    for (const QString& email : m_selected) picked.insert(email);
    for (qsizetype i = 0; i < m_candidates.size(); ++i) {
        const QString& email = m_candidates[i];
        if (picked.contains(email)) continue;
        RecipientRow row;
        row.text = email;
        // The key is the index in the full candidate list, so skipping a picked address leaves a
        // gap: a gets 0 and c gets 2. Picked rows count from 0 again, so a key is unique only
        // within its group.
        row.key = int64_t(i);
        row.greyed = isCurrentRecipient(email);
        row.activatable = !row.greyed;
        rows.push_back(std::move(row));
    }
    for (qsizetype i = 0; i < m_selected.size(); ++i) {
        RecipientRow row;
        row.text = m_selected[i];
        row.key = int64_t(i);
        row.picked = true;
        row.activatable = true;
        rows.push_back(std::move(row));
    }
    RecipientRow footer;
    footer.kind = RecipientRowKind::footer;
    rows.push_back(footer);
    m_model->setRows(std::move(rows));

    if (m_selected.isEmpty()) {
        m_add->hide();
    } else {
        m_add->setLabel(SharedVaultRecipientTexts::addUsersLabel(int(m_selected.size())), QStringLiteral("chevron_right"));
        m_add->show();
        m_add->setEnabled(!m_submitting);
    }
}

// Names and addresses are copied before the first wait, and the screen is held by a guarded
// pointer, because it may be destroyed while the dialog or the addition is pending.
QCoro::Task<> ProSharedVaultRecipientAdditionScreen::onSubmit() {
    if (m_selected.isEmpty() || m_submitting) co_return;
    const QPointer<ProSharedVaultRecipientAdditionScreen> self(this);
    const QPointer<Navigator> navigator(Route::navigatorOf(this));
    const QStringList emails = m_selected;
    const QString name = m_name;
    QStringList shown;
    for (const QString& email : emails) shown.append(externalDisplayText(email));
    ConfirmationDialog::Options options;
    options.title = tr("Warning");
    // The sentence, the recipients one a line, the question: each language puts its own spacing.
    options.message = tr("You are about to give these recipients access to %1:").arg(externalDisplayText(name)) +
                      QStringLiteral("\n\n") + shown.join(u'\n') + QStringLiteral("\n\n") + tr("Proceed?");
    options.cancelLabel = tr("Cancel");
    options.confirmLabel = tr("Proceed");
    QCoro::Task<bool> asking = additionConfirm(navigator, std::move(options));
    if (!co_await std::move(asking) || !self) co_return;

    // Set before the rebuild, which disables the button from this flag; a further call returns at
    // the top until the flag is cleared.
    m_submitting = true;
    rebuild();
    // Shared with the callbacks, which capture it by value and do not touch the screen, so they
    // stay valid if it is closed during the run.
    auto outcome = std::make_shared<AdditionOutcome>();
    QCoro::Task<> adding = storyInterface<SharingScreenStories>().storyProSharedVaultAddRecipients(
        emails,
        [outcome] { outcome->toasts.push_back({TessarynNotifications::Kind::error, genericErrorMessage()}); },
        [outcome, name](const QString& email, const TessarynException&) {
            outcome->toasts.push_back({TessarynNotifications::Kind::error,
                                       ProSharedVaultRecipientAdditionScreen::tr("Cannot give access to %1: %2")
                                           .arg(externalDisplayText(email), externalDisplayText(name))});
        },
        [outcome](const QString& email) {
            outcome->added.append(email);
            outcome->toasts.push_back(
                {TessarynNotifications::Kind::success, ProSharedVaultRecipientAdditionScreen::tr("Access granted to %1").arg(externalDisplayText(email))});
        },
        [outcome] { outcome->completed = true; }, m_sharedVaultId);
    co_await std::move(adding);
    // Shown before the check that the screen still exists, so the user learns the results even
    // after leaving it. No entry means no notification.
    if (outcome->toasts.size() == 1) {
        const auto& [kind, text] = outcome->toasts.front();
        if (kind == TessarynNotifications::Kind::success) TessarynNotifications::success(text);
        else TessarynNotifications::error(text);
    } else if (!outcome->toasts.empty()) {
        TessarynNotifications::several(outcome->toasts);
    }
    if (!self) co_return;
    m_submitting = false;
    // The added addresses are recipients now: never offered, never added twice.
    for (const QString& email : outcome->added) {
        m_current.insert(additionKey(email));
        // Refused addresses stay picked: with three picks and two granted, one remains, and the
        // button label counts one.
        m_selected.removeAll(email);
    }
    rebuild();
    // The screen may have left the navigator's stack during the wait while the object still
    // exists; closing it then would be wrong.
    if (!outcome->completed || !sharingscreens::isOnStack(this->navigator(), this)) co_return;
    if (m_hook->value().reload) m_hook->value().reload();
    // After the next frame.
    QTimer::singleShot(0, this, [this] {
        if (this->navigator()) finish(true);
    });
}
