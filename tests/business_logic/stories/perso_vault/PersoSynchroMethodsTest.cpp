// The device synchronisation, the device statuses and the clean-up of dropped
// shared vaults against the fake personal server: each case checks the vault
// file (decrypted) and what the server holds.

#include "business_logic/stories/perso_vault/PersoSynchroTestFixture.h"

using namespace synchrotest;

// With an empty sync ID the synchronisation has to create the server vault first, then upload the
// queue under the ID it got, and store that ID in memory and in the file. If the ID were not
// written, a reopened vault would look unregistered again.
TEST_F(PersoSynchroTest, AVaultCreatedOfflineRegistersUploadsItsQueueAndWritesTheFile) {
    auto engine = engineOf(1, deviceContent(1, QString(), three()));
    runTask(engine->launchDeviceSynchro());

    // This has to be an ASSERT: the next line dereferences begin(), which is invalid when no vault
    // was created.
    ASSERT_EQ(fake.countOf(QStringLiteral("create-perso-vault")), 1u);
    const QString vaultId = fake.state().vaults.begin()->first;
    EXPECT_EQ(serverEvents(vaultId), three());
    EXPECT_EQ(engine->rawContent->metadata.syncID, vaultId);
    EXPECT_TRUE(engine->rawContent->eventQueue.empty());
    const RawPersoVaultContent file = fileOf();
    EXPECT_EQ(file.metadata.syncID, vaultId);
    EXPECT_TRUE(file.eventQueue.empty());
    EXPECT_EQ(file.eventList.size(), 3u);
    const Json status = fake.bodiesOf(kSyncStatusRoute).back();
    // The three queued events land at indexes 0, 1 and 2, so the last held index is 2 and there is
    // no gap to list.
    EXPECT_EQ(status["lastEventIndex"], 2);
    EXPECT_EQ(status["missingEventIds"], Json::array());
    EXPECT_EQ(fake.countOf(QStringLiteral("get-device-sync-statuses")), 0u);  // no current vault
    EXPECT_EQ(m_reporter->reports.size(), 0u);
}

TEST_F(PersoSynchroTest, NothingQueuedNothingFetchedSendsNoUploadAndWritesNothing) {
    // The vault is put straight into the fake's state, so no creation request is counted, and the
    // device content already carries its ID.
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId));
    runTask(engine->launchDeviceSynchro());
    EXPECT_EQ(fake.countOf(kSyncUpdateRoute), 0u);
    EXPECT_EQ(fake.countOf(kSyncStatusRoute), 1u);
    // The file is skipped when the content did not change. This also shows that engineOf writes no
    // file itself, so in the other cases a file read back comes from the synchronisation or from a
    // later step of the test.
    EXPECT_FALSE(hasFile());
    // Indexes start at 0, so an empty log is reported as -1, which keeps "last index + 1" equal to
    // the first index to fetch.
    EXPECT_EQ(fake.bodiesOf(kSyncStatusRoute).back()["lastEventIndex"], -1);
}

// T1: the server fails before storing anything.
TEST_F(PersoSynchroTest, AServerErrorBeforeTheUploadKeepsTheWholeQueueOnDiskAndTheNextSyncSendsItOnce) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId, three()));
    // The fault is used up by one request, which is why the second launch further down succeeds
    // without anything being reset.
    fake.serverErrorNext(kSyncUpdateRoute, FaultTiming::beforeEffect);
    expectFailure<ServerInternalErrorException>(engine->launchDeviceSynchro());
    EXPECT_EQ(reportsUnder(kSyncContext), 1u);
    // The failure path writes the file too. Without that write the three edits would exist in
    // memory alone and be lost if the application closed before the next synchronisation.
    EXPECT_EQ(fileOf().eventQueue, three());
    EXPECT_TRUE(fake.state().vault(vaultId).log.empty());

    runTask(engine->launchDeviceSynchro());
    EXPECT_EQ(serverEvents(vaultId), three());
    EXPECT_TRUE(fileOf().eventQueue.empty());
}

// T2: the server stores the events, then its answer is lost. The upload went
// out once; the next sync finds the events on the server (the duplicate rule)
// and sends nothing again: the server's log and the vault file hold each
// event exactly once.
TEST_F(PersoSynchroTest, AnAnswerLostAfterTheServerStoredTheEventsIsSettledByTheDuplicateRule) {
    struct Case {
        const char* name;
        std::function<void(FakePersonalServer&)> fault;
    };
    // The client sees three different failures, but in each case the server already holds the
    // events. The expected outcome is therefore the same and one loop body serves the whole table.
    const std::vector<Case> cases{
        {"500 after storing", [](FakePersonalServer& f) { f.serverErrorNext(kSyncUpdateRoute, FaultTiming::afterEffect); }},
        {"connection closed after storing", [](FakePersonalServer& f) { f.dropConnectionAfterEffectNext(kSyncUpdateRoute); }},
        {"connection reset after storing",
         [](FakePersonalServer& f) { f.resetConnectionNext(kSyncUpdateRoute, FaultTiming::afterEffect); }},
    };
    // A new index per case gives each one its own vault file. The fake is shared by the cases, so
    // its request counts keep growing and have to be compared with a value taken beforehand.
    int64_t vaultIndex = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString vaultId = fake.state().createVault(kSyncCode);
        auto engine = engineOf(vaultIndex, deviceContent(1, vaultId, three()));
        const std::size_t uploadsBefore = fake.countOf(kSyncUpdateRoute);
        c.fault(fake);
        try {
            runTask(engine->launchDeviceSynchro());
            // ADD_FAILURE records the failure without throwing, so the catch below cannot swallow
            // it. The catch is broad because the exception type differs with the fault and is not
            // what this case is about.
            ADD_FAILURE() << "no failure";
        } catch (const std::exception&) {
        }
        EXPECT_EQ(fake.countOf(kSyncUpdateRoute), uploadsBefore + 1);  // sent once
        EXPECT_EQ(serverEvents(vaultId), three());                     // stored once
        // From the client's side a lost answer looks the same as an upload that was not stored, so
        // the queue must stay on disk even though the server has the events.
        EXPECT_EQ(fileOf(vaultIndex).eventQueue, three());

        // The fetch comes before the upload: it brings the three events at 0, 1 and 2, the queued
        // copies are recognised and removed, and an empty queue leaves nothing to upload.
        runTask(engine->launchDeviceSynchro());
        EXPECT_EQ(fake.countOf(kSyncUpdateRoute), uploadsBefore + 1);  // nothing sent again
        EXPECT_TRUE(engine->rawContent->eventQueue.empty());
        EXPECT_EQ(serverEvents(vaultId), three());
        const RawPersoVaultContent file = fileOf(vaultIndex);
        EXPECT_TRUE(file.eventQueue.empty());
        std::vector<TessarynEvent> inFile;
        // The events are copied out in index order to compare their sequence as well as their
        // content; a duplicate would make the vector longer than three.
        for (const auto& [index, event] : file.eventList) inFile.push_back(event);
        EXPECT_EQ(inFile, three());
        ++vaultIndex;
    }
}

