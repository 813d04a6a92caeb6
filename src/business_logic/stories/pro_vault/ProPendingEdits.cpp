#include "business_logic/stories/pro_vault/ProPendingEdits.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <exception>
#include <utility>

// A derived key and the password it was derived from (to tell whether a
// write's password is the same).
struct ProPendingEdits::KeptKey {
    SecretBuffer password;
    PasswordDerivedKey key;
};

namespace {

// The outcome of a worker's stage: a value or the failure.
template <class T>
struct PendingEditsStage {
    std::optional<T> value;
    std::exception_ptr failure;

    T take() {
        if (failure) std::rethrow_exception(failure);
        return std::move(*value);
    }
};

Json pendingEditsEventsJson(const std::vector<TessarynEvent>& events) {
    Json list = Json::array();
    for (const TessarynEvent& event : events) list.push_back(event.toJsonSafe());
    return list;
}

std::vector<TessarynEvent> pendingEditsEventsOf(const Json& list) {
    std::vector<TessarynEvent> events;
    events.reserve(list.size());
    for (const Json& entry : list) events.push_back(TessarynEvent::fromJson(entry));
    return events;
}

void pendingEditsWipe(std::string& text) {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
}

}  // namespace

// ---- content -----------------------------------------------------------------------

bool ProPendingEditsContent::empty() const {
    if (!eventQueue.empty()) return false;
    for (const auto& [id, events] : sharedVaultEvents) {
        if (!events.empty()) return false;
    }
    return true;
}

std::string ProPendingEditsContent::toJsonText() const {
    Json root = Json::object();
    root["eventQueue"] = pendingEditsEventsJson(eventQueue);
    Json shared = Json::array();
    for (const auto& [id, events] : sharedVaultEvents) {
        if (events.empty()) continue;
        Json entry = Json::object();
        entry["id"] = id;
        entry["pendingEvents"] = pendingEditsEventsJson(events);
        shared.push_back(std::move(entry));
    }
    root["sharedVaults"] = std::move(shared);
    return compactJson(root);
}

ProPendingEditsContent ProPendingEditsContent::fromJsonText(std::string_view text) {
    try {
        const Json root = parseJson(text);
        jsonread::object(root);
        ProPendingEditsContent content;
        content.eventQueue = pendingEditsEventsOf(jsonread::requiredArray(root, "eventQueue"));
        for (const Json& entry : jsonread::requiredArray(root, "sharedVaults")) {
            jsonread::object(entry, "sharedVaults");
            const int64_t id = jsonread::requiredStrictInt(entry, "id");
            std::vector<TessarynEvent> events = pendingEditsEventsOf(jsonread::requiredArray(entry, "pendingEvents"));
            if (events.empty()) continue;
            std::vector<TessarynEvent>& kept = content.sharedVaultEvents[id];
            for (TessarynEvent& event : events) kept.push_back(std::move(event));
        }
        return content;
    } catch (const JsonError& error) {
        // Only the key is named: a message may quote a value.
        throw ProPendingEditsFormatException(QStringLiteral("key ") + QString::fromStdString(error.key()));
    }
}

// ---- the file ----------------------------------------------------------------------

QString ProPendingEdits::fileName(int64_t vaultIndex) {
    return QStringLiteral("vault") + QString::number(vaultIndex) + QStringLiteral(".PRO_PENDING.txt");
}

void ProPendingEdits::forgetKey() {
    m_key.reset();
    ++m_keyGeneration;
}

