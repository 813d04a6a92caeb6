/*
 * Wires the payment tab to two observable states, the filtered payment list and the search text: a
 * change in either runs refresh(), which picks one of three stacked pages and lays out the footer
 * again. Search input leaves through storySetPaymentSearchQuery(), and the view reads the text
 * back from the state instead of filtering anything itself. The add menu's flag belongs to the
 * view and is shared with the footer and the empty page's button. A tile's menu request passes
 * through openMenu() to act(), which pushes an edition screen or starts the deletion story.
 */
#include "gui/pages/payment/PaymentsView.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/payment/PaymentsList.h"
#include "gui/pages/payment/payment_secret/PaymentScreens.h"
#include "gui/services/PaymentStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/theme/Icons.h"
#include "gui/theme/OstrelFont.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/SearchFooter.h"
#include "gui/widgets/SpeedDial.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPaymentsViewSide = 12;
// Kept free at the bottom of the body, because the footer is laid over the body and not placed in
// its layout.
constexpr int kPaymentsBottomStrip = SearchFooter::kStripHeight;

// The question of a deletion; no navigator: refused. Arguments are copied into the frame.
QCoro::Task<bool> confirmPaymentDeletion(QPointer<PaymentsView> view) {
    Navigator* navigator = Route::navigatorOf(view);
    if (!navigator) co_return false;
    QCoro::Task<bool> dialog = showDeletionConfirmationDialog(*navigator, PaymentsView::tr("Delete this item?"));
    co_return co_await std::move(dialog);
}

}  // namespace

// ---------------------------------------------------------------------------

SafetyHintTile::SafetyHintTile(QWidget* parent) : QFrame(parent) {
    // The style sheet below selects by this name, so its background reaches the tile and not the
    // widgets inside it. Change both together.
    setObjectName(QStringLiteral("SafetyHintTile"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#SafetyHintTile { background: #F1F5FF; border-radius: 8px; }"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* lock = new QLabel;
    lock->setPixmap(Icons::pixmap(u"lock", QColor(0x32, 0x32, 0x32), 20, devicePixelRatioF()));
    lock->setFixedSize(20, 20);
    row->addWidget(lock, 0, Qt::AlignTop);
    auto* question = new QLabel(tr("Is it safe to keep my bank information here?"));
    question->setFont(OstrelFont::bodyMedium().font);
    question->setWordWrap(true);
    row->addWidget(question, 1);
    column->addLayout(row);
    // A widget and not layout spacing, so that it can be hidden with the answer: the folded tile
    // then has no empty 8 pixels under the question.
    m_gap = new QWidget;
    m_gap->setFixedHeight(8);
    m_gap->hide();
    column->addWidget(m_gap);
    // English keeps its line break; French is one paragraph.
    m_answer = new QLabel(tr("As with the rest of your data, your bank card data can be accessed by you only.\nTo be able "
                             "to read it, one must first have access to your device, unlock it, then type your Tessaryn "
                             "password (it would be easier to steal your bank card 😅)."));
    m_answer->setObjectName(QStringLiteral("safetyAnswer"));
    // The emoji from the colour emoji font rather than a plain fallback glyph.
    QFont answerFont = OstrelFont::bodyNormal().font;
    // The text family stays first, so the emoji font only serves characters that the first one
    // lacks.
    answerFont.setFamilies({answerFont.family(), QStringLiteral("Noto Color Emoji")});
    m_answer->setFont(answerFont);
    m_answer->setWordWrap(true);
    m_answer->hide();
    // Qt's windowOpacity acts on windows only, so a child label fades through a graphics effect.
    // The label takes ownership of the effect.
    m_opacity = new QGraphicsOpacityEffect(m_answer);
    m_opacity->setOpacity(1.0);
    m_answer->setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(kFadeMs);
    // A fold hides the answer only here, once the fade-out has ended. The same signal ends a
    // fade-in, hence the test of m_unfolded.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (!m_unfolded) {
            m_answer->hide();
            m_gap->hide();
        }
    });
    column->addWidget(m_answer);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_area = new ClickableArea([this] { flip(); }, content, QString(), true);
    // Assistive tools announce the whole clickable area by its question.
    m_area->setAccessibleName(question->text());
    outer->addWidget(m_area);
}

// The state flips at once and the fade follows it. Unfolding shows the label before fading it in;
// folding leaves it visible until the finished handler hides it. A fold starts from the current
// opacity: clicked when the fade-in has reached 0.4, it goes from 0.4 to 0 with no jump to 1.
void SafetyHintTile::flip() {
    m_unfolded = !m_unfolded;
    m_fade->stop();
    if (m_unfolded) {
        m_gap->show();
        m_answer->show();
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
    } else {
        m_fade->setStartValue(m_opacity->opacity());
        m_fade->setEndValue(0.0);
    }
    m_fade->start();
}

