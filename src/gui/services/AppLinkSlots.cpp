/*
 * Connects the link stories to the screens: fill() stores callbacks in the stories' slots, and
 * those that need a navigator look up the current one when they run, not when they are installed.
 * The callbacks choose a vault, ask a question, push a screen or show a toast. The vault chooser
 * reports through plain callbacks, so LinkAnswer turns its first report into something a coroutine
 * can await. Text from outside that is put into the messages built here goes through linkText
 * first.
 */
#include "gui/services/AppLinkSlots.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/connector/ConnectorStories.h"
#include "business_logic/stories/perso_vault_creation/PersoPairingStories.h"
#include "business_logic/stories/pro_setup/ProSetupStory.h"
#include "business_logic/stories/totp/TotpLinkStory.h"
#include "business_logic/stories/trusted_contacts/ContactProtocolStories.h"
#include "gui/app/Navigator.h"
#include "gui/l10n/ExternalText.h"
#include "gui/l10n/TessarynCoreExceptionTranslations.h"
#include "gui/pages/vault_unlock/ChooseVaultToUnlock.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/AppDialogs.h"

#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace {

const QString kSlotsContext = QStringLiteral("AppLinkSlots");

// Resumes its awaiter on a later turn of the event loop.
struct LinkNextTurn {
    // Suspends even when nothing is pending; otherwise the awaiter would go on in the same turn.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        // The queued call is posted to the application object, so the coroutine resumes from the
        // event loop and not from inside this call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// One answer, given once (later answers are ignored); its awaiter resumes on
// a later turn, never inside the callback that answered.
template <class T>
class LinkAnswer {
public:
    void give(T value) {
        // Several sources can answer the same question. If the user picks a vault and the page
        // then goes, the choice arrives first and the later "none" stops here.
        if (m_value) return;
        m_value = std::move(value);
        // The value is stored before the resume is queued, so the awaiter finds it. Taking the
        // handle out of m_waiting allows one resume only. With nobody waiting yet nothing is
        // queued, and a later co_await continues at once.
        if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        }
    }
    bool given() const { return m_value.has_value(); }

    // The awaiter points back to this object, so the answer must stay alive until the wait is
    // over; chooseVaultForLink holds a shared pointer to it for that.
    auto operator co_await() noexcept {
        struct Awaiter {
            LinkAnswer* answer;
            bool await_ready() const noexcept { return answer->m_value.has_value(); }
            // There is room for one waiter: a second co_await during the wait would overwrite the
            // first handle, and the first coroutine would never resume.
            void await_suspend(std::coroutine_handle<> handle) noexcept { answer->m_waiting = handle; }
            // Copies the value, which stays in place, so later calls of give() are still ignored.
            T await_resume() const { return *answer->m_value; }
        };
        return Awaiter{this};
    }

private:
    // Empty means not answered yet. That differs from an answer of "no vault", which is a stored
    // ChosenVault without an index.
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiting;
};

using ChosenVaultAnswer = LinkAnswer<story::ChosenVault>;

// Once the chooser has left the navigator without an answer (removed by
// navigation), none. A choice comes one frame after the pop: two turns leave
// room for it.
QCoro::Task<> answerNoneWhenGone(QCoro::Task<> showing, std::shared_ptr<ChosenVaultAnswer> answer) {
    // Completes when the chooser has left the navigator, whether the user chose, closed it or was
    // taken elsewhere.
    co_await std::move(showing);
    co_await LinkNextTurn{};
    co_await LinkNextTurn{};
    // Ignored when a choice came before or during the two turns. Without this call a chooser
    // removed by navigation would leave chooseVaultForLink waiting for ever.
    answer->give(story::ChosenVault{});
}

// Shows the chooser and waits for the first of three reports: closed, chosen, or gone from the
// navigator. The wait ends on the answer, not on the end of the page.
QCoro::Task<story::ChosenVault> chooseVaultForLink(QString message, bool onlyPersoVaults) {
    if (!Navigator::current()) co_return story::ChosenVault{};
    // Shared, since the chooser's callbacks can outlive this coroutine and answerNoneWhenGone may
    // still answer after it has ended.
    auto answer = std::make_shared<ChosenVaultAnswer>();
    QCoro::Task<> showing = showChooseVaultToUnlockPage(
        [answer] { answer->give(story::ChosenVault{}); },
        [answer](int64_t vaultIndex, bool isPro) { answer->give(story::ChosenVault{vaultIndex, isPro}); },
        onlyPersoVaults, std::move(message));
    // Has to be started before the wait below and run beside it: awaiting it here would hold back
    // a choice until the page and the two extra turns were over.
    fireAndForget(answerNoneWhenGone(std::move(showing), answer), kSlotsContext);
    const story::ChosenVault chosen = co_await *answer;
    co_return chosen;
}

