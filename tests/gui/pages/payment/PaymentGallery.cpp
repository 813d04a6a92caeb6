// The payment tab and the card and IBAN screens in their states.

#include "gallery/Gallery.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/payment/PaymentTestSupport.h"
#include "gui/pages/payment/PaymentsList.h"
#include "gui/pages/payment/PaymentsView.h"
#include "gui/pages/payment/payment_secret/PaymentScreens.h"
#include "gui/pages/payment/payment_secret/PaymentTileContent.h"
#include "gui/pages/vault/VaultScreenGallery.h"
#include "gui/pages/vault/screens/VaultScreen.h"
#include "gui/widgets/SearchFooter.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingPaymentStories.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>

using namespace paymenttest;

namespace {

// The order matters, as the states below open rows by number: cards at rows 0 and 1, IBANs at rows
// 2 and 3. The third title carries HTML tags that must show as typed, and the last IBAN has an
// empty BIC and holder, so its body has just the number row.
std::vector<PaymentElementPtr> somePaymentItems(const GalleryContext& context) {
    return {card("3_1", "Visa"),
            card("3_2", context.sample("A card whose title is far too long to fit on one line of the list at all",
                                       "Une carte dont le titre est bien trop long pour tenir sur une ligne de la liste")),
            iban("3_3", context.sample("Bank <b>not bold</b>", "Banque <b>pas en gras</b>")),
            iban("3_4", context.sample("Savings", "Épargne"), "", "")};
}

// The vault state is written before the view is built, so the view's first drawing already has the
// right items, search and plan. `then` runs on the finished view, for states that need something
// opened or flipped.
std::unique_ptr<QWidget> paymentsGalleryState(GalleryContext& context, std::vector<PaymentElementPtr> items,
                                       const QString& search = {}, bool pro = false,
                                       const std::function<void(PaymentsView&)>& then = {}) {
    ScopedPaymentState::set(std::move(items), search, pro);
    auto stories = std::make_shared<ScopedStoryInterface<PaymentStories>>(std::make_shared<RecordingPaymentStories>());
    auto view = std::make_unique<PaymentsView>();
    // `then` is empty by default, and calling an empty std::function throws.
    if (then) then(*view);
    // The callback's body doesn't use `stories`, yet the capture is needed: it keeps the recording
    // stories registered for as long as the callback is held. Without it the registration would
    // end when this function returns.
    context.after([stories] { ScopedPaymentState::reset(); });
    return view;
}

// `row` is an index into the list as it was set. The list gets a size first because the view is
// not yet shown or laid out by a window when this runs.
void openPaymentRow(PaymentsView& view, int row, bool showNumber = false) {
    view.list()->resize(936, 500);
    view.list()->tapRow(row);
    if (!showNumber) return;
    // The cast gives null for an IBAN body or when nothing is open, and the number then stays as
    // it is.
    if (auto* body = qobject_cast<CreditCardTileContent*>(view.list()->openBody())) body->numberHidden().setValue(false);
}

TESSARYN_GALLERY_STATE("PaymentsView", "emptyPersonal", [](GalleryContext& context) {
    return paymentsGalleryState(context, {});
});

// This needs a vault that isn't Pro, since safetyHint() is null for a Pro one. The flip starts an
// animation, which is brought to its end so that the picture shows the settled tile.
TESSARYN_GALLERY_STATE("PaymentsView", "emptyPersonalHintOpen", [](GalleryContext& context) {
    return paymentsGalleryState(context, {}, {}, false, [](PaymentsView& view) {
        view.safetyHint()->flip();
        view.safetyHint()->finishAnimation();
    });
});

TESSARYN_GALLERY_STATE("PaymentsView", "emptyPro", [](GalleryContext& context) {
    return paymentsGalleryState(context, {}, {}, true);
});

TESSARYN_GALLERY_STATE("PaymentsView", "openCardHidden", [](GalleryContext& context) {
    return paymentsGalleryState(context, somePaymentItems(context), {}, false, [](PaymentsView& view) { openPaymentRow(view, 0); });
});

TESSARYN_GALLERY_STATE("PaymentsView", "openCardShown", [](GalleryContext& context) {
    return paymentsGalleryState(context, somePaymentItems(context), {}, false, [](PaymentsView& view) { openPaymentRow(view, 0, true); });
});

// Row 2 is the first IBAN, built with the default BIC and holder, so the body shows all three
// rows. The vault is Pro, which leaves the hint out.
TESSARYN_GALLERY_STATE("PaymentsView", "openIban", [](GalleryContext& context) {
    return paymentsGalleryState(context, somePaymentItems(context), {}, true, [](PaymentsView& view) { openPaymentRow(view, 2); });
});

// An empty list with a search text gives the nothing-found body; the same empty list without one
// would give the empty state.
TESSARYN_GALLERY_STATE("PaymentsView", "noMatch", [](GalleryContext& context) {
    auto view = paymentsGalleryState(context, {}, context.sample("nothing like this", "rien de tel"));
    return view;
});

// A card's menu, opened by a click on the ⋮ of its tile on the vault screen's payments tab.
TESSARYN_GALLERY_STATE("PaymentActionMenu", "cardMenu", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return galleryVaultScreen(context, [](VaultScreen& screen) {
        screen.content()->setActiveTab(Tabs::payment);
        // Lets the tab switch settle before the active view is read.
        QApplication::processEvents();
        auto* view = qobject_cast<PaymentsView*>(screen.content()->activeView());
        // With another view active the screen is returned with no menu open.
        if (!view) return;
        PaymentsList* list = view->list();
        // The row is found by identifier, so this doesn't depend on where the card stands in the
        // list.
        const QModelIndex index = list->listModel()->index(list->listModel()->rowOf(QStringLiteral("3_1")));
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the list.
        galleryClick(list->viewport(), PaymentTileDelegate::menuRect(list->visualRect(index)).center());
    });
});

