#include "business_logic/stories/browser_extension/HandleBrowserExtensionMessages.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/UnlockInProgress.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/browser_extension_vault_list_content/BrowserExtensionVaultListContent.h"
#include "business_logic/platform_and_web_services/api/HttpBasicUrl.h"
#include "business_logic/platform_and_web_services/platform/SecureClipboard.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/SafeUri.h"
#include "business_logic/services/TessarynPasswordGenerator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/password_strength/PasswordStrength.h"
#include "business_logic/services/totp/TotpStories.h"
#include "business_logic/stories/browser_extension/BrowserUIEvents.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/security_features/autolock/AutolockWatcher.h"

#include <exception>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace {

const QString kContext = QStringLiteral("handleBrowserExtensionMessages");

// A request the dispatcher cannot serve; the text is for reports only.
class BrowserExtensionRequestError final : public ProgrammingError {
public:
    explicit BrowserExtensionRequestError(QString text) : ProgrammingError(std::move(text)) {}
};

// The unlocked engine of a vault index: the Pro vault's, else the personal
// vault's; none when no vault of that index is unlocked.
struct UnlockedVault {
    std::shared_ptr<ProVaultEngine> pro;
    std::shared_ptr<PersoVaultEngine> perso;

    explicit operator bool() const { return pro || perso; }
    const std::vector<InternetAccountStatePtr>& accounts() const {
        return pro ? pro->unlockedState()->internetAccounts : perso->unlockedState()->internetAccounts;
    }
    AccessLevel accessLevel(const QString& elementId) const {
        return pro ? pro->accessLevel(elementId) : perso->accessLevel(elementId);
    }
};

UnlockedVault unlockedVault(int64_t index) {
    VaultListOrchestrator& list = vaultListOrchestrator();
    if (const auto it = list.proVaultOrchestrators.find(index); it != list.proVaultOrchestrators.end() && it->second &&
                                                                it->second->unlockedState()) {
        if (auto engine = std::dynamic_pointer_cast<ProVaultEngine>(it->second)) return {std::move(engine), nullptr};
    }
    if (const auto it = list.persoVaultOrchestrators.find(index); it != list.persoVaultOrchestrators.end() &&
                                                                  it->second && it->second->unlockedState()) {
        if (auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(it->second)) return {nullptr, std::move(engine)};
    }
    return {};
}

struct FoundAccount {
    InternetAccountStatePtr account;
    AccessLevel level;
};

FoundAccount findAccount(const Json& request) {
    const int64_t vaultId = jsonread::requiredStrictInt(request, "vaultId");
    const QString accountId = jsonread::requiredString(request, "accountId");
    const UnlockedVault vault = unlockedVault(vaultId);
    if (!vault) throw BrowserExtensionRequestError(QStringLiteral("No vault with id ") + QString::number(vaultId));
    for (const InternetAccountStatePtr& account : vault.accounts()) {
        if (account && account->id() == accountId) return {account, vault.accessLevel(accountId)};
    }
    throw BrowserExtensionRequestError(QStringLiteral("No account with id ") + loggableSessionSegment(accountId) +
                                       QStringLiteral(" in vault ") + QString::number(vaultId));
}

void requireSeeing(const FoundAccount& found) {
    if (!found.level.canSeeSecrets()) {
        throw BrowserExtensionRequestError(QStringLiteral("The account's password may not be shown."));
    }
}

Json success(bool value) { return Json{{"success", value}}; }

Json vaultListContent() {
    std::vector<PersoVaultForBE> persoVaults;
    std::vector<ProVaultForBE> proVaults;
    VaultListOrchestrator& list = vaultListOrchestrator();
    const VaultDescriptionList descriptions = list.value();
    if (descriptions) {
        for (const VaultPublicDescription& description : *descriptions) {
            if (const auto* pro = std::get_if<ProVaultPublicDescription>(&description)) {
                ProVaultForBE node;
                node.id = pro->index();
                node.bankName = pro->config().bankName;
                node.userEmail = pro->email();
                const auto it = list.proVaultOrchestrators.find(pro->index());
                const auto state = it != list.proVaultOrchestrators.end() && it->second ? it->second->unlockedState() : nullptr;
                node.isLocked = !state;
                if (state) {
                    const auto engine = std::dynamic_pointer_cast<ProVaultEngine>(it->second);
                    node.children = computeFoldersAndAccountsForBE(
                        state->internetAccounts, state->folders,
                        [engine](const QString& id) { return engine ? engine->accessLevel(id) : BlindAccess; });
                }
                proVaults.push_back(std::move(node));
            } else {
                const auto& perso = std::get<PersoVaultPublicDescription>(description);
                PersoVaultForBE node;
                node.id = perso.index;
                node.name = perso.name;
                const auto it = list.persoVaultOrchestrators.find(perso.index);
                const auto state = it != list.persoVaultOrchestrators.end() && it->second ? it->second->unlockedState() : nullptr;
                node.isLocked = !state;
                if (state) {
                    const auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(it->second);
                    node.children = computeFoldersAndAccountsForBE(
                        state->internetAccounts, state->folders,
                        [engine](const QString& id) { return engine ? engine->accessLevel(id) : BlindAccess; });
                }
                persoVaults.push_back(std::move(node));
            }
        }
    }
    return browserExtensionVaultListAnswer(persoVaults, proVaults);
}

