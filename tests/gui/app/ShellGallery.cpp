// Screenshot gallery states of the application shell (tests/gallery/).

#include "gallery/Gallery.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "gui/app/App.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "gui/app/AppStartError.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/VaultListStories.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/theme/TessarynThemeData.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// A sample of the theme's controls (review only: its labels are not app
// texts), labelled in the picture's language.
class ThemeSample : public QWidget {
public:
    // Stacks the samples from top to bottom in one column: tabs, a row of buttons, a full-width
    // button, a row of toggles, a text field and an app bar. The helper t holds the context by
    // reference, which is enough because it is called during construction and not kept.
    explicit ThemeSample(const GalleryContext& context) {
        const auto t = [&context](const char* english, const char* french) { return context.sample(english, french); };
        // Fills the widget with its palette's background before painting, so the sample does not
        // depend on a parent to paint behind it.
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(16);
        auto* tabs = new QTabBar(this);
        tabs->addTab(t("Passwords", "Mots de passe"));
        tabs->addTab(t("Payments", "Paiements"));
        tabs->addTab(t("Devices", "Appareils"));
        layout->addWidget(tabs);

        // Made without a parent: addLayout() below puts the row into the column, which then owns
        // it. The buttons already belong to this widget.
        auto* buttons = new QHBoxLayout;
        // Raised and disabled are given no ButtonStyle, so they show how a button looks by
        // default, enabled and not; the styled ones follow.
        auto* raised = new QPushButton(t("Raised", "En relief"), this);
        auto* disabled = new QPushButton(t("Disabled", "Désactivé"), this);
        disabled->setEnabled(false);
        auto* filled = new QPushButton(t("Filled", "Plein"), this);
        TessarynThemeData::setButtonStyle(filled, ButtonStyle::filled);
        auto* text = new QPushButton(t("Text", "Texte"), this);
        TessarynThemeData::setButtonStyle(text, ButtonStyle::text);
        for (QPushButton* button : {raised, disabled, filled, text}) buttons->addWidget(button);
        // The stretch takes the width left over, which keeps the buttons at their own size on one
        // side instead of spreading them over the row.
        buttons->addStretch(1);
        layout->addLayout(buttons);
        // Goes straight into the column rather than into the row above, and so takes the whole
        // width, as its label says.
        auto* outlined = new QPushButton(t("Outlined (full width)", "Contour (toute la largeur)"), this);
        TessarynThemeData::setButtonStyle(outlined, ButtonStyle::outlined);
        layout->addWidget(outlined);

        auto* toggles = new QHBoxLayout;
        auto* checked = new QCheckBox(t("Checked", "Cochée"), this);
        checked->setChecked(true);
        auto* unchecked = new QCheckBox(t("Unchecked", "Non cochée"), this);
        // Radio buttons with the same parent exclude each other by default in Qt, so these two
        // form one group: checking the first is what leaves the second off.
        auto* radioOn = new QRadioButton(t("Radio on", "Radio active"), this);
        radioOn->setChecked(true);
        auto* radioOff = new QRadioButton(t("Radio off", "Radio inactive"), this);
        auto* switchOn = new QCheckBox(t("Switch on", "Interrupteur activé"), this);
        // A switch is a QCheckBox too; this property is all that sets it apart from the two check
        // boxes above. It is set before the widget is first shown, since a style sheet that
        // selects on a property does not look at it again by itself when it changes later.
        switchOn->setProperty("toggleSwitch", true);
        switchOn->setChecked(true);
        auto* switchOff = new QCheckBox(t("Switch off", "Interrupteur désactivé"), this);
        switchOff->setProperty("toggleSwitch", true);
        // The list's type is spelled out because the elements are a mix of QCheckBox and
        // QRadioButton pointers, from which the compiler cannot deduce a common one.
        for (QWidget* w : std::initializer_list<QWidget*>{checked, unchecked, radioOn, radioOff, switchOn, switchOff}) {
            toggles->addWidget(w);
        }
        toggles->addStretch(1);
        layout->addLayout(toggles);

        auto* field = new QLineEdit(this);
        field->setPlaceholderText(t("Text field", "Champ de texte"));
        layout->addWidget(field);
        auto* appBar = new QWidget(this);
        appBar->setProperty("appBar", true);
        // Has this plain container drawn with a styled background, so that a background given by a
        // style sheet shows.
        appBar->setAttribute(Qt::WA_StyledBackground);
        auto* barLayout = new QHBoxLayout(appBar);
        auto* title = new QLabel(t("App bar title", "Titre de la barre"), appBar);
        title->setProperty("appBarTitle", true);
        barLayout->addWidget(title);
        layout->addWidget(appBar);
        // Leftover height gathers under the app bar; without the stretch it would be shared out
        // among the samples.
        layout->addStretch(1);
    }
};

