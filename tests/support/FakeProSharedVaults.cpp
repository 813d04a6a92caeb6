/*
 * Installs handlers for the shared-vault and recipient calls on a fake Pro server, each behind its
 * full-session check and all working on one in-memory state that a test can also read and edit.
 * Most handlers first look up the shared vault named in the body together with the user's own
 * recipient entry, then answer with an error code when one of them is missing or the access level
 * is too low. Changes come after these checks, so a refused call leaves the shared vaults as they
 * were. The version stamp links reading to writing: an update has to send back the stamp the vault
 * currently carries.
 */
#include "support/FakeProSharedVaults.h"

#include "support/FakeProBodies.h"

#include <algorithm>

namespace testsupport {

namespace {

// The comparison is exact and case-sensitive, so "Owner" or an empty level is refused by the
// routes that add recipients or change rights.
bool sharingFakeIsLevel(const QString& level) {
    return level == u"owner" || level == u"editor" || level == u"reader" || level == u"blind";
}

}  // namespace

// The result points into the vault's recipients vector. Adding a recipient, replacing the vector
// or erasing the vault can leave it dangling, so look the entry up again after such a change. Null
// covers both an unknown vault and a user who is not in it.
FakeProSharedVaultRecipient* FakeProSharedVaults::recipientOf(int64_t sharedVaultId, int64_t userId) {
    const auto vault = m_state.sharedVaults.find(sharedVaultId);
    if (vault == m_state.sharedVaults.end()) return nullptr;
    for (FakeProSharedVaultRecipient& r : vault->second.recipients) {
        if (r.userId == userId) return &r;
    }
    return nullptr;
}

FakeProSharedVaults::FakeProSharedVaults(FakeProServer& pro) : m_pro(pro) {
    // The account's e-mail is copied at this moment; changing it in the server's state later does
    // not change this entry.
    m_state.users.push_back({m_state.myUserId, pro.state().account.email, QStringLiteral("alice-sharing-public-key")});

    // The shared vault named by the body's "sharedVaultId" and the user's own
    // recipient entry in it (null when unknown / not a recipient).
    struct Access {
        FakeProSharedVault* vault = nullptr;
        FakeProSharedVaultRecipient* me = nullptr;
    };
    // A vault with a null "me" means the vault exists but the user is no recipient; both null
    // means no id could be read or the id is unknown. Several handlers rely on this difference to
    // choose between 400 and 403. The lambda captures only this, so the handlers can keep copies
    // of it after the constructor has returned.
    const auto access = [this](const Json& body) {
        Access a;
        const std::optional<int64_t> id = fakepro::integerOf(body, "sharedVaultId");
        if (!id) return a;
        const auto vault = m_state.sharedVaults.find(*id);
        if (vault == m_state.sharedVaults.end()) return a;
        a.vault = &vault->second;
        a.me = recipientOf(*id, m_state.myUserId);
        return a;
    };

    pro.handle(QStringLiteral("create-shared-vault"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        FakeProSharedVault vault;
        // The counter only moves forward, so the id of a deleted vault is not handed out again.
        // With the default state the first vault gets 12 and the second 13.
        vault.id = m_state.nextSharedVaultId++;
        vault.name = fakepro::stringOf(body, "sharedVaultName");
        vault.encryptedData = fakepro::stringOf(body, "encryptedData");
        // This is the stamp the update route's formula gives for version 0, so the first update
        // moves it from second 00 to second 01.
        vault.lastUpdatedAt = QStringLiteral("2024-02-01T00:00:00.000Z");
        // The creator starts as the only recipient and as owner, which the owner-only routes need
        // before anyone else can be added.
        vault.recipients.push_back({m_state.myUserId, QStringLiteral("owner"),
                                    fakepro::stringOf(body, "encryptedSharedVaultKey")});
        m_state.sharedVaults[vault.id] = vault;
        return fakepro::ok(Json{{"sharedVaultId", vault.id}, {"lastUpdatedAt", fakepro::text(vault.lastUpdatedAt)}});
    }));

    pro.handle(QStringLiteral("get-shared-vault-data"), pro.withFullSession([access](const Json& body, FakeProServerState&) {
        const Access a = access(body);
        // A user who lost the access is refused like an unknown session.
        if (!a.vault || !a.me) return fakepro::error(401, "no_access_to_shared_vault");
        Json shared = Json::object();
        shared["id"] = a.vault->id;
        shared["name"] = fakepro::text(a.vault->name);
        // The level and the encrypted key come from the user's own entry, the other fields from
        // the vault: each recipient holds a separate encrypted copy of the vault key.
        shared["accessLevel"] = fakepro::text(a.me->accessLevel);
        shared["encryptedData"] = fakepro::text(a.vault->encryptedData);
        shared["encryptedKey"] = fakepro::text(a.me->encryptedSharedVaultKey);
        shared["lastUpdatedAt"] = fakepro::text(a.vault->lastUpdatedAt);
        return fakepro::ok(Json{{"sharedVault", shared}});
    }));

