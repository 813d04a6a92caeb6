/*
 * Shows the vaults as pressable rows and carries the pressed one through to its vault screen.
 * showChooseVaultToUnlockPage() clears away a chooser already on the navigator, pushes a new one
 * and waits for it. The page draws its rows from vaultListOrchestrator(), and a row starts
 * choose(), which goes straight on for the current vault and otherwise locks everything and awaits
 * the unlock road. The close button, the back action and replacement by a newer chooser share
 * callOnCancel(). The page can go away while a road is awaited, so choose() works from copies and
 * guarded pointers.
 */
#include "gui/pages/vault_unlock/ChooseVaultToUnlock.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/pages/vault_unlock/SelectVaultToUnlock.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultUnlockStories.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/SmallControls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFrame* thinLine() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    // Qt reads eight hex digits as alpha first: black at alpha 0x1F, 31 of 255, about 12 %.
    line->setStyleSheet(QStringLiteral("background: #1F000000; border: none;"));
    return line;
}

// The row's text: a personal vault's name, a Pro vault's bank name " - " e-mail.
QString rowText(const VaultPublicDescription& description) {
    if (const auto* pro = std::get_if<ProVaultPublicDescription>(&description)) {
        return externalDisplayText(pro->config().bankName) + QStringLiteral(" - ") + externalDisplayText(pro->email());
    }
    return externalDisplayText(std::get<PersoVaultPublicDescription>(description).name);
}

// One row's content: the kind's label, the name over the remaining width and a chevron. It reads
// the description only while it is built, so a changed vault needs a new row.
class ChooserRowContent : public QWidget {
public:
    explicit ChooserRowContent(const VaultPublicDescription& description) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(16, 12, 16, 12);
        line->setSpacing(0);
        // A slot of fixed width makes the names start at the same x whichever label stands before
        // them; the stretch keeps the label at its left.
        auto* slot = new QWidget;
        slot->setFixedWidth(70);
        auto* slotLine = new QHBoxLayout(slot);
        slotLine->setContentsMargins(0, 0, 0, 0);
        if (std::holds_alternative<ProVaultPublicDescription>(description)) slotLine->addWidget(new ProVaultLabel);
        else slotLine->addWidget(new PersoVaultLabel);
        slotLine->addStretch(1);
        line->addWidget(slot);
        auto* name = new QLabel(rowText(description));
        // A name that contains markup is shown as typed; QLabel would otherwise detect rich text
        // and render it.
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        name->setFont(OstrelFont::bodyNormal().font);
        // At most three lines.
        name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 3);
        name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        line->addWidget(name, 1);
        auto* chevron = new QLabel;
        chevron->setPixmap(Icons::pixmap(u"chevron_right", TessarynColors::icon, 24, devicePixelRatioF()));
        line->addWidget(chevron);
    }
};

}  // namespace

ChooseVaultToUnlock::ChooseVaultToUnlock(const QString& message, std::function<void()> onCancel,
                                         OnVaultChosen onVaultChosen, bool onlyPersoVaults, QWidget* parent)
    : Route(QStringLiteral("ChooseVaultToUnlock"), Kind::page, parent),
      m_onCancel(std::move(onCancel)),
      m_onVaultChosen(std::move(onVaultChosen)),
      m_onlyPersoVaults(onlyPersoVaults) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 16, 16, 8);
    // The dialogs' title.
    QLabel* title = makeDialogTitle(message);
    title->setObjectName(QStringLiteral("sheetTitle"));
    top->addWidget(title, 1);
    m_close = new CloseButton([this] { cancel(); });
    top->addWidget(m_close, 0, Qt::AlignTop);
    page->addLayout(top);
    page->addWidget(thinLine());

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The stretch keeps the rows at the top of a tall page. It stays the last item of the column:
    // rebuild() inserts before it and clears down to it.
    m_column->addStretch(1);
    scroll->setWidget(body);
    page->addWidget(scroll, 1);

    m_listSubscription = vaultListOrchestrator().subscribe([this](const VaultDescriptionList&) { rebuild(); });
    // Needs m_column and m_close, which rebuild() uses, so both are created before this point.
    rebuild();
    // The close button comes after the rows in Tab order: the first row has the focus.
    setTabOrder(m_rows.empty() ? static_cast<QWidget*>(m_close) : m_rows.back(), m_close);
}

ChooseVaultToUnlock::~ChooseVaultToUnlock() = default;

