// The internet account screens, the key screen and the generator sheet, with
// a fixed website list, known logins and fixed generated texts; the edition
// screen and the folder field over a vault published through the fake
// orchestrator.

#include "gallery/Gallery.h"

#include "business_logic/business_state/search/VaultContentFixture.h"
#include "business_logic/business_state/vault_values/LoginSuggestions.h"
#include "business_logic/business_state/vault_values/WebsiteList.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/internet_account/InternetAccountForm.h"
#include "gui/pages/internet_account/InternetAccountScreens.h"
#include "gui/pages/internet_account/InternetAccountSuggestions.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/SmallControls.h"
#include "gui/widgets/TessarynToasts.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/ValueButtons.h"
#include "gui/widgets/credential/PasswordGenerator.h"
#include "support/gui/RecordingInternetAccountStories.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Builds the widgets photographed for the gallery. A state registers a function that receives the
// GalleryContext, prepares the fakes and lists, builds a screen and returns the App holding it.
// The creation states go through accountGalleryCreation, which installs the data, lets an optional
// step change the form, then pushes the screen. The lists, the vault and the registered fakes are
// reached through global accessors, so their cleanup is handed to context.after and runs once the
// photo is taken. Generated texts are fixed here, so a picture does not change from one run to the
// next.
class AccountGalleryGenerators final : public PasswordGenerators {
public:
    // left() returns the whole text when the length asked for is past its end: 12 gives
    // "k#9Qz!r2Lm&x", while 30 still gives these 23 characters.
    QString withSpecialCharacters(int length) override { return QStringLiteral("k#9Qz!r2Lm&x7Vb@wT4e;Hp").left(length); }
    QString withoutSpecialCharacters(int length) override { return QStringLiteral("Tq8mWz3RkV7nLp2XcB5hYd9a").left(length); }
    QString pin() override { return QStringLiteral("048213"); }
    // Words of the language asked for (the picture's).
    QString passphrase(const QString& localeName, int) override {
        // The prefix test accepts "fr" as well as "fr_FR"; other locales get the English words.
        // The requested word count is ignored, so the result has six words whatever is asked.
        return localeName.startsWith(QLatin1String("fr")) ? QStringLiteral("orbite-velours-bougie-havre-mosaique-tunnel")
                                                          : QStringLiteral("orbit-velvet-candle-harbor-mosaic-tunnel");
    }
};

// The lists and fakes of the photo, cleared once it is taken.
void accountGalleryData(GalleryContext& context, bool withSuggestions) {
    // Both registrations are held by shared pointers because they must outlive this function: as
    // plain locals they would end at its return, before the screen is even built.
    auto stories = std::make_shared<ScopedInternetAccountStories>();
    auto generators = std::make_shared<ScopedStoryInterface<PasswordGenerators>>(std::make_shared<AccountGalleryGenerators>());
    if (withSuggestions) {
        // Without suggestions neither list is written, and the screen sees whatever they already
        // hold; the cleanup below is what leaves them empty for the next state.
        websiteListState().setValue(std::make_shared<const std::vector<WebsiteConfig>>(std::vector<WebsiteConfig>{
            {"Amazon", "https://www.amazon.fr"}, {"Ameli & Co", "https://www.ameli.fr"},
            {"Banque Populaire", "https://www.banquepopulaire.fr"}, {"Facebook", "https://www.facebook.com"},
            {"GitHub", "https://github.com"}, {"Impots.gouv", "https://www.impots.gouv.fr"}}));
        loginSuggestionsState().setValue(std::make_shared<const QStringList>(
            QStringList{"alice@example.com", "alice.martin@example.org", "a.very.long.login.name@subdomain.example.com"}));
    }
    // The captures are not used in the body. They keep the fakes registered for as long as the
    // context holds this function.
    context.after([stories, generators] {
        websiteListState().setValue(nullptr);
        loginSuggestionsState().setValue(std::make_shared<const QStringList>());
    });
}