    pro.handle(QStringLiteral("update-shared-vault-data"), pro.withFullSession([access](const Json& body, FakeProServerState&) {
        const Access a = access(body);
        if (!a.vault || !a.me) return fakepro::error(403, "no_access_to_shared_vault");
        // The rights check precedes the stamp check, so a "reader" with a stale stamp gets
        // "not_allowed" and not "outdated".
        if (a.me->accessLevel != u"owner" && a.me->accessLevel != u"editor") return fakepro::error(403, "not_allowed");
        // A stale stamp is reported inside a successful answer, through its "error" field, so a
        // client has to look at the body and not only at the status. Nothing is stored in that
        // case.
        if (fakepro::stringOf(body, "lastUpdatedAt") != a.vault->lastUpdatedAt) return fakepro::ok(Json{{"error", "outdated"}});
        fakepro::assignTextOf(a.vault->encryptedData, body, "newEncryptedData");
        // A field missing from the body resets the stored value to null, so a test sees what the
        // latest update sent and not a leftover from an earlier one.
        a.vault->lastVaultStats = body.contains("vaultStats") ? body.at("vaultStats") : Json();
        a.vault->lastContentDetails = body.contains("contentDetails") ? body.at("contentDetails") : Json();
        ++a.vault->version;
        // The seconds are the version modulo 60, padded to two digits, which keeps the time valid:
        // version 7 gives 00:00:07 and version 60 gives 00:00:00. The version has to be raised
        // before this line, or the stamp would stay the same.
        a.vault->lastUpdatedAt =
            QStringLiteral("2024-02-01T00:00:%1.000Z").arg(a.vault->version % 60, 2, 10, QChar(u'0'));
        return fakepro::ok(Json{{"lastUpdatedAt", fakepro::text(a.vault->lastUpdatedAt)}});
    }));

    pro.handle(QStringLiteral("rename-shared-vault"), pro.withFullSession([access](const Json& body, FakeProServerState&) {
        const Access a = access(body);
        if (!a.vault) return fakepro::error(400, "unknown_shared_vault");
        if (!a.me || a.me->accessLevel != u"owner") return fakepro::error(403, "not_allowed");
        // Renaming leaves version and stamp alone, so a client can still send its data update with
        // the stamp it read before the rename.
        a.vault->name = fakepro::stringOf(body, "newName");
        return fakepro::ok();
    }));

    pro.handle(QStringLiteral("delete-shared-vault"), pro.withFullSession([this, access](const Json& body, FakeProServerState&) {
        const Access a = access(body);
        if (!a.vault) return fakepro::error(400, "unknown_shared_vault");
        if (!a.me || a.me->accessLevel != u"owner") return fakepro::error(403, "not_allowed");
        // The erase destroys what a.vault and a.me point to; neither may be used after it.
        m_state.sharedVaults.erase(a.vault->id);
        return fakepro::ok();
    }));

    pro.handle(QStringLiteral("get-recipients-for-shared-vault"),
               pro.withFullSession([this, access](const Json& body, FakeProServerState&) {
                   const Access a = access(body);
                   // Being a recipient is enough here: any level may list the others, unlike the
                   // owner-only routes that change them.
                   if (!a.vault || !a.me) return fakepro::error(403, "no_access_to_shared_vault");
                   Json recipients = Json::array();
                   for (const FakeProSharedVaultRecipient& r : a.vault->recipients) {
                       // A test may put a recipient into a vault without a matching user; that
                       // entry is still listed, with an empty e-mail.
                       const auto user = std::find_if(m_state.users.begin(), m_state.users.end(),
                                                      [&r](const FakeProCompanyUser& u) { return u.id == r.userId; });
                       recipients.push_back(Json{{"id", r.userId},
                                                 {"email", user == m_state.users.end() ? "" : fakepro::text(user->email)},
                                                 {"accessLevel", fakepro::text(r.accessLevel)}});
                   }
                   return fakepro::ok(Json{{"recipients", recipients}});
               }));

    pro.handle(QStringLiteral("get-matching-email-addresses-for-sharing"),
               pro.withFullSession([this](const Json& body, FakeProServerState&) {
                   const auto session = body.find("searchSession");
                   std::optional<QString> received;
                   // The type check keeps an absent or non-string session (nullopt) apart from one
                   // sent as an empty string.
                   if (session != body.end() && session->is_string()) received = fakepro::stringOf(body, "searchSession");
                   // Recorded before the session is judged, so tests also see unknown sessions and
                   // searches that carried none.
                   m_state.searchSessionsReceived.push_back(received);
                   Json answer = Json::object();
                   // A search without a session the server knows opens one.
                   if (!received || !m_state.searchSessions.count(*received)) {
                       const QString granted = QStringLiteral("searchsession-") + FakeProServer::randomBase64(12);
                       // The new session is remembered here for later searches and also listed
                       // among the server's granted sessions. The answer names a session only when
                       // one was just opened; a search with a known session gets the e-mails
                       // alone.
                       m_state.searchSessions.insert(granted);
                       m_pro.state().grantedSessions.push_back(granted);
                       answer["searchSession"] = fakepro::text(granted);
                   }
                   const QString search = fakepro::stringOf(body, "emailAddressSearch");
                   Json emails = Json::array();
                   for (const FakeProCompanyUser& user : m_state.users) {
                       // Matches any part of the address regardless of case and leaves out the
                       // user's own. An empty search text matches every other user.
                       if (user.id != m_state.myUserId && user.email.contains(search, Qt::CaseInsensitive)) {
                           emails.push_back(fakepro::text(user.email));
                       }
                   }
                   answer["emails"] = emails;
                   return fakepro::ok(answer);
               }));

