// The fake personal server as the personal server client sees it: its vault
// model (events exchanged between devices, missing events, device statuses,
// revocation, refusals) and what each of its faults makes of a call.

#include "business_logic/platform_and_web_services/api/HttpLayerTestFixture.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "support/FakePersonalServer.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

using testsupport::FakePersonalServer;
using testsupport::FakePersonalServerState;
using testsupport::FaultTiming;
using testsupport::InsertedMapFault;

namespace {

const QString kFakePersoCode = QStringLiteral("code-1");
const QString kUpdateRoute = QStringLiteral("update-perso-vault-events");
const QString kGetRoute = QStringLiteral("get-perso-vault-events");
// Short, so that the timeout rows finish quickly, yet ten times the 100 ms delay that has to
// succeed. The row for a delay beyond the limit uses five times this value.
constexpr std::chrono::milliseconds kFakePersoInactivity{1000};

// Keeps the order and the repeats of the answer, because the tests check both.
std::vector<int64_t> fakePersoIndexesOf(const PersoVaultEventsResponse& response) {
    std::vector<int64_t> indexes;
    for (const ServerEventResponse& event : response.events) indexes.push_back(event.eventIndex);
    return indexes;
}

std::vector<QString> fakePersoPayloadsOf(const PersoVaultEventsResponse& response) {
    std::vector<QString> payloads;
    for (const ServerEventResponse& event : response.events) payloads.push_back(event.encryptedData);
    return payloads;
}

// Sends the expected date through the same text form that the fake puts in its answers, so any
// precision lost in that form is lost on both sides of the comparison.
std::optional<DateTimeValue> fakePersoDate(const QDateTime& date) {
    return DateTimeValue::fromIso8601(FakePersonalServerState::dateText(date));
}

// Connects a real TessarynApi to the fake through the HTTP layer. SetUp leaves vaultId empty: a
// test has to set it before it uses the helpers below, which all pass it on with the correct code.
class FakePersonalServerTest : public httplayertest::HttpLayerTest {
protected:
    void SetUp() override {
        HttpLayerTest::SetUp();
        // The layer is set up with the fake's origin and the short timeout before the api object
        // is created, so its calls run under these settings.
        HttpTransportSettings settings = settingsFor(fake.origin());
        settings.inactivityTimeout = kFakePersoInactivity;
        setUpLayer(std::move(settings));
        api = std::make_unique<TessarynApi>(QStringLiteral("7.3.1"), fake.origin());
    }

    // The result maps each tempId of the queue to the index the event received in the server's
    // log. Events in the missing list already have an index and do not appear in it.
    std::map<int64_t, int64_t> upload(int64_t device, std::vector<EncryptedEventQueueItem> queue,
                                      std::vector<EncryptedEvent> missing = {}) {
        return wait(api->updatePersoVaultEvents(vaultId, kFakePersoCode, device, std::move(queue), std::move(missing)));
    }
    // Asks for what lies above lastEventIndex. Indexes start at 0, so -1 asks for the whole log.
    PersoVaultEventsResponse fetch(int64_t device, int64_t lastEventIndex) {
        return wait(api->getPersoVaultEvents(vaultId, kFakePersoCode, device, lastEventIndex));
    }
    void report(int64_t device, int64_t lastEventIndex, std::vector<int64_t> missing) {
        wait(api->updateDeviceSyncStatus(vaultId, kFakePersoCode, device, lastEventIndex, std::move(missing)));
    }
    std::vector<DeviceSyncStatusResponse> statuses(int64_t device) {
        return wait(api->listDeviceSyncStatuses(vaultId, kFakePersoCode, device));
    }