// T1 for a lost connection: the server read the upload (or part of its body)
// and stored nothing. The next sync sends the queue once more, and it is
// stored once.
TEST_F(PersoSynchroTest, AConnectionResetBeforeTheServerStoredTheEventsLeavesThemQueuedForTheNextSync) {
    // Large enough for the reset to come before the upload's body is whole.
    std::vector<TessarynEvent> events;
    // Sixteen events of 40,000 characters make 640,000 characters before encryption, about ten
    // times the 64 * 1024 = 65,536 bytes after which the second case cuts the connection. The ID
    // and the fill letter differ per event, so a lost or swapped one shows up in the comparisons.
    for (int i = 0; i < 16; ++i) {
        events.push_back(account(QStringLiteral("1_%1").arg(i), QString(40'000, QChar(u'a' + i % 26))));
    }
    struct Case {
        const char* name;
        std::function<void(FakePersonalServer&)> fault;
        std::size_t cut;  // requests reset in the middle of their body
    };
    // The two cases are counted in different places. An upload that was read whole counts for its
    // route, while one cut inside its body appears among the cut requests, hence the expected cut
    // of 0 and 1.
    const std::vector<Case> cases{
        {"reset once the upload was read",
         [](FakePersonalServer& f) { f.resetConnectionNext(kSyncUpdateRoute, FaultTiming::beforeEffect); }, 0},
        {"reset during the upload's body", [](FakePersonalServer& f) { f.resetDuringBodyNext(kSyncUpdateRoute, 64 * 1024); },
         1},
    };
    int64_t vaultIndex = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString vaultId = fake.state().createVault(kSyncCode);
        auto engine = engineOf(vaultIndex, deviceContent(1, vaultId, events));
        const std::size_t uploadsBefore = fake.countOf(kSyncUpdateRoute);
        const std::size_t cutBefore = fake.http().cutRequests().size();
        c.fault(fake);
        expectPostponed<ServerUnreachableError>(engine->launchDeviceSynchro());
        // Adding both counters gives the number of attempts wherever the reset struck. It must
        // rise by exactly one: a silent retry inside the same synchronisation would make it two.
        EXPECT_EQ(fake.countOf(kSyncUpdateRoute) + fake.http().cutRequests().size(), uploadsBefore + cutBefore + 1);
        EXPECT_EQ(fake.http().cutRequests().size(), cutBefore + c.cut);
        // An empty log separates this case from the lost answer: here the next synchronisation
        // finds nothing to match and really has to send the queue.
        EXPECT_TRUE(fake.state().vault(vaultId).log.empty());
        EXPECT_EQ(fileOf(vaultIndex).eventQueue, events);

        runTask(engine->launchDeviceSynchro());
        EXPECT_EQ(serverEvents(vaultId), events);
        const RawPersoVaultContent file = fileOf(vaultIndex);
        EXPECT_TRUE(file.eventQueue.empty());
        EXPECT_EQ(file.eventList.size(), events.size());
        ++vaultIndex;
    }
}

// T5: the server acknowledges fewer events than were sent.
TEST_F(PersoSynchroTest, AShortMapFailsKeepsAndWritesTheQueueAndTheNextSyncAddsNoDuplicate) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId, three()));
    // The fake stores the events and shortens just its acknowledgement. The upload count of 1 at
    // the end proves it: the second synchronisation had nothing left to send.
    fake.insertedMapFaultNext(InsertedMapFault::shortMap);
    expectFailure<IncompleteServerUpdateException>(engine->launchDeviceSynchro());
    EXPECT_EQ(reportsUnder(kSyncContext), 1u);
    // An incomplete acknowledgement is not applied in part. Even the events it does confirm stay
    // queued, and the next fetch settles them together.
    EXPECT_EQ(engine->rawContent->eventQueue, three());
    EXPECT_EQ(fileOf().eventQueue, three());

    runTask(engine->launchDeviceSynchro());
    EXPECT_EQ(serverEvents(vaultId), three());
    EXPECT_TRUE(fileOf().eventQueue.empty());
    EXPECT_EQ(fake.countOf(kSyncUpdateRoute), 1u);
}

