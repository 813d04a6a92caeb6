// The synchronisation of a personal shared vault against the fake personal
// server: what is fetched, settled, uploaded, written and reported, and the
// drop of a shared vault the user lost.

#include "business_logic/stories/perso_vault/PersoSharingTestFixture.h"

#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/stories/perso_vault/PersoSyncQueueRules.h"


using namespace sharingtest;

namespace {

// The id under which the vault knows the shared vault, distinct from the id the server gives it.
// Tests that open further shared vaults use 1_50 and up to stay clear of it.
const QString kSyncTestElId = QStringLiteral("1_40");

// A client engine and its shared vault run against a fake server held in the same process. Tests
// put events on the server with plant or in the queue with addEvent, call sync(), then compare the
// places that must agree: the content in memory, the encrypted file, the server's log and the
// requests it received.
class PersoSharedVaultSyncTest : public SharingTest {
protected:
    // The order matters: the base class prepares the fake server, the shared vault is created for
    // an existing vault, and the engine must be there before the shared vault can be opened in it.
    void SetUp() override {
        SharingTest::SetUp();
        vaultId = fake.state().createVault(kSyncCode);
        sharedId = sharing.createSharedVault(vaultId);
        owner = member(1, vaultId);
        vault = open(owner, kSyncTestElId, sharedId);
    }

    // The result is true when the shared vault turned out to be lost and was dropped, and false
    // after an ordinary synchronisation.
    bool sync() { return runTask(vault->synchronizeSharedVault()); }
    // A payload stored by the server at that index.
    void plant(int64_t index, const QString& payload) {
        // Writes straight into the server's log and replaces what the index held. The payload is
        // stored as given, so the caller encrypts it and can also plant one that will not decrypt.
        sharing.sharedVault(sharedId).log[index] = testsupport::FakePersoEvent{payload, fake.state().clock, 2, 0};
    }

    QString vaultId;
    QString sharedId;
    std::shared_ptr<PersoVaultEngine> owner;
    // The same object the engine works on: an event applied through the owner shows up in this
    // content.
    PersoSharedVaultOrchestratorPtr vault;
};

// The password is built from the id, so accounts with different ids differ in content and two
// calls with one id give equal events.
TessarynEvent sharedAccount(const QString& id) { return account(id, QStringLiteral("pw-") + id, QStringLiteral("1_1_0")); }

}  // namespace