    FakePersonalServer fake;
    std::unique_ptr<TessarynApi> api;
    QString vaultId;
};

TEST_F(FakePersonalServerTest, devicesExchangeEventsAndMissingOnes) {
    // This test does not call createVault; asking for the sync ID with the code is what provides
    // the vault.
    vaultId = wait(api->getVaultSyncID(kFakePersoCode));
    EXPECT_EQ(fake.state().vault(vaultId).syncAuthCode, kFakePersoCode);

    // Appended in tempId order, whatever the order sent; the hook sees the log once it changed.
    std::size_t logSizeSeenByHook = 0;
    fake.whenApplied(kUpdateRoute, [&](const Json&) { logSizeSeenByHook = fake.state().onlyVault().log.size(); });
    // Sent as 1, 0, 2 and stored as 0, 1, 2, so that "a" gets index 0, "b" 1 and "c" 2.
    EXPECT_EQ(upload(1, {{1, "b"}, {0, "a"}, {2, "c"}}), (std::map<int64_t, int64_t>{{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(logSizeSeenByHook, 3u);
    // A tempId has meaning within one upload only: device 2 starts again at 0, and its event lands
    // at index 3, behind the three of device 1.
    EXPECT_EQ(upload(2, {{0, "d"}}), (std::map<int64_t, int64_t>{{0, 3}}));
    FakePersonalServerState& state = fake.state();
    EXPECT_EQ(state.vault(vaultId).payloads(), (std::vector<QString>{"a", "b", "c", "d"}));
    EXPECT_EQ(state.vault(vaultId).log.at(3).deviceIndex, 2);

    // Each device gets what is above its index plus what it reported missing;
    // the others' missing ones come as one sorted union.
    report(2, 3, {1});
    report(3, 3, {2, 1});
    // Nothing lies above index 3, so device 2 gets just the event 1 it reported missing. The
    // others' list comes from device 3, whose {2, 1} is returned sorted.
    PersoVaultEventsResponse forTwo = fetch(2, 3);
    EXPECT_EQ(fakePersoIndexesOf(forTwo), (std::vector<int64_t>{1}));
    EXPECT_EQ(forTwo.otherDevicesMissingEventIndices, (std::vector<int64_t>{1, 2}));
    // Device 1 is up to date and has reported nothing missing, so it gets no events, although
    // other devices lack some.
    EXPECT_TRUE(fetch(1, 3).events.empty());
    EXPECT_EQ(fakePersoIndexesOf(fetch(1, 0)), (std::vector<int64_t>{1, 2, 3}));
    // With -1 the events 1 and 2 that device 3 reported missing are already in the range, and they
    // are not served a second time. Its own missing events are left out of the others' list, which
    // leaves the 1 of device 2.
    const PersoVaultEventsResponse forThree = fetch(3, -1);
    EXPECT_EQ(fakePersoPayloadsOf(forThree), (std::vector<QString>{"a", "b", "c", "d"}));
    EXPECT_EQ(forThree.otherDevicesMissingEventIndices, (std::vector<int64_t>{1}));

    // A re-upload replaces the payload held; an index the log lacks is only noted.
    EXPECT_TRUE(upload(1, {}, {{1, "b-again"}, {9, "nowhere"}}).empty());
    // The event keeps its place in the log and just its payload changes. The empty queue of that
    // upload gives an empty map.
    EXPECT_EQ(state.vault(vaultId).log.at(1).encryptedData, QStringLiteral("b-again"));
    EXPECT_EQ(state.vault(vaultId).log.at(1).replacements, 1);
    EXPECT_EQ(state.vault(vaultId).unknownMissingEventUploads, (std::vector<int64_t>{9}));
    // Device 2 has not reported again, so index 1 still counts as missing for it and is served
    // once more, now with the new payload.
    EXPECT_EQ(fakePersoPayloadsOf(fetch(2, 3)), (std::vector<QString>{"b-again"}));

    // This call names no device, so neither a last index nor missing events narrow it: the whole
    // log comes back.
    const std::vector<ServerEventResponse> all = wait(api->getAllPersoVaultEvents(vaultId, kFakePersoCode));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].encryptedData, QStringLiteral("d"));
    EXPECT_TRUE(state.badRequests.empty());
}

TEST_F(FakePersonalServerTest, statusesAndRevocation) {
    FakePersonalServerState& state = fake.state();
    vaultId = state.createVault(kFakePersoCode);
    // The fake takes its dates from state.clock and not from the system time. The test moves it by
    // whole minutes and can therefore compare dates exactly.
    const QDateTime start = state.clock;
    // The fake stores the index as reported: 5 is accepted although the log of this vault is
    // empty.
    report(1, 5, {});
    state.clock = start.addSecs(60);
    report(2, 3, {2});
    state.clock = start.addSecs(120);

    std::vector<DeviceSyncStatusResponse> listed = statuses(1);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].deviceIndex, 1);
    EXPECT_EQ(listed[0].appVersion, QStringLiteral("7.3.1"));
    EXPECT_EQ(listed[0].lastEventIndex, 5);
    EXPECT_EQ(listed[0].createdAt, fakePersoDate(start));
    EXPECT_EQ(listed[0].activeAt, fakePersoDate(start.addSecs(120)));  // the listing is a call too
    EXPECT_EQ(listed[1].deviceIndex, 2);
    EXPECT_EQ(listed[1].missingEventIndices, (std::vector<int64_t>{2}));
    EXPECT_EQ(listed[1].createdAt, fakePersoDate(start.addSecs(60)));

    // The calling device comes first and the one to revoke second, so here device 1 revokes device
    // 2.
    wait(api->revokeDevice(vaultId, kFakePersoCode, 1, 2));
    // A revoked device stays in the fake's model with a flag set and is merely left out of the
    // listing. That is how its later calls can be told from those of an unknown device.
    EXPECT_TRUE(state.vault(vaultId).devices.at(2).revoked);
    listed = statuses(1);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].deviceIndex, 1);
    // The revoked device is refused everywhere; what it missed is no longer asked for.
    EXPECT_THROW(fetch(2, 3), PersoDeviceRevokedException);
    EXPECT_THROW(report(2, 3, {}), PersoDeviceRevokedException);
    // With the numbers turned round, the revoked device 2 tries to revoke device 1 and is refused
    // like any other caller that was revoked.
    EXPECT_THROW(wait(api->revokeDevice(vaultId, kFakePersoCode, 2, 1)), PersoDeviceRevokedException);
    // Device 2 had reported event 2 as missing. If its report still counted, this list would hold
    // 2.
    EXPECT_TRUE(fetch(1, 5).otherDevicesMissingEventIndices.empty());
}