// The acknowledgement is matched by key and not by position, so a different order still puts the
// events at their right indexes, while a key that matches no sent event makes the upload fail.
TEST_F(PersoSynchroTest, AReorderedMapIsAcceptedAndAWrongKeyedOneRefused) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId, three()));
    fake.insertedMapFaultNext(InsertedMapFault::reordered);
    runTask(engine->launchDeviceSynchro());
    EXPECT_EQ(engine->rawContent->eventList.at(2), three()[2]);

    // The first synchronisation emptied the queue, so this event is alone in it and the size of 1
    // below means exactly this edit was kept.
    engine->addEvent(account(QStringLiteral("1_3"), QStringLiteral("p3")));
    fake.insertedMapFaultNext(InsertedMapFault::wrongKey);
    try {
        runTask(engine->launchDeviceSynchro());
        ADD_FAILURE() << "no failure";
    } catch (const std::exception&) {
    }
    EXPECT_EQ(fileOf().eventQueue.size(), 1u);
}

TEST_F(PersoSynchroTest, AnHtmlPageWithStatus200IsAServerError) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId, three()));
    // The status says success but the body is no answer of the API. It has to be classed as a
    // server error; taking the status at its word would drop a queue that was not stored.
    fake.htmlPageNext(kSyncUpdateRoute, FaultTiming::beforeEffect);
    expectFailure<ServerInternalErrorException>(engine->launchDeviceSynchro());
    EXPECT_EQ(fileOf().eventQueue, three());
}

// T9: the device was revoked.
TEST_F(PersoSynchroTest, ARevokedDeviceFailsReportsWritesTheFileAndChangesNothingElse) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId, three()));
    // This is a full copy of the content, taken before the launch, so that memory and file can
    // both be compared with it after the failure.
    const RawPersoVaultContent before = *engine->rawContent;
    // The revocation is answered to the fetch, the step before the upload, so the queue does not
    // leave the device and the upload count stays 0.
    fake.deviceRevokedNext(kSyncGetRoute);
    expectFailure<PersoDeviceRevokedException>(engine->launchDeviceSynchro());
    EXPECT_EQ(reportsUnder(kSyncContext), 1u);
    EXPECT_EQ(*engine->rawContent, before);
    // The file is written although the content did not change, unlike a successful synchronisation
    // with nothing new: after a failure the queue is put on disk in any event.
    EXPECT_EQ(fileOf(), before);
    EXPECT_EQ(fake.countOf(kSyncUpdateRoute), 0u);
    EXPECT_TRUE(fake.state().vault(vaultId).log.empty());
}

TEST_F(PersoSynchroTest, ALockedVaultFailsAtOnceReportsAndWritesNothing) {
    // An engine made by create, without content, is locked. The check has to come before the
    // network and the file: there is no key material or content to work with, so no request goes
    // out and nothing is written, but the failure is still reported.
    auto engine = PersoVaultEngine::create({1, QStringLiteral("Perso")});
    expectFailure<VaultLockedException>(engine->launchDeviceSynchro());
    EXPECT_EQ(reportsUnder(kSyncContext), 1u);
    EXPECT_FALSE(hasFile());
    EXPECT_EQ(fake.http().requestCount(), 0u);
}

TEST_F(PersoSynchroTest, HeldIndexesWithGapsAreReportedMissingAndOnlyHeldOnesReuploaded) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    RawPersoVaultContent content = deviceContent(1, vaultId);
    const std::vector<TessarynEvent> events = three();
    // The entries are set by index because appendEvent takes no index and could not leave the
    // gaps. This device and the server hold the same four events, so the fetch brings nothing new.
    for (int64_t index : {0, 1, 3, 6}) {
        const TessarynEvent event = account(QStringLiteral("2_%1").arg(index), QStringLiteral("p"));
        content.eventList.emplace(index, event);
        fake.state().vault(vaultId).log[index] = {encrypted(event), fake.state().clock, 2};
    }
    // Another device misses 3 and 5.
    fake.state().vault(vaultId).devices[2] = {QStringLiteral("7.3.1"), 6, {3, 5}, fake.state().clock,
                                              fake.state().clock, false};
    auto engine = engineOf(1, std::move(content));
    runTask(engine->launchDeviceSynchro());
    const Json status = fake.bodiesOf(kSyncStatusRoute).back();
    EXPECT_EQ(status["lastEventIndex"], 6);
    // Holding 0, 1, 3 and 6 leaves 2, 4 and 5 open below the last index. The last index alone
    // would hide these gaps from the other devices.
    EXPECT_EQ(status["missingEventIds"], (Json::array({2, 4, 5})));
    const Json upload = fake.bodiesOf(kSyncUpdateRoute).back();
    // The other device asks for 3 and 5, and this one holds 3 but not 5, so one event is sent. The
    // ASSERT protects the access to element 0 on the next line.
    ASSERT_EQ(upload["encryptedMissingEvents"].size(), 1u);
    EXPECT_EQ(upload["encryptedMissingEvents"][0]["eventIndex"], 3);
    // The queue is empty and the upload still goes out: events another device misses are reason
    // enough for one.
    EXPECT_EQ(upload["encryptedEventsQueue"], Json::array());
}

