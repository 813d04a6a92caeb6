// Pairing a new device through the stories, device A making real codes for
// device B against the fake personal server; and the inviting screen's exit
// by the transfer's state on the server.

#include "business_logic/stories/perso_vault_creation/PersoStoriesTestFixture.h"

#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/stories/master_password/MasterPasswordStories.h"
#include "business_logic/stories/perso_vault_creation/PersoPairingStories.h"

using namespace persostorytest;
using testsupport::runTask;

namespace {

// Drives the pairing stories against the fake personal server and compares what their callbacks
// did with an expected list. The helpers checkCode and quit each run one story to its end and
// append one line to trail for each callback, in call order, so a missing or extra callback fails
// the comparison. The lines of createDeviceA and of the password dialog land in the same trail,
// which is why tests clear it before the step they compare, or else list those lines too. Device
// A's vault takes index 1, so a vault paired after it takes index 2.
class PersoPairingStoriesTest : public PersoStoriesTest {
protected:
    // With typed left empty, a dialog that does open records "askPassword" and closes at once
    // without a password. A trail without that line therefore proves that the story asked for
    // nothing.
    void checkCode(const QString& code, const QString& name, std::vector<QString> typed = {}) {
        runTask(PersoPairingStories::checkCode(
            code, name, dialog(std::move(typed)), [this] { trail << QStringLiteral("badCode"); },
            [this](const QString& n) { trail << QStringLiteral("nameAlreadyUsed ") + n; },
            [this](const PersoVaultPublicDescription& d) {
                trail << QStringLiteral("paired %1 %2").arg(d.index).arg(d.name);
                // Current before the screen is told.
                EXPECT_EQ(currentVault().value(), (CurrentVault{d.index, false}));
            },
            [this](std::exception_ptr e) { trail << QStringLiteral("error ") + errorName(e); },
            [this] { trail << QStringLiteral("unexpectedError"); }));
    }

    // Leaving the inviting screen that shows that state.
    void quit(const PairingCodeState& state, bool confirms) {
        // The argument confirms is the user's answer to the cancellation question. It has no
        // effect in states where the story does not ask.
        runTask(PersoPairingStories::onQuitPairingFromInviter(
            state,
            [this, confirms]() -> QCoro::Task<bool> {
                // Recorded before the answer is given, so the trail shows the question even when
                // the user refuses and no other callback follows.
                trail << QStringLiteral("confirmCancel");
                co_return confirms;
            },
            [this] { trail << QStringLiteral("quit"); }, [this] { trail << QStringLiteral("cancelled"); },
            [this](std::exception_ptr e) { trail << QStringLiteral("statusError ") + errorName(e); },
            [this](std::exception_ptr e) { trail << QStringLiteral("cancelError ") + errorName(e); },
            [this] { trail << QStringLiteral("unexpectedError"); }));
    }

};

}  // namespace