TEST_F(FakePersonalServerTest, refusesUnknownVaultsAndWrongCodesAndNotesAcknowledgements) {
    vaultId = fake.state().createVault(kFakePersoCode);
    // A wrong code and an unknown vault both reach the caller as UnexpectedApiResult, so the
    // client does not tell these two refusals apart.
    EXPECT_THROW(wait(api->getPersoVaultEvents(vaultId, QStringLiteral("wrong"), 1, -1)), UnexpectedApiResult);
    EXPECT_THROW(wait(api->getAllPersoVaultEvents(QStringLiteral("perso-vault-404"), kFakePersoCode)),
                 UnexpectedApiResult);
    EXPECT_THROW(wait(api->revokeDevice(vaultId, QStringLiteral("wrong"), 1, 2)), UnexpectedApiResult);
    // Calls with a wrong code leave no device entry behind, so a refused request does not register
    // its sender.
    EXPECT_TRUE(fake.state().vault(vaultId).devices.empty());

    const PersoVaultServerAccess access{vaultId, kFakePersoCode, 1};
    wait(api->acknowledgeSharedVaultRevocation(access, QStringLiteral("shared-7")));
    EXPECT_EQ(fake.state().vault(vaultId).acknowledgedSharedVaultRevocations, (std::vector<QString>{"shared-7"}));
    const PersoVaultServerAccess wrongCode{vaultId, QStringLiteral("wrong"), 1};
    EXPECT_THROW(wait(api->acknowledgeSharedVaultRevocation(wrongCode, QStringLiteral("shared-8"))),
                 UnexpectedApiResult);
    // Still one entry: the acknowledgement for "shared-8" was refused and left no trace.
    EXPECT_EQ(fake.state().vault(vaultId).acknowledgedSharedVaultRevocations.size(), 1u);
    EXPECT_TRUE(fake.state().badRequests.empty());
}

