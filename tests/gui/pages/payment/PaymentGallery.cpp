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
#include "gui/widgets/SearchFooter.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingPaymentStories.h"

#include <QCoreApplication>
#include <QLineEdit>

using namespace paymenttest;

namespace {

std::vector<PaymentElementPtr> somePaymentItems() {
    return {card("3_1", "Visa"), card("3_2", "A card whose title is far too long to fit on one line of the list at all"),
            iban("3_3", "Bank <b>not bold</b>"), iban("3_4", "Savings", "", "")};
}

std::unique_ptr<QWidget> paymentsGalleryState(GalleryContext& context, std::vector<PaymentElementPtr> items,
                                       const QString& search = {}, bool pro = false,
                                       const std::function<void(PaymentsView&)>& then = {}) {
    ScopedPaymentState::set(std::move(items), search, pro);
    auto stories = std::make_shared<ScopedStoryInterface<PaymentStories>>(std::make_shared<RecordingPaymentStories>());
    auto view = std::make_unique<PaymentsView>();
    if (then) then(*view);
    context.after([stories] { ScopedPaymentState::reset(); });
    return view;
}

void openPaymentRow(PaymentsView& view, int row, bool showNumber = false) {
    view.list()->resize(936, 500);
    view.list()->tapRow(row);
    if (!showNumber) return;
    if (auto* body = qobject_cast<CreditCardTileContent*>(view.list()->openBody())) body->numberHidden().setValue(false);
}

TESSARYN_GALLERY_STATE("PaymentsView", "emptyPersonal", [](GalleryContext& context) {
    return paymentsGalleryState(context, {});
});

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
    return paymentsGalleryState(context, somePaymentItems(), {}, false, [](PaymentsView& view) { openPaymentRow(view, 0); });
});

TESSARYN_GALLERY_STATE("PaymentsView", "openCardShown", [](GalleryContext& context) {
    return paymentsGalleryState(context, somePaymentItems(), {}, false, [](PaymentsView& view) { openPaymentRow(view, 0, true); });
});

TESSARYN_GALLERY_STATE("PaymentsView", "openIban", [](GalleryContext& context) {
    return paymentsGalleryState(context, somePaymentItems(), {}, true, [](PaymentsView& view) { openPaymentRow(view, 2); });
});

TESSARYN_GALLERY_STATE("PaymentsView", "noMatch", [](GalleryContext& context) {
    auto view = paymentsGalleryState(context, {}, QStringLiteral("nothing like this"));
    return view;
});

TESSARYN_GALLERY_STATE_OWN_SIZE("PaymentActionMenu", "menu", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return std::make_unique<PaymentActionMenu>(card("3_1", "Visa"));
});

std::unique_ptr<QWidget> withPaymentStories(GalleryContext& context, std::unique_ptr<QWidget> screen) {
    auto stories = std::make_shared<ScopedStoryInterface<PaymentStories>>(std::make_shared<RecordingPaymentStories>());
    context.after([stories] { ScopedPaymentState::reset(); });
    return screen;
}

TESSARYN_GALLERY_STATE_SIZED("CreditCardCreationScreen", "empty", QSize(600, 800), [](GalleryContext& context) {
    return withPaymentStories(context, std::make_unique<CreditCardCreationScreen>());
});

TESSARYN_GALLERY_STATE_SIZED("CreditCardCreationScreen", "errors", QSize(600, 800), [](GalleryContext& context) {
    auto screen = std::make_unique<CreditCardCreationScreen>();
    screen->form()->numberField()->setText(QStringLiteral("4111 1111 111"));
    screen->form()->expiryField()->setText(QStringLiteral("13/25"));
    screen->form()->cvvField()->setText(QStringLiteral("12"));
    screen->form()->submit();
    return withPaymentStories(context, std::move(screen));
});

TESSARYN_GALLERY_STATE_SIZED("CreditCardEditionScreen", "filled", QSize(600, 800), [](GalleryContext& context) {
    ScopedPaymentState::set({card("3_1", "Visa")});
    return withPaymentStories(context, std::make_unique<CreditCardEditionScreen>(QStringLiteral("3_1")));
});

TESSARYN_GALLERY_STATE_SIZED("IbanCreationScreen", "errors", QSize(600, 800), [](GalleryContext& context) {
    auto screen = std::make_unique<IbanCreationScreen>();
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
    TessarynNotifications::success(QCoreApplication::translate("CreditCardCreationScreen", "Credit card saved"));
    app->navigator().push(new IbanCreationScreen);
    return withPaymentStories(context, std::move(app));
});

TESSARYN_GALLERY_STATE_SIZED("IbanEditionScreen", "filled", QSize(600, 800), [](GalleryContext& context) {
    ScopedPaymentState::set({iban("3_3", "Bank")});
    return withPaymentStories(context, std::make_unique<IbanEditionScreen>(QStringLiteral("3_3")));
});

}  // namespace
