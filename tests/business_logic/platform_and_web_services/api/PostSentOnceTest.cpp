// The uploads of the three clients (personal server, Pro server, partner
// account service) against their fakes, their connection reset at each
// stage: the server receives each request once, stores at most one copy, and
// the client gets a transport error instead of a silent second copy.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/ConnectorApi.h"
#include "business_logic/platform_and_web_services/api/HttpLayerTestFixture.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"
#include "support/FakeHttpServer.h"
#include "support/FakePersonalServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using testsupport::FakeHttpServer;
using testsupport::FakeReply;
using testsupport::FaultTiming;

namespace {

// Uploads are a few megabytes, so that a reset after their first bytes falls
// while the client is still sending.
constexpr int kSentOnceEvents = 400;
constexpr qsizetype kSentOncePayload = 20'000;
constexpr qint64 kSentOnceCutAfter = 64 * 1024;

QString sentOnceBigText(qsizetype size, char fill) {
    return QString::fromLatin1(QByteArray(size, fill));
}

// One client's upload: the route, the call, and how many copies the server holds.
struct SentOnceUpload {
    FakeHttpServer& server;
    QString path;
    std::function<QCoro::Task<>()> call;
    std::function<int()> storedCopies;
};

std::optional<ServerUnreachableError::Reason> sentOnceFailure(QCoro::Task<> task) {
    try {
        testsupport::runTask(std::move(task));
    } catch (const ServerUnreachableError& e) {
        return e.reason();
    } catch (const std::exception& e) {
        ADD_FAILURE() << typeid(e).name() << ": " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "the upload did not fail";
    return std::nullopt;
}

enum class SentOnceReset { beforeTheAnswer, afterApplying, afterAKeptAliveExchange, duringTheBody };

// Each reset case once, in this order, on one client: the server holds the
// copies counted, and each request reached it once.
void expectEachUploadSentOnce(const SentOnceUpload& upload) {
    struct Case {
        const char* name;
        SentOnceReset reset;
        int stored;  // copies the failed upload left
    };
    for (const Case& c : {Case{"reset after the body was read, before the answer", SentOnceReset::beforeTheAnswer, 0},
                          Case{"reset after applying", SentOnceReset::afterApplying, 1},
                          Case{"reset after an exchange on a kept-alive connection",
                               SentOnceReset::afterAKeptAliveExchange, 1},
                          Case{"reset during the body", SentOnceReset::duringTheBody, 0}}) {
        SCOPED_TRACE(c.name);
        const int copiesBefore = upload.storedCopies();
        if (c.reset == SentOnceReset::afterAKeptAliveExchange) {
            // A first upload goes through, then the next one is reset.
            testsupport::runTask(upload.call());
            ASSERT_EQ(upload.storedCopies(), copiesBefore + 1);
        }
        const int copiesAtStart = upload.storedCopies();
        const std::size_t routedBefore = upload.server.requestsTo(upload.path).size();
        const std::size_t cutBefore = upload.server.cutRequests().size();
        switch (c.reset) {
        case SentOnceReset::beforeTheAnswer:
            upload.server.injectFault("POST", upload.path, FakeReply::resetConnection(), FaultTiming::beforeEffect);
            break;
        case SentOnceReset::afterApplying:
        case SentOnceReset::afterAKeptAliveExchange:
            upload.server.injectFault("POST", upload.path, FakeReply::resetConnection(), FaultTiming::afterEffect);
            break;
        case SentOnceReset::duringTheBody:
            upload.server.resetDuringBody("POST", upload.path, kSentOnceCutAfter);
            break;
        }

        EXPECT_EQ(sentOnceFailure(upload.call()), ServerUnreachableError::Reason::connectionClosed);

        EXPECT_EQ(upload.storedCopies(), copiesAtStart + c.stored);
        const bool cut = c.reset == SentOnceReset::duringTheBody;
        const std::vector<testsupport::RecordedRequest> routed = upload.server.requestsTo(upload.path);
        ASSERT_EQ(routed.size(), routedBefore + (cut ? 0 : 1));
        ASSERT_EQ(upload.server.cutRequests().size(), cutBefore + (cut ? 1 : 0));
        if (cut) {
            const testsupport::CutRequest& request = upload.server.cutRequests().back();
            EXPECT_LT(request.bodyBytesReceived, request.contentLength);
        }
        if (c.reset == SentOnceReset::afterAKeptAliveExchange) {
            // The reset upload had a connection of its own.
            EXPECT_NE(routed.back().connection, routed[routed.size() - 2].connection);
        }
    }
}

class PostSentOnceTest : public httplayertest::HttpLayerTest {};

TEST_F(PostSentOnceTest, personalEventUploads) {
    testsupport::FakePersonalServer fake;
    setUpLayer(fake.origin());
    const TessarynApi api(QStringLiteral("7.3.1"), fake.origin());
    const QString code = QStringLiteral("code-1");
    const QString vaultId = fake.state().createVault(code);
    std::vector<EncryptedEventQueueItem> queue;
    for (int i = 0; i < kSentOnceEvents; ++i) queue.push_back({i, sentOnceBigText(kSentOncePayload, 'a' + i % 26)});

    const SentOnceUpload upload{fake.http(), testsupport::FakePersonalServer::pathOf(QStringLiteral("update-perso-vault-events")),
                                [&]() -> QCoro::Task<> {
                                    std::vector<EncryptedEvent> missing;
                                    co_await api.updatePersoVaultEvents(vaultId, code, 1, queue, std::move(missing));
                                },
                                [&] { return static_cast<int>(fake.state().vault(vaultId).log.size()) / kSentOnceEvents; }};
    expectEachUploadSentOnce(upload);
    EXPECT_EQ(fake.state().vault(vaultId).log.size() % kSentOnceEvents, 0u);
}

TEST_F(PostSentOnceTest, partnerAccountCreations) {
    FakeHttpServer partner;
    setUpLayer(QStringLiteral("https://personal.invalid"));
    int created = 0;
    partner.route("POST", "/partner/create-account", [&created](const testsupport::RecordedRequest&) {
        ++created;
        return FakeReply::jsonText(200, R"({"userId":"u-1"})");
    });
    const std::vector<SharedFieldStructure> data{
        {RequestableField::firstname, QStringLiteral("first"),
         OpaqueJson(Json(sentOnceBigText(kSentOnceEvents * kSentOncePayload, 'n').toStdString()))}};
    const QString base = partner.origin() + QStringLiteral("/partner");

    const SentOnceUpload upload{partner, QStringLiteral("/partner/create-account"),
                                [&]() -> QCoro::Task<> {
                                    co_await connector_api::createAccount(base, QStringLiteral("pw"), data);
                                },
                                [&] { return created; }};
    expectEachUploadSentOnce(upload);
}

class PostSentOnceProTest : public proapitest::ProApiTest {};

TEST_F(PostSentOnceProTest, proVaultUploads) {
    unlock();
    const QString data = QStringLiteral("formatP003-") + sentOnceBigText(kSentOnceEvents * kSentOncePayload, 'p');
    const SentOnceUpload upload{pro->http(), testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                                [&]() -> QCoro::Task<> {
                                    // The stamp of the server's current data: each upload that lands is a new version.
                                    VaultStats stats;
                                    co_await api->updateVaultData(pro->state().lastUpdatedAt, data, std::move(stats));
                                },
                                [&] { return pro->state().dataVersion; }};
    expectEachUploadSentOnce(upload);
}

}  // namespace