// ---- the faults, each through the client ----------------------------------------------

using FakePersoCall = std::function<QCoro::Task<>(const TessarynApi&, QString vaultId)>;
using FakePersoExpectation = bool (*)(const std::exception_ptr&);

// True if the call failed with E or a class derived from it. Null means that the call succeeded,
// and it must be handled first because rethrowing a null pointer is undefined. Each instance is a
// plain function whose address fits into a row of the table.
template <class E>
bool fakePersoFailsWith(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool fakePersoSucceeds(const std::exception_ptr& error) { return !error; }

// Used as the message of a failed check. typeid on the caught reference names the actual class of
// the exception, not std::exception.
std::string fakePersoDescription(const std::exception_ptr& error) {
    if (!error) return "success";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return typeid(e).name() + std::string(": ") + e.what();
    } catch (...) {
        return "non-standard error";
    }
}

// One fault and what must come of it: arrange scripts the fault, call makes the request through
// the client, and expected judges the resulting exception, which is null on success. The log size
// tells whether the server stored the events: 2 means that it did not, 4 that both uploaded events
// were added.
struct FakePersoFaultRow {
    const char* name;
    std::function<void(FakePersonalServer&)> arrange;
    FakePersoCall call;
    FakePersoExpectation expected;
    std::size_t logSizeAfter;  // the vault holds two events before the call
};

// GoogleTest finds this function by argument type and prints the row's name; otherwise it would
// show the raw bytes of the struct.
void PrintTo(const FakePersoFaultRow& row, std::ostream* os) { *os << row.name; }

// Device 1 uploads two events.
QCoro::Task<> fakePersoUploadTwo(const TessarynApi& api, QString vaultId) {
    // The coroutine holds its own copy of vaultId but only a reference to the api, so the api must
    // outlive the task. The test keeps to this by waiting for the task while the fixture is alive.
    auto task = api.updatePersoVaultEvents(vaultId, kFakePersoCode, 1, {{0, "x"}, {1, "y"}}, {});
    const std::map<int64_t, int64_t> map = co_await std::move(task);
    EXPECT_EQ(map.size(), 2u);
    // ASSERT macros contain a plain return, which a coroutine does not allow, so an if guards the
    // lookups instead. at() would throw on a missing key and hide the failed size check.
    if (map.size() == 2) {
        // Compares the two indexes with each other, because the first one depends on what the log
        // already holds: after two events the uploads get 2 and 3.
        EXPECT_EQ(map.at(1), map.at(0) + 1);
    }
}

// Device 1 fetches everything; the indexes it gets.
QCoro::Task<std::vector<int64_t>> fakePersoFetchIndexes(const TessarynApi& api, QString vaultId, int64_t device = 1) {
    auto task = api.getPersoVaultEvents(vaultId, kFakePersoCode, device, -1);
    const PersoVaultEventsResponse response = co_await std::move(task);
    co_return fakePersoIndexesOf(response);
}

