/*
 * Joins the card and IBAN forms to the stories that store them, then leads the user back to the
 * vault screen. A screen gives its form a callback to its own save(), which turns Save off and
 * starts the story without waiting for it, passing a success and a failure callback. These may run
 * after the screen is closed, so they hold QPointers and text prepared beforehand. The edition
 * screens also own a listening object for the stored item: it fills the form once and tells a
 * failed edit whether the item is still there.
 */
#include "gui/pages/payment/payment_secret/PaymentScreens.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/VaultHooks.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/services/PaymentStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Back to the vault screen, every screen above it removed; nothing once the screen is gone.
void popPaymentScreenToVault(const QPointer<Route>& screen) {
    if (!screen) return;
    Navigator* navigator = Route::navigatorOf(screen);
    if (!navigator) return;
    navigator->popUntil([](const Route& route) { return route.routeName() == QLatin1String("VaultScreen"); });
}

// The story's outcome on a screen: the toast (none: no toast), then back to the vault screen.
template <class Form>
std::function<void()> paymentStoryFailure(QPointer<Form> form) {
    // The form may be gone when the story fails: the toast is shown in any case, Save is turned on
    // only if the form still exists. No screen is popped, so what was typed stays.
    return [form] {
        TessarynNotifications::error(genericErrorMessage());
        if (form) form->setSaveEnabled(true);
    };
}

// An edit that failed, as an account's edit: its toast, then, for an item
// that is stored, back to the vault screen, which shows the stored values (a
// change that could not be saved was taken back); for an item that is not
// (nothing was changed), the form stays, Save on again.
template <class Form>
std::function<void()> paymentEditFailure(QPointer<Route> screen, QPointer<Form> form, std::function<bool()> stored) {
    // stored is asked when the failure arrives, not when the edit starts, so an item that
    // disappeared in between counts as not stored. It is not called once the screen is gone.
    return [screen, form, stored = std::move(stored)] {
        TessarynNotifications::error(genericErrorMessage());
        if (screen && stored()) popPaymentScreenToVault(screen);
        else if (form) form->setSaveEnabled(true);
    };
}

// The toast is captured as ready text, so it can be shown even without the screen; only the pop
// needs it.
std::function<void()> paymentCreated(QPointer<Route> screen, QString toast) {
    return [screen, toast] {
        TessarynNotifications::success(toast);
        popPaymentScreenToVault(screen);
    };
}

// An edit that altered nothing (hasChange false) still closes the screen, but without a toast.
std::function<void(bool)> paymentEdited(QPointer<Route> screen, QString toast) {
    return [screen, toast](bool hasChange) {
        if (hasChange) TessarynNotifications::success(toast);
        popPaymentScreenToVault(screen);
    };
}

}  // namespace

// ---------------------------------------------------------------------------

PaymentFormScreen::PaymentFormScreen(QWidget* parent) : Route(Kind::page, parent) {}

// Each of the four constructors calls this from its body, once its initialisers have made the
// form. The title field is only remembered here for showEvent.
void PaymentFormScreen::buildPage(const QString& title, QWidget* form, QWidget* firstField) {
    QVBoxLayout* column = makeColumnPage(this, makePageAppBar(title, [this] { finish(); }));
    column->addWidget(form);
    m_firstField = firstField;
}