// A vault with folders (the creation form offers the folder field) and the edited account, until the photo is taken.
void accountGalleryPublishVault(GalleryContext& context) {
    using namespace searchtest;
    // The reset comes before the vault is built and again after the photo, so neither this state
    // nor the next one inherits published values.
    resetSearchValues();
    auto perso = vaultlisttest::FakePersoOrchestrator::make(2, context.sample("Personal", "Personnel"));
    // The same number 2 must be used for the fake, its key in the map, the entry in the raw list
    // and the current vault. The fake is in the map before the list naming it is set and
    // recomputed.
    vaultListOrchestrator().persoVaultOrchestrators[2] = perso;
    vaultListOrchestrator().setRawVaultList(PersistableVaultList{3, {{2, context.sample("Personal", "Personnel")}}, {}});
    vaultListOrchestrator().recomputeState();
    setCurrentVault(2, false);
    InternetAccountState::Fields edited;
    // The edition state opens its screen with this id, so the two must change together.
    edited.id = QStringLiteral("2_1");
    edited.name = context.sample("Mail of the whole family, the old address and the new one & the shared one",
                                 "Messagerie de toute la famille, l'ancienne adresse, la nouvelle & la partagée");
    // This is the id of the first folder published below, which places the account in "Banks &
    // insurance".
    edited.parentID = QStringLiteral("1_1");
    edited.login = QStringLiteral("alice.martin-dupont.family.account@subdomain.example.com");
    edited.password = QStringLiteral("correct horse battery staple");
    edited.urls = {QStringLiteral("https://mail.example.com"), QStringLiteral("https://webmail.example.com/login")};
    edited.note = context.sample("Shared with Bob", "Partagé avec Bob");
    edited.totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    // Publishing comes last: the vault must already be listed and current, and the account's
    // fields complete, when the content goes out.
    perso->publish(unlockedWith(VaultContent{
        .folders = {folder("1_1", context.sample("Banks & insurance", "Banques & assurances")),
                    folder("1_2", context.sample("Mail", "Messagerie"))},
        .accounts = {std::make_shared<const InternetAccountState>(edited)},
        .codes = {},
    }));
    context.after([perso] { resetSearchValues(); });
}

// The route is handed to the navigator and is not deleted here; the returned App is what the
// caller must keep alive.
std::unique_ptr<QWidget> accountGalleryOver(Route* route) {
    auto app = std::make_unique<App>();
    app->navigator().push(route);
    return app;
}

// A creation screen whose form is then changed by step.
std::unique_ptr<QWidget> accountGalleryCreation(GalleryContext& context, bool suggestions,
                                  std::function<void(InternetAccountFormWidget&)> step = {},
                                  std::optional<TotpInitialData> data = std::nullopt) {
    // The data goes in before the screen is constructed, so the form finds the fakes and lists
    // from its first moment.
    accountGalleryData(context, suggestions);
    auto* screen = new InternetAccountCreationScreen(data);
    // An empty std::function tests false, so states without a step skip the call; calling it empty
    // would throw. The step runs before the push, on a form that is not yet in a window.
    if (step) step(*screen->form());
    return accountGalleryOver(screen);
}

}  // namespace

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "empty", [](GalleryContext& context) {
    return accountGalleryCreation(context, false);
});

