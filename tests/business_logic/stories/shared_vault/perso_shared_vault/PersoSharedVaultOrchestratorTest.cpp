// The personal shared vault orchestrator: creation, file, recipients, owners,
// own index, element ids and access levels.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalFileExceptions.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoSharedVaultPersistor.h"
#include "business_logic/services/Utf8.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/foundation/LateInitializationError.h"

using namespace enginetest;
using testsupport::waitForTask;

namespace {

// The tests drive one orchestrator directly. Its content comes from create, from setContent or
// from initFromFile, and the recipients, the owners and the own index are then read as views
// computed from the stored log plus the queue. setContent brings those views up to date by itself.
// After addEvent, or after a direct change to the queue, the tests call _refreshVaultRecipientList
// before reading them.
class PersoSharedVaultOrchestratorTest : public EngineTest {
protected:
    // A known shared vault "3_7" of vault 1, seen by the vault "me".
    static PersoSharedVaultOrchestratorPtr known(const QString& key = kSharedKey) {
        // The server id "me" is what recipient additions are matched against to find the own
        // index. The final 2 equals the middle part of the element ids expected below, such as
        // 2_2_6.
        return std::make_shared<PersoSharedVaultOrchestrator>(1, QStringLiteral("3_7"), QStringLiteral("srv-7"), key,
                                                              QStringLiteral("me"), QStringLiteral("code"), 2);
    }
    // Keeps the kinds of the events in order and leaves out their fields. The length is passed
    // explicitly, so the conversion does not rely on a terminating zero after the tag.
    static QStringList tags(const std::vector<TessarynEvent>& events) {
        QStringList list;
        for (const TessarynEvent& e : events) list << QString::fromLatin1(e.tag().data(), qsizetype(e.tag().size()));
        return list;
    }
    // Gives "index:name:server id" in the order of recipients(), so comparing two lists also
    // checks their order. Name and server id go in through one arg call: a name that contained
    // "%3" would not be taken for a place marker.
    static QStringList recipientsOf(const PersoSharedVaultOrchestrator& vault) {
        QStringList list;
        for (const auto& r : vault.recipients()) list << QStringLiteral("%1:%2:%3").arg(r.idx).arg(r.name, r.serverId);
        return list;
    }
};

}  // namespace

TEST_F(PersoSharedVaultOrchestratorTest, CreationQueuesTheCreatorsThreeOrTwoEvents) {
    // No name is given here. The queue then starts with the unique element event and the name edit
    // carries "-", where a named shared vault skips the first event and carries its real name.
    auto single = PersoSharedVaultOrchestrator::create(1, "me", "code", "3_7", "srv-7", kSharedKey, std::nullopt,
                                                       "Ann", 2);
    EXPECT_EQ(tags(single->content().eventQueue),
              (QStringList{"sharedVaultSetUniqueElement", "sharedVaultEditName", "sharedVaultAddRecipient"}));
    EXPECT_EQ(single->content().eventQueue[1], TessarynEvent(SharedVaultNameEditionEvent{"-"}));
    // The creator takes index 1, under the server id passed to create.
    EXPECT_EQ(single->content().eventQueue[2], TessarynEvent(SharedVaultRecipientAdditionEvent{1, "me", "Ann"}));

    auto named = PersoSharedVaultOrchestrator::create(1, "me", "code", "3_8", "srv-8", kSharedKey, QStringLiteral("Team"),
                                                      "Ann", 2);
    EXPECT_EQ(tags(named->content().eventQueue), (QStringList{"sharedVaultEditName", "sharedVaultAddRecipient"}));
    EXPECT_EQ(named->content().eventQueue[0], TessarynEvent(SharedVaultNameEditionEvent{"Team"}));

    EXPECT_TRUE(named->isLoaded);
    // No ownership event is queued, so the creator owns through the addition at index 1 alone. The
    // event is still in the queue, which shows that the level does not wait for an upload.
    EXPECT_EQ(named->myAccessLevel(), OwnerAccess);
    EXPECT_EQ(recipientsOf(*named), QStringList{"1:Ann:me"});
    EXPECT_EQ(named->myRecipientIndex, 1);
    // An id is own index, 2, counter. The counter starts at -1 and is raised before use, so the
    // first id ends in 0, and a call spends its number even if no element follows.
    EXPECT_EQ(named->nextSharedElementID(), QStringLiteral("1_2_0"));
    EXPECT_EQ(named->nextSharedElementID(), QStringLiteral("1_2_1"));
    EXPECT_FALSE(exists(QStringLiteral("vault1.sharedVault3_8.txt"))) << "creation writes nothing";
}

