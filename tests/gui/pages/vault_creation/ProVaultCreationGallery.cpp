// Screenshot gallery states of the Pro vault set-up screens, each over a
// scripted story brought to the state as a user would; the company's name is
// in the picture's language.

#include "gallery/Gallery.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/pages/vault_creation/ProVaultCreationScreens.h"
#include "gui/widgets/Buttons.h"
#include "support/gui/RecordingProVaultSetupStories.h"
#include "support/gui/RecordingVaultListFakes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace pro_vault_creation_gallery {

using Stories = RecordingProVaultSetupStories;

// Builds the Pro vault set-up screens in fixed states for screenshots. Each gallery state hands
// onApp a function that makes the screen, an optional action on it, and recording stories whose
// outcome function plays the server's or the browser's answer; onApp registers the stories, shows
// an App, pushes the screen, runs the action and returns the App as the picture's widget.
// addressState and choiceState wrap it for the two screens with the most states. An outcome has to
// be in place before the action submits.
QString galleryBank(const GalleryContext& context) {
    return context.sample("Great North-East Cooperative Bank", "Banque Coopérative du Grand Nord-Est");
}

// Handling one event can post another, such as a repaint after a layout, so a single pass may
// leave work behind. The fixed number of passes also ends when an animation keeps posting events.
void settle() {
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
}

// The screen on an App, the fake stories registered for the photo.
template <class Screen>
std::unique_ptr<QWidget> onApp(GalleryContext& context, const std::shared_ptr<Stories>& stories,
                               const std::function<Screen*()>& make, const std::function<void(Screen*)>& act) {
    auto registration = std::make_shared<ScopedStoryInterface<ProVaultSetupStories>>(stories);
    // The one vault has index 5, the index used by the callbacks and by EmailConfirmationScreen in
    // the states below, so that screen finds its company name and e-mail here.
    auto list = std::make_shared<ScopedVaultList>(std::vector<VaultPublicDescription>{
        galleryProDescription(5, galleryBank(context),
                              QStringLiteral("jeanne.dupont-lefevre@banque-cooperative.example"))});
    // The lambda's body does nothing; its captures are the point. They keep the registration and
    // the vault list alive after this function returns.
    context.after([registration, list] {});
    auto app = std::make_unique<App>();
    app->resize(Gallery::kDefaultWidth, Gallery::kDefaultHeight);
    app->show();
    // Made only now, when the stories are registered and the App exists.
    Screen* screen = make();
    app->navigator().push(screen);
    // The screen is settled before the action, and once more after it so that the outcome is laid
    // out in the picture.
    settle();
    // States with nothing to do pass an empty function, and calling an empty std::function would
    // throw.
    if (act) act(screen);
    settle();
    return app;
}

ProVaultConfig galleryConfig(const GalleryContext& context) {
    ProVaultConfig config;
    config.bankName = galleryBank(context);
    // One entry is enough to make single sign-on available.
    config.ssoConfigs = std::vector<SSOConfig>{{QStringLiteral("https://id.example"), QStringLiteral("app")}};
    return config;
}

// ---- the address screen ----

std::unique_ptr<QWidget> addressState(GalleryContext& context, const QString& typed,
                                      std::function<void(const Stories::UrlCallbacks&)> outcome) {
    auto stories = std::make_shared<Stories>();
    stories->urlOutcome = std::move(outcome);
    return onApp<CreateProVaultScreen>(
        context, stories, [] { return new CreateProVaultScreen; },
        [typed](CreateProVaultScreen* screen) {
            // Null and empty are told apart: a null text leaves the screen untouched, while an
            // empty one that is not null is still submitted.
            if (typed.isNull()) return;
            screen->addressField()->lineEdit()->insert(typed);
            screen->submit();
        });
}

TESSARYN_GALLERY_STATE("CreateProVaultScreen", "empty", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The null text means that nothing is typed or submitted, so no outcome is needed.
    return addressState(context, QString(), {});
});
TESSARYN_GALLERY_STATE("CreateProVaultScreen", "required", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return addressState(context, QStringLiteral(""), {});
});
TESSARYN_GALLERY_STATE("CreateProVaultScreen", "invalid", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // Without a scheme the address fails the screen's own rule, so the story is never asked and
    // the outcome stays empty.
    return addressState(context, QStringLiteral("pro.example.com"), {});
});
TESSARYN_GALLERY_STATE("CreateProVaultScreen", "not-found", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return addressState(context, QStringLiteral("https://pro.example.com"),
                        [](const Stories::UrlCallbacks& c) { c.onServerNotFound(ProServerNotFoundException()); });
});
TESSARYN_GALLERY_STATE("CreateProVaultScreen", "dns", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return addressState(context, QStringLiteral("https://pro.example.invalid"),
                        [](const Stories::UrlCallbacks& c) { c.onDnsLookupFailure(); });
});
TESSARYN_GALLERY_STATE("CreateProVaultScreen", "other-error", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return addressState(context, QStringLiteral("https://www.example.com"),
                        [](const Stories::UrlCallbacks& c) { c.onError(); });
});

// ---- the single sign-on or e-mail choice ----