// Offers personal vaults only, so the index is enough and isPro is dropped. A closed chooser gives
// an empty index.
QCoro::Task<std::optional<int64_t>> chooseVaultForContact() {
    QCoro::Task<story::ChosenVault> choosing = chooseVaultForLink(AppLinkSlots::contactChooserMessage(), true);
    const story::ChosenVault chosen = co_await std::move(choosing);
    co_return chosen.index;
}

QCoro::Task<story::ChosenVault> chooseVaultForTotp() {
    QCoro::Task<story::ChosenVault> choosing = chooseVaultForLink(AppLinkSlots::totpChooserMessage(), false);
    co_return co_await std::move(choosing);
}

QCoro::Task<story::ChosenVault> chooseVaultForConnector() {
    QCoro::Task<story::ChosenVault> choosing = chooseVaultForLink(AppLinkSlots::connectorChooserMessage(), false);
    co_return co_await std::move(choosing);
}

// The TOTP questions: CANCEL / OK.
QCoro::Task<bool> askOk(QString message, bool onlyWithScreen) {
    Navigator* navigator = Navigator::current();
    if (!navigator || (onlyWithScreen && !navigator->hasScreen())) co_return false;
    // The raw navigator pointer is used before the first suspension and not after it. Code added
    // after the await would need a QPointer.
    QCoro::Task<bool> asking = showConfirmationDialog(*navigator, AppLinkSlots::okConfirmation(message));
    co_return co_await std::move(asking);
}

QCoro::Task<bool> askToEditAnExistingAccount(QString description) {
    // Passes false, unlike the two questions below: this one is asked even when the navigator has
    // no screen.
    QCoro::Task<bool> asking = askOk(AppLinkSlots::confirmationToEditAnExistingAccountText(description), false);
    co_return co_await std::move(asking);
}

QCoro::Task<bool> askToEditAccount(QString name, QString login) {
    QCoro::Task<bool> asking = askOk(AppLinkSlots::confirmationToEditAccountText(name, login), true);
    co_return co_await std::move(asking);
}

QCoro::Task<bool> askToCreateAccount() {
    QCoro::Task<bool> asking = askOk(AppLinkSlots::confirmationToCreateAccountText(), true);
    co_return co_await std::move(asking);
}

// None stands both for a picker left without a choice and for a missing navigator.
QCoro::Task<std::optional<QString>> pickAccount(std::vector<InternetAccountStatePtr> accounts) {
    Navigator* navigator = Navigator::current();
    if (!navigator) co_return std::nullopt;
    QCoro::Task<std::optional<QString>> picking = showInternetAccountPicker(*navigator, std::move(accounts));
    co_return co_await std::move(picking);
}

// Does not wait for the screen: the task returned by push is dropped and the screen stays. With no
// navigator the request ends silently.
void pushLinkScreen(ScreenName name, const ScreenArguments& arguments, bool onlyWithScreen = false) {
    Navigator* navigator = Navigator::current();
    if (!navigator || (onlyWithScreen && !navigator->hasScreen())) return;
    navigator->push(ScreenFactory::create(name, arguments));
}

QCoro::Task<> nameNewContact(TrustedContactData data) {
    const QPointer<Navigator> navigator(Navigator::current());
    if (!navigator) co_return;
    QCoro::Task<RouteResult> naming = navigator->push(
        ScreenFactory::create(ScreenNames::NewContactSetNameScreen,
                              ScreenArguments().set(QStringLiteral("data"), std::move(data))));
    // Waits until the naming screen is closed and drops its result, so the task handed to the
    // contact story lasts as long as the screen.
    co_await std::move(naming);
}

QCoro::Task<std::optional<QString>> askConnectorAccountTitle(std::optional<QString> proposedTitle) {
    const QPointer<Navigator> navigator(Navigator::current());
    if (!navigator) co_return std::nullopt;
    QCoro::Task<std::optional<QString>> asking = navigator->pushFor<QString>(
        ScreenFactory::create(ScreenNames::showRequestConnectorAccountTitlePage,
                              ScreenArguments().set(QStringLiteral("proposedTitle"), proposedTitle.value_or(QString()))));
    // A missing proposed title reaches the screen as an empty string, so the screen cannot tell
    // the two cases apart.
    co_return co_await std::move(asking);
}