TEST_F(PersoSharedVaultOrchestratorTest, WithoutAFileTheContentIsVirginAndLoaded) {
    auto vault = known();
    EXPECT_FALSE(vault->isLoaded);
    // Reading before initFromFile throws instead of giving an empty content, which a caller could
    // mistake for a real one and write over the file.
    EXPECT_THROW(vault->content(), LateInitializationError);
    waitForTask(vault->initFromFile());
    EXPECT_TRUE(vault->isLoaded);
    EXPECT_EQ(vault->content(), RawPersoSharedVaultContent::virgin());
    EXPECT_TRUE(vault->recipients().empty());
    // With no recipients there is no own index, and the level falls back to the lower one.
    EXPECT_EQ(vault->myAccessLevel(), ReaderAccess);
}

TEST_F(PersoSharedVaultOrchestratorTest, AWrittenContentLoadsBackWithItsCounterRaisedToItsOwnIds) {
    auto vault = known();
    // The first list is the stored log and the second the queue. The id 2_2_5 stands in the queue
    // alone, so raising the counter has to look there as well as in the log.
    vault->setContent(sharedContentOf({SharedVaultRecipientAdditionEvent{1, "other", "Bob Recipient-Name"},
                                       SharedVaultRecipientAdditionEvent{2, "me", "Ann"}},
                                      {account("2_2_5", "pw")}));
    waitForTask(vault->_persistSharedVault());
    const QString text = QString::fromUtf8(readBytes(QStringLiteral("vault1.sharedVault3_7.txt")));
    // The prefix marks the encrypted text form. The file name joins the vault number 1 and the
    // element id 3_7.
    EXPECT_TRUE(text.startsWith(QStringLiteral("formatK002-")));
    // A name long enough that no ciphertext holds it by chance.
    EXPECT_FALSE(text.contains(QStringLiteral("Bob Recipient-Name")));

    // A second orchestrator shares no memory with the first, so what it shows below was read from
    // the file.
    auto again = known();
    waitForTask(again->initFromFile());
    EXPECT_EQ(again->content().eventList, vault->content().eventList);
    EXPECT_EQ(again->content().eventQueue, vault->content().eventQueue);
    // If the counter stayed at -1, new ids would count up from 2_2_0 and the sixth would be 2_2_5
    // again, giving two elements one id.
    EXPECT_EQ(again->content().lastElementIndex, 5) << "raised to the id 2_2_5 it already holds";
    EXPECT_EQ(again->myRecipientIndex, 2);
    EXPECT_EQ(again->myAccessLevel(), ReaderAccess);
    // Index 1 is the creator's and owns without an ownership event, while "me" at index 2 was
    // invited as a reader.
    EXPECT_EQ(again->recipientAccessLevel(1), OwnerAccess);
    // Own index 2, then 2, then 5 + 1 = 6.
    EXPECT_EQ(again->nextSharedElementID(), QStringLiteral("2_2_6"));
}

// A file that does not decrypt, or decrypts to something that is not a
// content, is reported once without its content and replaced by a virgin one.
TEST_F(PersoSharedVaultOrchestratorTest, AnUnreadableFileIsReportedAndGivesAVirginContent) {
    // This key has a valid length but differs from the orchestrator's, so the first case fails at
    // decryption and not at the key check in the constructor.
    const QByteArray otherKey(32, '\x02');
    // The files fail at different stages: the wrong key, then the right key over a text that is
    // not JSON, then bytes without the expected format. The last two hold the word "secret", which
    // lets the message check below catch a report that quotes its input.
    const std::vector<std::pair<const char*, QByteArray>> files{
        {"another key", TessarynCryptographyV2::encryptWithSecretKey(QStringLiteral("{}"), otherKey).toUtf8()},
        {"not JSON", TessarynCryptographyV2::encryptWithSecretKey(QStringLiteral("secret words"),
                                                                  safeBase64Decode(kSharedKey))
                         .toUtf8()},
        {"not a formatK002 text", QByteArray("garbage secret words")},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // Reports add up in the fixture, so they are cleared for the count of exactly one per
        // file.
        m_reporter->reports.clear();
        placeFile(QStringLiteral("vault1.sharedVault3_7.txt"), bytes);
        auto vault = known();
        waitForTask(vault->initFromFile());
        EXPECT_TRUE(vault->isLoaded);
        EXPECT_EQ(vault->content(), RawPersoSharedVaultContent::virgin());
        ASSERT_EQ(m_reporter->reports.size(), 1u);
        EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("PersoSharedVaultOrchestrator.initFromFile"));
        EXPECT_FALSE(m_reporter->reports[0].message.contains(QStringLiteral("secret")));
    }
}

