#include "support/FakeProSharedVaults.h"

#include <algorithm>
#include <string>

namespace testsupport {

namespace {

std::string sharingFakeText(const QString& text) { return text.toStdString(); }

QString sharingFakeString(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

std::optional<int64_t> sharingFakeInt(const Json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

FakeReply sharingFakeOk(const Json& answer = Json::object()) { return FakeReply::json(200, answer); }

FakeReply sharingFakeError(int status, const char* error) { return FakeReply::json(status, Json{{"error", error}}); }

bool sharingFakeIsLevel(const QString& level) {
    return level == u"owner" || level == u"editor" || level == u"reader" || level == u"blind";
}

}  // namespace

FakeProSharedVaultRecipient* FakeProSharedVaults::recipientOf(int64_t sharedVaultId, int64_t userId) {
    const auto vault = m_state.sharedVaults.find(sharedVaultId);
    if (vault == m_state.sharedVaults.end()) return nullptr;
    for (FakeProSharedVaultRecipient& r : vault->second.recipients) {
        if (r.userId == userId) return &r;
    }
    return nullptr;
}

FakeProSharedVaults::FakeProSharedVaults(FakeProServer& pro) : m_pro(pro) {
    m_state.users.push_back({m_state.myUserId, pro.state().account.email, QStringLiteral("alice-sharing-public-key")});

    // The shared vault of the body's "sharedVaultId" with the user's level in it,
    // or an answer: 404-like errors as 400, no access as 403.
    struct Access {
        FakeProSharedVault* vault = nullptr;
        FakeProSharedVaultRecipient* me = nullptr;
    };
    const auto access = [this](const Json& body) {
        Access a;
        const std::optional<int64_t> id = sharingFakeInt(body, "sharedVaultId");
        if (!id) return a;
        const auto vault = m_state.sharedVaults.find(*id);
        if (vault == m_state.sharedVaults.end()) return a;
        a.vault = &vault->second;
        a.me = recipientOf(*id, m_state.myUserId);
        return a;
    };

    pro.handle(QStringLiteral("create-shared-vault"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        FakeProSharedVault vault;
        vault.id = m_state.nextSharedVaultId++;
        vault.name = sharingFakeString(body, "sharedVaultName");
        vault.encryptedData = sharingFakeString(body, "encryptedData");
        vault.lastUpdatedAt = QStringLiteral("2024-02-01T00:00:00.000Z");
        vault.recipients.push_back({m_state.myUserId, QStringLiteral("owner"),
                                    sharingFakeString(body, "encryptedSharedVaultKey")});
        m_state.sharedVaults[vault.id] = vault;
        return sharingFakeOk(Json{{"sharedVaultId", vault.id}, {"lastUpdatedAt", sharingFakeText(vault.lastUpdatedAt)}});
    }));

    pro.handle(QStringLiteral("get-shared-vault-data"), pro.withFullSession([access](const Json& body, FakeProServerState&) {
        const Access a = access(body);
        // A user who lost the access is refused like an unknown session.
        if (!a.vault || !a.me) return sharingFakeError(401, "no_access_to_shared_vault");
        Json shared = Json::object();
        shared["id"] = a.vault->id;
        shared["name"] = sharingFakeText(a.vault->name);
        shared["accessLevel"] = sharingFakeText(a.me->accessLevel);
        shared["encryptedData"] = sharingFakeText(a.vault->encryptedData);
        shared["encryptedKey"] = sharingFakeText(a.me->encryptedSharedVaultKey);
        shared["lastUpdatedAt"] = sharingFakeText(a.vault->lastUpdatedAt);
        return sharingFakeOk(Json{{"sharedVault", shared}});
    }));

    pro.handle(QStringLiteral("update-shared-vault-data"), pro.withFullSession([access](const Json& body, FakeProServerState&) {
        const Access a = access(body);
        if (!a.vault || !a.me) return sharingFakeError(403, "no_access_to_shared_vault");
        if (a.me->accessLevel != u"owner" && a.me->accessLevel != u"editor") return sharingFakeError(403, "not_allowed");
        if (sharingFakeString(body, "lastUpdatedAt") != a.vault->lastUpdatedAt) return sharingFakeOk(Json{{"error", "outdated"}});
        a.vault->encryptedData = sharingFakeString(body, "newEncryptedData");
        a.vault->lastVaultStats = body.contains("vaultStats") ? body.at("vaultStats") : Json();
        a.vault->lastContentDetails = body.contains("contentDetails") ? body.at("contentDetails") : Json();
        ++a.vault->version;
        a.vault->lastUpdatedAt =
            QStringLiteral("2024-02-01T00:00:%1.000Z").arg(a.vault->version % 60, 2, 10, QChar(u'0'));
        return sharingFakeOk(Json{{"lastUpdatedAt", sharingFakeText(a.vault->lastUpdatedAt)}});
    }));

    pro.handle(QStringLiteral("rename-shared-vault"), pro.withFullSession([access](const Json& body, FakeProServerState&) {
        const Access a = access(body);
        if (!a.vault) return sharingFakeError(400, "unknown_shared_vault");
        if (!a.me || a.me->accessLevel != u"owner") return sharingFakeError(403, "not_allowed");
        a.vault->name = sharingFakeString(body, "newName");
        return sharingFakeOk();
    }));

    pro.handle(QStringLiteral("delete-shared-vault"), pro.withFullSession([this, access](const Json& body, FakeProServerState&) {
        const Access a = access(body);
        if (!a.vault) return sharingFakeError(400, "unknown_shared_vault");
        if (!a.me || a.me->accessLevel != u"owner") return sharingFakeError(403, "not_allowed");
        m_state.sharedVaults.erase(a.vault->id);
        return sharingFakeOk();
    }));

    pro.handle(QStringLiteral("get-recipients-for-shared-vault"),
               pro.withFullSession([this, access](const Json& body, FakeProServerState&) {
                   const Access a = access(body);
                   if (!a.vault || !a.me) return sharingFakeError(403, "no_access_to_shared_vault");
                   Json recipients = Json::array();
                   for (const FakeProSharedVaultRecipient& r : a.vault->recipients) {
                       const auto user = std::find_if(m_state.users.begin(), m_state.users.end(),
                                                      [&r](const FakeProCompanyUser& u) { return u.id == r.userId; });
                       recipients.push_back(Json{{"id", r.userId},
                                                 {"email", user == m_state.users.end() ? "" : sharingFakeText(user->email)},
                                                 {"accessLevel", sharingFakeText(r.accessLevel)}});
                   }
                   return sharingFakeOk(Json{{"recipients", recipients}});
               }));

    pro.handle(QStringLiteral("get-matching-email-addresses-for-sharing"),
               pro.withFullSession([this](const Json& body, FakeProServerState&) {
                   const auto session = body.find("searchSession");
                   std::optional<QString> received;
                   if (session != body.end() && session->is_string()) received = sharingFakeString(body, "searchSession");
                   m_state.searchSessionsReceived.push_back(received);
                   Json answer = Json::object();
                   // A search without a session the server knows opens one.
                   if (!received || !m_state.searchSessions.count(*received)) {
                       const QString granted = QStringLiteral("searchsession-") + FakeProServer::randomBase64(12);
                       m_state.searchSessions.insert(granted);
                       m_pro.state().grantedSessions.push_back(granted);
                       answer["searchSession"] = sharingFakeText(granted);
                   }
                   const QString search = sharingFakeString(body, "emailAddressSearch");
                   Json emails = Json::array();
                   for (const FakeProCompanyUser& user : m_state.users) {
                       if (user.id != m_state.myUserId && user.email.contains(search, Qt::CaseInsensitive)) {
                           emails.push_back(sharingFakeText(user.email));
                       }
                   }
                   answer["emails"] = emails;
                   return sharingFakeOk(answer);
               }));

    pro.handle(QStringLiteral("get-recipient-public-key"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        const QString email = sharingFakeString(body, "emailAddress");
        for (const FakeProCompanyUser& user : m_state.users) {
            if (user.email == email) return sharingFakeOk(Json{{"id", user.id}, {"publicKey", sharingFakeText(user.publicKey)}});
        }
        return sharingFakeError(400, "unknown_user");
    }));