TEST_F(PersoSynchroTest, AnOlderQueuedEditLosesToTheServersAndANewerOneIsUploadedAfterIt) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    const QString code = QStringLiteral("2_5");
    // The server's edit is stamped (10, 5) and the queued one (10, 0). Both rename the same code,
    // so the older queued edit is dropped at the fetch; uploading it would place it later in the
    // log than the newer name.
    fake.state().appendEvent(vaultId, encrypted(SecureCodeNameEditionEvent{code, QStringLiteral("server"), syncTestAt(10, 5)}), 2);
    auto older = engineOf(1, deviceContent(1, vaultId, {SecureCodeNameEditionEvent{code, QStringLiteral("mine"), syncTestAt(10, 0)}}));
    runTask(older->launchDeviceSynchro());
    EXPECT_TRUE(older->rawContent->eventQueue.empty());
    EXPECT_EQ(fake.state().vault(vaultId).log.size(), 1u);
    EXPECT_EQ(fake.countOf(kSyncUpdateRoute), 0u);

    const TessarynEvent newer = SecureCodeNameEditionEvent{code, QStringLiteral("newer"), syncTestAt(10, 10)};
    // The second engine uses another vault index and device 3, so it starts with an empty log and
    // its own file, and fetches the (10, 5) edit before it uploads the (10, 10) one.
    auto other = engineOf(2, deviceContent(3, vaultId, {newer}));
    runTask(other->launchDeviceSynchro());
    EXPECT_EQ(serverEvents(vaultId).back(), newer);
}

TEST_F(PersoSynchroTest, GarbageForOneDeviceIsReportedMissingReuploadedByAnotherAndReceived) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto a = engineOf(1, deviceContent(1, vaultId));
    std::vector<TessarynEvent> four = three();
    four.push_back(account(QStringLiteral("2_3"), QStringLiteral("p3")));
    auto b = engineOf(2, deviceContent(2, vaultId, four));
    // The order of the four synchronisations matters: b fills the log, a fails to read one event
    // and reports the gap, b sees that report and sends the event again, and a then fetches it.
    runTask(b->launchDeviceSynchro());
    // The arguments are the device and the event index: device 1 gets index 2 as garbage once,
    // while the server's own copy stays intact.
    fake.garbleNext(1, 2);
    runTask(a->launchDeviceSynchro());
    // An unreadable event leaves a hole at its index. It is not stored in a damaged form and does
    // not stop the synchronisation, since the status is still sent.
    EXPECT_FALSE(a->rawContent->eventList.contains(2));
    EXPECT_EQ(fake.bodiesOf(kSyncStatusRoute).back()["missingEventIds"], Json::array({2}));
    EXPECT_EQ(reportsUnder(kSyncContext), 1u);  // reported once, without content

    runTask(b->launchDeviceSynchro());
    EXPECT_EQ(fake.bodiesOf(kSyncUpdateRoute).back()["encryptedMissingEvents"][0]["eventIndex"], 2);
    runTask(a->launchDeviceSynchro());
    EXPECT_EQ(a->rawContent->eventList.at(2), three()[2]);
    EXPECT_EQ(fake.bodiesOf(kSyncStatusRoute).back()["missingEventIds"], Json::array());
}

TEST_F(PersoSynchroTest, TwoDevicesExchangeEditsAndEndWithEqualLogs) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto a = engineOf(1, deviceContent(1, vaultId, {account(QStringLiteral("1_0"), QStringLiteral("a"))}));
    auto b = engineOf(2, deviceContent(2, vaultId, {account(QStringLiteral("2_0"), QStringLiteral("b"))}));
    runTask(a->launchDeviceSynchro());
    runTask(b->launchDeviceSynchro());
    // At this point a has not received account 2_0, because b uploaded it after a's first
    // synchronisation. The rename waits in the queue, and the next synchronisation fetches the
    // creation at index 1 before it uploads the rename at index 2.
    a->addEvent(InternetAccountNameEditionEvent{QStringLiteral("2_0"), QStringLiteral("renamed"), syncTestAt(11, 0)});
    runTask(a->launchDeviceSynchro());
    runTask(b->launchDeviceSynchro());
    // By now both devices should hold indexes 0, 1 and 2. This last run checks that another pass
    // adds nothing and leaves the logs equal.
    runTask(a->launchDeviceSynchro());
    EXPECT_EQ(a->rawContent->eventList, b->rawContent->eventList);
    EXPECT_EQ(a->rawContent->eventList.size(), 3u);
    EXPECT_TRUE(a->rawContent->eventQueue.empty());
    EXPECT_TRUE(b->rawContent->eventQueue.empty());
}

// T6: an edit queued while the upload is in flight stays for the next time.
TEST_F(PersoSynchroTest, AnEditQueuedDuringTheUploadStaysQueuedAndGoesNextTime) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId, three()));
    fake.delayNext(kSyncUpdateRoute, std::chrono::milliseconds(300));
    auto running = engine->launchDeviceSynchro();
    // Once the server has counted the upload, its body is fixed, so the event added next cannot be
    // part of it. The delay of 300 milliseconds keeps the answer back long enough for the edit to
    // be queued first.
    testsupport::spinUntil([&] { return fake.countOf(kSyncUpdateRoute) == 1; });
    const TessarynEvent late = account(QStringLiteral("1_3"), QStringLiteral("late"));
    engine->addEvent(late);
    runTask(std::move(running));
    // After the answer the engine may remove just the events it sent. Clearing the whole queue
    // would lose the late edit, in memory and in the file.
    EXPECT_EQ(engine->rawContent->eventQueue, std::vector<TessarynEvent>{late});
    EXPECT_EQ(fileOf().eventQueue, std::vector<TessarynEvent>{late});
    runTask(engine->launchDeviceSynchro());
    std::vector<TessarynEvent> all = three();
    all.push_back(late);
    EXPECT_EQ(serverEvents(vaultId), all);
}