// Nothing is pushed here: the picture shows the screen an App opens with by itself.
TESSARYN_GALLERY_STATE("App", "vault-list", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    return std::make_unique<App>();
});

// The loader is started before the App exists, so its state lives outside the window, and the
// window has to take up a loader that is already on when it is built. Called without arguments,
// showLoader() is given no message.
TESSARYN_GALLERY_STATE("LoadingOverlay", "spinner", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    showLoader();
    return std::make_unique<App>();
});

TESSARYN_GALLERY_STATE("LoadingOverlay", "message", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // The sentence comes from the installed localisation and the bank's name from the gallery's
    // sample texts, so both are in the picture's language.
    showLoader(AppLocalizations::current().pro_setup_bank_verification(
        context.sample("Example Bank of the North", "Banque Exemple du Nord")));
    return std::make_unique<App>();
});

// The loader over a page whose main button lies partly under its card: the
// button, wider than the card and reaching below it, shows around it under
// the scrim, and nothing of it reads through the card.
TESSARYN_GALLERY_STATE("LoadingOverlay", "over-a-button", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    auto app = std::make_unique<App>();
    auto* page = new Route(QStringLiteral("Page"));
    auto* column = new QVBoxLayout(page);
    // The top margin of 360 pushes the button down the page, to where the lower part of the
    // loader's card lies.
    column->setContentsMargins(0, 360, 0, 0);
    // Borrows a text of the vault list: the context and the English source together are the key of
    // a translation, and a pair the catalogue lacks would come back in English.
    auto* button = new QPushButton(QCoreApplication::translate("VaultListScreen", "Add a vault"));
    // The style sheet's sizes, not setMinimumSize, decide a push button's least size.
    button->setStyleSheet(QStringLiteral("QPushButton { min-width: 560px; min-height: 64px; }"));
    // Centring keeps the button at its own width; without an alignment the column would stretch it
    // over the whole page.
    column->addWidget(button, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    app->navigator().push(page);
    showLoader(AppLocalizations::current().pro_setup_bank_verification(QStringLiteral("Banque Exemple du Nord")));
    return app;
});

// A vault's deletion waiting for a server that does not answer: what is
// awaited, and the button that stops waiting.
TESSARYN_GALLERY_STATE("LoadingOverlay", "deletion-waiting-for-the-server", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    const VaultRemovalStories::ServerWait wait = vaultRemovalServerWait();
    // The stop button needs a callback to be shown as a real one; this one is empty, as pressing
    // it has nothing to stop in a picture. It is passed through a shared pointer to a constant
    // function, the form LoaderAction takes.
    showLoader(wait.message, LoaderAction{wait.stopLabel, std::make_shared<const std::function<void()>>([] {})});
    return std::make_unique<App>();
});

// Quit asked: nothing of the vaults stays on screen while the run ends.
TESSARYN_GALLERY_STATE("LoadingOverlay", "quitting", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    auto app = std::make_unique<App>();
    // Asked of a window that is already built, unlike the loader states above that start before
    // it.
    app->showQuitting();
    return app;
});