// A screen can be shown more than once. m_focused limits the focus step to the first time, so a
// later show does not pull the user back to the title field.
void PaymentFormScreen::showEvent(QShowEvent* event) {
    Route::showEvent(event);
    if (m_focused) return;
    m_focused = true;
    // After the navigator's own focus on the first control (the back arrow): only the title is focused at opening.
    QMetaObject::invokeMethod(this, [this] {
        if (m_firstField && m_firstField->isVisible()) m_firstField->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}


CreditCardCreationScreen::CreditCardCreationScreen(QWidget* parent)
    : PaymentFormScreen(parent),
      m_form(new CreditCardFormWidget(nullptr, [this](const CreditCardForm& values) { save(values); }, true)) {
    buildPage(tr("New credit card"), m_form, m_form->titleField());
}

// Save goes off before the story starts, so a second click cannot add the card twice. Failure
// turns it on again; success closes the screen instead.
void CreditCardCreationScreen::save(const CreditCardForm& values) {
    m_form->setSaveEnabled(false);
    fireAndForget(storyInterface<PaymentStories>().storyAddCreditCard(
                      values, paymentCreated(QPointer<Route>(this), tr("Credit card saved")),
                      paymentStoryFailure(QPointer<CreditCardFormWidget>(m_form))),
                  QStringLiteral("storyAddCreditCard"));
}

// Members are initialised in the order the header declares them, and each needs the one before: id
// is moved into m_id, m_card looks up m_id, and m_form starts from what m_card holds. Keep the
// declarations in that order.
CreditCardEditionScreen::CreditCardEditionScreen(QString id, QWidget* parent)
    : PaymentFormScreen(parent), m_id(std::move(id)), m_card(new UseCreditCard(m_id, true, this)),
      m_form(new CreditCardFormWidget(m_card->card(), [this](const CreditCardForm& values) { save(values); }, false)) {
    buildPage(tr("Credit card edition"), m_form, m_form->titleField());
    // The form is filled once, when the card is first found; what the user typed is kept afterwards.
    connect(m_card, &UseCreditCard::changed, this, [this] { m_form->fillOnce(m_card->card()); });
}

CreditCardEditionScreen::~CreditCardEditionScreen() = default;

// Taken by value because the CVV may be rewritten before the values are moved into the story.
void CreditCardEditionScreen::save(CreditCardForm values) {
    if (!values.cvv) {
        // An empty field clears an existing CVV; a card without one keeps its own value, unchanged.
        const CreditCardStatePtr& card = m_card->card();
        const std::optional<QString> stored = card ? card->cvv() : std::nullopt;
        // With "123" stored, an emptied field is sent as an empty text, which is a change; with no
        // CVV stored, the absent value goes back as it was.
        values.cvv = stored && !stored->isEmpty() ? std::optional<QString>(QString("")) : stored;
    }
    m_form->setSaveEnabled(false);
    // The last callback reaches the card through a QPointer, as m_card is deleted with the screen
    // while the story may still be running.
    fireAndForget(storyInterface<PaymentStories>().storyEditCreditCard(
                      m_id, std::move(values), paymentEdited(QPointer<Route>(this), tr("Credit card saved")),
                      paymentEditFailure(QPointer<Route>(this), QPointer<CreditCardFormWidget>(m_form),
                                         [card = QPointer<UseCreditCard>(m_card)] { return card && card->card(); })),
                  QStringLiteral("storyEditCreditCard"));
}

IbanCreationScreen::IbanCreationScreen(QWidget* parent)
    : PaymentFormScreen(parent),
      m_form(new IbanFormWidget(nullptr, [this](const IbanForm& values) { save(values); }, true)) {
    buildPage(tr("New IBAN"), m_form, m_form->titleField());
}

void IbanCreationScreen::save(const IbanForm& values) {
    m_form->setSaveEnabled(false);
    fireAndForget(storyInterface<PaymentStories>().storyAddIban(values, paymentCreated(QPointer<Route>(this), tr("IBAN created")),
                                                                paymentStoryFailure(QPointer<IbanFormWidget>(m_form))),
                  QStringLiteral("storyAddIban"));
}

IbanEditionScreen::IbanEditionScreen(QString id, QWidget* parent)
    : PaymentFormScreen(parent), m_id(std::move(id)), m_iban(new UseIban(m_id, true, this)),
      m_form(new IbanFormWidget(m_iban->iban(), [this](const IbanForm& values) { save(values); }, false)) {
    buildPage(tr("IBAN edition"), m_form, m_form->titleField());
    // The first read may find nothing; the form is then filled at a later change.
    connect(m_iban, &UseIban::changed, this, [this] { m_form->fillOnce(m_iban->iban()); });
}

IbanEditionScreen::~IbanEditionScreen() = default;

// Unlike a card's, these values go to the story as the form gave them, without a look at the
// stored item.
void IbanEditionScreen::save(const IbanForm& values) {
    m_form->setSaveEnabled(false);
    fireAndForget(storyInterface<PaymentStories>().storyEditIban(m_id, values, paymentEdited(QPointer<Route>(this), tr("IBAN saved")),
                                                                 paymentEditFailure(QPointer<Route>(this), QPointer<IbanFormWidget>(m_form),
                                                                                    [iban = QPointer<UseIban>(m_iban)] { return iban && iban->iban(); })),
                  QStringLiteral("storyEditIban"));
}

void registerPaymentSecretScreens() {
    ScreenFactory::registerScreen(QStringLiteral("CreditCardCreationScreen"),
                                  [](const ScreenArguments&) -> Route* { return new CreditCardCreationScreen; });
    ScreenFactory::registerScreen(QStringLiteral("IbanCreationScreen"),
                                  [](const ScreenArguments&) -> Route* { return new IbanCreationScreen; });
    ScreenFactory::registerScreen(QStringLiteral("CreditCardEditionScreen"), [](const ScreenArguments& arguments) -> Route* {
        // get() gives a pointer, null when the argument is missing; the screen then opens with an
        // empty id.
        const QString* id = arguments.get<QString>(QStringLiteral("id"));
        return new CreditCardEditionScreen(id ? *id : QString());
    });
    ScreenFactory::registerScreen(QStringLiteral("IbanEditionScreen"), [](const ScreenArguments& arguments) -> Route* {
        const QString* id = arguments.get<QString>(QStringLiteral("id"));
        return new IbanEditionScreen(id ? *id : QString());
    });
}