// T7: a lock asked during a synchronisation waits for it.
TEST_F(PersoSynchroTest, ALockAskedDuringASyncCompletesAfterItAndTheFileHoldsEverything) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId, three()));
    fake.delayNext(kSyncUpdateRoute, std::chrono::milliseconds(300));
    auto running = engine->launchDeviceSynchro();
    testsupport::spinUntil([&] { return fake.countOf(kSyncUpdateRoute) == 1; });
    // The lock's task finishes while the synchronisation is still running, so its end does not
    // mean that the vault is locked. The content must stay until the running section has stored
    // its result.
    runTask(engine->lock());
    EXPECT_TRUE(engine->rawContent.has_value());  // the lock waits for the section
    runTask(std::move(running));
    // The postponed lock is carried out after the synchronisation has ended, so the test has to
    // wait for it before it checks that the content is gone.
    waitForLocks();
    EXPECT_FALSE(engine->rawContent.has_value());
    EXPECT_EQ(fileOf().eventList.size(), 3u);
    EXPECT_TRUE(fileOf().eventQueue.empty());
}

// A server that never answers ends the section with the inactivity error.
TEST_F(PersoSynchroTest, ASilentServerEndsTheSyncWithATypedErrorAndTheNextWaiterRuns) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId, three()));
    fake.noAnswerNext(kSyncUpdateRoute, FaultTiming::beforeEffect);
    auto running = engine->launchDeviceSynchro();
    // The second launch queues behind the first. If the silent server did not end the first
    // section with an error, this one would wait for ever.
    auto waiting = engine->launchDeviceSynchro();
    // The waiter's own fetch is held back, so that the file is read as the
    // failed section left it (on a busy machine the waiter could otherwise
    // finish its whole synchronisation in the same turn of the event loop).
    testsupport::spinUntil([&] { return fake.countOf(kSyncUpdateRoute) == 1; });
    // The delay must be set here: the upload has arrived, so the first synchronisation is past its
    // fetch and the next fetch is the waiter's. Set before the launches, it would hit the wrong
    // one.
    fake.delayNext(kSyncGetRoute, std::chrono::milliseconds(2000));
    expectPostponed<InactivityTimeoutError>(std::move(running));
    EXPECT_EQ(fileOf().eventQueue, three());
    runTask(std::move(waiting));
    EXPECT_EQ(serverEvents(vaultId), three());
}

TEST_F(PersoSynchroTest, ThenRefreshStateRebuildsTheStateAlsoWhenTheSyncFails) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId, three()));
    // The bridge is counted as a difference because building the engine may already have called
    // it. Exactly one more call shows that the refresh ran once despite the failed fetch.
    const int before = bridgeCalls();
    fake.serverErrorNext(kSyncGetRoute, FaultTiming::beforeEffect);
    expectFailure<ServerInternalErrorException>(engine->launchDeviceSynchroThenRefreshState());
    EXPECT_EQ(bridgeCalls(), before + 1);
}

// ---- devices ------------------------------------------------------------------

TEST_F(PersoSynchroTest, DeviceStatusesComeInTheServersOrderWithTheLateFlag) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto& devices = fake.state().vault(vaultId).devices;
    const QDateTime at = fake.state().clock;
    devices[1] = {QStringLiteral("7.3.1"), 40, {}, at, at, false};
    devices[2] = {QStringLiteral("7.3.0"), 40, {}, at, at, false};
    // Device 4 stands at 37 against 40 and misses 38, so it is late. Device 2 has an older
    // application version than device 1 but the same last index, and is not.
    devices[4] = {QStringLiteral("7.2.0"), 37, {38}, at, at, false};
    auto engine = engineOf(1, deviceContent(1, vaultId));
    const std::vector<DeviceStatus> statuses = runTask(engine->getDeviceSyncStatuses());
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0].deviceIndex, 1);
    // Index 3 is absent from the answer, so the third entry is device 4: a position in the list is
    // not a device index.
    EXPECT_EQ(statuses[2].deviceIndex, 4);
    EXPECT_FALSE(statuses[0].late);
    EXPECT_FALSE(statuses[1].late);
    EXPECT_TRUE(statuses[2].late);
    EXPECT_EQ(statuses[2].appVersion, QStringLiteral("7.2.0"));
}

TEST_F(PersoSynchroTest, OnlyThisDeviceOfAnUnlockedVaultIsTheCurrentOne) {
    // No server vault is needed, since the check compares the argument with the device index in
    // the unlocked content. Once locked there is no content to compare with, so even index 3 gives
    // false.
    auto engine = engineOf(1, deviceContent(3, QStringLiteral("v")));
    EXPECT_TRUE(engine->isCurrentDevice(3));
    EXPECT_FALSE(engine->isCurrentDevice(2));
    runTask(engine->lock());
    waitForLocks();
    EXPECT_FALSE(engine->isCurrentDevice(3));
}

TEST_F(PersoSynchroTest, RevokingUploadsTheRemovalBeforeAskingTheServer) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId));
    runTask(engine->revokeDevice(2));
    // The removal is an ordinary event in the log, so other devices learn of it when they
    // synchronise. It has to be stored before the server is asked to revoke.
    EXPECT_EQ(serverEvents(vaultId), std::vector<TessarynEvent>{DeviceRemovalEvent{2}});
    const auto requests = fake.http().requests();
    std::vector<QString> order;
    for (const auto& r : requests) {
        // A synchronisation also sends fetch and status requests. Keeping just these two routes
        // leaves a list whose order can be checked directly.
        if (r.path.endsWith(kSyncUpdateRoute) || r.path.endsWith(QStringLiteral("revoke-device"))) order.push_back(r.path);
    }
    ASSERT_EQ(order.size(), 2u);
    EXPECT_TRUE(order[0].endsWith(kSyncUpdateRoute));
    const Json revoke = fake.bodiesOf(QStringLiteral("revoke-device")).back();
    EXPECT_EQ(revoke["vaultId"], vaultId.toStdString());
    // The two indexes must not be swapped: deviceIndex is the device that asks,
    // deviceToRevokeIndex the one to be shut out.
    EXPECT_EQ(revoke["deviceIndex"], 1);
    EXPECT_EQ(revoke["deviceToRevokeIndex"], 2);
}

