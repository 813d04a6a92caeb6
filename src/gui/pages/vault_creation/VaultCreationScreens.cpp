/*
 * Leads from the choice of a vault kind to a created vault, and registers the screens with the
 * factory. A screen asks ScreenFactory for the next one by name, so the registration must come
 * before the first push. On the two choice screens a card reports to select(), which stores the
 * choice and passes it to the cards, and "Continue" acts on the stored value. The name screen
 * instead gives "Finish" its action only while canFinish() holds. Slow work runs in story
 * coroutines guarded by m_running, whose callbacks show toasts and move the navigator.
 */
#include "gui/pages/vault_creation/VaultCreationScreens.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault_creation/CreateVaultScaffold.h"
#include "gui/pages/vault_creation/ProSetupContinuation.h"
#include "gui/pages/vault_creation/RecoveryScreens.h"
#include "gui/pages/vault_creation/VaultCreationRules.h"
#include "gui/l10n/ExternalText.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultCreationStories.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/LegalLinks.h"
#include "gui/widgets/SmallControls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(OstrelFont::subTitle().font);
    return label;
}

// Lets the scaffold fill the route edge to edge. The layout makes the scaffold a child of the
// route, which then owns it. Call it once per route, as a QWidget accepts only one layout.
QVBoxLayout* frame(Route* route, CreateVaultScaffold* scaffold) {
    auto* page = new QVBoxLayout(route);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scaffold);
    return page;
}

void pushNamed(Route* from, ScreenName name) {
    // The screen is created only when there is a navigator to take it, so no route is left without
    // an owner.
    if (Navigator* navigator = from->navigator()) navigator->push(ScreenFactory::create(name));
}

}  // namespace

CreateVaultScreen::CreateVaultScreen(QWidget* parent) : Route(QStringLiteral("CreateVaultScreen"), Kind::page, parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(48);
    column->addWidget(heading(tr("Vault setup")));
    column->addSpacing(16);
    // A QButtonGroup does not own its buttons. It is a child of body and is deleted with it.
    auto* group = new QButtonGroup(body);
    const auto onChanged = [this](CreateVaultChoice choice) { select(choice); };
    m_cards.push_back(new CreateVaultSetupRadio(
        CreateVaultChoice::personal, m_choice, onChanged, new PersoVaultLabel(true),
        tr("Free of charge and with no registration required, the PERSONAL vault stores your data on your "
           "devices.\nYou can synchronize your vault on all your devices thanks to an end-to-end encrypted cloud "
           "system that is totally inviolable and completely confidential. By design, not even Tessaryn employees "
           "can decrypt it."),
        group));
    m_cards.push_back(new CreateVaultSetupRadio(
        CreateVaultChoice::pro, m_choice, onChanged, new ProVaultLabel(true),
        tr("Administered and monitored by your employer, this vault is intended for corporate use. Your data "
           "remains private and extremely secure, but your employer can see statistics on your usage to better "
           "support you."),
        group));
    // The order of the push_back calls decides the layout: index 0 is the personal card, index 1
    // the Pro card.
    column->addWidget(m_cards[0]);
    column->addSpacing(16);
    column->addWidget(m_cards[1]);

    m_scaffold = new CreateVaultScaffold(
        tr("Back"),
        [this] {
            if (Navigator* navigator = this->navigator()) navigator->popToFirst();
        },
        tr("Continue"), [this] { onContinue(); }, body);
    // On the first step "Back" already leaves the creation: one way out, no cross beside it.
    m_scaffold->closeButton()->hide();
    frame(this, m_scaffold);
}

void CreateVaultScreen::select(CreateVaultChoice choice) {
    m_choice = choice;
    // The card that loses the choice has to hear of it as well as the one that gains it, so the
    // new value goes to all of them.
    for (CreateVaultSetupRadio* card : m_cards) card->setGroupValue(choice);
}