// Shows the loader once for the request and remembers that it did.
void showLoaderFor(bool& loaderShown) {
    showLoader();
    loaderShown = true;
}

QCoro::Task<Json> createAccountInVault(const Json& request, bool& loaderShown) {
    const int64_t vaultId = jsonread::requiredStrictInt(request, "vaultId");
    const std::optional<QString> url = jsonread::optionalString(request, "url");
    const QString login = jsonread::optionalString(request, "login").value_or(QString());
    const QString password = jsonread::optionalString(request, "password").value_or(QString());
    // No address, or one without a host: nothing worth creating.
    if (!url) co_return success(false);
    const std::optional<QUrl> address = tryParseUnsafeUri(*url);
    if (!address || address->host().isEmpty()) co_return success(false);
    const UnlockedVault vault = unlockedVault(vaultId);
    if (!vault) co_return success(false);
    showLoaderFor(loaderShown);
    const QString name = address->host();
    const QStringList urls{getSafeOrigin(*address)};
    const QString root = QStringLiteral("0_0");
    // A refused duplicate leaves the same credential stored: still a success.
    if (vault.pro) {
        co_await vault.pro->createInternetAccount(login, name, std::nullopt, root, password, std::nullopt, urls);
    } else {
        co_await vault.perso->createInternetAccount(login, name, std::nullopt, root, password, std::nullopt, urls);
    }
    co_return success(true);
}

QCoro::Task<Json> updateAccountInVault(const Json& request, bool& loaderShown) {
    const int64_t vaultId = jsonread::requiredStrictInt(request, "vaultId");
    const std::optional<QString> newLogin = jsonread::optionalString(request, "newLogin");
    const std::optional<QString> newPassword = jsonread::optionalString(request, "newPassword");
    const QString accountId = jsonread::requiredString(request, "accountId");
    const UnlockedVault vault = unlockedVault(vaultId);
    if (!vault || !vault.accessLevel(accountId).canUpdateSecrets()) co_return success(false);
    showLoaderFor(loaderShown);
    if (newLogin && !newLogin->isEmpty()) {
        if (vault.pro) co_await vault.pro->editInternetAccountLogin(accountId, *newLogin, true);
        else co_await vault.perso->editInternetAccountLogin(accountId, *newLogin, true);
    }
    if (newPassword && !newPassword->isEmpty()) {
        if (vault.pro) co_await vault.pro->editInternetAccountPassword(accountId, *newPassword, true);
        else co_await vault.perso->editInternetAccountPassword(accountId, *newPassword, true);
    }
    co_return success(true);
}

QCoro::Task<Json> addUrlToAccount(const Json& request, bool& loaderShown) {
    const std::optional<int64_t> vaultId = jsonread::optionalStrictInt(request, "vaultId");
    const std::optional<QString> url = jsonread::optionalString(request, "url");
    const std::optional<QString> accountId = jsonread::optionalString(request, "accountId");
    if (!url || url->isEmpty() || !accountId || !vaultId) co_return success(false);
    const UnlockedVault vault = unlockedVault(*vaultId);
    if (!vault || !vault.accessLevel(*accountId).canUpdateSecrets()) co_return success(false);
    showLoaderFor(loaderShown);
    QString cut = url->section(QLatin1Char('?'), 0, 0);
    cut = cut.section(QLatin1Char('#'), 0, 0);
    // The engine ignores an empty address.
    if (vault.pro) co_await vault.pro->addInternetAccountUrl(*accountId, cut);
    else co_await vault.perso->addInternetAccountUrl(*accountId, cut);
    co_return success(true);
}