// Device A on the built-in password: a name A bears and malformed codes are
// refused before any request; a wrong part 2 is a bad code; the right code
// then pairs without a second fetch and without a password dialog.
TEST_F(PersoPairingStoriesTest, APairingFromAVaultOnTheBuiltInPasswordNeedsNoDialog) {
    const auto deviceA = createDeviceA();
    EXPECT_EQ(trail, (QStringList{QStringLiteral("created Perso A"), QStringLiteral("openVault")}));
    EXPECT_EQ(currentVault().value(), (CurrentVault{1, false}));
    EXPECT_EQ(fake.countOf(QStringLiteral("create-perso-vault")), 1u);
    EXPECT_NO_THROW(fileOf(1, QStringLiteral("5826")));
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("maybeActivateScreenProtection")));
    // The code reads "<transfer id>-<part 1>-<part 2>". It is split here so that the test can
    // build damaged variants that differ from the good code in one place.
    const QString code = runTask(deviceA->generateDevicePairingCode()).physicalTransferCodes;
    const PhysicalTransferCode parts = PhysicalTransferCode::parse(code);
    nameThisDevice(QStringLiteral("laptop-b"));
    // Counted after the code was made, so that device A's own requests stay out of the comparison
    // below.
    const std::size_t before = requestCount();

    trail.clear();
    // The code is good here, so the name alone can be the reason for the refusal. The same code
    // still pairs further down, which shows that the refusal did not use it up.
    checkCode(code, QStringLiteral("Perso A"));
    EXPECT_EQ(trail, QStringList{QStringLiteral("nameAlreadyUsed Perso A")});
    // In order: no separator at all, part 2 missing, one part too many, part 2 one character
    // short, and nothing but dashes after part 1.
    const std::vector<QString> malformed{QStringLiteral("abc"), parts.syncId + QStringLiteral("-") + parts.part1,
                                         code + QStringLiteral("-x"), code.left(code.size() - 1),
                                         parts.syncId + QStringLiteral("-") + parts.part1 + QStringLiteral("--")};
    for (const QString& bad : malformed) {
        trail.clear();
        checkCode(bad, QStringLiteral("Perso B"));
        EXPECT_EQ(trail, QStringList{QStringLiteral("error PhysicalTransferBadCode")}) << bad.toStdString();
    }
    EXPECT_EQ(requestCount(), before);

    trail.clear();
    // Eight characters keep this code well formed, so it passes the shape check and the transfer
    // is fetched with the right id and part 1. Only the decryption can then reveal the wrong part
    // 2.
    checkCode(parts.syncId + QStringLiteral("-") + parts.part1 + QStringLiteral("-zzzzzzzz"), QStringLiteral("Perso B"));
    EXPECT_EQ(trail, QStringList{QStringLiteral("badCode")});
    EXPECT_EQ(transferFetches(), 1u);

    trail.clear();
    checkCode(code, QStringLiteral("Perso B"));
    EXPECT_EQ(trail, QStringList{QStringLiteral("paired 2 Perso B")});
    // Still 1: the data fetched for the wrong code is kept and opened again with the right part 2.
    // The fixture empties that cache before each test, so the count starts from nothing.
    EXPECT_EQ(transferFetches(), 1u);
    EXPECT_EQ(currentVault().value(), (CurrentVault{2, false}));
    const auto deviceB = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(2));
    // The cast gives null when vault 2 is absent or of another kind, so the test must stop here
    // before it dereferences deviceB.
    ASSERT_TRUE(deviceB && deviceB->unlockedState());
    // The same syncID with another currentDeviceIndex makes B a second device of A's vault, not a
    // new vault.
    EXPECT_EQ(deviceB->rawContent->metadata.syncID, deviceA->rawContent->metadata.syncID);
    EXPECT_EQ(deviceB->rawContent->metadata.currentDeviceIndex, 2);
    // Read back from the file, so the device index is known to be stored and not just held in
    // memory.
    EXPECT_EQ(fileOf(2, QStringLiteral("5826")).metadata.currentDeviceIndex, 2);
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(2)));
    // Must stop the test on a wrong size, since the next line reads element 1.
    ASSERT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList.size(), 2u);
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList[1], (PersoVaultPublicDescription{2, QStringLiteral("Perso B")}));

    // Refusals were reported by the story, with nothing of the code in any text.
    EXPECT_EQ(reportsUnder(QStringLiteral("PersoPairingStories.checkCode")), malformed.size());
    for (const auto& report : m_reporter->reports) {
        for (const QString& secret : {code, parts.part2}) EXPECT_FALSE(report.message.contains(secret));
    }
    for (const QString& line : m_reporter->logs) {
        for (const QString& secret : {code, parts.part1, parts.part2}) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

// Device A has its own master password (defined through the story): the
// dialog stays open on a wrong one and the right one pairs; device B then
// opens with it until it goes back to the built-in password.
TEST_F(PersoPairingStoriesTest, APairingFromAVaultWithItsOwnPasswordAsksForIt) {
    const QString own = QStringLiteral("A's own password");
    const auto deviceA = createDeviceA();
    trail.clear();
    // Works on the current vault, which is device A's since createDeviceA left it current.
    runTask(MasterPasswordStories::storyDefineMasterPassword(
        [this](std::exception_ptr e) { trail << QStringLiteral("error ") + errorName(e); },
        [this] { trail << QStringLiteral("defined"); },
        [this, own](bool special) -> QCoro::Task<std::optional<QString>> {
            trail << QStringLiteral("askNewPassword special=%1").arg(special);
            co_return own;
        },
        [this] { trail << QStringLiteral("suggestBiometry"); }));
    // The bool is formatted as a number, hence "special=0". The absence of "suggestBiometry" is
    // part of what is checked.
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askNewPassword special=0"), QStringLiteral("defined")}));
    EXPECT_NO_THROW(fileOf(1, own));
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(1)));

    const QString code = runTask(deviceA->generateDevicePairingCode()).physicalTransferCodes;
    nameThisDevice(QStringLiteral("laptop-b"));
    trail.clear();
    // The dialog tries these in turn: the first gives "check failed" and keeps it open, the second
    // gives "check success" and ends it.
    checkCode(code, QStringLiteral("Perso B"), {QStringLiteral("wrong password"), own});
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check failed"),
                                  QStringLiteral("check success"), QStringLiteral("paired 2 Perso B")}));
    // B takes over the password that A had when the code was made, both for its file and for the
    // has-password flag.
    EXPECT_NO_THROW(fileOf(2, own));
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(2)));

    // Device B (current) goes back to the built-in password.
    trail.clear();
    // The pairing made B current, so this changes vault 2 and not device A's vault.
    runTask(MasterPasswordStories::storyRemoveMasterPassword(
        [this](std::exception_ptr e) { trail << QStringLiteral("error ") + errorName(e); },
        [this] { trail << QStringLiteral("removed"); }));
    EXPECT_EQ(trail, QStringList{QStringLiteral("removed")});
    EXPECT_NO_THROW(fileOf(2, QStringLiteral("5826")));
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(2)));
}

