/*
 * Builds, checks and handles the links of the trusted-contact protocol. The builders and the
 * readers meet in the query: contactProtocolQueryValue() encodes what contactProtocolCode() later
 * decodes, and both link checks and the handler read the code through the latter.
 * handleContactProtocolLink() works in two phases: it first gathers an outcome (error, bad format
 * or contact data) in local variables, then calls the one matching slot of the shell, with the
 * loader already hidden.
 */
#include "business_logic/stories/trusted_contacts/ContactProtocolStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/ContactExceptions.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/platform/AppLinkScheme.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/TrustedContactErrors.h"

#include <QSet>
#include <QTextBoundaryFinder>
#include <QUrlQuery>

#include <exception>
#include <utility>

namespace {

// Serves as the host of the app's own links and, after a "/", as the whole path of the web form.
const QString kContactProtocolHost = QStringLiteral("contact-protocol");
const QString kContactProtocolContext = QStringLiteral("handleContactProtocolLink");
constexpr qsizetype kInvitationCodeParts = 3;
constexpr qsizetype kInvitationPartCharacters = 8;

// Every character but the unreserved ones percent-encoded ("+" included, which
// some readers take for a space).
QString contactProtocolQueryValue(const QString& value) {
    // The encoded bytes are plain ASCII, so the Latin-1 conversion loses nothing: "A&B" gives
    // "A%26B".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The decoded value of the link's single "code" parameter; none when it has
// none, several, or a key twice.
std::optional<QString> contactProtocolCode(const QUrl& uri) {
    const QUrlQuery query(uri);
    QSet<QString> keys;
    std::optional<QString> code;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // A repeat of any key refuses the link, not just of "code": "code=a&name=x&name=y" gives
        // none. Keys are compared once decoded, so a percent-encoded spelling of a key counts as
        // the same key.
        if (keys.contains(key)) return std::nullopt;
        keys.insert(key);
        // A present but empty parameter yields an empty string, which callers must tell apart from
        // none.
        if (key == QStringLiteral("code")) code = value;
    }
    return code;
}

bool contactProtocolSchemeLink(const QUrl& uri) {
    return uri.isValid() && uri.scheme().compare(kAppLinkScheme, Qt::CaseInsensitive) == 0 &&
           uri.host() == kContactProtocolHost;
}

// Counts the boundaries after the start: "abc" has them at 1, 2 and 3, then -1 ends the loop. A
// letter followed by a combining accent counts once although it takes two QChars; an empty text
// gives 0.
qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// Calls a notice slot; one the shell did not set is reported.
void contactProtocolNotify(const ContactProtocolStories::Notice& slot, const QString& slotName) {
    if (slot) {
        slot();
        return;
    }
    // Calling an empty std::function would throw, so the missing slot is wrapped as an exception
    // and reported without being thrown.
    reportException(std::make_exception_ptr(UnsetCallbackSlotError(slotName)), kContactProtocolContext);
}

}  // namespace

QString ContactProtocolStories::storyBuildContactProtocolUrlForQRDisplay(const QString& code, const QString& name) {
    // Encoding keeps a name from adding parameters: "x&code=y" becomes "x%26code%3Dy", and the
    // reader still finds a single code.
    return QStringLiteral("tessaryn://contact-protocol?name=") + contactProtocolQueryValue(name) +
           QStringLiteral("&code=") + contactProtocolQueryValue(code);
}

QString ContactProtocolStories::buildDataBackupProtocolLink(const QString& code) {
    return QStringLiteral("tessaryn://backup-protocol?code=") + contactProtocolQueryValue(code);
}

QString ContactProtocolStories::buildPasswordBackupProtocolLink(const QString& code) {
    return QStringLiteral("tessaryn://password-backup-protocol?code=") + contactProtocolQueryValue(code);
}

// Narrower than isContactProcotol(): the https form is refused here, as are the two backup links,
// whose hosts differ.
bool ContactProtocolStories::storyContactProtocolQRValidator(const std::optional<QString>& text) {
    if (!text) return false;
    const QUrl uri(*text);
    return contactProtocolSchemeLink(uri) && contactProtocolCode(uri).has_value();
}

bool ContactProtocolStories::isContactProcotol(const QUrl& uri) {
    return isContactProcotol(uri, DeploymentSettings::fromBuild().webApplicationOriginUrl());
}