QCoro::Task<Json> unlockVault(const Json& request) {
    // An unlock already running (from the screen or another request) answers at once.
    if (unlockInProgress()) co_return Json::object();
    UnlockInProgressScope running;
    const int64_t vaultId = jsonread::requiredStrictInt(request, "vaultId");
    const BrowserUIEvents::VaultRequest unlock = BrowserUIEvents::onUnlockVaultBrowserRequest();
    if (!unlock) throw BrowserExtensionRequestError(QStringLiteral("No unlock request handler."));
    co_await unlock(vaultId);
    broadcastRefreshVaultsInBrowserExtensions();
    co_return Json::object();
}

QCoro::Task<Json> lockVault(const Json& request) {
    const int64_t vaultId = jsonread::requiredStrictInt(request, "vaultId");
    const BrowserUIEvents::VaultRequest lock = BrowserUIEvents::onLockVaultBrowserRequest();
    if (!lock) throw BrowserExtensionRequestError(QStringLiteral("No lock request handler."));
    co_await lock(vaultId);
    broadcastRefreshVaultsInBrowserExtensions();
    co_return Json::object();
}

QCoro::Task<Json> dispatch(const QString& name, const Json& request, bool& loaderShown) {
    if (name == QLatin1String("ping")) co_return Json{{"pong", true}};
    if (name == QLatin1String("unlockVault")) co_return co_await unlockVault(request);
    if (name == QLatin1String("lockVault")) co_return co_await lockVault(request);
    if (name == QLatin1String("getVaultListContent")) co_return vaultListContent();
    if (name == QLatin1String("getAccountCredentials")) {
        const FoundAccount found = findAccount(request);
        co_return Json{{"login", found.account->login().toStdString()},
                       {"password", found.account->password().toStdString()},
                       {"passwordShield", passwordShieldText(getAccountStatePasswordStrength(*found.account)).toStdString()}};
    }
    if (name == QLatin1String("copyPassword")) {
        const FoundAccount found = findAccount(request);
        requireSeeing(found);
        SecureClipboard::set(found.account->password(), true, true);
        co_return Json::object();
    }
    if (name == QLatin1String("getAccountTotp")) {
        const FoundAccount found = findAccount(request);
        if (!found.account->totp()) throw BrowserExtensionRequestError(QStringLiteral("No TOTP in account."));
        co_return Json{{"totp", TotpStories::generateTotp(*found.account->totp()).toStdString()},
                       {"remainingSeconds", TotpStories::remainingTotpSeconds()}};
    }
    if (name == QLatin1String("getHttpBasicAuthenticatedUrl")) {
        const QString url = jsonread::requiredString(request, "url");
        const FoundAccount found = findAccount(request);
        requireSeeing(found);
        co_return Json{{"authenticatedUrl",
                        buildHttpBasicUrlString(url, found.account->login(), found.account->password()).toStdString()}};
    }
    if (name == QLatin1String("generateStrongPassword")) {
        co_return Json{{"generatedPassword", TessarynPasswordGenerator::generateRandomPassword(18).toStdString()}};
    }
    if (name == QLatin1String("createAccountInVault")) co_return co_await createAccountInVault(request, loaderShown);
    if (name == QLatin1String("updateAccountInVault")) co_return co_await updateAccountInVault(request, loaderShown);
    if (name == QLatin1String("addUrlToAccount")) co_return co_await addUrlToAccount(request, loaderShown);
    co_return Json{{"error", "unknwown_request"}};
}

}  // namespace

bool browserExtensionRequestIsUserAction(const QString& requestName) {
    static const QStringList userActions{
        QStringLiteral("getAccountCredentials"), QStringLiteral("copyPassword"),
        QStringLiteral("getAccountTotp"),        QStringLiteral("getHttpBasicAuthenticatedUrl"),
        QStringLiteral("generateStrongPassword"), QStringLiteral("createAccountInVault"),
        QStringLiteral("updateAccountInVault"),  QStringLiteral("addUrlToAccount")};
    return userActions.contains(requestName);
}

QCoro::Task<Json> handleBrowserExtensionMessages(Json request) {
    const Json* nameValue = request.is_object() ? jsonread::member(request, "request") : nullptr;
    if (!nameValue) co_return Json{{"error", "missing_request"}};
    bool loaderShown = false;
    Json reply;
    try {
        const QString name = jsonread::asString(*nameValue, "request");
        addLog(kContext + QLatin1Char(' ') + loggableSessionSegment(name));
        reply = co_await dispatch(name, request, loaderShown);
        const bool wroteNothing = reply.is_object() && reply.contains("success") && reply.at("success") == false;
        if (browserExtensionRequestIsUserAction(name) && !wroteNothing) resetAutolockOfUnlockedVaults();
    } catch (...) {
        reportException(std::current_exception(), kContext);
        reply = Json{{"error", "contract_error"}};
    }
    if (loaderShown) hideLoader();
    co_return reply;
}