// The one place where the messages of this file turn outside text into display text; a new message
// with such text should use it too.
QString linkText(const QString& text) { return externalDisplayText(text); }

}  // namespace

QString AppLinkSlots::confirmationToEditAnExistingAccountText(const QString& description) {
    return tr("We found some existing accounts which match some information provided in the link:\n\n%1\n\n"
              "Do you want to add this TOTP key to an existing account?")
        .arg(linkText(description));
}

QString AppLinkSlots::confirmationToEditAccountText(const QString& name, const QString& login) {
    return tr("We found an existing account which matches some information provided in the link:\n\n"
              "Account name: %1\nLogin: %2\n\nDo you want to add this TOTP key to this account?")
        .arg(linkText(name), linkText(login));
}

QString AppLinkSlots::confirmationToCreateAccountText() {
    return tr("Do you want to create a new account for this TOTP key?");
}

QString AppLinkSlots::contactChooserMessage() { return tr("Choose the vault in which to add this contact."); }

QString AppLinkSlots::totpChooserMessage() { return tr("Choose the vault in which to add this TOTP code."); }

QString AppLinkSlots::connectorChooserMessage() {
    return tr("Choose the vault associated with this connection / in which to import this connection.");
}

// Builds the content without touching a navigator, so it can be shown or checked on its own. The
// labels are set before the switch because both questions share them.
std::optional<ConfirmationDialog::Options> AppLinkSlots::linkConfirmation(AppLinkKind kind,
                                                                         const QString& shownText) {
    ConfirmationDialog::Options options;
    options.cancelLabel = tr("Cancel");
    options.confirmLabel = tr("Continue");
    switch (kind) {
        case AppLinkKind::proSetup:
            options.title = tr("PRO vault setup");
            options.message = tr("A link asks to set up a PRO vault with the server %1. "
                                 "Continue only if you expected this link.")
                                  .arg(linkText(shownText));
            return options;
        case AppLinkKind::devicePairing:
            options.title = tr("Device pairing");
            // The ellipsis belongs to the text because shownText is just the first part of the
            // code: "AB12" reads as "with the code AB12…".
            options.message = tr("A link asks to add a personal vault to this device with the code %1… "
                                 "Continue only if you started this pairing.")
                                  .arg(linkText(shownText));
            return options;
        // A kind without its own question gives none, which confirmLinkAction turns into a
        // refusal. A newly added link kind is therefore refused until it gets a case here.
        default:
            return std::nullopt;
    }
}

// The message is used as it comes, so outside text in it must already have gone through linkText,
// as the confirmation texts above do. No title is set.
ConfirmationDialog::Options AppLinkSlots::okConfirmation(const QString& message) {
    ConfirmationDialog::Options options;
    options.cancelLabel = tr("Cancel");
    options.message = message;
    options.confirmLabel = QStringLiteral("OK");
    return options;
}

// The answer is false unless the dialog was shown and confirmed: a missing navigator or screen, an
// empty text and a kind without a question each end it before a dialog opens.
QCoro::Task<bool> AppLinkSlots::confirmLinkAction(AppLinkKind kind, QString shownText) {
    Navigator* navigator = Navigator::current();
    if (!navigator || !navigator->hasScreen()) co_return false;
    // Nothing to show: nothing the user could check (the link cannot act anyway).
    if (shownText.isEmpty()) co_return false;
    std::optional<ConfirmationDialog::Options> options = linkConfirmation(kind, shownText);
    if (!options) co_return false;
    QCoro::Task<bool> asking = showConfirmationDialog(*navigator, std::move(*options));
    co_return co_await std::move(asking);
}