void SafetyHintTile::finishAnimation() {
    if (m_fade->state() != QAbstractAnimation::Running) return;
    // Jumping to the end still emits finished, so a fold also hides the answer and the gap. A
    // plain stop() would freeze the opacity halfway and skip that handler.
    m_fade->setCurrentTime(m_fade->duration());
}

// ---------------------------------------------------------------------------

PaymentListEmpty::PaymentListEmpty(ObservableValue<bool>& addMenuOpen, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PaymentListEmpty"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 32, 0, 0);
    // The button only raises the shared flag; the footer, which holds the same flag, does the
    // opening. The flag is captured by reference and must outlive the clicks.
    m_button = new TessarynButton("", [&addMenuOpen] { addMenuOpen.setValue(true); }, tr("Add your first element"));
    m_button->setIcon(Icons::icon(u"add", Qt::white));
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// ---------------------------------------------------------------------------

PaymentsView::PaymentsView(QWidget* parent) : Route(QStringLiteral("PaymentsView"), Kind::page, parent) {
    // Has no layout around it: placeOverlays() sets its geometry, so that the footer can lie over
    // it.
    m_bodyHost = new QWidget(this);
    auto* column = new QVBoxLayout(m_bodyHost);
    column->setContentsMargins(kPaymentsViewSide, 0, kPaymentsViewSide, kPaymentsBottomStrip);
    column->setSpacing(0);
    // Read once: the tab lives inside one vault's screen.
    const std::optional<CurrentVault>& vault = currentVault().value();
    // The hint also shows when there is no current vault. In a Pro vault m_hint stays null, so
    // callers of safetyHint() must expect that.
    if (!vault || !vault->isPro) {
        m_hint = new SafetyHintTile;
        column->addSpacing(8);
        column->addWidget(m_hint);
        column->addSpacing(8);
    }
    m_stack = new QStackedWidget;
    m_empty = new PaymentListEmpty(m_addMenuOpen);
    m_list = new PaymentsList;
    m_nothingFound = new QLabel(tr("No element matches your search"));
    m_nothingFound->setObjectName(QStringLiteral("nothingFoundText"));
    m_nothingFound->setFont(OstrelFont::bodyNormal().font);
    m_nothingFound->setAlignment(Qt::AlignCenter);
    m_nothingFound->setWordWrap(true);
    // refresh() selects pages by number, so this order is fixed: 0 empty, 1 list, 2 nothing found.
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_nothingFound);
    column->addWidget(m_stack, 1);

    SearchFooterOptions options;
    // The field starts with the text already held by the state, and the clear button below follows
    // the same text, so a tab built during a search shows both.
    options.searchText = paymentSearchQueryState().value();
    options.hint = tr("Search a payment method");
    options.onSearch = [](const QString& text) { storySetPaymentSearchQuery(text); };
    options.onClear = [] { storySetPaymentSearchQuery(QString()); };
    options.showClear = !paymentSearchQueryState().value().isEmpty();
    options.addMenuOpen = &m_addMenuOpen;
    // Called now with a screen name, it returns the action that runs on the click. The navigator
    // is looked up only then, because the view need not be inside one while it is being
    // constructed.
    const auto push = [this](ScreenName screen) {
        return [this, screen] {
            // The push stands once made; nothing waits for the screen's answer.
            if (Navigator* navigator = navigatorOf(this)) navigator->push(ScreenFactory::create(screen));
        };
    };
    options.addMenuEntries = {
        new TessarynSpeedDialChild(this, Icons::icon(u"credit_card", Qt::white), tr("Add a credit card"),
                                   push(ScreenNames::CreditCardCreationScreen)),
        new TessarynSpeedDialChild(this, Icons::icon(u"_123", Qt::white), tr("Add an IBAN"), push(ScreenNames::IbanCreationScreen)),
    };
    m_footer = new SearchFooter(std::move(options), this);

    connect(m_list, &PaymentsList::menuRequested, this,
            [this](PaymentElementPtr element, QPoint position) { openMenu(element, position); });
    // Subscribed only after the footer, the list and the stack exist, since the callbacks use all
    // three. m_subscriptions is the last member declared, so it is destroyed before the other
    // members.
    m_subscriptions.push_back(
        filteredPaymentListState().subscribe([this](const SharedList<PaymentElementPtr>&) { refresh(); }));
    m_subscriptions.push_back(paymentSearchQueryState().subscribe([this](const QString& text) {
        m_footer->setShowClear(!text.isEmpty());
        refresh();
    }));
    // Chooses the first page without waiting for a change of either state.
    refresh();
}

PaymentsView::~PaymentsView() = default;