// The dialog closed: nothing is created, no callback.
TEST_F(PersoPairingStoriesTest, AClosedPasswordDialogEndsThePairingQuietly) {
    const auto deviceA = createDeviceA();
    // Set on the engine directly, without the story, and before the code is made, so that the
    // pairing has to ask for it.
    deviceA->setMasterPassword(QStringLiteral("unknown to the user"));
    const QString code = runTask(deviceA->generateDevicePairingCode()).physicalTransferCodes;
    trail.clear();
    // After the single wrong guess the list runs out, and the dialog returns no password, as if
    // the user had closed it.
    checkCode(code, QStringLiteral("Perso B"), {QStringLiteral("a guess")});
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check failed")}));
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList.size(), 1u);
    EXPECT_FALSE(personalVault(2));
    EXPECT_EQ(currentVault().value(), (CurrentVault{1, false}));
}

// A payload that opens but holds no pairing data is a typed error.
TEST_F(PersoPairingStoriesTest, APayloadThatIsNoPairingDataIsATypedError) {
    // The payload is encrypted twice: here under the built-in password, then by leaveTransfer
    // under the two parts of the code. Both layers open without a dialog, so the error can only
    // come from the content.
    const QString notPairing =
        runTask(TessarynCryptographyV2::encryptWithPassword(QStringLiteral(R"({"metadata":{}})"),
                                                            QStringLiteral("5826"), false));
    checkCode(leaveTransfer(notPairing, PhysicalDataTransferType::devicePairing), QStringLiteral("Perso B"));
    EXPECT_EQ(trail, QStringList{QStringLiteral("error InvalidPhysicalTransferPayloadException")});
    // No device A exists in this test, so index 1 is the one a pairing would have taken.
    EXPECT_FALSE(personalVault(1));
    EXPECT_EQ(reportsUnder(QStringLiteral("PersoPairingStories.checkCode")), 1u);
}