// Has to run before a link is handled, because the stories reach the screens through these slots.
// The lambdas capture nothing, so running it again just installs the same behaviour.
void AppLinkSlots::fill() {
    TessarynAppLinks::confirmLinkAction = [](AppLinkKind kind, QString shownText) {
        return confirmLinkAction(kind, std::move(shownText));
    };

    // This slot and the next are reached through a function, hence the parentheses before the
    // assignment; the slots further down are assigned directly.
    PersoPairingStories::goToPairing() = [](const QString& code) {
        pushLinkScreen(ScreenNames::VaultPairingScreen, ScreenArguments().set(QStringLiteral("code"), code));
    };
    ProSetupStory::onLinkParseSuccess() = [](const QString& serverUrl) {
        pushLinkScreen(ScreenNames::CreateProVaultScreen, ScreenArguments().set(QStringLiteral("url"), serverUrl));
    };

    // The lambda is not a coroutine: it returns the task of a free function, whose arguments live
    // in that function's own frame. The other slots that return a task do the same.
    ContactProtocolStories::contactProtocolRequestChooseVaultToUnlock = [] { return chooseVaultForContact(); };
    ContactProtocolStories::contactProtocolOnSuccess = [](TrustedContactData data) {
        return nameNewContact(std::move(data));
    };
    // tr() is called when the toast is shown, not when fill() runs, so the text follows the
    // translation installed at that moment.
    ContactProtocolStories::contactProtocolOnBadFormat = [] { TessarynNotifications::error(tr("Invalid format")); };
    ContactProtocolStories::contactProtocolBadCodeError = [] { TessarynNotifications::error(tr("Invalid code")); };
    ContactProtocolStories::contactProtocolOnInvitationRevokedError = [] {
        TessarynNotifications::error(tr("This invitation has been cancelled."));
    };
    ContactProtocolStories::contactProtocolOnSelfInvitationError = [] {
        TessarynNotifications::error(tr("You cannot be a trusted contact for yourself."));
    };

    TotpLinkStory::requestChooseVault = [] { return chooseVaultForTotp(); };
    TotpLinkStory::onRequestConfirmationToEditAnExistingAccount = [](QString description) {
        return askToEditAnExistingAccount(std::move(description));
    };
    TotpLinkStory::onRequestToPickAnAccount = [](std::vector<InternetAccountStatePtr> accounts) {
        return pickAccount(std::move(accounts));
    };
    TotpLinkStory::requestConfirmationToEditAccount = [](QString name, QString login) {
        return askToEditAccount(std::move(name), std::move(login));
    };
    TotpLinkStory::requestConfirmationToCreateAccount = [] { return askToCreateAccount(); };
    // The data moves into the screen's arguments and the slot returns at once; nothing here waits
    // for the account to be created.
    TotpLinkStory::onStartInternetAccountCreation = [](TotpInitialData data) {
        pushLinkScreen(ScreenNames::InternetAccountCreationScreen,
                   ScreenArguments().set(QStringLiteral("totpInitialData"), std::move(data)));
    };
    // The slot is given a string, but the toast does not use it.
    TotpLinkStory::onAccountEdited = [](QString) { TessarynNotifications::success(tr("Account edited")); };
    TotpLinkStory::onAccountUpdateError = [] { TessarynNotifications::error(tr("Data update error: ")); };

    ConnectorStories::onRequestChooseVault = [] { return chooseVaultForConnector(); };
    ConnectorStories::onRequestAccountNameForAutoImport = [](std::optional<QString> proposedTitle) {
        return askConnectorAccountTitle(std::move(proposedTitle));
    };
    // Of the screens pushed through pushLinkScreen, this one alone passes true: with a navigator
    // that has no screen, the request is dropped without a message.
    ConnectorStories::onGoToCreateConnectorAccount = [](QString url, QString buttonId,
                                                        std::vector<ButtonFieldDeclaration> fields) {
        pushLinkScreen(ScreenNames::CreateConnectorAccountScreen,
                   ScreenArguments()
                       .set(QStringLiteral("url"), std::move(url))
                       .set(QStringLiteral("buttonId"), std::move(buttonId))
                       .set(QStringLiteral("fields"), std::move(fields)),
                   true);
    };
    ConnectorStories::onAccountCreationSuccess = [](QString name) {
        // The name comes from outside the application, so it is put through linkText, as are the
        // error messages of the next three slots.
        TessarynNotifications::success(tr("Account %1 imported").arg(linkText(name)));
    };
    ConnectorStories::onAccountCreationError = [](QString message) {
        TessarynNotifications::error(tr("Cannot create account with imported data: %1").arg(linkText(message)));
    };
    ConnectorStories::onImportDataError = [](QString message) {
        TessarynNotifications::error(tr("Cannot import data: %1").arg(linkText(message)));
    };
    ConnectorStories::onConnectError = [](QString message) {
        TessarynNotifications::error(tr("Cannot connect: %1").arg(linkText(message)));
    };
    ConnectorStories::onNotAPartnerError = [] {
        TessarynNotifications::info(tr("This url does not belong to one of Tessaryn registered partners."));
    };
    // error may be null: message then stays empty and the generic text is shown. The exception is
    // read before the slot returns and the pointer is not kept.
    ConnectorStories::onLinkStoryError = [](const TessarynException* error) {
        std::optional<QString> message;
        if (error) message = TessarynCoreExceptionTranslations::t(*error);
        TessarynNotifications::error(message.value_or(genericErrorMessage()));
    };
}