// Items win over the search text: three items give the list whatever the text is. With no items,
// the text "abc" gives nothingFound and an empty text gives the empty page. A null list counts as
// no items.
void PaymentsView::refresh() {
    const SharedList<PaymentElementPtr>& items = filteredPaymentListState().value();
    const bool empty = !items || items->empty();
    const bool searching = !paymentSearchQueryState().value().isEmpty();
    m_body = !empty ? Body::list : searching ? Body::nothingFound : Body::empty;
    // Off the list page, the list is handed null and does not keep the former items.
    m_list->setItems(m_body == Body::list ? items : nullptr);
    m_stack->setCurrentIndex(m_body == Body::empty ? 0 : m_body == Body::list ? 1 : 2);
    placeOverlays();
}

// Runs after each refresh and resize, as no layout manages these two widgets. The body covers the
// whole view and the footer sits at its bottom: with a height of 700 and a hint of 64, the footer
// starts at 636. raise() keeps it above the body.
void PaymentsView::placeOverlays() {
    const int footerHeight = m_footer->sizeHint().height();
    m_bodyHost->setGeometry(0, 0, width(), height());
    m_footer->setGeometry(0, height() - footerHeight, width(), footerHeight);
    m_footer->raise();
}

void PaymentsView::resizeEvent(QResizeEvent* event) {
    Route::resizeEvent(event);
    placeOverlays();
}

void PaymentsView::hideEvent(QHideEvent* event) {
    // Another tab or a lock: no open tile (and no value) stays behind, the add menu closes.
    m_list->releaseOpen();
    m_addMenuOpen.setValue(false);
    // Only closed here; openMenu() deletes it at the next opening. The pointer is null when no
    // menu lives.
    if (m_menu) m_menu->close();
    Route::hideEvent(event);
}

// The cast holds because openMenu() alone assigns m_menu, and always a PaymentActionMenu. Null
// before the first opening and after the menu is deleted.
PaymentActionMenu* PaymentsView::actionMenu() const { return static_cast<PaymentActionMenu*>(m_menu.data()); }

void PaymentsView::openMenu(const PaymentElementPtr& element, QPoint globalPosition) {
    if (!element) return;
    // The previous menu goes now: a closed menu stays until the next opening,
    // so that its choice, signalled after it closed, still reaches this view.
    if (m_menu) {
        m_menu->close();
        m_menu->deleteLater();
    }
    auto* menu = new PaymentActionMenu(element, this);
    // Captures its own copy of the element pointer, since the parameter is a reference that need
    // not outlast this call.
    connect(menu, &PaymentActionMenu::chosen, this, [this, element](PaymentAction action) { act(element, action); });
    // Set before the menu pops up, so that hideEvent() can already find and close it.
    m_menu = menu;
    menu->popupInWindow(globalPosition);
}

void PaymentsView::act(const PaymentElementPtr& element, PaymentAction action) {
    if (!element) return;
    switch (action) {
    case PaymentAction::edit: {
        // Whatever is not a card is treated as an IBAN, here and in deleteItem(). A third kind of
        // element needs a branch in both.
        const bool card = dynamic_cast<const CreditCardState*>(element.get()) != nullptr;
        if (Navigator* navigator = navigatorOf(this))
            navigator->push(ScreenFactory::create(card ? ScreenNames::CreditCardEditionScreen
                                                       : ScreenNames::IbanEditionScreen,
                                                  ScreenArguments().set(QStringLiteral("id"), element->id())));
        break;
    }
    // The deletion waits for the user's answer, so it runs as a detached task and act() returns at
    // once.
    case PaymentAction::delete_: fireAndForget(deleteItem(element), QStringLiteral("PaymentsView.deleteItem")); break;
    }
}

// The element comes by value, so the coroutine frame holds its own pointer while the story is
// suspended.
QCoro::Task<> PaymentsView::deleteItem(PaymentElementPtr element) {
    // Kind and message are settled before the element is moved into the story and before the first
    // suspension.
    const bool card = dynamic_cast<const CreditCardState*>(element.get()) != nullptr;
    const QString deleted = card ? tr("Credit card deleted") : tr("IBAN deleted");
    // The view may be destroyed while the question is open. The callbacks therefore capture this
    // guarded pointer or the message text, never the bare view.
    QPointer<PaymentsView> self(this);
    PaymentStories::AskConfirmation confirm = [self] { return confirmPaymentDeletion(self); };
    QCoro::Task<> story = storyInterface<PaymentStories>().storyDeletePaymentSecret(
        std::move(element), std::move(confirm), [deleted] { TessarynNotifications::success(deleted); },
        [] { TessarynNotifications::error(genericErrorMessage()); });
    co_await std::move(story);
}

void registerPaymentScreens() {
    // Each call makes a new view without a parent and ignores the arguments. Registration has to
    // come before the first request for the screen.
    ScreenFactory::registerScreen(QStringLiteral("PaymentsView"), [](const ScreenArguments&) -> Route* { return new PaymentsView; });
    registerPaymentSecretScreens();
}