TEST_F(PersoSharedVaultOrchestratorTest, ABadIdOrKeyIsRefusedBeforeAnyFileIsTouched) {
    // The element id becomes part of the file name, so an id with a path in it would lead outside
    // the expected place.
    EXPECT_THROW(PersoSharedVaultOrchestrator(1, QStringLiteral("../3_7"), "s", kSharedKey, "me", "c", 2),
                 InvalidSharedVaultIdException);
    // "AAAA" is well-formed base64 but decodes to three bytes, too few for a key, so the length
    // check refuses it.
    EXPECT_THROW(PersoSharedVaultOrchestrator(1, QStringLiteral("3_7"), "s", QStringLiteral("AAAA"), "me", "c", 2),
                 CryptoInputError);
    // "AAA" is not a whole group of four characters, so decoding itself fails, with a different
    // exception from the one for a wrong length.
    EXPECT_THROW(PersoSharedVaultOrchestrator(1, QStringLiteral("3_7"), "s", QStringLiteral("AAA"), "me", "c", 2),
                 Base64FormatError);
    EXPECT_TRUE(fileNames().filter(QStringLiteral("sharedVault")).isEmpty());
}

TEST_F(PersoSharedVaultOrchestratorTest, RecipientsOwnersAndOwnIndexFollowTheLog) {
    auto vault = known();
    // Carl at 3 becomes owner and is then removed, which takes him out of both views. Dan at 4
    // gains and loses ownership and stays as a reader. The addition at 5 is only queued but is
    // listed all the same.
    vault->setContent(sharedContentOf(
        {SharedVaultRecipientAdditionEvent{1, "creator", "Bob"}, SharedVaultRecipientAdditionEvent{2, "me", "Ann"},
         SharedVaultRecipientAdditionEvent{3, "carl", "Carl"}, GiveSharedVaultOwnershipEvent{3},
         SharedVaultRecipientRemovalEvent{3}, SharedVaultRecipientAdditionEvent{4, "dan", "Dan"},
         GiveSharedVaultOwnershipEvent{4}, RemoveSharedVaultOwnershipEvent{4}},
        // A second addition with this vault's server id does not move the own index.
        {SharedVaultRecipientAdditionEvent{5, "me", "Ann again"}}));
    // Index 3 leaves a gap: a removal does not renumber the recipients after it.
    EXPECT_EQ(recipientsOf(*vault), (QStringList{"1:Bob:creator", "2:Ann:me", "4:Dan:dan", "5:Ann again:me"}));
    EXPECT_EQ(vault->ownerIndexes, (std::set<int64_t>{1})) << "an excluded owner keeps no role";
    // Asking for the level of an index that is no longer a member gives reader and does not throw.
    EXPECT_EQ(vault->recipientAccessLevel(3), ReaderAccess);
    EXPECT_EQ(vault->recipientAccessLevel(4), ReaderAccess);
    // The own index comes from the addition at 2. The one at 5 does not replace it because the
    // membership at 2 has not ended; after a removal it would, as the next test shows.
    EXPECT_EQ(vault->myRecipientIndex, 2);
    EXPECT_EQ(vault->myAccessLevel(), ReaderAccess);

    // The same log walked again gives the same views.
    const auto recipients = vault->recipients();
    const auto owners = vault->ownerIndexes;
    // The refresh has to rebuild the views from nothing. If it added to the existing ones, the
    // recipients would appear twice here.
    vault->_refreshVaultRecipientList();
    EXPECT_EQ(vault->recipients(), recipients);
    EXPECT_EQ(vault->ownerIndexes, owners);
    EXPECT_EQ(vault->myRecipientIndex, 2);
}