// For screens that don't show the list. The screen comes in already built, so vault data it reads
// must be set by the caller beforehand; this part registers the recording stories and arranges the
// reset of the state.
std::unique_ptr<QWidget> withPaymentStories(GalleryContext& context, std::unique_ptr<QWidget> screen) {
    auto stories = std::make_shared<ScopedStoryInterface<PaymentStories>>(std::make_shared<RecordingPaymentStories>());
    context.after([stories] { ScopedPaymentState::reset(); });
    return screen;
}

TESSARYN_GALLERY_STATE_SIZED("CreditCardCreationScreen", "empty", QSize(600, 800), [](GalleryContext& context) {
    return withPaymentStories(context, std::make_unique<CreditCardCreationScreen>());
});

// Eleven digits for the card number, a thirteenth month and a two-digit CVV; submit() then makes
// the form judge them all at once.
TESSARYN_GALLERY_STATE_SIZED("CreditCardCreationScreen", "errors", QSize(600, 800), [](GalleryContext& context) {
    auto screen = std::make_unique<CreditCardCreationScreen>();
    screen->form()->numberField()->setText(QStringLiteral("4111 1111 111"));
    screen->form()->expiryField()->setText(QStringLiteral("13/25"));
    screen->form()->cvvField()->setText(QStringLiteral("12"));
    screen->form()->submit();
    return withPaymentStories(context, std::move(screen));
});

TESSARYN_GALLERY_STATE_SIZED("CreditCardEditionScreen", "filled", QSize(600, 800), [](GalleryContext& context) {
    // The screen receives an identifier and no card, so the card has to be in the state under that
    // same "3_1" before the screen is built.
    ScopedPaymentState::set({card("3_1", "Visa")});
    return withPaymentStories(context, std::make_unique<CreditCardEditionScreen>(QStringLiteral("3_1")));
});

TESSARYN_GALLERY_STATE_SIZED("IbanCreationScreen", "errors", QSize(600, 800), [](GalleryContext& context) {
    auto screen = std::make_unique<IbanCreationScreen>();
    // This is the number that iban() uses with its last digit changed from 9 to 8, which breaks
    // the mod 97 check while the length stays right. The BIC below has 4 characters, where a BIC
    // has 8 or 11.
    screen->form()->ibanField()->setText(QStringLiteral("FR76 3000 6000 0112 3456 7890 188"));
    screen->form()->bicField()->setText(QStringLiteral("BNPA"));
    screen->form()->submit();
    return withPaymentStories(context, std::move(screen));
});

// A card saved, then the new IBAN form opened at once in a short window, where the toast
// would lie on the form's Save: it stands clear of it.
TESSARYN_GALLERY_STATE_SIZED("IbanCreationScreen", "toast-shown-before-it-opened-short-window", QSize(960, 520),
                             [](GalleryContext& context) {
    auto app = std::make_unique<App>();
    app->resize(960, 520);
    app->show();
    // The toast comes before the push, as the state is about a toast already on screen when the
    // form opens. The text is looked up in the card screen's translation context, so it follows
    // the gallery's language.
    TessarynNotifications::success(QCoreApplication::translate("CreditCardCreationScreen", "Credit card saved"));
    app->navigator().push(new IbanCreationScreen);
    return withPaymentStories(context, std::move(app));
});

TESSARYN_GALLERY_STATE_SIZED("IbanEditionScreen", "filled", QSize(600, 800), [](GalleryContext& context) {
    ScopedPaymentState::set({iban("3_3", context.sample("Bank", "Banque"))});
    return withPaymentStories(context, std::make_unique<IbanEditionScreen>(QStringLiteral("3_3")));
});

}  // namespace