TEST_F(PersoSharedVaultSyncTest, AnEmptyLogFetchesFromMinusOneUploadsNothingAndReportsNoMissingIndex) {
    EXPECT_FALSE(sync());
    ASSERT_EQ(fake.countOf(kSharedGetRoute), 1u);
    const Json fetch = fake.bodiesOf(kSharedGetRoute).front();
    // The request names the last index held, and -1 stands for an empty log, so the server answers
    // from index 0.
    EXPECT_EQ(fetch["lastSharedEventIndex"], -1);
    EXPECT_EQ(fetch["sharedVaultId"], sharedId.toStdString());
    EXPECT_EQ(fetch["vaultId"], vaultId.toStdString());
    // An empty queue causes no upload request at all, not an upload of an empty list.
    EXPECT_EQ(fake.countOf(kSharedUpdateRoute), 0u);
    const Json status = fake.bodiesOf(kSharedStatusRoute).back();
    EXPECT_EQ(status["lastEventIndex"], -1);
    // With nothing held there is no index below the last one, so the list is empty but still sent.
    EXPECT_EQ(status["missingEventIds"], Json::array());
    // The file is written even when nothing was received or queued.
    EXPECT_TRUE(sharedFileOf(vault).has_value());
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(PersoSharedVaultSyncTest, AnUndecryptableEventIsLeftOutAndItsIndexReportedMissing) {
    plant(0, encryptedShared(sharedAccount(QStringLiteral("1_1_1"))));
    plant(1, encryptedShared(sharedAccount(QStringLiteral("1_1_2"))));
    // Index 2 is under another key.
    plant(2, TessarynCryptographyV2::encryptWithSecretKey(
                 QString::fromStdString(sharedAccount(QStringLiteral("1_1_3")).toJson().dump()), QByteArray(32, '\x09')));
    // A readable event after the bad one must still be taken in: one undecryptable payload does
    // not stop the rest of the answer.
    plant(3, encryptedShared(sharedAccount(QStringLiteral("1_1_4"))));
    EXPECT_FALSE(sync());
    EXPECT_EQ(vault->content().eventList.size(), 3u);
    EXPECT_FALSE(vault->content().eventList.contains(2));
    Json status = fake.bodiesOf(kSharedStatusRoute).back();
    EXPECT_EQ(status["lastEventIndex"], 3);
    // The last index is 3 and the log holds 0, 1 and 3, so the missing one is 2.
    EXPECT_EQ(status["missingEventIds"], Json::array({2}));
    EXPECT_EQ(sharedFileOf(vault)->eventList.size(), 3u);
    ASSERT_EQ(reportsUnder(kSharedContext), 1u);

    // Served again as this device's missing index: still left out, not reported again.
    EXPECT_FALSE(sync());
    // The fetch still starts after 3. The gap does not pull it back to 1, which would serve index
    // 3 a second time.
    EXPECT_EQ(fake.bodiesOf(kSharedGetRoute).back()["lastSharedEventIndex"], 3);
    EXPECT_FALSE(vault->content().eventList.contains(2));
    EXPECT_EQ(reportsUnder(kSharedContext), 1u);
    EXPECT_EQ(fake.bodiesOf(kSharedStatusRoute).back()["missingEventIds"], Json::array({2}));

    // Another member uploads it again under the right key: it comes in.
    sharing.sharedVault(sharedId).log[2].encryptedData = encryptedShared(sharedAccount(QStringLiteral("1_1_3")));
    EXPECT_FALSE(sync());
    // The late event fills its own index 2, after which 0 to 3 are complete and the missing list
    // empties.
    EXPECT_EQ(vault->content().eventList.size(), 4u);
    EXPECT_EQ(fake.bodiesOf(kSharedStatusRoute).back()["missingEventIds"], Json::array());
}

// D8: a map naming an index the log already held is refused; the queue is kept.
TEST_F(PersoSharedVaultSyncTest, AMapOverwritingAHeldEventIsRefusedAndTheQueueKept) {
    plant(0, encryptedShared(sharedAccount(QStringLiteral("1_1_1"))));
    const TessarynEvent queued = sharedAccount(QStringLiteral("1_1_2"));
    vault->addEvent(queued);
    // The map gives, for a position in the uploaded queue, the log index it was stored under. The
    // altered answer claims index 0 for the queued event, where the log already holds 1_1_1.
    fake.rewriteNext(kSharedUpdateRoute, [](const Json&, Json& answer) {
        answer["insertedEventIdsMap"]["0"] = 0;
        return true;
    });
    expectFailure<IncompleteServerUpdateException>([this]() -> QCoro::Task<> {
        auto syncing = vault->synchronizeSharedVault();
        co_await std::move(syncing);
    }());
    // Accepting the map would put 1_1_2 in the place of 1_1_1 and empty the queue. Instead the
    // held event stays and the queued one waits for another synchronisation.
    EXPECT_EQ(vault->content().eventQueue, std::vector<TessarynEvent>{queued});
    EXPECT_EQ(vault->content().eventList.at(0), sharedAccount(QStringLiteral("1_1_1")));
}

// D8, as for the vault's own log: an answer that serves an index beyond the
// events it served after the held log (the server numbers a log from 0
// without a gap), or one index with two payloads, is refused whole: a typed
// error, nothing stored, the queue kept on disk, nothing uploaded.
TEST_F(PersoSharedVaultSyncTest, AnAnswerWithAnIndexBeyondTheEventsServedIsRefusedAndNothingIsStored) {
    // serverLog lists the indexes to fill on the server. fault is optional and distorts the next
    // fetch; the first case needs none, because its log has the gap already.
    struct Case {
        const char* name;
        std::vector<int64_t> serverLog;
        std::function<void(const QString& sharedVaultId)> fault;
    };
    // The held log is empty in these cases. Three events served can then reach index 2 at most, so
    // 0, 1, 3 is refused for its 3.
    const std::vector<Case> cases{
        {"a gap in the served log", {0, 1, 3}, {}},
        {"an event also served beyond the log", {0, 1},
         [this](const QString&) { fake.serveAlsoAtNext(1, 3, 1, kSharedGetRoute); }},
        {"an index served twice with different payloads", {0, 1},
         [this](const QString&) { fake.serveAlsoAtNext(1, 0, 1, kSharedGetRoute); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new shared vault for each case, so that nothing a refused answer left behind can
        // influence the next one.
        const QString id = sharing.createSharedVault(vaultId);
        for (int64_t index : c.serverLog) {
            // The index is part of the element id, so no two planted payloads are equal. The case
            // of one index with different payloads depends on this.
            sharing.sharedVault(id).log[index] = testsupport::FakePersoEvent{
                encryptedShared(sharedAccount(QStringLiteral("1_2_%1").arg(index))), fake.state().clock, 2, 0};
        }
        const PersoSharedVaultOrchestratorPtr other = open(owner, QStringLiteral("1_5%1").arg(n++), id);
        const TessarynEvent queued = sharedAccount(QStringLiteral("1_1_9"));
        // With something in the queue, an upload would normally follow the fetch, so its absence
        // shows that the refusal ended the synchronisation.
        other->addEvent(queued);
        if (c.fault) c.fault(id);
        // Reports add up over the cases, so the count is compared with the one taken just before.
        const std::size_t reportsBefore = reportsUnder(kSharedContext);
        expectFailure<UnexpectedApiResult>([other]() -> QCoro::Task<> {
            auto syncing = other->synchronizeSharedVault();
            co_await std::move(syncing);
        }());
        EXPECT_EQ(reportsUnder(kSharedContext), reportsBefore + 1);
        // Indexes 0 and 1 were valid on their own but are not kept either: the answer is taken
        // whole or not at all.
        EXPECT_TRUE(other->content().eventList.empty());
        EXPECT_EQ(other->content().eventQueue, std::vector<TessarynEvent>{queued});
        ASSERT_TRUE(sharedFileOf(other).has_value());
        EXPECT_TRUE(sharedFileOf(other)->eventList.empty());
        EXPECT_EQ(sharedFileOf(other)->eventQueue, std::vector<TessarynEvent>{queued});
        EXPECT_EQ(sharing.sharedVault(id).log.size(), c.serverLog.size());
    }
    EXPECT_EQ(fake.countOf(kSharedUpdateRoute), 0u);
}

TEST_F(PersoSharedVaultSyncTest, AMapShorterThanTheQueueFailsKeepsTheQueueAndWritesIt) {
    const std::vector<TessarynEvent> queued{sharedAccount(QStringLiteral("1_1_1")), sharedAccount(QStringLiteral("1_1_2")),
                                            sharedAccount(QStringLiteral("1_1_3"))};
    for (const TessarynEvent& event : queued) vault->addEvent(event);
    // The server has stored the three events by now, but its answer confirms positions 0 and 1 and
    // says nothing of 2.
    fake.rewriteNext(kSharedUpdateRoute, [](const Json&, Json& answer) {
        Json& map = answer["insertedEventIdsMap"];
        map.erase("2");
        return true;
    });
    expectFailure<IncompleteServerUpdateException>([this]() -> QCoro::Task<> {
        auto syncing = vault->synchronizeSharedVault();
        co_await std::move(syncing);
    }());
    // The two confirmed events stay queued as well. Moving them to the log would settle the queue
    // in part on an answer already known to be incomplete.
    EXPECT_EQ(vault->content().eventQueue, queued);
    EXPECT_TRUE(vault->content().eventList.empty());
    EXPECT_EQ(sharedFileOf(vault)->eventQueue, queued);
    EXPECT_EQ(reportsUnder(kSharedContext), 1u);
    // The failure ends the synchronisation before the status is sent, so the server is not told of
    // a state the client did not reach.
    EXPECT_EQ(fake.countOf(kSharedStatusRoute), 0u);
}

// Each case: the queue before, the server's event, the queue after.
TEST_F(PersoSharedVaultSyncTest, TheServersEditSettlesOlderQueuedEditsOfTheSameKindAndElementOnly) {
    const QString e = QStringLiteral("1_1_7");
    const QString other = QStringLiteral("1_1_8");
    // Builds a name edit dated 10:00 plus the given minutes, so the cases differ by date alone
    // where that is what they test.
    const auto name = [](const QString& id, const char* text, int minute) -> TessarynEvent {
        return InternetAccountNameEditionEvent{id, QString::fromUtf8(text), syncTestAt(10, minute)};
    };
    const TessarynEvent login = InternetAccountLoginEditionEvent{e, QStringLiteral("me"), syncTestAt(10, 0)};
    const TessarynEvent otherName = name(other, "other", 0);
    const TessarynEvent olderPassword = InternetAccountPasswordEditionEvent{e, QStringLiteral("old"), syncTestAt(10, 0)};
    const TessarynEvent code = SecureCodeNameEditionEvent{QStringLiteral("1_1_9"), QStringLiteral("mine"), syncTestAt(10, 0)};
    struct Case {
        const char* title;
        std::vector<TessarynEvent> queue;
        TessarynEvent server;
        std::vector<TessarynEvent> kept;
    };
    // A queued edit goes only if it is strictly older: 10:00 loses to 10:05, while 10:05 and 10:10
    // stay. An event equal to the server's goes whatever its date, with its repeats. A password
    // edit is outside the conflict kinds, so the one of 10:00 survives the server's of 10:05.
    const std::vector<Case> cases{
        {"10:00 against 10:05 is dropped; other elements and fields stay",
         {otherName, name(e, "mine", 0), login},
         name(e, "server", 5),
         {otherName, login}},
        {"the same date stays", {name(e, "mine", 5)}, name(e, "server", 5), {name(e, "mine", 5)}},
        {"a later date stays", {name(e, "mine", 10)}, name(e, "server", 5), {name(e, "mine", 10)}},
        {"an older code name is dropped",
         {code},
         SecureCodeNameEditionEvent{QStringLiteral("1_1_9"), QStringLiteral("server"), syncTestAt(10, 5)},
         {}},
        {"two queued events equal to the server's are both removed", {login, otherName, login}, login, {otherName}},
        {"an older password edit stays",
         {olderPassword},
         InternetAccountPasswordEditionEvent{e, QStringLiteral("new"), syncTestAt(10, 5)},
         {olderPassword}},
    };
    // The cases share one log, so each plants its event at the next index. A jump would be refused
    // as a gap.
    int64_t serverIndex = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Replaces the whole queue, because the failed upload of the previous case left its events
        // there.
        vault->content().eventQueue = c.queue;
        plant(serverIndex, encryptedShared(c.server));
        // The upload fails before the server stores anything. The queue left by the rules can then
        // be inspected, and no uploaded event takes the index the next case plants at. With an
        // empty queue there is no upload to fail.
        if (!c.kept.empty()) fake.serverErrorNext(kSharedUpdateRoute, FaultTiming::beforeEffect);
        // The set fault may end the synchronisation with an exception. The checks below judge the
        // result either way.
        try {
            sync();
        } catch (const std::exception&) {
        }
        // What the rules left is what was uploaded (the upload failed, the queue stays).
        EXPECT_EQ(vault->content().eventQueue, c.kept);
        EXPECT_EQ(vault->content().eventList.at(serverIndex), c.server);
        // When nothing is kept no request goes out, and the last body would belong to an earlier
        // case.
        if (!c.kept.empty()) {
            EXPECT_EQ(fake.bodiesOf(kSharedUpdateRoute).back()["encryptedEventsQueue"].size(), c.kept.size());
        }
        ++serverIndex;
    }
}

// The kinds are the device synchronisation's table (PersoSyncQueueRulesTest pins its 25 tags).
TEST_F(PersoSharedVaultSyncTest, TheSharedRuleUsesTheDeviceTable) {
    EXPECT_TRUE(PersoSyncQueueRules::isEditionConflictKind(InternetAccountNameEditionEvent::tag));
    EXPECT_FALSE(PersoSyncQueueRules::isEditionConflictKind(InternetAccountPasswordEditionEvent::tag));
    const QString e = QStringLiteral("1_1_7");
    vault->addEvent(InternetAccountNameEditionEvent{e, QStringLiteral("a"), syncTestAt(10, 0)});
    vault->addEvent(InternetAccountPasswordEditionEvent{e, QStringLiteral("b"), syncTestAt(10, 0)});
    // Both calls give the server's date, 10:05, against edits queued at 10:00. The name edit is
    // dropped; the password edit is just as old but its kind is not in the table, so that call
    // changes nothing.
    vault->_resolveSharedVaultEditionConflicts(InternetAccountNameEditionEvent::tag, e, syncTestAt(10, 5));
    vault->_resolveSharedVaultEditionConflicts(InternetAccountPasswordEditionEvent::tag, e, syncTestAt(10, 5));
    ASSERT_EQ(vault->content().eventQueue.size(), 1u);
    EXPECT_EQ(vault->content().eventQueue.front().tag(), InternetAccountPasswordEditionEvent::tag);
}

// D7 on the shared log.
TEST_F(PersoSharedVaultSyncTest, AnEventQueuedWhileTheUploadWaitsStaysQueuedAndGoesNextTimeOnce) {
    const TessarynEvent first = sharedAccount(QStringLiteral("1_1_1"));
    const TessarynEvent late = sharedAccount(QStringLiteral("1_1_2"));
    vault->addEvent(first);
    // Holds the answer back long enough to queue another event while the upload is under way.
    fake.delayNext(kSharedUpdateRoute, std::chrono::milliseconds(300));
    auto running = vault->synchronizeSharedVault();
    // Waits until the server has the request, so its list of events is already fixed and the late
    // one cannot be part of it.
    testsupport::spinUntil([&] { return fake.countOf(kSharedUpdateRoute) == 1; });
    vault->addEvent(late);
    EXPECT_FALSE(runTask(std::move(running)));
    // The queue was [first, late] when the answer came, and the answer confirms one event. Only
    // what was sent may leave: clearing the whole queue would lose the late event.
    EXPECT_EQ(vault->content().eventQueue, std::vector<TessarynEvent>{late});
    EXPECT_EQ(sharedFileOf(vault)->eventQueue, std::vector<TessarynEvent>{late});

    EXPECT_FALSE(sync());
    // The second upload carries the late event alone. If the first had stayed queued, it would
    // appear twice in this log.
    EXPECT_EQ(sharedServerEvents(sharedId), (std::vector<TessarynEvent>{first, late}));
    EXPECT_TRUE(vault->content().eventQueue.empty());
}

// The server stores the queued events, then its answer is lost: the upload
// went out once, and the next synchronisation finds the events on the server
// (the duplicate rule) and sends nothing again. The server's log and the
// shared vault's file hold each event exactly once.
TEST_F(PersoSharedVaultSyncTest, AnAnswerLostAfterTheServerStoredTheEventsIsSettledByTheDuplicateRule) {
    struct Case {
        const char* name;
        std::function<void(FakePersonalServer&)> fault;
    };
    // The three faults look different to the client but have one thing in common: the server has
    // stored the events and the client has no answer to prove it.
    const std::vector<Case> cases{
        {"500 after storing", [](FakePersonalServer& f) { f.serverErrorNext(kSharedUpdateRoute, FaultTiming::afterEffect); }},
        {"connection closed after storing", [](FakePersonalServer& f) { f.dropConnectionAfterEffectNext(kSharedUpdateRoute); }},
        {"connection reset after storing",
         [](FakePersonalServer& f) { f.resetConnectionNext(kSharedUpdateRoute, FaultTiming::afterEffect); }},
    };
    std::vector<TessarynEvent> expected;
    // The cases share one shared vault, so each takes two new ids: 1_1_1 and 1_1_2, then 1_1_3 and
    // 1_1_4, then 1_1_5 and 1_1_6. The expected log grows with them.
    int next = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TessarynEvent> events{sharedAccount(QStringLiteral("1_1_%1").arg(next)),
                                                sharedAccount(QStringLiteral("1_1_%1").arg(next + 1))};
        next += 2;
        for (const TessarynEvent& event : events) vault->addEvent(event);
        expected.insert(expected.end(), events.begin(), events.end());
        const std::size_t uploadsBefore = fake.countOf(kSharedUpdateRoute);
        c.fault(fake);
        try {
            sync();
        } catch (const std::exception&) {
        }
        EXPECT_EQ(fake.countOf(kSharedUpdateRoute), uploadsBefore + 1);  // sent once
        EXPECT_EQ(sharedServerEvents(sharedId), expected);               // stored once
        // Without an answer the client cannot tell stored from lost, so the queue has to stay on
        // disk.
        EXPECT_EQ(sharedFileOf(vault)->eventQueue, events);

        // The fetch now brings both events back. They equal the queued ones, which are removed
        // before the upload step, and the empty queue sends nothing.
        sync();
        EXPECT_EQ(fake.countOf(kSharedUpdateRoute), uploadsBefore + 1);  // nothing sent again
        EXPECT_TRUE(vault->content().eventQueue.empty());
        EXPECT_EQ(sharedServerEvents(sharedId), expected);
        const std::optional<RawPersoSharedVaultContent> file = sharedFileOf(vault);
        ASSERT_TRUE(file.has_value());
        EXPECT_TRUE(file->eventQueue.empty());
        std::vector<TessarynEvent> inFile;
        // An event stored under a second index would show up here as an extra entry.
        for (const auto& [index, event] : file->eventList) inFile.push_back(event);
        EXPECT_EQ(inFile, expected);
    }
}

// D3 on the shared log.
TEST_F(PersoSharedVaultSyncTest, TheQueueIsOnDiskBeforeTheServerCanAcceptIt) {
    const TessarynEvent queued = sharedAccount(QStringLiteral("1_1_1"));
    vault->addEvent(queued);
    // Stays empty if the hook never runs, which the check below tells apart from a file with an
    // empty queue.
    std::optional<RawPersoSharedVaultContent> seen;
    // Reads the client's file while the server handles the upload. If the queue were written only
    // after the answer, a crash in between could lose events that were not yet confirmed.
    fake.whenApplied(kSharedUpdateRoute, [&](const Json&) { seen = sharedFileOf(vault); });
    EXPECT_FALSE(sync());
    // The hook refers to a local variable of this test, so it must not outlive it.
    fake.whenApplied(kSharedUpdateRoute, nullptr);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->eventQueue, std::vector<TessarynEvent>{queued});
}