TEST_F(PersoSynchroTest, ARevocationWhoseSyncFailsAsksNothingAndKeepsTheRemovalQueued) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    auto engine = engineOf(1, deviceContent(1, vaultId));
    fake.serverErrorNext(kSyncUpdateRoute, FaultTiming::beforeEffect);
    expectFailure<ServerInternalErrorException>(engine->revokeDevice(2));
    // The failed upload stops the revocation before its own request. The removal stays queued in
    // memory and on disk, so the next synchronisation can still send it.
    EXPECT_EQ(fake.countOf(QStringLiteral("revoke-device")), 0u);
    EXPECT_EQ(engine->rawContent->eventQueue, std::vector<TessarynEvent>{DeviceRemovalEvent{2}});
    EXPECT_EQ(fileOf().eventQueue, std::vector<TessarynEvent>{DeviceRemovalEvent{2}});
}

// ---- dropped shared vaults ----------------------------------------------------

TEST_F(PersoSynchroTest, ADroppedSharedVaultWithAFileIsAcknowledgedAndItsFileDeletedOnce) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    const QString kept = QStringLiteral("1_4");
    const QString gone = QStringLiteral("1_5");
    RawPersoVaultContent content = deviceContent(1, vaultId);
    // The creation event links the local ID 1_5 to the server's ID. The drop event carries the
    // local ID alone, so the clean-up needs both events to know which vault to acknowledge.
    content.eventList.emplace(0, SharedVaultCreationEvent{gone, QStringLiteral("server-gone"), kSharedKey});
    content.eventList.emplace(1, SharedVaultCreationEvent{kept, QStringLiteral("server-kept"), kSharedKey});
    content.eventList.emplace(2, SharedVaultDropEvent{gone});
    content.eventList.emplace(3, SharedVaultDropEvent{QStringLiteral("1_9")});  // never created
    // The content of the file does not matter here, just its presence: that is what marks a
    // dropped vault as still to be cleaned up. The kept vault gets no file.
    runTask(PersoSharedVaultPersistor::write(1, gone, QStringLiteral("x")));
    auto engine = engineOf(1, std::move(content));

    runTask(engine->launchDeviceSynchro());
    EXPECT_EQ(fake.state().vault(vaultId).acknowledgedSharedVaultRevocations, std::vector<QString>{QStringLiteral("server-gone")});
    EXPECT_FALSE(PersoSharedVaultPersistor::hasFile(1, gone));
    // The report comes from the drop of 1_9: no creation event matches it, so there is no server
    // ID to acknowledge.
    EXPECT_EQ(reportsUnder(QStringLiteral("SharedVaultMethods.cleanUpRemovedSharedVaults")), 1u);

    runTask(engine->launchDeviceSynchro());  // without a file nothing is sent; the orphan drop is not reported again
    EXPECT_EQ(fake.state().vault(vaultId).acknowledgedSharedVaultRevocations.size(), 1u);
    EXPECT_EQ(reportsUnder(QStringLiteral("SharedVaultMethods.cleanUpRemovedSharedVaults")), 1u);
    EXPECT_TRUE(engine->sharedVaults.contains(kept));
}

TEST_F(PersoSynchroTest, ACleanUpThatFailsIsReportedAndKeepsTheFile) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    runTask(PersoSharedVaultPersistor::write(1, QStringLiteral("1_5"), QStringLiteral("x")));
    fake.serverErrorNext(QStringLiteral("acknowledge-shared-vault-revocation"), FaultTiming::beforeEffect);
    // The clean-up is called directly, and runTask returns normally although the acknowledgement
    // fails: the error is reported and not passed on. The file must survive, because deleting it
    // would remove the sign that an acknowledgement is still due.
    runTask(PersoSharedVaultOrchestrator::cleanUpRemovedSharedVault(1, QStringLiteral("1_5"), vaultId, kSyncCode, 1,
                                                                    QStringLiteral("server-gone")));
    EXPECT_EQ(reportsUnder(QStringLiteral("cleanUpRemovedSharedVault")), 1u);
    EXPECT_TRUE(PersoSharedVaultPersistor::hasFile(1, QStringLiteral("1_5")));
}

// ---- server answers out of bounds and large batches ------------------------