// The stack is invented but has the usual shape of a trace, down to a last frame without a symbol
// name. The sentence above it is taken from an exception through errorTextOf(), as opposed to the
// ready-made text of the state below.
TESSARYN_GALLERY_STATE("AppStartError", "bootstrap", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    const QString stack = QStringLiteral(
        "#0 0x000055d1c0a1b2c3 in RawVaultListPersistor::read() (tessaryn+0x1b2c3)\n"
        "#1 0x000055d1c0a1c4d5 in initVaultList() (tessaryn+0x1c4d5)\n"
        "#2 0x000055d1c0a1d6e7 in AppInitializer::startBusinessLogic(BusinessLogicSteps const&) (tessaryn+0x1d6e7)\n"
        "#3 0x000055d1c0a1e8f9 in AppInitializer::runApplication(MainWindow&, ApplicationRunnerSteps) "
        "(tessaryn+0x1e8f9)\n"
        "#4 0x00007f1e2d3c4b5a in ?? (libQt6Core.so.6+0x2c4b5a)");
    // The error's sentence in the picture's language, its technical form under it.
    return std::make_unique<AppStartError>(AppStartError::errorTextOf(std::make_exception_ptr(ReadFilesDirectoryException())),
                                           stack, QStringLiteral("support@tessaryn.invalid"));
});

// A long error text and frames longer than the window, some without a space to break at.
TESSARYN_GALLERY_STATE("AppStartError", "long", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    // Builds 40 frames. Those whose number divides by 3 (0, 3, up to 39, so 14 of them) carry a
    // long template name with hardly a space in it; the other 26 are ordinary. Every frame ends
    // with a newline, so the text is taller than it is wide lines would make it.
    QString stack;
    for (int i = 0; i < 40; ++i) {
        stack += QStringLiteral("#%1 0x000055d1c0a1b2c3 in ").arg(i) +
                 (i % 3 == 0 ? QStringLiteral("QCoro::detail::TaskPromise<std::vector<std::shared_ptr<"
                                              "PersoVaultOrchestrator>,std::allocator<std::shared_ptr<"
                                              "PersoVaultOrchestrator>>>>::return_value(std::vector<...>&&)")
                             : QStringLiteral("AppInitializer::startBusinessLogic(BusinessLogicSteps const&)")) +
                 QStringLiteral(" (/usr/lib/x86_64-linux-gnu/tessaryn/tessaryn+0x1d6e7)\n");
    }
    // The error text holds a long path, which offers no space to wrap at, inside a sentence that
    // does; the support address is one long word as well.
    return std::make_unique<AppStartError>(
        context.sample("The file could not be read: /home/a-very-long-user-name/.local/share/Tessaryn/Tessaryn/"
                       "v6-vaults.json (Permission denied), and the copy set aside could not be written either "
                       "because the disk is full",
                       "Le fichier n'a pas pu être lu : /home/un-tres-long-nom-d-utilisateur/.local/share/Tessaryn/"
                       "Tessaryn/v6-vaults.json (permission refusée), et sa copie de côté n'a pas pu être écrite non "
                       "plus car le disque est plein"),
        stack, QStringLiteral("support-for-the-password-manager@a-long-deployment-domain.tessaryn.invalid"));
});

// The page a screen name without a registration opens (given arguments it does not show), its way back.
TESSARYN_GALLERY_STATE("PlaceholderPage", "unregisteredScreen", [](GalleryContext&) -> std::unique_ptr<QWidget> {
    auto app = std::make_unique<App>();
    // The page is built directly instead of being reached through an unknown name. Its arguments
    // cover an integer, a text and a boolean; the integer is written as int64_t because a bare 3
    // would be an int.
    app->navigator().push(new PlaceholderPage(
        QStringLiteral("UnknownScreen"), ScreenArguments()
                                             .set(QStringLiteral("vaultIndex"), int64_t{3})
                                             .set(QStringLiteral("vaultName"), QStringLiteral("Famille Dupont-Lefèvre"))
                                             .set(QStringLiteral("isPro"), false)));
    return app;
});

// No App around the controls: the sample is the whole picture.
TESSARYN_GALLERY_STATE("Theme", "controls", [](GalleryContext& context) -> std::unique_ptr<QWidget> {
    return std::make_unique<ThemeSample>(context);
});

}  // namespace