// A recipient has the level it was invited with until an owner changes it:
// an index's ownership ends with the membership that held it, whoever comes
// next under that index (a log of an index handed out again) or comes back
// under a new one owns nothing. The views come from the log alone, so every
// party replaying it (this user, another member, the log split between
// stored and queued events, or a queued event taken back) agrees.
TEST_F(PersoSharedVaultOrchestratorTest, AnIndexOwnershipEndsWithItsMembership) {
    using Add = SharedVaultRecipientAdditionEvent;
    const TessarynEvent creator = Add{1, "creator", "Bob"};
    struct Case {
        const char* name;
        std::vector<TessarynEvent> log;
        std::set<int64_t> owners;
        std::optional<int64_t> own;  // of the vault "me"
    };
    // In the first case index 2 gains ownership, loses it with the removal, and the new addition
    // does not restore it, leaving {1}. The own index moves from 2 to 3 when "me" returns under 3,
    // but a removal alone does not clear it: the owner who left still expects 2.
    const std::vector<Case> cases{
        {"an excluded owner invited again under its old index",
         {creator, Add{2, "me", "Ann"}, GiveSharedVaultOwnershipEvent{2}, SharedVaultRecipientRemovalEvent{2},
          Add{2, "me", "Ann"}},
         {1},
         2},
        {"another member under an index that owned",
         {creator, Add{2, "carl", "Carl"}, GiveSharedVaultOwnershipEvent{2}, SharedVaultRecipientRemovalEvent{2},
          Add{2, "me", "Ann"}},
         {1},
         2},
        {"an excluded owner invited again under a new index",
         {creator, Add{2, "me", "Ann"}, GiveSharedVaultOwnershipEvent{2}, SharedVaultRecipientRemovalEvent{2},
          Add{3, "me", "Ann"}},
         {1},
         3},
        {"given the role again after coming back",
         {creator, Add{2, "me", "Ann"}, GiveSharedVaultOwnershipEvent{2}, SharedVaultRecipientRemovalEvent{2},
          Add{3, "me", "Ann"}, GiveSharedVaultOwnershipEvent{3}},
         {1, 3},
         3},
        {"an owner who left", {creator, Add{2, "me", "Ann"}, GiveSharedVaultOwnershipEvent{2},
                               SharedVaultRecipientRemovalEvent{2}},
         {1},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the last zero, one or two events from the stored log into the queue. The shortest
        // log has four events, so the iterators stay in range, and the result must not depend on
        // where the split falls.
        for (std::size_t queued = 0; queued <= 2; ++queued) {
            const std::vector<TessarynEvent> stored(c.log.begin(), c.log.end() - static_cast<std::ptrdiff_t>(queued));
            const std::vector<TessarynEvent> queue(c.log.end() - static_cast<std::ptrdiff_t>(queued), c.log.end());
            // "nobody" is never added in these logs. The owners must still come out the same, as
            // they do not depend on who replays the log.
            for (const QString& party : {QStringLiteral("me"), QStringLiteral("creator"), QStringLiteral("nobody")}) {
                auto vault = std::make_shared<PersoSharedVaultOrchestrator>(1, QStringLiteral("3_7"),
                                                                            QStringLiteral("srv-7"), kSharedKey, party,
                                                                            QStringLiteral("code"), 2);
                vault->setContent(sharedContentOf(stored, queue));
                EXPECT_EQ(vault->ownerIndexes, c.owners) << party.toStdString() << ", " << queued << " queued";
                // The expected own index is given for "me" alone. Each case sets it, so *c.own can
                // be read.
                if (party == QStringLiteral("me")) {
                    EXPECT_EQ(vault->myRecipientIndex, c.own);
                    EXPECT_EQ(vault->myAccessLevel(), c.owners.contains(*c.own) ? OwnerAccess : ReaderAccess);
                }
            }
        }
    }

    // A queued ownership taken back out of the queue leaves no role behind.
    auto vault = known();
    vault->setContent(sharedContentOf({creator, Add{2, "me", "Ann"}}, {GiveSharedVaultOwnershipEvent{2}}));
    ASSERT_EQ(vault->myAccessLevel(), OwnerAccess);
    // This changes the queue through the reference that content() returns, so the views still show
    // the old ownership until the refresh below.
    vault->content().eventQueue.clear();
    vault->_refreshVaultRecipientList();
    EXPECT_EQ(vault->ownerIndexes, (std::set<int64_t>{1}));
    EXPECT_EQ(vault->myAccessLevel(), ReaderAccess);
}

TEST_F(PersoSharedVaultOrchestratorTest, BeforeItsOwnAdditionTheVaultIsAReaderAndHandsOutNoId) {
    auto vault = known();
    vault->setContent(sharedContentOf({SharedVaultRecipientAdditionEvent{1, "creator", "Bob"}}));
    EXPECT_EQ(vault->myAccessLevel(), ReaderAccess);
    EXPECT_FALSE(vault->myRecipientIndex.has_value());
    // The own index is the first part of an id, so none can be built yet. The call must throw
    // before it raises the counter, otherwise a number would be lost.
    EXPECT_THROW(vault->nextSharedElementID(), UnknownOwnRecipientIndexException);
    EXPECT_EQ(vault->content().lastElementIndex, -1) << "nothing spent";

    vault->addEvent(SharedVaultRecipientAdditionEvent{2, "me", "Ann"});
    vault->_refreshVaultRecipientList();
    // The counter part is 0 because the refused call above spent nothing.
    EXPECT_EQ(vault->nextSharedElementID(), QStringLiteral("2_2_0"));
    // One addition comes from the stored log and one from the queue: the list joins both.
    EXPECT_EQ(tags(vault->allSharedVaultEvents()), (QStringList{"sharedVaultAddRecipient", "sharedVaultAddRecipient"}));
}