void CreateVaultScreen::onContinue() {
    // A personal vault only needs the next page. The Pro way must first read a preconfiguration,
    // which takes time and so runs as a coroutine.
    if (m_choice == CreateVaultChoice::personal) {
        pushNamed(this, ScreenNames::CreatePersoVaultScreen);
        return;
    }
    QCoro::Task<> choosing = onChooseCreateProVault();
    fireAndForget(std::move(choosing), QStringLiteral("CreateVaultScreen.onChooseCreateProVault"));
}

QCoro::Task<> CreateVaultScreen::onChooseCreateProVault() {
    // One preconfiguration read at a time: a second press while it runs does nothing.
    if (m_running) co_return;
    m_running = true;
    // Both pointers are taken before the wait, as the user can leave this screen while the
    // preconfiguration is being read.
    QPointer<CreateVaultScreen> self(this);
    const QPointer<Navigator> navigator(this->navigator());
    // Shared by two outcomes: one opens the address screen directly, the other after an error
    // toast. It holds the navigator and not `this`, so it still works once this screen is gone.
    const auto pushAddressScreen = [navigator] {
        if (navigator) navigator->push(ScreenFactory::create(ScreenNames::CreateProVaultScreen));
    };
    QCoro::Task<> reading = storyInterface<VaultCreationStories>().storyCreateProVaultWithPreconfig(
        [](const QString& bank) { return AppLocalizations::current().pro_setup_bank_verification(bank); },
        [] { TessarynNotifications::error(genericErrorMessage()); },
        [] { TessarynNotifications::error(tr("This URL cannot be resolved (failed DNS lookup).")); },
        pushAddressScreen,
        [pushAddressScreen](const ProServerNotFoundException& error) {
            // errorMessageOf takes an exception_ptr, so the typed error is wrapped to get its text
            // the same way as other failures. The toast comes first, then the page where the
            // address can be typed.
            TessarynNotifications::error(errorMessageOf(std::make_exception_ptr(error)));
            pushAddressScreen();
        },
        [navigator](const ProVaultConfig& bankConfig, const QString& url) {
            // The navigator is passed on by reference, so it must be checked before it is
            // dereferenced.
            if (navigator) continueProVaultSetup(*navigator, bankConfig, url);
        });
    co_await std::move(reading);
    // This screen stays in the stack below the pages pushed from it, so "Continue" must work again
    // when the user comes back.
    if (self) self->m_running = false;
}

CreatePersoVaultScreen::CreatePersoVaultScreen(QWidget* parent)
    : Route(QStringLiteral("CreatePersoVaultScreen"), Kind::page, parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* group = new QButtonGroup(body);
    // Builds one card, records it in m_cards so that select() can reach it, and returns it for the
    // layout. A card made without this helper would not follow changes of the choice.
    const auto card = [this, group](PersoVaultCreationChoice value, const QString& text) {
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        label->setFont(OstrelFont::bodyNormal().font);
        label->setAccessibleName(text);
        auto* radio = new VaultSetupRadio<PersoVaultCreationChoice>(
            value, m_choice, [this](PersoVaultCreationChoice choice) { select(choice); }, label, group);
        m_cards.push_back(radio);
        return radio;
    };
    column->addSpacing(24);
    column->addWidget(heading(tr("New to Tessaryn")));
    column->addSpacing(8);
    column->addWidget(card(PersoVaultCreationChoice::virgin, tr("Create a new virgin vault")));
    column->addSpacing(64);
    column->addWidget(heading(tr("Already Tessaryner")));
    column->addSpacing(8);
    column->addWidget(card(PersoVaultCreationChoice::sync, tr("Synchronize my existing vault from another device")));
    column->addSpacing(8);
    column->addWidget(
        card(PersoVaultCreationChoice::recover, tr("Recover my vault that was backed up at one of my trusted contacts")));

    m_scaffold = new CreateVaultScaffold(
        tr("Back"),
        [this] {
            // Goes back one step, to the choice of the vault kind, whereas "Back" on
            // CreateVaultScreen returns to the first route.
            if (Navigator* navigator = this->navigator()) navigator->popRoute(this);
        },
        tr("Continue"),
        [this] {
            // m_choice is read at the press and not when the callback is made, so the latest
            // selection counts. Without a default branch, compilers can warn about a new choice
            // that has no page yet.
            switch (m_choice) {
                case PersoVaultCreationChoice::virgin: pushNamed(this, ScreenNames::CreateVirginVaultScreen); break;
                case PersoVaultCreationChoice::sync: pushNamed(this, ScreenNames::VaultPairingScreen); break;
                case PersoVaultCreationChoice::recover: pushNamed(this, ScreenNames::RecoverVaultScreen); break;
            }
        },
        body);
    frame(this, m_scaffold);
}