// The server numbers its log from 0 without a gap, so the events it serves
// after the held index are exactly the next ones: an index beyond them names
// nothing it holds. Such an answer is refused whole: a typed error, nothing
// stored, the queue whole in memory and on disk, nothing uploaded.
TEST_F(PersoSynchroTest, AnEventIndexBeyondTheEventsServedIsRefusedAndNothingIsStored) {
    struct Case {
        const char* name;
        std::size_t held;                // the first events of the log this device holds
        std::vector<int64_t> serverLog;  // the indexes the server holds
    };
    // The highest index allowed is the number of held events plus the number served, minus one.
    // With two held and 2 and 4 served, that is 2 + 2 - 1 = 3, so 4 is refused; with 2, 3 and 5
    // served the limit is 4, so 5 is refused. One event served to an empty log must be at 0.
    const std::vector<Case> cases{
        {"far above an empty log", 0, {1'000'001}},
        {"one past an empty log", 0, {1}},
        {"a gap after the held log", 2, {0, 1, 2, 4}},
        {"a gap between served events", 2, {0, 1, 2, 3, 5}},
    };
    int64_t vaultIndex = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString vaultId = fake.state().createVault(kSyncCode);
        RawPersoVaultContent content = deviceContent(1, vaultId, three());
        for (int64_t index : c.serverLog) {
            const TessarynEvent event = account(QStringLiteral("2_%1").arg(index), QStringLiteral("o%1").arg(index));
            fake.state().vault(vaultId).log[index] = {encrypted(event), fake.state().clock, 2};
            // In the cases with two held events the server log begins with 0 and 1, so comparing
            // the index with the count picks exactly the first two. The cast avoids comparing
            // signed with unsigned.
            if (index < static_cast<int64_t>(c.held)) content.eventList.emplace(index, event);
        }
        // The copy has to be taken before content is moved into the engine on the next line.
        const EventList held = content.eventList;
        auto engine = engineOf(vaultIndex, std::move(content));
        expectFailure<UnexpectedApiResult>(engine->launchDeviceSynchro());
        EXPECT_EQ(engine->rawContent->eventList, held);
        EXPECT_EQ(engine->rawContent->eventQueue, three());
        EXPECT_EQ(fileOf(vaultIndex).eventList, held);
        EXPECT_EQ(fileOf(vaultIndex).eventQueue, three());
        EXPECT_EQ(fake.state().vault(vaultId).log.size(), c.serverLog.size());
        ++vaultIndex;
    }
    // These totals cover the four cases together: a refused fetch ends the synchronisation before
    // the upload and also before the status, so no false last index is reported.
    EXPECT_EQ(fake.countOf(kSyncUpdateRoute), 0u);
    EXPECT_EQ(fake.countOf(kSyncStatusRoute), 0u);
}

TEST_F(PersoSynchroTest, ALargeFirstBatchIsReadInAWorkerAndStoredWhole) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    std::vector<TessarynEvent> events;
    for (int i = 0; i < 300; ++i) {
        events.push_back(account(QStringLiteral("2_%1").arg(i), QStringLiteral("p%1").arg(i)));
        fake.state().appendEvent(vaultId, encrypted(events.back()), 2);
    }
    fake.garbleNext(1, 7);
    auto engine = engineOf(1, deviceContent(1, vaultId));
    runTask(engine->launchDeviceSynchro());
    // One of the 300 events is garbled, so 299 are stored. The hole at 7 does not shift the later
    // ones: the last event is still found at index 299.
    EXPECT_EQ(engine->rawContent->eventList.size(), 299u);
    EXPECT_EQ(engine->rawContent->eventList.at(299), events[299]);
    EXPECT_EQ(fake.bodiesOf(kSyncStatusRoute).back()["missingEventIds"], Json::array({7}));
    EXPECT_EQ(fileOf().eventList.size(), 299u);
}

// An answer to the fetch that cannot be taken as it stands is refused whole:
// a typed error, nothing stored, the queue whole in memory and on disk; the
// next answer is stored and the queue goes once.
TEST_F(PersoSynchroTest, AMalformedFetchAnswerIsRefusedWholeAndTheNextOneStoredOnce) {
    struct Case {
        const char* name;
        std::function<void(FakePersonalServer&)> fault;
        std::function<bool(const std::exception&)> isExpected;
    };
    // The table mixes two exception types, so the check is a function per case. A dynamic_cast on
    // a pointer gives null for another type, where a cast on a reference would throw.
    const auto isFormatError = [](const std::exception& e) { return dynamic_cast<const JsonFormatError*>(&e) != nullptr; };
    const auto isUnexpected = [](const std::exception& e) { return dynamic_cast<const UnexpectedApiResult*>(&e) != nullptr; };
    const std::vector<Case> cases{
        {"unparseable createdAt", [](FakePersonalServer& f) { f.unparseableCreatedAtNext(kSyncGetRoute); }, isFormatError},
        // The copy of 1 also under 3, which holds another event: which one is
        // the log's is unknown (taking the last would lose 3's own event).
        {"served again at a higher held index", [](FakePersonalServer& f) { f.serveAlsoAtNext(1, 3); }, isUnexpected},
        {"served again at a lower held index", [](FakePersonalServer& f) { f.serveAlsoAtNext(2, 0); }, isUnexpected},
        // Also under 5: the log holds 0 to 3, and 4 was not served.
        {"served again beyond the events served", [](FakePersonalServer& f) { f.serveAlsoAtNext(3, 5); }, isUnexpected},
    };
    int64_t vaultIndex = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reporter is shared by the cases. Without clearing it, the expected count of 1 would
        // hold for the first case alone.
        m_reporter->reports.clear();
        const QString vaultId = fake.state().createVault(kSyncCode);
        std::vector<TessarynEvent> others;
        for (int i = 0; i < 4; ++i) {
            others.push_back(account(QStringLiteral("2_%1").arg(i), QStringLiteral("o%1").arg(i)));
            fake.state().appendEvent(vaultId, encrypted(others.back()), 2);
        }
        auto engine = engineOf(vaultIndex, deviceContent(1, vaultId, three()));
        c.fault(fake);
        try {
            runTask(engine->launchDeviceSynchro());
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& e) {
            EXPECT_TRUE(c.isExpected(e)) << e.what();
        }
        EXPECT_EQ(reportsUnder(kSyncContext), 1u);
        // Four events were served and at most one of them was wrong, yet none is kept. Storing the
        // good ones would advance the held index on the strength of an answer that cannot be
        // relied on.
        EXPECT_TRUE(engine->rawContent->eventList.empty());
        EXPECT_EQ(engine->rawContent->eventQueue, three());
        EXPECT_TRUE(fileOf(vaultIndex).eventList.empty());
        EXPECT_EQ(fileOf(vaultIndex).eventQueue, three());
        EXPECT_EQ(fake.state().vault(vaultId).log.size(), 4u);

        runTask(engine->launchDeviceSynchro());
        std::vector<TessarynEvent> all = others;
        const std::vector<TessarynEvent> mine = three();
        // The expected log has the other device's events at 0 to 3 and this device's queue after
        // them at 4 to 6, seven in total.
        all.insert(all.end(), mine.begin(), mine.end());
        EXPECT_EQ(serverEvents(vaultId), all);
        EXPECT_EQ(fileOf(vaultIndex).eventList, engine->rawContent->eventList);
        ASSERT_EQ(engine->rawContent->eventList.size(), all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(engine->rawContent->eventList.at(static_cast<int64_t>(i)), all[i]);
        }
        EXPECT_TRUE(fileOf(vaultIndex).eventQueue.empty());
        ++vaultIndex;
    }
}