std::unique_ptr<QWidget> choiceState(GalleryContext& context, std::optional<EnrollmentMethod> chosen,
                                     std::function<QCoro::Task<>(Stories::SsoCallbacks)> outcome) {
    auto stories = std::make_shared<Stories>();
    stories->ssoOutcome = std::move(outcome);
    // Read from the story because outcome has been moved from. A state without an outcome is
    // therefore never submitted, only shown.
    const bool submit = static_cast<bool>(stories->ssoOutcome);
    // Chosen before it is shown: the photo has the card's final colours, not its animation.
    return onApp<ProVaultSsoOrMailConfigScreen>(
        context, stories,
        [&context, chosen] {
            // onApp calls this before it returns, so the captured reference to context is still
            // valid.
            auto* screen = new ProVaultSsoOrMailConfigScreen(galleryConfig(context), QStringLiteral("https://pro.example"));
            if (chosen) screen->select(*chosen);
            return screen;
        },
        [submit](ProVaultSsoOrMailConfigScreen* screen) {
            // The screen itself brings an error into view, as in the program.
            if (submit) screen->submit();
        });
}

TESSARYN_GALLERY_STATE("ProVaultSsoOrMailConfigScreen", "pending", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // No card is chosen, so the picture has "Continue" disabled.
    return choiceState(context, std::nullopt, {});
});
TESSARYN_GALLERY_STATE("ProVaultSsoOrMailConfigScreen", "sso-chosen", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return choiceState(context, EnrollmentMethod::sso, {});
});
TESSARYN_GALLERY_STATE("ProVaultSsoOrMailConfigScreen", "redirected", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // Stopping after onRedirected holds the screen between the return from the browser and the
    // final result. The body awaits nothing, so co_return is what makes the lambda a coroutine and
    // gives it a Task to return.
    return choiceState(context, EnrollmentMethod::sso, [](Stories::SsoCallbacks c) -> QCoro::Task<> {
        c.onRedirected();
        co_return;
    });
});
TESSARYN_GALLERY_STATE("ProVaultSsoOrMailConfigScreen", "success", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return choiceState(context, EnrollmentMethod::sso, [](Stories::SsoCallbacks c) -> QCoro::Task<> {
        c.onRedirected();
        // The result follows onRedirected, the order in which a sign-in reports its progress.
        c.onVaultReady(5);
        co_return;
    });
});
TESSARYN_GALLERY_STATE("ProVaultSsoOrMailConfigScreen", "email-needs-confirmation",
                       [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return choiceState(context, EnrollmentMethod::sso, [](Stories::SsoCallbacks c) -> QCoro::Task<> {
        c.onRedirected();
        c.onEmailConfirmationNeeded(5);
        co_return;
    });
});
TESSARYN_GALLERY_STATE("ProVaultSsoOrMailConfigScreen", "error", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return choiceState(context, EnrollmentMethod::sso, [](Stories::SsoCallbacks c) -> QCoro::Task<> {
        // onRedirected is not called first, so the screen keeps its pending state, cards included,
        // and shows this text with it.
        c.onError(QStringLiteral("AADSTS50105: The signed in user is not assigned to a role for the application "
                                 "'Tessaryn PRO'. Ask your administrator to grant you access, then try again."));
        co_return;
    });
});

// ---- the e-mail and its code ----

TESSARYN_GALLERY_STATE("ProVaultEmailSetupScreen", "empty", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return onApp<ProVaultEmailSetupScreen>(
        context, std::make_shared<Stories>(),
        [&context] { return new ProVaultEmailSetupScreen(galleryConfig(context), QStringLiteral("https://pro.example")); }, {});
});
TESSARYN_GALLERY_STATE("ProVaultEmailSetupScreen", "error", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto stories = std::make_shared<Stories>();
    // This callback carries no exception, so the screen falls back to its general error text.
    stories->emailOutcome = [](const Stories::EmailCallbacks& c) { c.onUnexpectedError(); };
    return onApp<ProVaultEmailSetupScreen>(
        context, stories,
        [&context] { return new ProVaultEmailSetupScreen(galleryConfig(context), QStringLiteral("https://pro.example")); },
        [](ProVaultEmailSetupScreen* screen) {
            // Has to be a well-formed e-mail: a malformed one is refused by the field and the
            // scripted outcome would never run.
            screen->emailField()->lineEdit()->insert(QStringLiteral("jeanne.dupont-lefevre@banque-cooperative.example"));
            screen->submit();
        });
});

TESSARYN_GALLERY_STATE("EmailConfirmationScreen", "default", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The index is that of the vault onApp puts in the list.
    return onApp<EmailConfirmationScreen>(context, std::make_shared<Stories>(),
                                          [] { return new EmailConfirmationScreen(5); }, {});
});
TESSARYN_GALLERY_STATE("EmailConfirmationScreen", "error", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    auto stories = std::make_shared<Stories>();
    stories->validateOutcome = [](const Stories::ValidateCallbacks& c) {
        // The exception is wrapped in a pointer, from which the screen derives the translated text
        // it shows.
        c.onError(std::make_exception_ptr(ProServerNotFoundException()));
    };
    return onApp<EmailConfirmationScreen>(context, stories, [] { return new EmailConfirmationScreen(5); },
                                          [](EmailConfirmationScreen* screen) {
                                              // The code stays in the field after the failure, so
                                              // the picture has both the code and the error.
                                              screen->codeField()->lineEdit()->insert(QStringLiteral("12345678"));
                                              screen->submit();
                                          });
});

}  // namespace pro_vault_creation_gallery