// "Add a field" open, as a click on it opens it: the menus' rows and card under the button.
TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "add-field-menu-open", [](GalleryContext& context) {
    auto widget = accountGalleryCreation(context, false);
    // The window gets its size and is shown before the click, so the menu opens over a form that
    // is already laid out. Events are processed in several rounds because handling one can post
    // another.
    widget->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    widget->show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    if (auto* screen = widget->findChild<InternetAccountCreationScreen*>()) screen->form()->addFieldButton()->click();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return widget;
});

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "suggestions", [](GalleryContext& context) {
    return accountGalleryCreation(context, true, [](InternetAccountFormWidget& form) {
        // The suggestions are told the typed text separately from the field. "A" begins Amazon and
        // Ameli & Co in the fixed list, and "ali" begins two of the three logins.
        form.titleField()->setText(QStringLiteral("A"));
        form.websiteSuggestions()->setTyped(QStringLiteral("A"));
        form.loginField()->setText(QStringLiteral("ali"));
        form.loginSuggestions()->setTyped(QStringLiteral("ali"));
    });
});

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "strength", [](GalleryContext& context) {
    const QString bank = context.sample("Bank", "Banque");
    auto widget = accountGalleryCreation(context, false, [bank](InternetAccountFormWidget& form) {
        form.titleField()->setText(bank);
        // As typed: the change is estimated.
        QLineEdit* line = form.passwordField()->lineEdit();
        line->setText(QStringLiteral("password"));
        // QLineEdit::setText emits textChanged but not textEdited, so the signal of a user's edit
        // is sent by hand, after the text is in place.
        emit line->textEdited(line->text());
    });
    if (auto* screen = widget->findChild<InternetAccountCreationScreen*>()) {
        // The queued calls run after this function has returned, when the form may already be
        // gone; the QPointer then reads null.
        QPointer<InternetAccountFormWidget> form = screen->form();
        // The password takes the focus after the title has taken it (suggestions shown with the focus only).
        QMetaObject::invokeMethod(form, [form] {
            // The second call is queued only when the first one runs, which puts it behind the
            // events already waiting at that moment, the title's focus among them.
            QMetaObject::invokeMethod(form, [form] {
                if (form) form->passwordField()->lineEdit()->setFocus(Qt::OtherFocusReason);
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }
    return widget;
});

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "urls", [](GalleryContext& context) {
    const QString shop = context.sample("Shop", "Boutique");
    return accountGalleryCreation(context, false, [shop](InternetAccountFormWidget& form) {
        form.titleField()->setText(shop);
        form.urlFields()[0]->setText(QStringLiteral("https://shop.example.com"));
        form.addUrlField(QStringLiteral("https://site.fr/a b"));
        form.addUrlField(QStringLiteral("www.shop.fr"));
        // The checked field is the second one, whose address contains a space. The third, without
        // a scheme, is not validated by this step.
        form.urlFields()[1]->validate();
        form.scrollArea()->verticalScrollBar()->setValue(form.scrollArea()->verticalScrollBar()->maximum());
    });
});

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "noteAndKey", [](GalleryContext& context) {
    // The name, login and key travel through accountGalleryCreation to the screen's constructor,
    // so the step has only the note left to fill.
    TotpInitialData data{QStringLiteral("GitHub"), QStringLiteral("alice"),
                         TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"))};
    const QString note = context.sample("Recovery codes are in the safe.", "Les codes de secours sont dans le coffre.");
    return accountGalleryCreation(context, false, [note](InternetAccountFormWidget& form) {
        form.showNote();
        form.noteField()->setText(note);
    }, data);
});

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "keyRevealed", [](GalleryContext& context) {
    TotpInitialData data{QStringLiteral("GitHub"), QStringLiteral("alice"),
                         TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"))};
    return accountGalleryCreation(context, false, [](InternetAccountFormWidget& form) {
        // findChildren searches the whole subtree of the key's row and returns its list before the
        // first click. Should it find no button, the loop does nothing and the picture shows the
        // key unrevealed.
        for (ObscureTextButton* button : form.totpRow()->findChildren<ObscureTextButton*>()) button->click();
    }, data);
});

// A long title, the folder field (the vault has folders), a long login suggestion.
TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "longTitleFolderField", [](GalleryContext& context) {
    // The vault is published before the form is built, so the folders are there when it decides on
    // the folder field.
    accountGalleryPublishVault(context);
    const QString title = context.sample("The shop of the neighbourhood association & its friends, with a long name",
                                         "La boutique de l'association du quartier & de ses amis, au nom bien long");
    return accountGalleryCreation(context, true, [title](InternetAccountFormWidget& form) {
        form.titleField()->setText(title);
        // The title is read back from the field, so the suggestions receive the text as the field
        // holds it. Below, "a.very" begins just the longest of the three logins.
        form.websiteSuggestions()->setTyped(form.titleField()->text());
        form.loginField()->setText(QStringLiteral("a.very"));
        form.loginSuggestions()->setTyped(QStringLiteral("a.very"));
    });
});

// A toast where the program shows it, over the form and its Save button, at three widths.
std::unique_ptr<QWidget> accountGalleryWithToast(GalleryContext& context) {
    const QString bank = context.sample("Bank", "Banque");
    std::unique_ptr<QWidget> app = accountGalleryCreation(context, false, [bank](InternetAccountFormWidget& form) {
        form.titleField()->setText(bank);
    });
    // The App exists before shellToasts() is asked, since the toast has to appear in it. The
    // English sentence is also the translation key: Qt returns it untranslated if it differs by
    // one character from the catalogue's.
    shellToasts()->error(QCoreApplication::translate("TessarynCoreExceptionTranslations",
                                                     "This operation is forbidden when offline to avoid inconsistencies."));
    return app;
}
TESSARYN_GALLERY_STATE_SIZED("InternetAccountCreationScreen", "toastNarrow", QSize(640, 640),
                             [](GalleryContext& context) { return accountGalleryWithToast(context); });
TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "toast",
                       [](GalleryContext& context) { return accountGalleryWithToast(context); });
TESSARYN_GALLERY_STATE_SIZED("InternetAccountCreationScreen", "toastLarge", QSize(1440, 800),
                             [](GalleryContext& context) { return accountGalleryWithToast(context); });

// The edition screen over an account of the vault: two URLs, a note and a key.
TESSARYN_GALLERY_STATE("InternetAccountEditionScreen", "account", [](GalleryContext& context) {
    accountGalleryData(context, false);
    accountGalleryPublishVault(context);
    // The screen is given an id, not an account, so the vault containing "2_1" has to be published
    // first.
    return accountGalleryOver(new InternetAccountEditionScreen(QStringLiteral("2_1")));
});

TESSARYN_GALLERY_STATE("NewTotpScanScreen", "error", [](GalleryContext& context) {
    accountGalleryData(context, false);
    auto* screen = new NewTotpScanScreen;
    // The digits 0 and 1 are outside the Base32 alphabet of such keys (A to Z and 2 to 7). The
    // explicit validate() brings up the message without a save.
    screen->keyField()->setText(QStringLiteral("ABC0 DEF1"));
    screen->keyField()->validate();
    return accountGalleryOver(screen);
});

TESSARYN_GALLERY_STATE("PasswordGenerator", "open", [](GalleryContext& context) {
    accountGalleryData(context, false);
    auto app = std::make_unique<App>();
    app->navigator().push(new InternetAccountCreationScreen);
    // The generator is pushed over a creation screen, so two routes are needed and
    // accountGalleryOver, which pushes one, does not fit. The fixed generators are registered
    // before either is built.
    app->navigator().push(new PasswordGenerator);
    return app;
});
