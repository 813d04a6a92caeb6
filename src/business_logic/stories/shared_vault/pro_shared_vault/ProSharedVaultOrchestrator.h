#pragma once

// One Pro shared vault inside an unlocked Pro vault: its server id, name, the
// user's access level, the server's version stamp of the content last read or
// written, the 32-byte secret key (base64), the decrypted content, the local
// edits not yet uploaded, and the secret key as the server holds it for this
// user (sealed to the user's sharing public key).
//
// Held by std::shared_ptr (the Pro vault's map of shared vaults). The secret
// key and the content never reach a log line or a text form. UI thread only.

#include "business_logic/external_models/access_level/AccessLevel.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/ProSharedVaultRemoteData.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/services/foundation/SecretBuffer.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct Base64KeyPair;
class SyncScope;
class TessarynProApi;

class ProSharedVaultOrchestrator {
public:
    // pendingEvents starts empty. The key must decode (base64) to 32 bytes:
    // CryptoInputError otherwise, never quoting it.
    ProSharedVaultOrchestrator(AccessLevel accessLevel, QString encryptedKey, QString lastUpdatedAt, QString name,
                               RawProSharedVaultContent content, int64_t id, QString secretKey);

    // Opens the server's (or the offline cache's) form with the Pro vault's
    // sharing key pair. A key that does not open is reported (without waiting)
    // under "ProSharedVaultOrchestrator.fromRemoteData secret key decryption" and
    // raises SharedVaultSecretKeyDecryptionError with the decimal id; a content
    // that does not decrypt or parse raises UnableToDecryptProSharedVaultException
    // with the id and name.
    static std::shared_ptr<ProSharedVaultOrchestrator> fromRemoteData(const ProSharedVaultRemoteData& remoteData,
                                                                      const Base64KeyPair& sharingKeyPair);

    // The form the offline cache keeps: the content freshly encrypted (a new
    // formatK002 text under the secret key) with the other fields as they are.
    ProSharedVaultRemoteData getCachableSharedVaultData() const;

    // The decoded secret key (32 bytes).
    QByteArrayView secretKeyBytes() const { return m_key.view(); }

    // ---- synchronisation (ProSharedVaultSynchro.cpp) ----

    // Inside a nested section of the caller's syncLock scope: applies the
    // pending edits, fetches the server's copy, adopts it when its stamp
    // changed (the pending edits replayed over it, creations renumbered after
    // its counter), and uploads when edits are pending, with the statistics and
    // the public details of the content uploaded. A replay works on a copy that
    // replaces the content, name, level and stamp only once the server took it;
    // the upload's edits then leave the head of pendingEvents, and edits added
    // meanwhile follow the renaming. An upload that got no answer is looked
    // for in the server's changed copy by the elements it created: found
    // there, its edits are done, and only the later ones go up. An upload the
    // server refuses for access (403: the user may no longer edit it) drops
    // every pending edit and takes the server's copy as it is; the result
    // tells what was dropped. Every other failure is raised, nothing reported.
    // beforeUpload (when set) is awaited just before the upload with every
    // pending edit under the ids the upload gives them (renamed after a
    // replay, later creations taking the next ids), for the unsent-edits file.
    using BeforeUpload = std::function<QCoro::Task<>(std::vector<TessarynEvent>)>;
    // The pending edits the server refused, dropped: how many, and the names
    // of the elements they were about (see proEditedElementNames).
    struct RefusedEdits {
        std::size_t count = 0;
        QStringList elementNames;
    };
    QCoro::Task<RefusedEdits> synchroniseSharedVault(std::shared_ptr<TessarynProApi> proApi, const SyncScope& outer,
                                         QHash<QString, int64_t> passwordOccurrences, BeforeUpload beforeUpload = {});

    // Takes these pending edits back out (each its first equal one), unless
    // the last upload that got no answer carried one of them: it may have
    // stored it, and its bookkeeping counts them. What a synchronisation
    // already applied of them to the content is undone (creations deleted).
    // Whether they were taken.
    bool withdrawPendingEvents(const std::vector<TessarynEvent>& events);

    // Counts and stamp only.
    QString toString() const;

    int64_t id;
    // "-" for a shared vault created without a name.
    QString name;
    AccessLevel accessLevel;
    // Compared as text, never parsed.
    QString lastUpdatedAt;
    // Base64 of the 32-byte secret key.
    QString secretKey;
    RawProSharedVaultContent content;
    // Local edits not yet uploaded, in order (element ids without the prefix).
    std::vector<TessarynEvent> pendingEvents;
    // How many uploads the server refused for access (their edits dropped).
    uint64_t refusedUploads = 0;
    QString encryptedKey;

private:
    // The content of a server text under the shared vault's key; none when the
    // text does not decrypt or the content does not read (the caller raises one
    // typed error quoting neither). The clear text is wiped.
    static std::optional<RawProSharedVaultContent> openContent(const QString& encryptedData, QByteArrayView key);

    SecretBuffer m_key;

    // The last upload that got no answer: the content it sent, how many
    // pending edits it carried and, after a replay, the ids it gave their
    // creations. When the server turns out to hold that content, or the
    // elements it created as it sent them, the upload landed.
    struct UnansweredUpload {
        RawProSharedVaultContent uploaded;
        std::size_t carried = 0;
        QHash<QString, QString> renaming;
        bool replayed = false;
    };
    std::optional<UnansweredUpload> m_unansweredUpload;
};

using ProSharedVaultOrchestratorPtr = std::shared_ptr<ProSharedVaultOrchestrator>;