// Replaces every row and divider by new ones from the current list. Without a list the column is
// left with its stretch alone.
void ChooseVaultToUnlock::rebuild() {
    for (ClickableArea* row : m_rows) {
        // Deletion waits for the event loop, so a row whose press is still being handled stays
        // valid; hiding it takes it off the screen meanwhile.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    // takeAt() hands over the layout item but not its widget, so the item is deleted here and a
    // divider's widget separately. The rows were already scheduled above and are skipped.
    while (m_column->count() > 1) {
        QLayoutItem* item = m_column->takeAt(0);
        if (QWidget* widget = item->widget(); widget && !widget->inherits("ClickableArea")) widget->deleteLater();
        delete item;
    }
    const VaultDescriptionList list = vaultListOrchestrator().value();
    if (!list) return;
    int position = 0;
    for (const VaultPublicDescription& description : *list) {
        if (m_onlyPersoVaults && std::holds_alternative<ProVaultPublicDescription>(description)) continue;
        if (position > 0) m_column->insertWidget(position++, thinLine());
        auto* row = new ClickableArea(
            [this, description] { fireAndForget(choose(description), QStringLiteral("ChooseVaultToUnlock.choose")); },
            new ChooserRowContent(description), {}, true);
        row->setAccessibleName(rowText(description));
        m_column->insertWidget(position++, row);
        m_rows.push_back(row);
    }
    // New widgets join the end of the focus chain, behind the close button, so the rows are linked
    // in list order and the button is put after the last.
    QWidget* previous = nullptr;
    for (ClickableArea* row : m_rows) {
        if (previous) setTabOrder(previous, row);
        previous = row;
    }
    if (previous) setTabOrder(previous, m_close);
}

void ChooseVaultToUnlock::callOnCancel() {
    // The member is emptied before the call, so onCancel runs at most once, even if it leads back
    // here or the page is cancelled by two ways.
    const std::function<void()> onCancel = std::exchange(m_onCancel, {});
    if (onCancel) onCancel();
}

void ChooseVaultToUnlock::cancel() {
    callOnCancel();
    if (Navigator* navigator = this->navigator()) navigator->popRoute(this);
}

bool ChooseVaultToUnlock::allowsBackAction() {
    // Only onCancel is called here; returning true leaves the pop to the caller, whereas cancel()
    // pops the page itself.
    callOnCancel();
    return true;
}

// The description is taken by value: the coroutine keeps its own copy while a list change replaces
// the row that started it.
QCoro::Task<> ChooseVaultToUnlock::choose(VaultPublicDescription description) {
    // One choice at a time: a second press while a road runs does nothing.
    if (m_choosing) co_return;
    m_choosing = true;
    QPointer<ChooseVaultToUnlock> self(this);
    // Index and kind are read now because the description is moved into the unlock road further
    // down.
    const int64_t index = vaultIndexOf(description);
    const bool isPro = std::holds_alternative<ProVaultPublicDescription>(description);
    const QPointer<Navigator> navigator(this->navigator());
    // Copied out of the page, since open() pops back to the first route and its timer runs later,
    // when this page may no longer exist.
    const OnVaultChosen onVaultChosen = m_onVaultChosen;
    // Back on the vault list, then after that frame the choice and the vault screen.
    const auto open = [navigator, onVaultChosen, index, isPro] {
        if (!navigator) return;
        navigator->popToFirst();
        // With the navigator as context, the timer's call is dropped if the navigator is destroyed
        // first. onVaultChosen runs before the vault screen is pushed.
        QTimer::singleShot(0, navigator, [navigator, onVaultChosen, index, isPro] {
            if (onVaultChosen) onVaultChosen(index, isPro);
            pushVaultScreen(navigator, false, false);
        });
    };
    VaultUnlockStories& stories = storyInterface<VaultUnlockStories>();
    // With no vault open the optional is empty, which never equals an index, so the road below is
    // taken.
    if (stories.currentVaultIndex() == std::optional<int64_t>(index)) {
        open();
        co_return;
    }
    QCoro::Task<> locking = stories.lockAll();
    co_await std::move(locking);
    // The page may have been closed while the vaults were being locked; then no unlock is started,
    // though the locking has been done.
    if (!self) co_return;
    QCoro::Task<> road = selectVaultToUnlock(std::move(description), open);
    co_await std::move(road);
    // Frees the rows for another press after the road has ended, such as when an unlock was
    // cancelled and the page is still there.
    if (self) self->m_choosing = false;
}

QCoro::Task<> showChooseVaultToUnlockPage(std::function<void()> onCancel, OnVaultChosen onVaultChosen,
                                          bool onlyPersoVaults, QString message) {
    const QPointer<Navigator> navigator(Navigator::current());
    if (!navigator) co_return;
    // At most one chooser: the one already open ends its caller's wait first.
    for (Route* route : navigator->routes()) {
        // The callbacks run before the removal below, while the old choosers still exist to be
        // asked.
        if (auto* chooser = qobject_cast<ChooseVaultToUnlock*>(route)) chooser->callOnCancel();
    }
    navigator->removeRoutesOfType<ChooseVaultToUnlock>();
    auto* chooser = new ChooseVaultToUnlock(message, std::move(onCancel), std::move(onVaultChosen), onlyPersoVaults);
    QCoro::Task<RouteResult> shown = navigator->push(chooser);
    co_await std::move(shown);
}