    pro.handle(QStringLiteral("add-recipient-to-shared-vault"),
               pro.withFullSession([this, access](const Json& body, FakeProServerState&) {
                   const Access a = access(body);
                   if (!a.vault) return sharingFakeError(400, "unknown_shared_vault");
                   if (!a.me || a.me->accessLevel != u"owner") return sharingFakeError(403, "not_allowed");
                   const std::optional<int64_t> recipientId = sharingFakeInt(body, "recipientId");
                   const QString level = sharingFakeString(body, "accessLevel");
                   const bool known = recipientId && std::any_of(m_state.users.begin(), m_state.users.end(),
                                                                 [&](const FakeProCompanyUser& u) { return u.id == *recipientId; });
                   if (!known || !sharingFakeIsLevel(level)) return sharingFakeError(400, "bad_recipient");
                   if (recipientOf(a.vault->id, *recipientId)) return sharingFakeError(400, "already_recipient");
                   a.vault->recipients.push_back({*recipientId, level, sharingFakeString(body, "encryptedSharedVaultKey")});
                   return sharingFakeOk();
               }));

    pro.handle(QStringLiteral("remove-recipients-from-shared-vault"),
               pro.withFullSession([access](const Json& body, FakeProServerState&) {
                   const Access a = access(body);
                   if (!a.vault) return sharingFakeError(400, "unknown_shared_vault");
                   if (!a.me || a.me->accessLevel != u"owner") return sharingFakeError(403, "not_allowed");
                   const auto ids = body.find("recipientIds");
                   if (ids == body.end() || !ids->is_array()) return sharingFakeError(400, "bad_recipients");
                   std::vector<FakeProSharedVaultRecipient> kept;
                   for (const FakeProSharedVaultRecipient& r : a.vault->recipients) {
                       const bool removed = std::any_of(ids->begin(), ids->end(), [&r](const Json& id) {
                           return id.is_number_integer() && id.get<int64_t>() == r.userId;
                       });
                       if (!removed) kept.push_back(r);
                   }
                   a.vault->recipients = std::move(kept);
                   return sharingFakeOk();
               }));