void CreatePersoVaultScreen::select(PersoVaultCreationChoice choice) {
    m_choice = choice;
    for (auto* card : m_cards) card->setGroupValue(choice);
}

CreateVirginVaultScreen::CreateVirginVaultScreen(QWidget* parent)
    : Route(QStringLiteral("CreateVirginVaultScreen"), Kind::page, parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(48);
    TextFieldOptions options = VaultCreationRules::vaultNameField();
    options.textInputAction = TextInputAction::done;
    // The test is for emptiness alone, so a single space counts as a name here, as it does in
    // vaultNameError. refreshFinish() uses m_scaffold, which is created last, so the text must not
    // change earlier in this constructor.
    options.onChanged = [this](const QString& text) {
        m_nameNotEmpty = !text.isEmpty();
        refreshFinish();
    };
    // Enter does not pass through the button, so it needs its own canFinish() test to respect the
    // terms and a running creation.
    options.onSubmitted = [this](const QString&) {
        if (!canFinish()) return;
        QCoro::Task<> finishing = onFinishPressed();
        fireAndForget(std::move(finishing), QStringLiteral("CreateVirginVaultScreen.onFinishPressed"));
    };
    m_name = new FreezeSafeTextFormField(std::move(options));
    m_form.add(m_name);
    column->addWidget(m_name);
    column->addSpacing(16);

    auto* termsRow = new QHBoxLayout;
    termsRow->setContentsMargins(0, 0, 0, 0);
    termsRow->setSpacing(8);
    m_terms = new QCheckBox;
    // The box has no text of its own. Its accessible name is put together from the same two
    // strings as the line beside it.
    m_terms->setAccessibleName(tr("I agree to the ") + tr("terms and conditions of use"));
    connect(m_terms, &QCheckBox::toggled, this, [this](bool checked) {
        m_termsAccepted = checked;
        refreshFinish();
    });
    termsRow->addWidget(m_terms, 0, Qt::AlignVCenter);
    // The label is rich text, so the translations are escaped: an ampersand or angle bracket in
    // them shows as a character and is not read as markup.
    auto* termsLine = new QLabel(tr("I agree to the ").toHtmlEscaped() + QStringLiteral("<u>") +
                                 tr("terms and conditions of use").toHtmlEscaped() + QStringLiteral("</u>"));
    termsLine->setTextFormat(Qt::RichText);
    termsLine->setWordWrap(true);
    termsLine->setFont(OstrelFont::bodyNormal().font);
    // At most two lines.
    termsLine->setMaximumHeight(QFontMetrics(termsLine->font()).lineSpacing() * 2 + 2);
    auto* termsArea = new ClickableArea([] { openTOS(); }, termsLine);
    termsArea->setAccessibleName(tr("terms and conditions of use"));
    m_termsText = termsArea;
    termsRow->addWidget(termsArea, 1);
    column->addLayout(termsRow);
    column->addSpacing(8);
    column->addWidget(new PrivacyPolicyTile);

    // "Finish" starts with an empty action, which matches canFinish(): name and terms both begin
    // as false.
    m_scaffold = new CreateVaultScaffold(
        tr("Back"),
        [this] {
            if (Navigator* navigator = this->navigator()) navigator->popRoute(this);
        },
        tr("Finish"), {}, body);
    frame(this, m_scaffold);
    // Qt links the tab order only between widgets of the same window, so this follows the assembly
    // of the page. The order is name, checkbox, then "Back".
    setTabOrder(m_name->lineEdit(), m_terms);
    setTabOrder(m_terms, m_scaffold->backButton());
}

