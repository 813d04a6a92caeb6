/*
 * Serves the requests of the browser extension against the vaults currently unlocked. The entry
 * point takes the request's name, passes it to a dispatcher that compares it with the known names,
 * and turns whatever is thrown into an error reply. Requests about one account look up the
 * unlocked engine by vault index, then check the access level before they disclose or change
 * anything that needs one. The vault list goes another way: the window's state is first copied
 * into a snapshot, which can then be turned into JSON here or in a worker thread. Writes raise the
 * loader through a flag the entry point owns, so that it can be lowered on failure too.
 */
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

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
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
    // At most one of the two pointers is set, as unlockedVault() fills them.
    std::shared_ptr<ProVaultEngine> pro;
    std::shared_ptr<PersoVaultEngine> perso;

    explicit operator bool() const { return pro || perso; }
    // Test the object as a bool first: with both pointers empty this and accessLevel() would
    // dereference a null perso. The reference points into the engine's published state, so use it
    // before anything can lock the vault.
    const std::vector<InternetAccountStatePtr>& accounts() const {
        return pro ? pro->unlockedState()->internetAccounts : perso->unlockedState()->internetAccounts;
    }
    AccessLevel accessLevel(const QString& elementId) const {
        return pro ? pro->accessLevel(elementId) : perso->accessLevel(elementId);
    }
};

// Looks up the engine afresh at each call, since a vault may lock between two requests or across a
// suspension. An entry counts only when its pointer is set, it has an unlocked state and it is of
// the expected engine type; a Pro entry that fails one of these lets the search go on to the
// personal vaults.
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

// Resolves the "vaultId" and "accountId" of a request to the account and the caller's level on it.
// It throws when a field is missing, the vault is not unlocked or the account is not in it, which
// the entry point answers with "contract_error". It checks no level itself: callers that disclose
// the password to the user call requireSeeing() next.
FoundAccount findAccount(const Json& request) {
    const int64_t vaultId = jsonread::requiredStrictInt(request, "vaultId");
    const QString accountId = jsonread::requiredString(request, "accountId");
    const UnlockedVault vault = unlockedVault(vaultId);
    if (!vault) throw BrowserExtensionRequestError(QStringLiteral("No vault with id ") + QString::number(vaultId));
    for (const InternetAccountStatePtr& account : vault.accounts()) {
        // Null entries are skipped. The level is read from the same engine as the account, so the
        // two belong together.
        if (account && account->id() == accountId) return {account, vault.accessLevel(accountId)};
    }
    throw BrowserExtensionRequestError(QStringLiteral("No account with id ") + loggableSessionSegment(accountId) +
                                       QStringLiteral(" in vault ") + QString::number(vaultId));
}

// The gate for requests that would put the password where the user can read it. It throws rather
// than returning a flag, so nothing after the call runs for a level that is too low.
void requireSeeing(const FoundAccount& found) {
    if (!found.level.canSeeSecrets()) {
        throw BrowserExtensionRequestError(QStringLiteral("The account's password may not be shown."));
    }
}

Json success(bool value) { return Json{{"success", value}}; }

// The vault list as the extension's listing reads it: each vault's node
// fields and, for an unlocked vault, its published state's accounts and
// folders (immutable) with the access level of each account, in the same
// order. Read on the window's thread: the engines are not read from a worker.
struct VaultListSnapshot {
    struct Vault {
        bool isPro = false;
        int64_t index = 0;
        QString name;       // personal vault
        QString bankName;   // Pro vault
        QString userEmail;  // Pro vault
        bool unlocked = false;
        std::vector<std::shared_ptr<const InternetAccountState>> accounts;
        std::vector<std::shared_ptr<const FolderState>> folders;
        // Parallel to accounts: levels[i] belongs to accounts[i], and a null account still takes a
        // slot so that the positions stay aligned.
        std::vector<AccessLevel> levels;
    };
    std::vector<Vault> vaults;
    // Accounts of the unlocked vaults added up, null entries included; it decides whether the
    // answer is made in a worker.
    std::size_t accountCount = 0;
};

