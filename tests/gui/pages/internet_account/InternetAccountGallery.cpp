// The internet account screens, the key screen and the generator sheet, with
// a fixed website list, known logins and fixed generated texts.

#include "gallery/Gallery.h"

#include "business_logic/business_state/vault_values/LoginSuggestions.h"
#include "business_logic/business_state/vault_values/WebsiteList.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/internet_account/InternetAccountForm.h"
#include "gui/pages/internet_account/InternetAccountScreens.h"
#include "gui/pages/internet_account/InternetAccountSuggestions.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/ValueButtons.h"
#include "gui/widgets/credential/PasswordGenerator.h"
#include "support/gui/RecordingInternetAccountStories.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

class FixedGenerators final : public PasswordGenerators {
public:
    QString withSpecialCharacters(int length) override { return QStringLiteral("k#9Qz!r2Lm&x7Vb@wT4e;Hp").left(length); }
    QString withoutSpecialCharacters(int length) override { return QStringLiteral("Tq8mWz3RkV7nLp2XcB5hYd9a").left(length); }
    QString pin() override { return QStringLiteral("048213"); }
    QString passphrase(const QString&, int) override { return QStringLiteral("orbit-velvet-candle-harbor-mosaic-tunnel"); }
};

// The lists and fakes of the photo, cleared once it is taken.
void galleryData(GalleryContext& context, bool withSuggestions) {
    auto stories = std::make_shared<ScopedInternetAccountStories>();
    auto generators = std::make_shared<ScopedStoryInterface<PasswordGenerators>>(std::make_shared<FixedGenerators>());
    if (withSuggestions) {
        websiteListState().setValue(std::make_shared<const std::vector<WebsiteConfig>>(std::vector<WebsiteConfig>{
            {"Amazon", "https://www.amazon.fr"}, {"Ameli & Co", "https://www.ameli.fr"},
            {"Banque Populaire", "https://www.banquepopulaire.fr"}, {"Facebook", "https://www.facebook.com"},
            {"GitHub", "https://github.com"}, {"Impots.gouv", "https://www.impots.gouv.fr"}}));
        loginSuggestionsState().setValue(std::make_shared<const QStringList>(
            QStringList{"alice@example.com", "alice.martin@example.org", "a.very.long.login.name@subdomain.example.com"}));
    }
    context.after([stories, generators] {
        websiteListState().setValue(nullptr);
        loginSuggestionsState().setValue(std::make_shared<const QStringList>());
    });
}

std::unique_ptr<QWidget> over(Route* route) {
    auto app = std::make_unique<App>();
    app->navigator().push(route);
    return app;
}

InternetAccountStatePtr galleryAccount(QStringList urls, std::optional<QString> note,
                                       std::optional<TotpUrlDescriptor> totp) {
    InternetAccountState::Fields fields;
    fields.id = QStringLiteral("2_1");
    fields.name = QStringLiteral("Mail of the whole family");
    fields.parentID = QStringLiteral("0_0");
    fields.login = QStringLiteral("alice@example.com");
    fields.password = QStringLiteral("correct horse battery staple");
    fields.urls = std::move(urls);
    fields.note = std::move(note);
    fields.totp = std::move(totp);
    return std::make_shared<const InternetAccountState>(fields);
}

// A creation screen whose form is then changed by step.
std::unique_ptr<QWidget> creation(GalleryContext& context, bool suggestions,
                                  std::function<void(InternetAccountFormWidget&)> step = {},
                                  std::optional<TotpInitialData> data = std::nullopt) {
    galleryData(context, suggestions);
    auto* screen = new InternetAccountCreationScreen(data);
    if (step) step(*screen->form());
    return over(screen);
}

}  // namespace

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "empty", [](GalleryContext& context) {
    return creation(context, false);
});

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "suggestions", [](GalleryContext& context) {
    return creation(context, true, [](InternetAccountFormWidget& form) {
        form.titleField()->setText(QStringLiteral("A"));
        form.websiteSuggestions()->setTyped(QStringLiteral("A"));
        form.loginField()->setText(QStringLiteral("ali"));
        form.loginSuggestions()->setTyped(QStringLiteral("ali"));
    });
});

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "strength", [](GalleryContext& context) {
    auto widget = creation(context, false, [](InternetAccountFormWidget& form) {
        form.titleField()->setText(QStringLiteral("Bank"));
        form.passwordField()->setText(QStringLiteral("password1"));
    });
    if (auto* screen = widget->findChild<InternetAccountCreationScreen*>()) {
        InternetAccountFormWidget* form = screen->form();
        QMetaObject::invokeMethod(form, [form] {
            QLineEdit* line = form->passwordField()->lineEdit();
            line->setFocus();
            // A typed change re-estimates: the same text typed again.
            const QString text = line->text();
            line->clear();
            line->insert(text);
            emit line->textEdited(text);
        }, Qt::QueuedConnection);
    }
    return widget;
});

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "urls", [](GalleryContext& context) {
    return creation(context, false, [](InternetAccountFormWidget& form) {
        form.titleField()->setText(QStringLiteral("Shop"));
        form.urlFields()[0]->setText(QStringLiteral("https://shop.example.com"));
        form.addUrlField(QStringLiteral("https://site.fr/a b"));
        form.addUrlField(QStringLiteral("www.shop.fr"));
        form.urlFields()[1]->validate();
        form.scrollArea()->verticalScrollBar()->setValue(form.scrollArea()->verticalScrollBar()->maximum());
    });
});

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "noteAndKey", [](GalleryContext& context) {
    TotpInitialData data{QStringLiteral("GitHub"), QStringLiteral("alice"),
                         TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DPEHPK3PXP"))};
    return creation(context, false, [](InternetAccountFormWidget& form) {
        form.showNote();
        form.noteField()->setText(QStringLiteral("Recovery codes are in the safe."));
    }, data);
});

TESSARYN_GALLERY_STATE("InternetAccountCreationScreen", "keyRevealed", [](GalleryContext& context) {
    TotpInitialData data{QStringLiteral("GitHub"), QStringLiteral("alice"),
                         TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DPEHPK3PXP"))};
    return creation(context, false, [](InternetAccountFormWidget& form) {
        for (ObscureTextButton* button : form.totpRow()->findChildren<ObscureTextButton*>()) button->click();
    }, data);
});

// The edition form as the edition screen holds it, over an account of the vault.
TESSARYN_GALLERY_STATE("InternetAccountForm", "edition", [](GalleryContext& context) {
    galleryData(context, false);
    auto* page = new Route(Route::Kind::page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new InternetAccountFormWidget(
        galleryAccount({"https://mail.example.com", "https://webmail.example.com"}, QStringLiteral("Shared with Bob"),
                       TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DPEHPK3PXP"))),
        {}, false, true, false, false));
    return over(page);
});

TESSARYN_GALLERY_STATE("NewTotpScanScreen", "error", [](GalleryContext& context) {
    galleryData(context, false);
    auto* screen = new NewTotpScanScreen;
    screen->keyField()->setText(QStringLiteral("ABC0 DEF1"));
    screen->keyField()->validate();
    return over(screen);
});

TESSARYN_GALLERY_STATE("PasswordGenerator", "open", [](GalleryContext& context) {
    galleryData(context, false);
    auto app = std::make_unique<App>();
    app->navigator().push(new InternetAccountCreationScreen);
    app->navigator().push(new PasswordGenerator);
    return app;
});