// The same event served twice at its own index is stored and applied once.
TEST_F(PersoSynchroTest, AnEventServedTwiceAtItsIndexIsStoredOnce) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    std::vector<TessarynEvent> all;
    for (int i = 0; i < 4; ++i) {
        all.push_back(account(QStringLiteral("2_%1").arg(i), QStringLiteral("o%1").arg(i)));
        fake.state().appendEvent(vaultId, encrypted(all.back()), 2);
    }
    // A queued copy of the doubled event is settled by the duplicate rule, once.
    std::vector<TessarynEvent> queue = three();
    // The copy goes in second place, between this device's own events, so removing it also has to
    // leave the order of the other three unchanged.
    queue.insert(queue.begin() + 1, all[1]);
    auto engine = engineOf(1, deviceContent(1, vaultId, queue));
    fake.serveTwiceNext(1);
    runTask(engine->launchDeviceSynchro());
    // A repeat at the same index is harmless and is not reported, unlike the copies at another
    // index in the test before.
    EXPECT_EQ(reportsUnder(kSyncContext), 0u);
    const std::vector<TessarynEvent> mine = three();
    all.insert(all.end(), mine.begin(), mine.end());
    EXPECT_EQ(serverEvents(vaultId), all);
    ASSERT_EQ(engine->rawContent->eventList.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(engine->rawContent->eventList.at(static_cast<int64_t>(i)), all[i]);
    }
    EXPECT_TRUE(engine->rawContent->eventQueue.empty());
    EXPECT_EQ(fileOf().eventList, engine->rawContent->eventList);
    // Four fetched and three uploaded events end at index 6. Had the queued copy been uploaded as
    // well, the last index would be 7.
    EXPECT_EQ(fake.bodiesOf(kSyncStatusRoute).back()["lastEventIndex"], 6);
    EXPECT_EQ(fake.bodiesOf(kSyncStatusRoute).back()["missingEventIds"], Json::array());
}

TEST_F(PersoSynchroTest, DeviceStatusesWithAnUnparseableDateAreATypedError) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    fake.state().vault(vaultId).devices[1] = {QStringLiteral("7.3.1"), 3, {}, fake.state().clock, fake.state().clock,
                                              false};
    auto engine = engineOf(1, deviceContent(1, vaultId));
    fake.unparseableCreatedAtNext(QStringLiteral("get-device-sync-statuses"));
    // The engine is passed as a parameter and not captured: a coroutine keeps its parameters in
    // its own frame, whereas captures would vanish with the temporary lambda. The wrapper also
    // drops the result, turning the listing into a task without a value.
    expectFailure<JsonFormatError>([](std::shared_ptr<PersoVaultEngine> e) -> QCoro::Task<> {
        auto listing = e->getDeviceSyncStatuses();
        co_await std::move(listing);
    }(engine));
    // The fault applied to one answer, so the same engine can list the single device right after
    // the error.
    EXPECT_EQ(runTask(engine->getDeviceSyncStatuses()).size(), 1u);
}

// ---- crash --------------------------------------------------------------------

// T3: the child dies after the server stored its upload and before it wrote
// anything more: the file written before the upload holds the queue and the
// counter, so the reopened vault settles the queue by the duplicate rule and
// its next id is a new one.
TEST_F(PersoSynchroTest, AChildKilledAfterTheServerStoredItsUploadNeverReissuesAnId) {
    const QString vaultId = fake.state().createVault(kSyncCode);
    // The child gets this process's data directory and application name, so it writes the same
    // vault file that fileOf reads afterwards, and the fake's origin, so it talks to the same
    // server.
    testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE),
                                  qEnvironmentVariable("XDG_DATA_HOME"),
                                  QCoreApplication::applicationName(), fake.origin(),
                                  QStringLiteral("sync-new-account"), QStringList{vaultId, kSyncCode, kSyncKey});
    // The callback must be in place before the child starts. It fires once the upload is stored,
    // so the child dies with its event on the server and its queue still on disk.
    fake.whenApplied(kSyncUpdateRoute, [&](const Json&) { child.kill(); });
    child.start();
    child.waitForExit();
    // A child that ended normally could have tidied its queue, and the rest would then prove
    // nothing.
    ASSERT_TRUE(child.crashed());
    ASSERT_EQ(fake.state().vault(vaultId).log.size(), 1u);

    auto engine = engineOf(1, fileOf());
    runTask(engine->launchDeviceSynchro());
    EXPECT_TRUE(engine->rawContent->eventQueue.empty());
    EXPECT_EQ(fake.state().vault(vaultId).log.size(), 1u);
    // The ID is taken after the synchronisation and compared with the created accounts in the
    // server's log. One ID is used up by the child, so the counter must go on to 1_1; a counter
    // saved too late would hand out the used ID again.
    const QString next = engine->_nextElementID();
    for (const TessarynEvent& event : serverEvents(vaultId)) {
        if (const auto* created = event.getIf<InternetAccountCreationEvent>()) {
            EXPECT_NE(created->elId, next);
        }
    }
    EXPECT_EQ(next, QStringLiteral("1_1"));
}