// Shared by both vault kinds, whose engines and states are distinct types with the same members.
// The engine may be null while the state is set, when the orchestrator is not of the expected
// type: the vault is then listed open with each account at BlindAccess.
template <class Engine, class State>
void readUnlockedVault(VaultListSnapshot& snapshot, VaultListSnapshot::Vault& vault,
                       const std::shared_ptr<Engine>& engine, const std::shared_ptr<const State>& state) {
    // A locked vault keeps the defaults, closed and without accounts, and adds nothing to the
    // count.
    if (!state) return;
    vault.unlocked = true;
    // Copies the vectors of shared pointers, not the accounts: the snapshot keeps those objects
    // alive even if the vault locks afterwards.
    vault.accounts = state->internetAccounts;
    vault.folders = state->folders;
    vault.levels.reserve(vault.accounts.size());
    for (const auto& account : vault.accounts) {
        vault.levels.push_back(account && engine ? engine->accessLevel(account->id()) : BlindAccess);
    }
    snapshot.accountCount += vault.accounts.size();
}

// Copies what the listing needs without suspending, so the result describes one moment. The vaults
// follow the order of the published descriptions, locked ones included; without a published list
// the snapshot is empty.
VaultListSnapshot readVaultListSnapshot() {
    VaultListSnapshot snapshot;
    VaultListOrchestrator& list = vaultListOrchestrator();
    const VaultDescriptionList descriptions = list.value();
    if (!descriptions) return snapshot;
    for (const VaultPublicDescription& description : *descriptions) {
        VaultListSnapshot::Vault vault;
        if (const auto* pro = std::get_if<ProVaultPublicDescription>(&description)) {
            vault.isPro = true;
            vault.index = pro->index();
            vault.bankName = pro->config().bankName;
            vault.userEmail = pro->email();
            const auto it = list.proVaultOrchestrators.find(vault.index);
            if (it != list.proVaultOrchestrators.end() && it->second) {
                readUnlockedVault(snapshot, vault, std::dynamic_pointer_cast<ProVaultEngine>(it->second),
                                  it->second->unlockedState());
            }
        } else {
            // std::get throws if the description is neither kind, so a third kind added to the
            // variant would fail here instead of being listed as a personal vault.
            const auto& perso = std::get<PersoVaultPublicDescription>(description);
            vault.index = perso.index;
            vault.name = perso.name;
            const auto it = list.persoVaultOrchestrators.find(vault.index);
            if (it != list.persoVaultOrchestrators.end() && it->second) {
                readUnlockedVault(snapshot, vault, std::dynamic_pointer_cast<PersoVaultEngine>(it->second),
                                  it->second->unlockedState());
            }
        }
        snapshot.vaults.push_back(std::move(vault));
    }
    return snapshot;
}

// The indexes of the vaults unlocked in the snapshot.
std::vector<int64_t> unlockedIndexes(const VaultListSnapshot& snapshot) {
    std::vector<int64_t> indexes;
    for (const VaultListSnapshot::Vault& vault : snapshot.vaults) {
        if (vault.unlocked) indexes.push_back(vault.index);
    }
    return indexes;
}

// Whether every vault of these indexes is still unlocked (window's thread).
bool stillUnlocked(const std::vector<int64_t>& indexes) {
    // Asks unlockedVault() for each index again. An empty list gives true: with no vault listed
    // open, nothing can have become stale.
    return std::all_of(indexes.begin(), indexes.end(), [](int64_t index) { return static_cast<bool>(unlockedVault(index)); });
}