// Leaving the inviting screen, by what the server says of the transfer.
TEST_F(PersoPairingStoriesTest, LeavingTheInvitingScreenFollowsTheTransfersState) {
    // The current vault whose full synchronisation a completed pairing runs.
    const auto deviceA = createDeviceA();
    // Puts a transfer straight into the fake server's table and returns the state of a screen
    // showing its code. The middle part of that code has to equal syncCode.
    const auto plant = [this](const QString& id, bool consumed, int expiresInSeconds) {
        testsupport::FakePersoTransfer transfer;
        transfer.syncCode = QStringLiteral("abcdefgh");
        transfer.syncType = QStringLiteral("NEW_DEVICE");
        // Relative to the fake server's clock, so -1 gives a transfer that has already expired
        // without any waiting.
        transfer.expiresAt = fake.state().clock.addSecs(expiresInSeconds);
        transfer.consumed = consumed;
        transfers.transfers()[id] = transfer;
        return PairingCodeState{PairingCodeSuccess{id + QStringLiteral("-abcdefgh-ABCDEFGH")}};
    };
    const QString cancelRoute = QStringLiteral("cancelOneTimeSync");
    const QString eventsRoute = QStringLiteral("get-perso-vault-events");

    struct Row {
        const char* name;
        // A function and not a value, so that the transfer is planted, or the fault armed, only
        // when its row runs.
        std::function<PairingCodeState()> state;
        bool confirms;
        QStringList trail;
        std::function<void()> check;
    };
    // Set by the "complete" row's state and read by its check, because createDeviceA has already
    // synchronised once and the total says nothing by itself.
    std::size_t eventFetches = 0;
    // The rows share one fake server and its counters, so their order matters: cancellations are 0
    // after "p1" and 1 after "p2". No transfer is ever planted under the id "gone".
    const std::vector<Row> rows{
        {"no code shown", [] { return PairingCodeState{PairingCodeReady{}}; }, true, {QStringLiteral("quit")},
         [&] { EXPECT_EQ(fake.countOf(QStringLiteral("getOneTimeSyncStatus")), 0u); }},
        {"a failed code", [] { return PairingCodeState{PairingCodeError{}}; }, true, {QStringLiteral("quit")}, [] {}},
        {"pending, the user stays", [&] { return plant(QStringLiteral("p1"), false, 600); }, false,
         {QStringLiteral("confirmCancel")},
         [&] {
             EXPECT_EQ(fake.countOf(cancelRoute), 0u);
             EXPECT_TRUE(transfers.transfers().contains(QStringLiteral("p1")));
         }},
        {"pending, the user cancels", [&] { return plant(QStringLiteral("p2"), false, 600); }, true,
         {QStringLiteral("confirmCancel"), QStringLiteral("cancelled")},
         [&] {
             EXPECT_EQ(fake.countOf(cancelRoute), 1u);
             EXPECT_FALSE(transfers.transfers().contains(QStringLiteral("p2")));
         }},
        {"complete", [&] {
             eventFetches = fake.countOf(eventsRoute);
             return plant(QStringLiteral("c1"), true, 600);
         }, true, {QStringLiteral("quit")},
         [&] {
             // One more fetch than before shows that leaving after a completed pairing ran a
             // synchronisation.
             EXPECT_EQ(fake.countOf(eventsRoute), eventFetches + 1);
             EXPECT_EQ(synchronizationState().value(), SyncState::success);
         }},
        {"expired", [&] { return plant(QStringLiteral("e1"), false, -1); }, true, {QStringLiteral("quit")},
         [&] { EXPECT_TRUE(transfers.transfers().contains(QStringLiteral("e1"))); }},
        {"a status the server refuses", [] { return PairingCodeState{PairingCodeSuccess{QStringLiteral("gone-abcdefgh-ABCDEFGH")}}; },
         true, {QStringLiteral("statusError UnexpectedApiResult")}, [] {}},
        {"a malformed code", [] { return PairingCodeState{PairingCodeSuccess{QStringLiteral("gone-abc-ABC")}}; }, true,
         {QStringLiteral("statusError PhysicalTransferBadCode")}, [] {}},
        {"a cancellation that fails", [&] {
             // The fault strikes before the route takes effect, which is why "p3" must still be on
             // the server afterwards.
             fake.serverErrorNext(cancelRoute, testsupport::FaultTiming::beforeEffect);
             return plant(QStringLiteral("p3"), false, 600);
         }, true, {QStringLiteral("confirmCancel"), QStringLiteral("cancelError ServerInternalErrorException")},
         [&] { EXPECT_TRUE(transfers.transfers().contains(QStringLiteral("p3"))); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        trail.clear();
        // Called before quit because it also prepares the server, and after the clear so that the
        // trail holds this row alone.
        const PairingCodeState state = row.state();
        quit(state, row.confirms);
        EXPECT_EQ(trail, row.trail);
        EXPECT_FALSE(loadingStateNotifier().value().shown);
        row.check();
    }
    // The three are the refused status, the malformed code and the failed cancellation. Quitting,
    // staying and cancelling normally report nothing.
    EXPECT_EQ(reportsUnder(QStringLiteral("PersoPairingStories.onQuitPairingFromInviter")), 3u);
}

// A completed pairing whose synchronisation fails: the indicator says so and
// the screen is told of an unexpected error.
TEST_F(PersoPairingStoriesTest, ACompletedPairingWhoseSynchronisationFailsIsUnexpected) {
    // Leaves a current vault for the story to synchronise.
    const auto deviceA = createDeviceA();
    testsupport::FakePersoTransfer transfer;
    transfer.syncCode = QStringLiteral("abcdefgh");
    transfer.syncType = QStringLiteral("NEW_DEVICE");
    transfer.expiresAt = fake.state().clock.addSecs(600);
    transfer.consumed = true;
    transfers.transfers()[QStringLiteral("c2")] = transfer;
    // Armed after createDeviceA, whose own synchronisation would otherwise be exposed to the
    // fault.
    fake.serverErrorNext(QStringLiteral("get-perso-vault-events"), testsupport::FaultTiming::beforeEffect);
    quit(PairingCodeSuccess{QStringLiteral("c2-abcdefgh-ABCDEFGH")}, true);
    // The trail was not cleared, so the two creation lines come first. There is no "quit" line:
    // the unexpected error takes its place.
    EXPECT_EQ(trail, (QStringList{QStringLiteral("created Perso A"), QStringLiteral("openVault"),
                                  QStringLiteral("unexpectedError")}));
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    EXPECT_EQ(reportsUnder(QStringLiteral("PersoPairingStories.onQuitPairingFromInviter")), 1u);
}
