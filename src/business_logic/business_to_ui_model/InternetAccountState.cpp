/*
 * Builds immutable account models from stored records, derives changed copies and computes search
 * keys. fromDTO and copyWith both fill a Fields and pass it to the one constructor, and nothing
 * here changes a field afterwards. That is why the keys can be computed at the first read and
 * kept: the fields they come from stay the same, and a changed copy is a new object whose keys
 * start empty.
 */
#include "business_logic/business_to_ui_model/InternetAccountState.h"

#include "business_logic/external_models/item_records/InternetAccountDTO.h"

#include "business_logic/services/SafeUri.h"
#include "business_logic/services/foundation/TextForm.h"
#include "business_logic/services/search/PrepareForSearchMatch.h"

#include <algorithm>

InternetAccountState::InternetAccountState(Fields fields)
    : CredentialElementState(std::move(fields.id), std::move(fields.name), std::move(fields.parentID),
                             fields.isOneElementSharedVault),
      m_urls(std::move(fields.urls)),
      m_login(std::move(fields.login)),
      m_password(std::move(fields.password)),
      m_note(std::move(fields.note)),
      m_totp(std::move(fields.totp)),
      m_strength(fields.strength) {}

// value_or unwraps one level of optional: an absent note keeps m_note, while a note holding an
// empty optional gives a copy without one. strength is not wrapped, so a copy can replace the
// rating but not clear it, and the rating carries over when only the password changes.
std::shared_ptr<const InternetAccountState> InternetAccountState::copyWith(const Changes& changes) const {
    return std::make_shared<const InternetAccountState>(Fields{
        .id = changes.id.value_or(id()),
        .name = changes.name.value_or(name()),
        .parentID = changes.parentID.value_or(parentID()),
        .urls = changes.urls.value_or(m_urls),
        .login = changes.login.value_or(m_login),
        .password = changes.password.value_or(m_password),
        .note = changes.note.value_or(m_note),
        .totp = changes.totp.value_or(m_totp),
        .strength = changes.strength ? changes.strength : m_strength,
        .isOneElementSharedVault = changes.isOneElementSharedVault.value_or(isOneElementSharedVault()),
    });
}

const QString& InternetAccountState::searchableLogin() const {
    return m_searchableLogin.get([this] { return prepareForSearchMatch(m_login); });
}

const std::optional<QString>& InternetAccountState::searchableNote() const {
    return m_searchableNote.get([this]() -> std::optional<QString> {
        // The absence of a note is itself a kept result, so later reads do not run this again.
        if (!m_note) return std::nullopt;
        return prepareForSearchMatch(*m_note);
    });
}

const QStringList& InternetAccountState::searchableUrls() const {
    return m_searchableUrls.get([this] {
        QStringList keys;
        keys.reserve(m_urls.size());
        // One key per address at the same index, so two addresses with the same origin give two
        // equal keys.
        for (const QString& url : m_urls) keys.append(searchKeyOfUrl(url));
        return keys;
    });
}

QString InternetAccountState::searchKeyOfUrl(const QString& url) {
    return prepareForSearchMatch(getSafeOrigin(parseUnsafeUri(url)));
}

// The login is written in clear. Password, totp and strength are left out altogether, and the note
// shows only whether there is one.
QString InternetAccountState::toString() const {
    return QStringLiteral("InternetAccountState(id: ") + id() + QStringLiteral(", parentID: ") + parentID() +
           QStringLiteral(", name: ") + name() + QStringLiteral(", urls: ") + textform::of(m_urls) +
           QStringLiteral(", login: ") + m_login + QStringLiteral(", note: ") +
           (m_note ? textform::redacted() : QStringLiteral("null")) +
           QStringLiteral(", isOneElementSharedVault: ") + textform::of(isOneElementSharedVault()) + u')';
}

bool hasAtLeastOneTotp(const std::vector<InternetAccountStatePtr>& accounts) {
    // Null entries are skipped, and an empty list gives false.
    return std::any_of(accounts.begin(), accounts.end(), [](const auto& a) { return a && a->totp().has_value(); });
}

std::shared_ptr<const InternetAccountState> InternetAccountState::fromDTO(const InternetAccountDTO& dto,
                                                                         bool isOneElementSharedVault) {
    QStringList urls;
    urls.reserve(dto.urls.size());
    // "https://" alone is the placeholder of an empty address.
    for (const QString& url : dto.urls)
        if (url != QLatin1String("https://")) urls.append(url);
    return std::make_shared<const InternetAccountState>(Fields{
        .id = dto.id,
        .name = dto.name,
        .parentID = dto.parentID,
        .urls = std::move(urls),
        .login = dto.login,
        .password = dto.password,
        .note = dto.note,
        .totp = dto.totpV2,
        .isOneElementSharedVault = isOneElementSharedVault,
    });
}