// The answer from the snapshot alone (any thread): the accounts' ratings come
// from the shared rating cache, which serves several threads.
Json vaultListAnswerOf(const VaultListSnapshot& snapshot) {
    std::vector<PersoVaultForBE> persoVaults;
    std::vector<ProVaultForBE> proVaults;
    for (const VaultListSnapshot::Vault& vault : snapshot.vaults) {
        ItemForBeList children;
        if (vault.unlocked) {
            // The levels are stored by position but the builder asks for them by account id, so
            // they are indexed again here. An id that is not found gets BlindAccess, the fallback
            // also used while reading the snapshot.
            QHash<QString, AccessLevel> levels;
            levels.reserve(static_cast<qsizetype>(vault.accounts.size()));
            for (std::size_t i = 0; i < vault.accounts.size(); ++i) {
                if (vault.accounts[i]) levels.insert(vault.accounts[i]->id(), vault.levels[i]);
            }
            children = computeFoldersAndAccountsForBE(vault.accounts, vault.folders, [&levels](const QString& id) {
                return levels.value(id, BlindAccess);
            });
        }
        if (vault.isPro) {
            ProVaultForBE node;
            node.id = vault.index;
            node.bankName = vault.bankName;
            node.userEmail = vault.userEmail;
            // A locked vault is still listed, with its name and an empty list of children.
            node.isLocked = !vault.unlocked;
            node.children = std::move(children);
            proVaults.push_back(std::move(node));
        } else {
            PersoVaultForBE node;
            node.id = vault.index;
            node.name = vault.name;
            node.isLocked = !vault.unlocked;
            node.children = std::move(children);
            persoVaults.push_back(std::move(node));
        }
    }
    return browserExtensionVaultListAnswer(persoVaults, proVaults);
}

// Lists above this many accounts are made in a worker, so that the window
// keeps answering while thousands of accounts are rated and written out.
constexpr std::size_t kVaultListInWorkerAbove = 500;

// Chooses where the answer is made by the number of unlocked accounts: 500 are handled here at
// once, 501 go to a worker. In the second case the window's thread goes on, and the vaults may
// change before the answer is back.
QCoro::Task<Json> vaultListContent() {
    auto snapshot = std::make_shared<const VaultListSnapshot>(readVaultListSnapshot());
    if (snapshot->accountCount <= kVaultListInWorkerAbove) co_return vaultListAnswerOf(*snapshot);
    // Taken before the snapshot is moved into the worker, after which it can no longer be read
    // here.
    const std::vector<int64_t> listedOpen = unlockedIndexes(*snapshot);
    // The snapshot is the worker's alone, and released there.
    auto making = QtConcurrent::run([snapshot = std::move(snapshot)]() mutable {
        // Wrapped in a shared pointer so that passing through the future copies a pointer and not
        // a JSON document of thousands of accounts.
        auto answer = std::make_shared<Json>(vaultListAnswerOf(*snapshot));
        // Drops the last hold on the account objects inside the worker, so that their release does
        // not cost the window's thread time. The lambda is mutable for this.
        snapshot.reset();
        return answer;
    });
    const std::shared_ptr<Json> answer = co_await making;
    // A vault locked while the worker ran is never listed open: the list is
    // read again as it now stands.
    if (!stillUnlocked(listedOpen)) co_return vaultListAnswerOf(readVaultListSnapshot());
    // Only vaults listed open that have since locked cause a new reading; one unlocked in the
    // meantime is not in this answer.
    co_return std::move(*answer);
}

// Shows the loader once for the request and remembers that it did.
void showLoaderFor(bool& loaderShown) {
    // The flag belongs to handleBrowserExtensionMessages(), which stays suspended while the
    // request runs, so the reference remains valid across the awaits. It must be set with the
    // loader, or the loader would stay up after the reply.
    showLoader();
    loaderShown = true;
}

// Checks everything before the loader is shown, so a refusal returns without a flicker. An absent
// or unusable address and a locked vault answer false, while a missing "vaultId" throws and
// becomes "contract_error". An absent login or password is stored as an empty text.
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
    // The account takes its name from the host alone; path and query play no part in it.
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