    pro.handle(QStringLiteral("get-recipient-public-key"), pro.withFullSession([this](const Json& body, FakeProServerState&) {
        const QString email = fakepro::stringOf(body, "emailAddress");
        for (const FakeProCompanyUser& user : m_state.users) {
            // Unlike the search, this needs the full address in the same case, and it also finds
            // the user's own entry.
            if (user.email == email) return fakepro::ok(Json{{"id", user.id}, {"publicKey", fakepro::text(user.publicKey)}});
        }
        return fakepro::error(400, "unknown_user");
    }));

    pro.handle(QStringLiteral("add-recipient-to-shared-vault"),
               pro.withFullSession([this, access](const Json& body, FakeProServerState&) {
                   const Access a = access(body);
                   if (!a.vault) return fakepro::error(400, "unknown_shared_vault");
                   if (!a.me || a.me->accessLevel != u"owner") return fakepro::error(403, "not_allowed");
                   const std::optional<int64_t> recipientId = fakepro::integerOf(body, "recipientId");
                   const QString level = fakepro::stringOf(body, "accessLevel");
                   const bool known = recipientId && std::any_of(m_state.users.begin(), m_state.users.end(),
                                                                 [&](const FakeProCompanyUser& u) { return u.id == *recipientId; });
                   if (!known || !sharingFakeIsLevel(level)) return fakepro::error(400, "bad_recipient");
                   // Keeps one entry per user, which recipientOf counts on because it returns the
                   // first match.
                   if (recipientOf(a.vault->id, *recipientId)) return fakepro::error(400, "already_recipient");
                   // The push may move the vector's storage, so a.me must not be read after this
                   // line.
                   a.vault->recipients.push_back({*recipientId, level, fakepro::stringOf(body, "encryptedSharedVaultKey")});
                   return fakepro::ok();
               }));

    pro.handle(QStringLiteral("remove-recipients-from-shared-vault"),
               pro.withFullSession([access](const Json& body, FakeProServerState&) {
                   const Access a = access(body);
                   if (!a.vault) return fakepro::error(400, "unknown_shared_vault");
                   if (!a.me || a.me->accessLevel != u"owner") return fakepro::error(403, "not_allowed");
                   const auto ids = body.find("recipientIds");
                   if (ids == body.end() || !ids->is_array()) return fakepro::error(400, "bad_recipients");
                   std::vector<FakeProSharedVaultRecipient> kept;
                   for (const FakeProSharedVaultRecipient& r : a.vault->recipients) {
                       // Ids that are not integers or name no recipient are skipped without an
                       // error. With recipients 1, 7 and 9 and the ids [7, "9", 42], only 7 goes
                       // and the call succeeds.
                       const bool removed = std::any_of(ids->begin(), ids->end(), [&r](const Json& id) {
                           return id.is_number_integer() && id.get<int64_t>() == r.userId;
                       });
                       if (!removed) kept.push_back(r);
                   }
                   a.vault->recipients = std::move(kept);
                   return fakepro::ok();
               }));

    pro.handle(QStringLiteral("update-recipients-rights-on-shared-vault"),
               pro.withFullSession([access](const Json& body, FakeProServerState&) {
                   const Access a = access(body);
                   if (!a.vault) return fakepro::error(400, "unknown_shared_vault");
                   if (!a.me || a.me->accessLevel != u"owner") return fakepro::error(403, "not_allowed");
                   const auto ids = body.find("recipientIds");
                   const QString level = fakepro::stringOf(body, "updatedAccessLevel");
                   if (ids == body.end() || !ids->is_array() || !sharingFakeIsLevel(level)) {
                       return fakepro::error(400, "bad_rights");
                   }
                   // The new levels are tried on a copy, because the owner rule can only be judged
                   // once all ids are applied. If user 1 is the sole owner and is set to "reader",
                   // the copy has no owner, the call is refused and user 1 stays owner in the
                   // stored list.
                   std::vector<FakeProSharedVaultRecipient> changed = a.vault->recipients;
                   for (FakeProSharedVaultRecipient& r : changed) {
                       for (const Json& id : *ids) {
                           if (id.is_number_integer() && id.get<int64_t>() == r.userId) r.accessLevel = level;
                       }
                   }
                   const bool hasOwner = std::any_of(changed.begin(), changed.end(), [](const FakeProSharedVaultRecipient& r) {
                       return r.accessLevel == u"owner";
                   });
                   if (!hasOwner) return fakepro::error(403, "last_owner_error");
                   a.vault->recipients = std::move(changed);
                   return fakepro::ok();
               }));
}

}  // namespace testsupport