std::vector<FakePersoFaultRow> fakePersoFaultRows() {
    // The rows that upload come first, many of them in pairs: the same fault before the effect
    // leaves 2 events, after it 4. A client error therefore does not prove that nothing was
    // stored. Rows without a timing, such as noAnswer and the delays, also end with 4, so the fake
    // applies the request there before it holds back the answer. The faulty maps spoil just the
    // answer. A reordered map is still correct, because its keys and values belong together, and
    // so it has to succeed.
    return {
        {"serverErrorBeforeEffect",
         [](FakePersonalServer& f) { f.serverErrorNext(kUpdateRoute, FaultTiming::beforeEffect); },
         fakePersoUploadTwo, &fakePersoFailsWith<ServerInternalErrorException>, 2},
        {"serverErrorAfterEffect",
         [](FakePersonalServer& f) { f.serverErrorNext(kUpdateRoute, FaultTiming::afterEffect); },
         fakePersoUploadTwo, &fakePersoFailsWith<ServerInternalErrorException>, 4},
        {"htmlPageBeforeEffect", [](FakePersonalServer& f) { f.htmlPageNext(kUpdateRoute, FaultTiming::beforeEffect); },
         fakePersoUploadTwo, &fakePersoFailsWith<ServerInternalErrorException>, 2},
        {"htmlPageAfterEffect", [](FakePersonalServer& f) { f.htmlPageNext(kUpdateRoute, FaultTiming::afterEffect); },
         fakePersoUploadTwo, &fakePersoFailsWith<ServerInternalErrorException>, 4},
        // A connection lost once the request went out fails the call: the
        // request is never sent again, the events are stored once at most.
        {"connectionDroppedAfterEffect", [](FakePersonalServer& f) { f.dropConnectionAfterEffectNext(kUpdateRoute); },
         fakePersoUploadTwo, &fakePersoFailsWith<ServerUnreachableError>, 4},
        {"connectionResetBeforeEffect",
         [](FakePersonalServer& f) { f.resetConnectionNext(kUpdateRoute, FaultTiming::beforeEffect); },
         fakePersoUploadTwo, &fakePersoFailsWith<ServerUnreachableError>, 2},
        {"connectionResetAfterEffect",
         [](FakePersonalServer& f) { f.resetConnectionNext(kUpdateRoute, FaultTiming::afterEffect); },
         fakePersoUploadTwo, &fakePersoFailsWith<ServerUnreachableError>, 4},
        {"noAnswer", [](FakePersonalServer& f) { f.noAnswerNext(kUpdateRoute); }, fakePersoUploadTwo,
         &fakePersoFailsWith<InactivityTimeoutError>, 4},
        {"delayWithinTimeOut",
         [](FakePersonalServer& f) { f.delayNext(kUpdateRoute, std::chrono::milliseconds(100)); },
         fakePersoUploadTwo, &fakePersoSucceeds, 4},
        {"delayBeyondTimeOut", [](FakePersonalServer& f) { f.delayNext(kUpdateRoute, kFakePersoInactivity * 5); },
         fakePersoUploadTwo, &fakePersoFailsWith<InactivityTimeoutError>, 4},
        {"shortMap", [](FakePersonalServer& f) { f.insertedMapFaultNext(InsertedMapFault::shortMap); },
         fakePersoUploadTwo, &fakePersoFailsWith<IncompleteServerUpdateException>, 4},
        {"wrongKeyedMap", [](FakePersonalServer& f) { f.insertedMapFaultNext(InsertedMapFault::wrongKey); },
         fakePersoUploadTwo, &fakePersoFailsWith<UnexpectedApiResult>, 4},
        {"duplicateValueMap", [](FakePersonalServer& f) { f.insertedMapFaultNext(InsertedMapFault::duplicateValue); },
         fakePersoUploadTwo, &fakePersoFailsWith<UnexpectedApiResult>, 4},
        {"reorderedMap", [](FakePersonalServer& f) { f.insertedMapFaultNext(InsertedMapFault::reordered); },
         fakePersoUploadTwo, &fakePersoSucceeds, 4},
        {"deviceRevoked", [](FakePersonalServer& f) { f.deviceRevokedNext(kUpdateRoute); }, fakePersoUploadTwo,
         &fakePersoFailsWith<PersoDeviceRevokedException>, 2},
        {"eventServedTwice", [](FakePersonalServer& f) { f.serveTwiceNext(0); },
         [](const TessarynApi& api, QString vaultId) -> QCoro::Task<> {
             // The client passes the repeated event on as it came; dropping duplicates is left to
             // its caller.
             auto task = fakePersoFetchIndexes(api, vaultId);
             const std::vector<int64_t> indexes = co_await std::move(task);
             EXPECT_EQ(indexes, (std::vector<int64_t>{0, 0, 1}));
         },
         &fakePersoSucceeds, 2},
        {"eventServedAtNewIndex", [](FakePersonalServer& f) { f.serveAlsoAtNext(0, 7); },
         [](const TessarynApi& api, QString vaultId) -> QCoro::Task<> {
             // The event at index 0 is also served under index 7, directly after the original. The
             // order 0, 7, 1 shows that the client does not sort by index, and the equal payloads
             // show that it is the same event.
             auto task = api.getPersoVaultEvents(vaultId, kFakePersoCode, 1, -1);
             const PersoVaultEventsResponse response = co_await std::move(task);
             EXPECT_EQ(fakePersoIndexesOf(response), (std::vector<int64_t>{0, 7, 1}));
             EXPECT_EQ(fakePersoPayloadsOf(response), (std::vector<QString>{"a", "a", "b"}));
         },
         &fakePersoSucceeds, 2},
        {"garbageForOneDevice", [](FakePersonalServer& f) { f.garbleNext(1, 1); },
         [](const TessarynApi& api, QString vaultId) -> QCoro::Task<> {
             // Device 2 asks first and must get both events intact: the fault is bound to device
             // 1, and a call by another device does not use it up.
             auto forOther = api.getPersoVaultEvents(vaultId, kFakePersoCode, 2, -1);
             const PersoVaultEventsResponse other = co_await std::move(forOther);
             EXPECT_EQ(fakePersoPayloadsOf(other), (std::vector<QString>{"a", "b"}));
             auto garbled = api.getPersoVaultEvents(vaultId, kFakePersoCode, 1, -1);
             const PersoVaultEventsResponse garbledResponse = co_await std::move(garbled);
             const std::vector<QString> payloads = fakePersoPayloadsOf(garbledResponse);
             EXPECT_EQ(payloads.size(), 2u);
             // The payloads are read only if both are there, since an index beyond the end would
             // be undefined behaviour and EXPECT_EQ does not stop the run.
             if (payloads.size() == 2) {
                 EXPECT_EQ(payloads[0], QStringLiteral("a"));
                 EXPECT_TRUE(payloads[1].startsWith(QStringLiteral("formatK002-")));
             }
             // The same call again returns the real payload, so the fault changed one answer and
             // not the stored log.
             auto again = api.getPersoVaultEvents(vaultId, kFakePersoCode, 1, -1);
             const PersoVaultEventsResponse clean = co_await std::move(again);
             EXPECT_EQ(fakePersoPayloadsOf(clean), (std::vector<QString>{"a", "b"}));
         },
         &fakePersoSucceeds, 2},
        {"unparseableEventDate", [](FakePersonalServer& f) { f.unparseableCreatedAtNext(kGetRoute); },
         [](const TessarynApi& api, QString vaultId) -> QCoro::Task<> {
             // A single unreadable date fails the whole fetch; the client does not hand over the
             // remaining events. The result is dropped here, since the row is about the exception.
             auto task = fakePersoFetchIndexes(api, vaultId);
             co_await std::move(task);
         },
         &fakePersoFailsWith<JsonFormatError>, 2},
        {"unparseableDateOfWholeLog",
         [](FakePersonalServer& f) { f.unparseableCreatedAtNext(QStringLiteral("get-all-perso-vault-events")); },
         [](const TessarynApi& api, QString vaultId) -> QCoro::Task<> {
             auto task = api.getAllPersoVaultEvents(vaultId, kFakePersoCode);
             co_await std::move(task);
         },
         &fakePersoFailsWith<JsonFormatError>, 2},
        {"unparseableDeviceDate",
         [](FakePersonalServer& f) { f.unparseableCreatedAtNext(QStringLiteral("get-device-sync-statuses")); },
         [](const TessarynApi& api, QString vaultId) -> QCoro::Task<> {
             // No device has called before in this row. The listing itself registers device 1,
             // which gives the answer a device entry whose date can be spoiled.
             auto task = api.listDeviceSyncStatuses(vaultId, kFakePersoCode, 1);
             co_await std::move(task);
         },
         &fakePersoFailsWith<JsonFormatError>, 2},
        {"statusReportLost",
         [](FakePersonalServer& f) {
             f.dropConnectionAfterEffectNext(QStringLiteral("update-device-sync-status"));
         },
         [](const TessarynApi& api, QString vaultId) -> QCoro::Task<> {
             // Reports last index 1 and event 0 as missing. The connection drops after the effect,
             // so the client sees a failure although the report was stored; the test body checks
             // this for the row by name.
             auto task = api.updateDeviceSyncStatus(vaultId, kFakePersoCode, 1, 1, {0});
             co_await std::move(task);
         },
         &fakePersoFailsWith<ServerUnreachableError>, 2},
    };
}