// Applies the login and the password as two separate edits, each skipped when its field is absent
// or empty, so the extension cannot blank a stored value this way. The login goes first and is
// awaited: if that edit throws, the password edit does not run.
QCoro::Task<Json> updateAccountInVault(const Json& request, bool& loaderShown) {
    const int64_t vaultId = jsonread::requiredStrictInt(request, "vaultId");
    const std::optional<QString> newLogin = jsonread::optionalString(request, "newLogin");
    const std::optional<QString> newPassword = jsonread::optionalString(request, "newPassword");
    const QString accountId = jsonread::requiredString(request, "accountId");
    const UnlockedVault vault = unlockedVault(vaultId);
    // The order matters: accessLevel() may not be called on an empty vault, and the || stops
    // before it. The level is checked once, for both edits.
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

// Reads all three fields as optional, so that one left out answers false here, where the other
// writes throw for a missing vault or account id.
QCoro::Task<Json> addUrlToAccount(const Json& request, bool& loaderShown) {
    const std::optional<int64_t> vaultId = jsonread::optionalStrictInt(request, "vaultId");
    const std::optional<QString> url = jsonread::optionalString(request, "url");
    const std::optional<QString> accountId = jsonread::optionalString(request, "accountId");
    if (!url || url->isEmpty() || !accountId || !vaultId) co_return success(false);
    const UnlockedVault vault = unlockedVault(*vaultId);
    if (!vault || !vault.accessLevel(*accountId).canUpdateSecrets()) co_return success(false);
    showLoaderFor(loaderShown);
    // Keeps what precedes the first '?' or '#', so that query values and fragments are not stored
    // with the account. "/login?next=1#top" becomes "/login" at the first cut; "/#a?b" becomes
    // "/#a" and then "/" at the second, which is why both are needed.
    QString cut = url->section(QLatin1Char('?'), 0, 0);
    cut = cut.section(QLatin1Char('#'), 0, 0);
    // The engine ignores an empty address.
    if (vault.pro) co_await vault.pro->addInternetAccountUrl(*accountId, cut);
    else co_await vault.perso->addInternetAccountUrl(*accountId, cut);
    co_return success(true);
}

// Hands the unlocking to the handler the interface registered and waits until it ends. The reply
// is the same empty object whether or not the vault opened; the extension learns the outcome from
// the refreshed list.
QCoro::Task<Json> unlockVault(const Json& request) {
    // An unlock already running (from the screen or another request) answers at once.
    if (unlockInProgress()) co_return Json::object();
    // Taken right after the test with no suspension between, so two requests cannot both pass it.
    // The scope lives in the coroutine and spans the await below; leaving by a throw ends it as
    // well.
    UnlockInProgressScope running;
    const int64_t vaultId = jsonread::requiredStrictInt(request, "vaultId");
    // Held by value, so the handler being called outlives the await even if another is registered
    // meanwhile.
    const BrowserUIEvents::VaultRequest unlock = BrowserUIEvents::onUnlockVaultBrowserRequest();
    if (!unlock) throw BrowserExtensionRequestError(QStringLiteral("No unlock request handler."));
    co_await unlock(vaultId);
    // Sent after the handler has finished, so the lists the extensions fetch in response show the
    // new state. A handler that throws skips it.
    broadcastRefreshVaultsInBrowserExtensions();
    co_return Json::object();
}

// The counterpart of unlockVault(), without its guard: several lock requests may run at the same
// time.
QCoro::Task<Json> lockVault(const Json& request) {
    const int64_t vaultId = jsonread::requiredStrictInt(request, "vaultId");
    const BrowserUIEvents::VaultRequest lock = BrowserUIEvents::onLockVaultBrowserRequest();
    if (!lock) throw BrowserExtensionRequestError(QStringLiteral("No lock request handler."));
    co_await lock(vaultId);
    broadcastRefreshVaultsInBrowserExtensions();
    co_return Json::object();
}

// Routes by exact name; the first match returns, and an unmatched name falls through to the error
// at the end. Branches report trouble by throwing. A new request that stands for a user's action
// also has to be added to browserExtensionRequestIsUserAction(), or it will not restart the
// auto-lock timers.
QCoro::Task<Json> dispatch(const QString& name, const Json& request, bool& loaderShown) {
    if (name == QLatin1String("ping")) co_return Json{{"pong", true}};
    if (name == QLatin1String("unlockVault")) co_return co_await unlockVault(request);
    if (name == QLatin1String("lockVault")) co_return co_await lockVault(request);
    if (name == QLatin1String("getVaultListContent")) co_return co_await vaultListContent();
    if (name == QLatin1String("getAccountCredentials")) {
        const FoundAccount found = findAccount(request);
        co_return Json{{"login", found.account->login().toStdString()},
                       {"password", found.account->password().toStdString()},
                       {"passwordShield", passwordShieldText(getAccountStatePasswordStrength(*found.account)).toStdString()}};
    }
    if (name == QLatin1String("copyPassword")) {
        const FoundAccount found = findAccount(request);
        // Before the clipboard is touched: a blind member's request ends here with nothing copied.
        requireSeeing(found);
        SecureClipboard::set(found.account->password(), true, true);
        co_return Json::object();
    }
    if (name == QLatin1String("getAccountTotp")) {
        const FoundAccount found = findAccount(request);
        // An account without a TOTP secret is an error and not an empty code, so the extension
        // cannot fill in a blank.
        if (!found.account->totp()) throw BrowserExtensionRequestError(QStringLiteral("No TOTP in account."));
        co_return Json{{"totp", TotpStories::generateTotp(*found.account->totp()).toStdString()},
                       {"remainingSeconds", TotpStories::remainingTotpSeconds()}};
    }
    if (name == QLatin1String("getHttpBasicAuthenticatedUrl")) {
        const QString url = jsonread::requiredString(request, "url");
        const FoundAccount found = findAccount(request);
        // The address built below carries the password in readable form, hence the same gate as
        // for copying.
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

// Pure lookup by name. Ping, the listing and the lock and unlock requests are left out: an
// extension that refreshes its list regularly would otherwise keep the vaults from ever locking by
// themselves.
bool browserExtensionRequestIsUserAction(const QString& requestName) {
    static const QStringList userActions{
        QStringLiteral("getAccountCredentials"), QStringLiteral("copyPassword"),
        QStringLiteral("getAccountTotp"),        QStringLiteral("getHttpBasicAuthenticatedUrl"),
        QStringLiteral("generateStrongPassword"), QStringLiteral("createAccountInVault"),
        QStringLiteral("updateAccountInVault"),  QStringLiteral("addUrlToAccount")};
    return userActions.contains(requestName);
}

// Takes the request by value because the coroutine outlives the caller's expression, and the
// helpers it awaits hold references to this copy.
QCoro::Task<Json> handleBrowserExtensionMessages(Json request) {
    // Anything but an object, such as an array or a bare string, is treated like an object without
    // the field. This answer is given before the try and is not reported.
    const Json* nameValue = request.is_object() ? jsonread::member(request, "request") : nullptr;
    if (!nameValue) co_return Json{{"error", "missing_request"}};
    bool loaderShown = false;
    Json reply;
    try {
        // Inside the try, since a "request" of the wrong type throws and must end as
        // "contract_error".
        const QString name = jsonread::asString(*nameValue, "request");
        addLog(kContext + QLatin1Char(' ') + loggableSessionSegment(name));
        reply = co_await dispatch(name, request, loaderShown);
        // True for {"success": false} alone. Replies without that field, such as credentials or a
        // code, count as served, so they restart the timers when the name is a user action.
        const bool wroteNothing = reply.is_object() && reply.contains("success") && reply.at("success") == false;
        if (browserExtensionRequestIsUserAction(name) && !wroteNothing) resetAutolockOfUnlockedVaults();
    } catch (...) {
        reportException(std::current_exception(), kContext);
        reply = Json{{"error", "contract_error"}};
    }
    // Placed after the try so that it runs for failures as well. A request that did not raise the
    // loader leaves alone one that another part of the application is showing.
    if (loaderShown) hideLoader();
    co_return reply;
}