QCoro::Task<> ProPendingEdits::write(ProPendingEditsContent content, SecretBuffer password) {
    const auto self = shared_from_this();
    // Turns are given in call order: the last content asked for lands last.
    SyncScope turn = co_await m_turns.acquire();
    const QString path = TessarynFiles::getFile(fileName(m_vaultIndex));
    if (content.empty()) {
        TessarynFiles::removeFile(path);
        co_return;
    }

    std::shared_ptr<const KeptKey> key = m_key;
    if (!key || !key->password.constantTimeEquals(password)) {
        const uint64_t generation = m_keyGeneration;
        auto kept = std::make_shared<KeptKey>();
        kept->password = std::move(password);
        auto derived = std::make_shared<PendingEditsStage<bool>>();
        auto future = TessarynCryptographyV2::runInPasswordWorker([kept, derived] {
            try {
                kept->key = TessarynCryptographyV2::derivePasswordKey(kept->password.view());
                derived->value = true;
            } catch (...) {
                derived->failure = std::current_exception();
            }
        });
        co_await future;
        derived->take();
        ++m_derivations;
        // Not kept when the vault locked meanwhile: this write still uses it.
        if (generation == m_keyGeneration) m_key = kept;
        key = std::move(kept);
    }

    // Serialised, encrypted and written in a worker, atomically.
    auto held = std::make_shared<const ProPendingEditsContent>(std::move(content));
    auto future = QtConcurrent::run([held = std::move(held), key]() mutable {
        PendingEditsStage<QString> stage;
        std::string clear;
        try {
            clear = held->toJsonText();
            held.reset();
            stage.value = TessarynCryptographyV2::encryptWithDerivedKey(
                QByteArrayView(clear.data(), static_cast<qsizetype>(clear.size())), key->key);
        } catch (...) {
            stage.failure = std::current_exception();
        }
        pendingEditsWipe(clear);
        held.reset();
        return stage;
    });
    PendingEditsStage<QString> encrypted = co_await future;
    QString text = encrypted.take();
    auto writing = TessarynFiles::writeTextInWorker(path, std::move(text));
    co_await std::move(writing);
}

QCoro::Task<> ProPendingEdits::remove() {
    const auto self = shared_from_this();
    SyncScope turn = co_await m_turns.acquire();
    TessarynFiles::removeFile(TessarynFiles::getFile(fileName(m_vaultIndex)));
}

QCoro::Task<std::optional<ProPendingEditsContent>> ProPendingEdits::read(int64_t vaultIndex, QString password) {
    auto reading = TessarynFiles::readTextInWorker(TessarynFiles::getFile(fileName(vaultIndex)));
    const std::optional<QString> text = co_await std::move(reading);
    if (!text || text->trimmed().isEmpty()) co_return std::nullopt;

    struct Outcome {
        std::optional<ProPendingEditsContent> content;
        bool opened = false;
        std::exception_ptr toReport;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    const QByteArray bytes = text->trimmed().toUtf8();
    // Named first: GCC 12 destroys a capturing lambda that is a temporary of a
    // co_await expression twice.
    auto future = TessarynCryptographyV2::runInPasswordWorker([outcome, bytes, password] {
        try {
            PasswordDecryptedBytes clear = TessarynCryptographyV2::decryptBytesWithPassword(bytes, password, 0);
            outcome->toReport = clear.toReport;
            if (!clear.isSuccess) return;
            outcome->opened = true;
            outcome->content.emplace(ProPendingEditsContent::fromJsonText(clear.bytes()));
        } catch (const BadCryptoFormatException&) {
            outcome->opened = false;
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    co_await future;
    if (outcome->toReport) {
        reportException(outcome->toReport, QString::fromLatin1(TessarynCryptographyV2::kDecryptContext));
    }
    if (outcome->error) std::rethrow_exception(outcome->error);
    if (!outcome->opened) throw ProPendingEditsUnreadableException();
    co_return std::move(outcome->content);
}

std::optional<QString> ProPendingEdits::setAside(int64_t vaultIndex, const QDateTime& now) {
    const QString path = TessarynFiles::getFile(fileName(vaultIndex));
    const std::optional<QByteArray> bytes = TessarynFiles::readFile(path);
    if (!bytes) return std::nullopt;
    const QString copy = TessarynFiles::copyAside(path, *bytes, now);
    TessarynFiles::removeFile(path);
    return copy;
}
