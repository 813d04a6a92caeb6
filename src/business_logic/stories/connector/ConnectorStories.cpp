/*
 * Runs the partner account flows: a partner's link, the creation form, the edition form and the
 * sign-in from a tile. The link flow is a chain of coroutines that report their expected failures
 * through slots of their own, while whatever else they throw ends in handleConnectorLink; the
 * other flows leave that to story::runStory. Flows that write to a vault resolve its engine before
 * the partner changes anything, because the partner's side is not rolled back. Each successful
 * sign-in passes through openPartnerRedirection, the one place where the token leaves the
 * application.
 */
#include "business_logic/stories/connector/ConnectorStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/ConnectorExceptions.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/VaultContentLists.h"
#include "business_logic/platform_and_web_services/api/ConnectorApi.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/platform/AppLinkScheme.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/services/FormQuery.h"
#include "business_logic/services/ServerAddress.h"
#include "business_logic/services/TessarynPasswordGenerator.h"
#include "business_logic/services/connector/SharedFieldStructureX.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/services/search/StringProcessingX.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <QUrlQuery>

#include <stdexcept>
#include <utility>

namespace {

using story::StoryEnd;
using story::StoryRun;

// Labels under which failures are reported. The link flow uses one for all its steps, while an
// edit has two, so a refusal can be told from other failures.
const QString kConnectorLinkContext = QStringLiteral("ConnectorStories.handleConnectorLink");
const QString kConnectorCreateContext = QStringLiteral("ConnectorStories.onCreateConnectorAccount");
const QString kConnectorEditContext = QStringLiteral("ConnectorStories.onEditConnectorAccount");
const QString kConnectorRefusalContext = QStringLiteral("onEditConnectorAccount");
const QString kConnectorTileContext = QStringLiteral("ConnectorStories.connect");
// Shared by import and creation, so both give the partner a password of the same length.
constexpr int kConnectorPasswordLength = 18;

// A link that lacks one of its required parameters.
class MissingLinkParameterException final : public UserException {
public:
    explicit MissingLinkParameterException(const QString& name)
        : UserException(QStringLiteral("The partner's link has no \"") + name + QStringLiteral("\" parameter.")) {}
};

// The text of an error as the screens show it.
QString connectorErrorText(const std::exception_ptr& error) {
    // The error is thrown again to regain its type. Handlers are tried from top to bottom, so the
    // specific types stand before std::exception; the other way round, a type derived from it
    // would lose its own text.
    try {
        std::rethrow_exception(error);
    } catch (const TessarynException& typed) {
        return typed.text();
    } catch (const ConnectorImportError& import) {
        return import.message();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        // Something that is no std::exception carries no text, so callers must expect an empty
        // string.
        return {};
    }
}

// Only an absent value throws. An empty text returned by formQueryValue is passed on as it is.
QString requiredLinkParameter(const QUrl& uri, const QString& name) {
    const std::optional<QString> value = formQueryValue(uri, name);
    if (!value) throw MissingLinkParameterException(name);
    return *value;
}

// Opens the partner's redirection with the user's id and the new token as its
// only query. It carries the token: https only (http only to this machine),
// and never logged.
void openPartnerRedirection(const ConnectorConnectResult& result, const QString& userId) {
    // Throws before the system is asked to open anything. Each caller treats this as a failed
    // sign-in, even though the partner has already accepted the credentials.
    if (!isAcceptableServerAddress(result.redirectionUri)) throw UnsafePartnerRedirectionException();
    serviceOpenUrl(result.redirectionUri, QueryParameters{{QStringLiteral("userId"), userId},
                                                          {QStringLiteral("connectionToken"), result.connectionToken}});
}

// Keeps the order and number of the fields; the vault engines take them as plain JSON values.
std::vector<OpaqueJson> connectorFieldMaps(const std::vector<SharedFieldStructure>& fields) {
    std::vector<OpaqueJson> maps;
    maps.reserve(fields.size());
    for (const SharedFieldStructure& field : fields) maps.emplace_back(field.toMap());
    return maps;
}

// The host becomes the proposed title. A text without a scheme, such as "partner/login", is parsed
// as a path and has no host, so the user is asked without a proposal.
std::optional<QString> partnerHost(const QString& url) {
    const QString host = QUrl(url, QUrl::TolerantMode).host();
    if (host.isEmpty()) return std::nullopt;
    return host;
}

// Step 6: a stored account signs in; its failure has a callback of its own.
QCoro::Task<> signInWithStoredAccount(ConnectorAccountStatePtr account, QString buttonId) {
    // Read before the request: an unset slot throws here, and the partner is not contacted for a
    // result that nobody could be told.
    const auto onError = requireInitialized(ConnectorStories::onConnectError, "ConnectorStories.onConnectError");
    std::exception_ptr failure;
    try {
        auto connecting =
            connector_api::connect(account->url(), account->userId(), account->password(), std::move(buttonId));
        const ConnectorConnectResult result = co_await std::move(connecting);
        openPartnerRedirection(result, account->userId());
    } catch (...) {
        failure = std::current_exception();
    }
    // The error was carried out of the handler, so the callback runs after the catch block has
    // ended.
    if (failure) {
        onError(connectorErrorText(failure));
        reportException(failure, kConnectorLinkContext);
    }
    // Reached on success and on failure alike. If the callback itself throws, handleConnectorLink
    // hides the loader instead.
    hideLoader();
}

// Step 7: the partner account of the token imported into the chosen vault.
// The title comes first: the export sets a new password at the partner.
QCoro::Task<> importAccount(story::ChosenVault vault, QString url, QString connectionToken) {
    // All four slots are read before the first wait. One that is unset therefore stops the import
    // while the partner's password is still the old one.
    const auto askTitle = requireInitialized(ConnectorStories::onRequestAccountNameForAutoImport,
                                             "ConnectorStories.onRequestAccountNameForAutoImport");
    const auto onImportError =
        requireInitialized(ConnectorStories::onImportDataError, "ConnectorStories.onImportDataError");
    const auto onCreated =
        requireInitialized(ConnectorStories::onAccountCreationSuccess, "ConnectorStories.onAccountCreationSuccess");
    const auto onCreationError =
        requireInitialized(ConnectorStories::onAccountCreationError, "ConnectorStories.onAccountCreationError");
    // handleLinkInVault left the loader on. It is taken away for the title dialog and comes back
    // once a title is given.
    hideLoader();
    auto asking = askTitle(partnerHost(url));
    const std::optional<QString> title = co_await std::move(asking);
    // A cancelled or empty title ends the import silently: the loader is already hidden and the
    // partner has not been asked for anything.
    if (!title || title->isEmpty()) co_return;
    showLoader();
    // The vault may have been locked while the user typed: checked again
    // before the partner changes anything.
    const story::Engine engine = story::vaultEngine(*vault.index, vault.isPro);
    // The same string goes to the partner with the export and into the vault afterwards. The
    // stored account could not sign in if the two differed.
    const QString password = TessarynPasswordGenerator::generateRandomPassword(kConnectorPasswordLength);
    ImportedAccountData imported;
    std::exception_ptr failure;
    try {
        auto exporting = connector_api::exportAccountWithToken(url, connectionToken, password);
        imported = co_await std::move(exporting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportException(failure, kConnectorLinkContext);
        onImportError(connectorErrorText(failure));
        hideLoader();
        co_return;
    }
    // Storing has a try block and a slot of its own, because a failure here means something else
    // than one above: the partner has already handed the account over and set the new password.
    try {
        // The variant holds one of several engine kinds. std::visit compiles only if each of them
        // offers this method and returns the same task type.
        auto storing = std::visit(
            [&](const auto& e) {
                return e->createConnectorAccount(connectorFieldMaps(imported.userData), imported.userId, *title, password, url);
            },
            engine);
        co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        hideLoader();
        reportException(failure, kConnectorLinkContext);
        onCreationError(connectorErrorText(failure));
        co_return;
    }
    onCreated(*title);
    setSearch(*title);
    hideLoader();
}

// Steps 2 to 8, once the user chose a vault.
QCoro::Task<> handleLinkInVault(QUrl uri, story::ChosenVault vault) {
    showLoader();
    // Both parameters are checked before any request. A missing one throws, and
    // handleConnectorLink then hides the loader and reports it.
    const QString url = requiredLinkParameter(uri, QStringLiteral("url"));
    const QString buttonId = requiredLinkParameter(uri, QStringLiteral("buttonId"));
    const std::optional<QString> userId = formQueryValue(uri, u"userId");
    const std::optional<QString> connectionToken = formQueryValue(uri, u"connectionToken");

    const story::Engine engine = story::vaultEngine(*vault.index, vault.isPro);
    ConnectorAccountStatePtr account = findConnectorAccountIn(story::connectorAccountsOf(engine), url, userId);
    if (!account) {
        // Another device may have stored it.
        story::StoryOptions silent;
        // This flow already shows the loader, so the inner run is told to leave the loader and the
        // indicator alone.
        silent.showsLoader = false;
        silent.drivesIndicator = false;
        StoryRun syncRun(silent);
        co_await story::launchFullSynchro(syncRun, engine);
        // The lookup is repeated because the first result is a null pointer that the
        // synchronisation cannot fill in.
        account = findConnectorAccountIn(story::connectorAccountsOf(engine), url, userId);
    }
    if (!account) {
        const auto onNotAPartner =
            requireInitialized(ConnectorStories::onNotAPartnerError, "ConnectorStories.onNotAPartnerError");
        const auto api = ServiceRegistry::instance().get<TessarynApi>();
        auto checking = api->checkIsPartner(url);
        // The address comes from a link, so it is contacted only if the vault already has an
        // account there or the personal server knows it as a partner. A negative answer ends the
        // flow before the first request to that address.
        if (!co_await std::move(checking)) {
            onNotAPartner();
            hideLoader();
            co_return;
        }
    }
    // Fetched on all remaining paths although only the creation form uses the fields, so a failure
    // here also ends the sign-in of a stored account.
    auto fetching = connector_api::getConnectorButtonConfig(url, buttonId);
    const ButtonConfig config = co_await std::move(fetching);

    // A stored account wins over a token: a link with a known user and a connectionToken signs in,
    // and the token stays unused.
    if (account) {
        co_await signInWithStoredAccount(account, buttonId);
        co_return;
    }
    // An empty token counts as none and leads to the creation form.
    if (connectionToken && !connectionToken->isEmpty()) {
        co_await importAccount(vault, url, *connectionToken);
        co_return;
    }
    requireInitialized(ConnectorStories::onGoToCreateConnectorAccount, "ConnectorStories.onGoToCreateConnectorAccount")(
        url, buttonId, config.fields);
    hideLoader();
}

}  // namespace

// The slots are static and keep their values from one test to the next. A slot added to the class
// needs a line here too, or it would survive the reset.
void ConnectorStories::reset() {
    onRequestChooseVault = {};
    onNotAPartnerError = {};
    onRequestAccountNameForAutoImport = {};
    onImportDataError = {};
    onAccountCreationSuccess = {};
    onAccountCreationError = {};
    onGoToCreateConnectorAccount = {};
    onConnectError = {};
    onLinkStoryError = {};
}

bool ConnectorStories::isConnectorProcotolLink(const QUrl& uri) {
    // QUrl lowercases scheme and host while parsing, so the spelling used in the link does not
    // matter to these comparisons.
    if (uri.scheme() != kAppLinkScheme || uri.host() != QStringLiteral("protocol")) return false;
    const QUrlQuery query(uri);
    // Only presence is tested: a link with an empty "url" passes here, and its value is first read
    // by handleLinkInVault.
    return query.hasQueryItem(QStringLiteral("url")) && query.hasQueryItem(QStringLiteral("buttonId"));
}

// Works in two phases. Until a vault is chosen no loader is shown and a failure is only reported;
// after that, a failure also hides the loader and reaches onLinkStoryError.
QCoro::Task<> ConnectorStories::handleConnectorLink(QUrl uri) {
    story::ChosenVault vault;
    try {
        addLog(QStringLiteral("handleConnectorLink"));
        auto choosing = requireInitialized(onRequestChooseVault, "ConnectorStories.onRequestChooseVault")();
        vault = co_await std::move(choosing);
    } catch (...) {
        reportCurrentException(kConnectorLinkContext);
        co_return;
    }
    // No index means that no vault was chosen, which is not an error. The later steps dereference
    // the index without a check and rely on this return.
    if (!vault.index) co_return;
    std::exception_ptr failure;
    try {
        co_await handleLinkInVault(std::move(uri), vault);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    hideLoader();
    reportException(failure, kConnectorLinkContext);
    try {
        const auto onError = requireInitialized(onLinkStoryError, "ConnectorStories.onLinkStoryError");
        try {
            // Thrown again to tell the system's own errors from the rest. The pointer given to the
            // slot refers to the exception that failure holds, so it is valid during the call and
            // not to be kept.
            std::rethrow_exception(failure);
        } catch (const TessarynException& typed) {
            onError(&typed);
        } catch (...) {
            onError(nullptr);
        }
    } catch (...) {
        // Catches an unset slot as well as one that throws, so that neither reaches the caller.
        reportCurrentException(kConnectorLinkContext);
    }
}

QCoro::Task<> ConnectorStories::onCreateConnectorAccount(QString accountTitle, QString buttonId,
                                                         QStringList fieldValues,
                                                         std::vector<ButtonFieldDeclaration> fields,
                                                         story::OnSuccess onError, story::OnSuccess onSuccess,
                                                         QString url) {
    auto running = story::runStory(
        kConnectorCreateContext, QStringLiteral("onCreateConnectorAccount"),
        [accountTitle, buttonId, fieldValues, fields, url](StoryRun& run) -> QCoro::Task<StoryEnd> {
            // Values and declarations are matched by position alone. With unequal counts the loop
            // below would read past the end of the values or drop some of them.
            if (static_cast<std::size_t>(fieldValues.size()) != fields.size()) {
                throw std::invalid_argument("One value is expected for each field of the partner's form");
            }
            // The vault is known before anything reaches the partner.
            const story::Engine engine = run.engine();
            // One list serves both sides: it is sent to the partner and then stored in the vault,
            // so the two start with the same data.
            std::vector<SharedFieldStructure> structures;
            structures.reserve(fields.size());
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const QString& value = fieldValues[static_cast<qsizetype>(i)];
                const Json wrapped = fields[i].type == RequestableField::email
                                         ? SharedFieldStructureX::generateEmailValue(value)
                                         : Json(value.toStdString());
                structures.push_back({fields[i].type, fields[i].key, OpaqueJson(wrapped)});
            }
            const QString password = TessarynPasswordGenerator::generateRandomPassword(kConnectorPasswordLength);
            auto creating = connector_api::createAccount(url, password, structures);
            // The vault entry needs this id, which only the partner can give, so the account
            // cannot be stored before it is created.
            const QString userId = co_await std::move(creating);
            // Stored before the sign-in, so that a failed sign-in or a refused redirection does
            // not lose the generated password of an account that now exists at the partner.
            auto storing = std::visit(
                [&](const auto& e) {
                    return e->createConnectorAccount(connectorFieldMaps(structures), userId, accountTitle, password, url);
                },
                engine);
            co_await std::move(storing);
            auto connecting = connector_api::connect(url, userId, password, buttonId);
            const ConnectorConnectResult result = co_await std::move(connecting);
            openPartnerRedirection(result, userId);
            // Reached only once the redirection was handed over; after an earlier failure the
            // search stays as it was.
            setSearch(accountTitle);
            co_return StoryEnd::success;
        },
        std::move(onSuccess), std::move(onError));
    co_await std::move(running);
}

QCoro::Task<> ConnectorStories::onEditConnectorAccount(std::vector<SharedFieldStructure> accountData, QString name,
                                                       QString note, QStringList fieldValues,
                                                       ConnectorAccountStatePtr account, story::OnSuccess onError,
                                                       story::OnSuccess onNoChange, story::OnSuccess onSuccess,
                                                       story::OnTypedError onUpdateError) {
    auto running = story::runStory(
        kConnectorEditContext, QStringLiteral("onEditConnectorAccount"),
        [accountData, name, note, fieldValues, account, onNoChange,
         onUpdateError](StoryRun& run) -> QCoro::Task<StoryEnd> {
            // These checks sit inside the story, so a wrong call is reported and answered with
            // onError instead of being raised to the form.
            if (!account) throw std::invalid_argument("No connector account to edit");
            if (static_cast<std::size_t>(fieldValues.size()) != accountData.size()) {
                throw std::invalid_argument("One value is expected for each field of the account");
            }
            bool fieldsChanged = false;
            std::vector<SharedFieldStructure> newFields;
            newFields.reserve(accountData.size());
            for (std::size_t i = 0; i < accountData.size(); ++i) {
                const QString& value = fieldValues[static_cast<qsizetype>(i)];
                // One flag stands for all fields. If only the second of two texts differs, both
                // are sent, since newFields holds the complete list.
                if (SharedFieldStructureX::extractEmailOrEmpty(accountData[i]) != value) fieldsChanged = true;
                newFields.push_back({accountData[i].type, accountData[i].key,
                                     OpaqueJson(SharedFieldStructureX::generateEmailValue(value))});
            }
            const bool nameChanged = !areEqualOrBothEmptyOrNull(name, account->name());
            const bool noteChanged = !areEqualOrBothEmptyOrNull(note, account->note());
            // The comparison is complete before run.begin(), so an unchanged form ends here
            // without beginning the run, asking for the engine or sending a request.
            if (!fieldsChanged && !nameChanged && !noteChanged) {
                if (onNoChange) onNoChange();
                co_return StoryEnd::quiet;
            }
            run.begin();
            const story::Engine engine = run.engine();
            const QString id = account->id();
            if (fieldsChanged) {
                std::exception_ptr refusal;
                try {
                    // The partner comes first: if it refuses, the vault still holds the data that
                    // the partner has.
                    auto updating =
                        connector_api::updateData(account->url(), account->userId(), account->password(), newFields);
                    co_await std::move(updating);
                    auto editing = std::visit(
                        [&](const auto& e) { return e->editConnectorAccountData(id, connectorFieldMaps(newFields)); }, engine);
                    co_await std::move(editing);
                } catch (const TessarynException&) {
                    refusal = std::current_exception();
                }
                if (refusal) {
                    // The run is ended by hand before the callback, because this path does not
                    // leave through an exception.
                    run.endWithFailure();
                    try {
                        std::rethrow_exception(refusal);
                    } catch (const TessarynException& typed) {
                        if (onUpdateError) onUpdateError(typed);
                    }
                    reportException(refusal, kConnectorRefusalContext);
                    // Returning here skips the name, the note and the synchronisation. The end is
                    // quiet because onUpdateError has already told the user.
                    co_return StoryEnd::quiet;
                }
            }
            // Name and note are separate edits, and each is sent only if it changed. If the
            // renaming throws, the note and the synchronisation are skipped, but the new name is
            // not taken back.
            if (nameChanged) {
                auto renaming = std::visit([&](const auto& e) { return e->editConnectorAccountName(id, name); }, engine);
                co_await std::move(renaming);
            }
            if (noteChanged) {
                auto noting = std::visit([&](const auto& e) { return e->editConnectorAccountNote(id, note); }, engine);
                co_await std::move(noting);
            }
            // Placed after the last edit, so changing the fields, the name and the note together
            // costs one synchronisation, not three.
            co_await story::launchFullSynchro(run, engine);
            co_return StoryEnd::success;
        },
        std::move(onSuccess), std::move(onError), story::beginningLater());
    co_await std::move(running);
}

// Takes the credentials from the caller and looks nothing up in a vault; the login serves as the
// user id both for the request and in the redirection.
QCoro::Task<> ConnectorStories::connect(QString login, OnText onError, QString password, QString url) {
    story::StoryOptions options;
    options.drivesIndicator = false;
    story::StoryFailureRoute failure{kConnectorTileContext,
                                     [onError = std::move(onError)](const std::exception_ptr& error) {
                                         if (onError) onError(connectorErrorText(error));
                                     },
                                     false,
                                     {}};
    auto running = story::runStory(
        std::nullopt,
        [login, password, url](StoryRun&) -> QCoro::Task<StoryEnd> {
            // There is no link behind a tile, hence no button id to pass on.
            auto connecting = connector_api::connect(url, login, password, std::nullopt);
            const ConnectorConnectResult result = co_await std::move(connecting);
            openPartnerRedirection(result, login);
            co_return StoryEnd::quiet;
        },
        {}, std::move(failure), options);
    co_await std::move(running);
}
