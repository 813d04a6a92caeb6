/*
 * Routes an opened one-time-password link to an edit of a matching account or to the creation of a
 * new one. handleTotpLink() awaits the shell's static slots in turn, filters the chosen vault's
 * accounts with totpLinkMatches() and branches on whether none, one or several remain. An edit
 * runs as a story of its own in editTotpAccount(), with its own error route; what is thrown
 * outside that story lands in the catch that ends handleTotpLink().
 */
#include "business_logic/stories/totp/TotpLinkStory.h"

#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/services/totp/TotpStories.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <QStringList>

#include <utility>

namespace {

const QString kTotpStoryContext = QStringLiteral("TotpLinkStory.handleTotpLink");
const QString kTotpEditContext = QStringLiteral("handleTotpLink");

// The login must be equal, so a link without an account name matches nothing. The issuer is only
// searched as a substring: "Example" becomes "example" and is found in an account named "My
// Example Shop". An empty issuer is contained in any string, which leaves the login alone to
// decide.
bool totpLinkMatches(const InternetAccountState& account, const TotpInitialData& data) {
    if (!data.accountName || account.login() != *data.accountName) return false;
    const QString issuer = data.issuer.toLower();
    for (const QString& url : account.urls()) {
        if (url.contains(issuer)) return true;
    }
    return account.name().toLower().contains(issuer);
}

QString totpLabelOf(const InternetAccountState& account) {
    return account.name() + QStringLiteral(" (") + account.login() + u')';
}

// Stores the key on the account, synchronises the vault and shows the account.
QCoro::Task<> editTotpAccount(story::Engine engine, InternetAccountStatePtr account, TotpUrlDescriptor totp) {
    // Both slots are read before the story starts, so an unset one throws to handleTotpLink()
    // while the account is still untouched.
    const auto onEdited = requireInitialized(TotpLinkStory::onAccountEdited, "TotpLinkStory.onAccountEdited");
    const auto onUpdateError =
        requireInitialized(TotpLinkStory::onAccountUpdateError, "TotpLinkStory.onAccountUpdateError");
    auto running = story::runStory(
        std::nullopt,
        [engine, account, totp, onEdited](story::StoryRun& run) -> QCoro::Task<story::StoryEnd> {
            run.useEngine(engine);
            // One generic call serves whichever engine the variant holds; std::visit needs the
            // same return type from each alternative.
            auto editing =
                std::visit([&](const auto& e) { return e->editInternetAccountTotp(account->id(), totp); }, engine);
            co_await std::move(editing);
            // Starts only once the edit has completed; the search and the callback are skipped if
            // either of the two throws.
            co_await story::launchFullSynchro(run, engine);
            setSearch(account->name());
            onEdited(account->name());
            co_return story::StoryEnd::quiet;
        },
        {}, story::plainError(kTotpEditContext, onUpdateError, true));
    co_await std::move(running);
}

}  // namespace

void TotpLinkStory::reset() {
    requestChooseVault = {};
    requestConfirmationToEditAccount = {};
    requestConfirmationToCreateAccount = {};
    onRequestConfirmationToEditAnExistingAccount = {};
    onRequestToPickAnAccount = {};
    onStartInternetAccountCreation = {};
    onAccountEdited = {};
    onAccountUpdateError = {};
}

// The link is taken by value because it is still read after the first suspension, when the
// caller's own object may be gone.
QCoro::Task<> TotpLinkStory::handleTotpLink(QUrl uri) {
    try {
        addLog(kTotpEditContext);
        auto choosing = requireInitialized(requestChooseVault, "TotpLinkStory.requestChooseVault")();
        const story::ChosenVault vault = co_await std::move(choosing);
        if (!vault.index) co_return;
        // Parsed after the vault is chosen, so an unreadable link throws only once the chooser has
        // been answered.
        const TotpInitialData data = TotpStories::extractDataFromUri(uri);
        const story::Engine engine = story::vaultEngine(*vault.index, vault.isPro);
        std::vector<InternetAccountStatePtr> found;
        for (const InternetAccountStatePtr& account : story::internetAccountsOf(engine)) {
            if (totpLinkMatches(*account, data)) found.push_back(account);
        }

        if (found.empty()) {
            requireInitialized(onStartInternetAccountCreation, "TotpLinkStory.onStartInternetAccountCreation")(data);
            co_return;
        }

        if (found.size() == 1) {
            const InternetAccountStatePtr account = found.front();
            auto confirming =
                requireInitialized(requestConfirmationToEditAccount, "TotpLinkStory.requestConfirmationToEditAccount")(
                    account->name(), account->login());
            if (co_await std::move(confirming)) {
                co_await editTotpAccount(engine, account, data.totp);
                co_return;
            }
            // Refusing the edit leads to this second question; refusing both leaves the vault
            // unchanged.
            auto creating = requireInitialized(requestConfirmationToCreateAccount,
                                               "TotpLinkStory.requestConfirmationToCreateAccount")();
            if (co_await std::move(creating)) {
                requireInitialized(onStartInternetAccountCreation,
                                   "TotpLinkStory.onStartInternetAccountCreation")(data);
            }
            co_return;
        }

        QStringList labels;
        // The matches share the link's login, so only the names tell the labels apart, as in "Mail
        // (ann)" and "Shop (ann)".
        for (const InternetAccountStatePtr& account : found) labels << totpLabelOf(*account);
        auto confirming =
            requireInitialized(onRequestConfirmationToEditAnExistingAccount,
                               "TotpLinkStory.onRequestConfirmationToEditAnExistingAccount")(labels.join(u'\n'));
        if (!co_await std::move(confirming)) co_return;
        auto picking = requireInitialized(onRequestToPickAnAccount, "TotpLinkStory.onRequestToPickAnAccount")(found);
        const std::optional<QString> pickedId = co_await std::move(picking);
        if (!pickedId) co_return;
        // The id is looked up among the matches alone, so an answer cannot reach an account that
        // was not offered.
        for (const InternetAccountStatePtr& account : found) {
            if (account->id() != *pickedId) continue;
            co_await editTotpAccount(engine, account, data.totp);
            co_return;
        }
        // An id that names none of the accounts offered: nothing is stored.
        throw std::invalid_argument("The account picked is not one of the matching accounts");
    } catch (...) {
        reportCurrentException(kTotpStoryContext);
    }
}