TEST_F(PersoSharedVaultSyncTest, AMissingOrRevokedSharedVaultIsDroppedFromItsVaultAndItsFileDeleted) {
    struct Case {
        const char* title;
        std::function<void(FakePersonalSharing&, const QString&)> loss;
    };
    // The first case removes the shared vault from the server altogether; the second leaves it
    // there and takes away this vault's membership. Both must end in the same drop.
    const std::vector<Case> cases{
        {"shared_vault_missing_error", [](FakePersonalSharing& s, const QString& id) { s.sharedVaults.erase(id); }},
        {"shared_vault_access_revoked",
         [this](FakePersonalSharing& s, const QString& id) { s.removeMember(id, vaultId); }},
    };
    LocalLogger::shared().closeSinks();  // the next line opens this test's log file
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The position in the list gives the last digit, so the ids are 1_50 and 1_51, the ones
        // looked for in the log at the end.
        const QString elId = QStringLiteral("1_5%1").arg(&c - cases.data());
        const QString serverId = sharing.createSharedVault(vaultId);
        PersoSharedVaultOrchestratorPtr lost = open(owner, elId, serverId);
        // An ordinary synchronisation first, so that a file exists whose deletion can be checked.
        EXPECT_FALSE(runTask(lost->synchronizeSharedVault()));
        ASSERT_TRUE(sharedFileOf(lost).has_value());
        const std::size_t reports = m_reporter->reports.size();

        c.loss(sharing, serverId);
        EXPECT_TRUE(runTask(lost->synchronizeSharedVault()));
        // The drop is recorded as an event in the vault's own queue, under the element id.
        EXPECT_EQ(owner->rawContent->eventQueue.back(), TessarynEvent(SharedVaultDropEvent{elId}));
        EXPECT_FALSE(PersoSharedVaultPersistor::hasFile(1, elId));
        // The acknowledgement names the server's id, not the element id used in the drop event.
        EXPECT_EQ(fake.state().vault(vaultId).acknowledgedSharedVaultRevocations.back(), serverId);
        // Losing a shared vault is an expected outcome: it is logged but adds no error report.
        EXPECT_EQ(m_reporter->reports.size(), reports);
    }
    // One line per drop, naming the element id and the cause, never the key.
    LocalLogger::shared().closeSinks();
    const QString log = QString::fromUtf8(readBytes(LocalLogger::fileNameForDate(QDate::currentDate())));
    EXPECT_EQ(log.count(QStringLiteral("Shared vault 1_50 dropped: missing on the server")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Shared vault 1_51 dropped: access revoked")), 1);
    EXPECT_FALSE(log.contains(kSharedKey));
}

TEST_F(PersoSharedVaultSyncTest, ApplyingAnEventQueuesItInTheSharedVaultOnlyAndSynchronisesWhenAsked) {
    // The size of the vault's own queue, compared at the end to show that neither event went into
    // it.
    const std::size_t ownQueue = owner->rawContent->eventQueue.size();
    const TessarynEvent first = sharedAccount(QStringLiteral("1_1_1"));
    // With false the event is only queued, so no request follows and the server does not have it
    // yet.
    runTask(owner->_applySharedEvent(kSyncTestElId, first, false));
    EXPECT_EQ(vault->content().eventQueue, std::vector<TessarynEvent>{first});
    EXPECT_EQ(fake.countOf(kSharedGetRoute), 0u);
    const TessarynEvent second = sharedAccount(QStringLiteral("1_1_2"));
    runTask(owner->_applySharedEvent(kSyncTestElId, second, true));
    // The synchronisation asked for with the second event also uploads the first one, which was
    // waiting, in the order they were applied.
    EXPECT_EQ(sharedServerEvents(sharedId), (std::vector<TessarynEvent>{first, second}));
    EXPECT_EQ(owner->rawContent->eventQueue.size(), ownQueue);
    // An event for an unknown shared vault throws, since it would otherwise be lost without
    // notice. Launching a synchronisation for an unknown id is simply ignored, as the next test
    // shows.
    expectFailure<UnknownSharedVaultException>(owner->_applySharedEvent(QStringLiteral("9_9"), first, true));
}

TEST_F(PersoSharedVaultSyncTest, LaunchingTheSynchroOfAnUnknownIdDoesNothingAndAKnownOneRebuilds) {
    // Earlier calls may have been counted during the set-up, so the checks use the difference.
    const int calls = bridgeCalls();
    runTask(owner->launchSharedVaultSynchro(QStringLiteral("9_9")));
    EXPECT_EQ(fake.countOf(kSharedGetRoute), 0u);
    EXPECT_EQ(bridgeCalls(), calls);
    runTask(owner->launchSharedVaultSynchro(kSyncTestElId));
    EXPECT_EQ(fake.countOf(kSharedGetRoute), 1u);
    // One synchronisation leads to one rebuild call, even though the fetch brought no event.
    EXPECT_EQ(bridgeCalls(), calls + 1);
}