// Every row gets a new fixture, and with it its own fake, so no fault or stored event carries over
// from one row to the next.
class FakePersonalServerFaultTest : public FakePersonalServerTest,
                                    public testing::WithParamInterface<FakePersoFaultRow> {};

TEST_P(FakePersonalServerFaultTest, theClientSeesTheFault) {
    const FakePersoFaultRow& row = GetParam();
    vaultId = fake.state().createVault(kFakePersoCode);
    // The two events are put straight into the fake's state, without a request, so they do not
    // count in countOf and do not trigger the fault.
    fake.state().appendEvent(vaultId, QStringLiteral("a"));
    fake.state().appendEvent(vaultId, QStringLiteral("b"));
    row.arrange(fake);

    std::exception_ptr error;
    // wait lets the exception of the task through. It is kept and not judged here, so that the
    // same code serves rows that succeed and rows that fail.
    try {
        wait(row.call(*api, vaultId));
    } catch (...) {
        error = std::current_exception();
    }
    EXPECT_TRUE(row.expected(error)) << fakePersoDescription(error);
    // The log size and the request counts have to be checked before the second attempt below,
    // which may add events and sends a further request.
    EXPECT_EQ(fake.state().vault(vaultId).log.size(), row.logSizeAfter);
    // Whatever the fault, each call went out once.
    EXPECT_LE(fake.countOf(kUpdateRoute), 1u);
    // At most one, not exactly one, because a row calls one of these routes or neither.
    EXPECT_LE(fake.countOf(QStringLiteral("update-device-sync-status")), 1u);
    EXPECT_TRUE(fake.state().badRequests.empty());
    // The client saw a failure, yet the missing event 0 reached the server's record of device 1.
    if (std::string(row.name) == "statusReportLost") {
        EXPECT_EQ(fake.state().vault(vaultId).devices.at(1).missingEventIds, (std::vector<int64_t>{0}));
    }

    // The fault is used up: the same call now goes through.
    if (!fakePersoSucceeds(error)) {
        // Rows that succeeded are not repeated. For the others the second call must end without an
        // exception, which shows that the fault applied to one request and that the client still
        // works after the failure.
        std::exception_ptr second;
        try {
            wait(row.call(*api, vaultId));
        } catch (...) {
            second = std::current_exception();
        }
        EXPECT_FALSE(second) << fakePersoDescription(second);
    }
}

// The row names become part of the test names, so they must be unique and consist of letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Faults, FakePersonalServerFaultTest, testing::ValuesIn(fakePersoFaultRows()),
                         [](const testing::TestParamInfo<FakePersoFaultRow>& info) { return info.param.name; });

}  // namespace