void CreateVirginVaultScreen::refreshFinish() {
    // Must be called after each change to a part of canFinish(). With a name typed and the terms
    // ticked the action is set; unticking the box calls this again and takes it away.
    if (!canFinish()) {
        m_scaffold->setOnContinue({});
        return;
    }
    m_scaffold->setOnContinue([this] {
        // Tested again at the press, as the state may have changed since this action was set.
        if (!canFinish()) return;
        QCoro::Task<> finishing = onFinishPressed();
        fireAndForget(std::move(finishing), QStringLiteral("CreateVirginVaultScreen.onFinishPressed"));
    });
}

QCoro::Task<> CreateVirginVaultScreen::onFinishPressed() {
    // canFinish() knows only that the name is not empty; validate() also finds one that is taken.
    // With an existing vault "Alice", typing Alice enables "Finish" but the press ends here. The
    // terms are not tested here, so callers must check canFinish() first.
    if (m_running || !m_form.validate()) co_return;
    m_running = true;
    // With m_running set canFinish() is false, so this removes the button's action for as long as
    // the creation runs.
    refreshFinish();
    QPointer<CreateVirginVaultScreen> self(this);
    const QPointer<Navigator> navigator(this->navigator());
    // The story has its own answer for a used name, although the form has just accepted it, so
    // that case is handled here too.
    QCoro::Task<> creating = storyInterface<VaultCreationStories>().storyCreatePersoVault(
        m_name->text(),
        [](const QString& name) { TessarynNotifications::error(VaultCreationRules::nameAlreadyUsed(name)); },
        [navigator](const QString& name) {
            TessarynNotifications::success(tr("Vault %1 created").arg(externalDisplayText(name)));
            if (navigator) navigator->popToFirst();
        },
        [navigator] {
            if (!navigator) return;
            // The creation pages are removed before the vault's screen is pushed, so that going
            // back from it leads to the first route and not into the finished form.
            navigator->popToFirst();
            pushVaultScreen(navigator, true, false);
        },
        [](std::exception_ptr error) { TessarynNotifications::error(errorMessageOf(error)); },
        [] { TessarynNotifications::error(genericErrorMessage()); });
    co_await std::move(creating);
    // After a success the pops have taken this screen off the stack, so it may no longer exist.
    if (!self) co_return;
    self->m_running = false;
    // Must follow the reset of m_running: in the other order canFinish() would still be false and
    // "Finish" would stay without an action after a failed try.
    self->refreshFinish();
}

// The strings are the keys by which screens are created, so they must match the names used when
// pushing. Each factory call makes a new screen, which therefore starts with its default choice
// and empty fields.
void registerVaultCreationScreens() {
    ScreenFactory::registerScreen(QStringLiteral("CreateVaultScreen"),
                                  [](const ScreenArguments&) -> Route* { return new CreateVaultScreen; });
    ScreenFactory::registerScreen(QStringLiteral("CreatePersoVaultScreen"),
                                  [](const ScreenArguments&) -> Route* { return new CreatePersoVaultScreen; });
    ScreenFactory::registerScreen(QStringLiteral("CreateVirginVaultScreen"),
                                  [](const ScreenArguments&) -> Route* { return new CreateVirginVaultScreen; });
    ScreenFactory::registerScreen(QStringLiteral("RecoverVaultScreen"),
                                  [](const ScreenArguments&) -> Route* { return new RecoverVaultScreen; });
    ScreenFactory::registerScreen(QStringLiteral("ForgottenPasswordScreen"), [](const ScreenArguments& arguments) -> Route* {
        // get returns a pointer, null when there is no such argument, in which case index 0 is
        // used. With vaultIndex 3 the screen submits its code for vault 3.
        const int64_t* index = arguments.get<int64_t>(QStringLiteral("vaultIndex"));
        return new ForgottenPasswordScreen(index ? *index : 0);
    });
}