bool ContactProtocolStories::isContactProcotol(const QUrl& uri, const QUrl& webApplicationOrigin) {
    // The code is required of both forms, so it is checked before the form is told apart.
    if (!uri.isValid() || !contactProtocolCode(uri)) return false;
    if (contactProtocolSchemeLink(uri)) return true;
    // An absent port counts as 443, so an origin without a port equals a link that spells out 443,
    // while an origin on 8443 needs 8443 in the link. The check for an empty host stops an origin
    // without one from matching a link without one. The path must be exact; a trailing "/" is
    // refused.
    return uri.scheme() == QStringLiteral("https") && !webApplicationOrigin.host().isEmpty() &&
           uri.host() == webApplicationOrigin.host() && uri.port(443) == webApplicationOrigin.port(443) &&
           uri.path(QUrl::FullyEncoded) == QStringLiteral("/") + kContactProtocolHost;
}

bool ContactProtocolStories::isWellFormedInvitationCode(const QString& code) {
    // Empty parts are kept by the split, so "abcdefgh--ijklmnop" has three parts and fails on the
    // middle one, with 0 characters instead of 8. Which characters are used is not checked.
    const QStringList parts = code.split(u'-');
    if (parts.size() != kInvitationCodeParts) return false;
    for (const QString& part : parts) {
        if (graphemeCount(part) != kInvitationPartCharacters) return false;
    }
    return true;
}

QCoro::Task<> ContactProtocolStories::handleContactProtocolLink(QUrl uri) {
    addLog(kContactProtocolContext);
    bool badFormat = false;
    bool loaderShown = false;
    std::optional<TrustedContactData> data;
    std::exception_ptr error;
    try {
        const std::optional<QString> code = contactProtocolCode(uri);
        if (!code) throw InvalidContactInvitationCodeException();
        if (!isWellFormedInvitationCode(*code)) {
            // Recorded instead of thrown, so a malformed code is not reported, and the user is not
            // asked for a vault.
            badFormat = true;
        } else {
            if (!contactProtocolRequestChooseVaultToUnlock) {
                throw UnsetCallbackSlotError(QStringLiteral("contactProtocolRequestChooseVaultToUnlock"));
            }
            auto choosing = contactProtocolRequestChooseVaultToUnlock();
            const std::optional<int64_t> vaultIndex = co_await std::move(choosing);
            if (vaultIndex) {
                showLoader();
                // Tells the error path whether a loader is still open; it must change together
                // with each show and hide, or the loader would stay up or be hidden twice.
                loaderShown = true;
                // The cast gives null both for a missing vault and for one of another type, so one
                // check covers the two.
                const auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(*vaultIndex));
                if (!engine) throw StateError("the chosen vault is not a personal vault");
                auto retrieving = engine->retrieveContactDataFromPairingCode(*code);
                data = co_await std::move(retrieving);
                hideLoader();
                loaderShown = false;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (loaderShown) hideLoader();
        try {
            // Rethrown only to select the slot by type. The two expected refusals come before the
            // catch-all, which is the branch that also reports.
            std::rethrow_exception(error);
        } catch (const SelfInvitationException&) {
            contactProtocolNotify(contactProtocolOnSelfInvitationError,
                                  QStringLiteral("contactProtocolOnSelfInvitationError"));
        } catch (const ContactInvitationRevokedException&) {
            contactProtocolNotify(contactProtocolOnInvitationRevokedError,
                                  QStringLiteral("contactProtocolOnInvitationRevokedError"));
        } catch (...) {
            reportException(error, kContactProtocolContext);
            contactProtocolNotify(contactProtocolBadCodeError, QStringLiteral("contactProtocolBadCodeError"));
        }
        co_return;
    }
    if (badFormat) {
        contactProtocolNotify(contactProtocolOnBadFormat, QStringLiteral("contactProtocolOnBadFormat"));
        co_return;
    }
    // Reached without error or bad format, as when the vault chooser was closed: nothing is shown.
    if (!data) co_return;
    if (contactProtocolOnSuccess) {
        QCoro::Task<> naming = contactProtocolOnSuccess(*data);
        co_await std::move(naming);
    } else {
        reportException(std::make_exception_ptr(UnsetCallbackSlotError(QStringLiteral("contactProtocolOnSuccess"))),
                        kContactProtocolContext);
    }
}