    pro.handle(QStringLiteral("update-recipients-rights-on-shared-vault"),
               pro.withFullSession([access](const Json& body, FakeProServerState&) {
                   const Access a = access(body);
                   if (!a.vault) return sharingFakeError(400, "unknown_shared_vault");
                   if (!a.me || a.me->accessLevel != u"owner") return sharingFakeError(403, "not_allowed");
                   const auto ids = body.find("recipientIds");
                   const QString level = sharingFakeString(body, "updatedAccessLevel");
                   if (ids == body.end() || !ids->is_array() || !sharingFakeIsLevel(level)) {
                       return sharingFakeError(400, "bad_rights");
                   }
                   std::vector<FakeProSharedVaultRecipient> changed = a.vault->recipients;
                   for (FakeProSharedVaultRecipient& r : changed) {
                       for (const Json& id : *ids) {
                           if (id.is_number_integer() && id.get<int64_t>() == r.userId) r.accessLevel = level;
                       }
                   }
                   const bool hasOwner = std::any_of(changed.begin(), changed.end(), [](const FakeProSharedVaultRecipient& r) {
                       return r.accessLevel == u"owner";
                   });
                   if (!hasOwner) return sharingFakeError(403, "last_owner_error");
                   a.vault->recipients = std::move(changed);
                   return sharingFakeOk();
               }));
}

}  // namespace testsupport
