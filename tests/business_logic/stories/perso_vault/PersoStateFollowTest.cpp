// The state after an edit, made from the published state with the events
// added, against the whole replay of the logs: random edit sequences on
// generated vaults (the vault's own log and shared vaults' logs, one of them
// a one-element shared vault, one placed in a folder, one with an empty log),
// with ids shared by several elements, edits of unknown and deleted ids, ids
// of the vault's own log that look like a shared vault's, events of every
// kind (refused ones included), synchronisations that move queues into the
// stored logs, and stored events replaced in place.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/business_state/PersoVaultStateLines.h"
#include "business_logic/business_state/RefusedEventReports.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/foundation/StateError.h"

#include <functional>
#include <random>

using namespace enginetest;
using testsupport::waitForTask;

namespace {

// These ids name the shared vaults in the engine's map and build their server names, as "srv-"
// plus "10". The regular one also prefixes the ids that mimic a shared element, such as "10/2_3".
const QString kRegularVault = QStringLiteral("10");
const QString kOneElementVault = QStringLiteral("11");
const QString kEmptyVault = QStringLiteral("12");

// Random events of one log. Few ids, so that elements share them and edits
// reach deleted and created-again elements.
class FollowEventGenerator {
public:
    // The seed fixes the whole run, since the starting logs and the later edits all draw from one
    // std::mt19937, whose sequence the standard defines. Adding, removing or reordering a draw
    // changes everything generated after it.
    explicit FollowEventGenerator(unsigned seed) : m_random(seed) {}

    // Takes the remainder directly rather than through a standard distribution, whose results may
    // differ between libraries. n must be above zero; the result runs from 0 to n - 1.
    int below(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

    // sharedVaultId: the log's shared vault, empty for the vault's own log.
    TessarynEvent next(const QString& sharedVaultId) {
        // The id, parent, text and note are drawn before the kind, even when that kind uses none
        // of them.
        const QString id = this->id(sharedVaultId);
        // One time in three the parent is "0_0". Otherwise it is one of the log's eight ids, so it
        // may name an account, a deleted folder or the element itself.
        const QString parent = below(3) == 0 ? QStringLiteral("0_0") : this->id(sharedVaultId);
        // The counter grows with each call, so no two events of a generator share this text, and
        // an edit applied to the wrong element or in the wrong order shows up in the comparison.
        const QString text = QStringLiteral("t%1").arg(++m_counter);
        const std::optional<QString> note = below(3) == 0 ? std::nullopt : std::optional<QString>(text + "n");
        // Creations of codes, accounts, connector accounts and folders hold two numbers out of 48
        // each, which keeps elements coming for the edits to reach. Draws 46 and 47 have no case
        // of their own and fall to the default move.
        switch (below(48)) {
            case 0:
            case 1: return SecureCodeCreationEvent{id, text, text + "c", parent, note};
            case 2: return SecureCodeNameEditionEvent{id, text, kEngineTestDate};
            case 3: return SecureCodeCodeEditionEvent{id, text, kEngineTestDate};
            case 4: return SecureCodeNoteEditionEvent{id, note, kEngineTestDate};
            case 5: return SecureCodeMoveEvent{id, parent, kEngineTestDate};
            case 6: return SecureCodeDeletionEvent{id};
            case 7:
            case 8:
                return InternetAccountCreationEvent{
                    id, text, {"https://", text}, text + "l", text + "p", note, std::nullopt, parent, kEngineTestDate};
            case 9: return InternetAccountNameEditionEvent{id, text, kEngineTestDate};
            case 10: return InternetAccountLoginEditionEvent{id, text, kEngineTestDate};
            case 11:
                // Half of these edits write the constant "same", so several accounts can hold an
                // equal password and an edit can leave the password as it was.
                return InternetAccountPasswordEditionEvent{id, below(2) ? text : QStringLiteral("same"),
                                                           kEngineTestDate};
            case 12: return InternetAccountUrlsEditionEvent{id, {text, "https://"}, kEngineTestDate};
            case 13: return InternetAccountNoteEditionEvent{id, note, kEngineTestDate};
            case 14: return InternetAccountMoveEvent{id, parent, kEngineTestDate};
            case 15: return InternetAccountDeletionEvent{id};
            case 16:
            case 17:
                return ConnectorAccountCreationEvent{id,   text,   text + "u",      text + "l", text + "p",
                                                     note, parent, kEngineTestDate, {}};
            case 18: return ConnectorAccountNameEditionEvent{id, text, kEngineTestDate};
            case 19: return ConnectorAccountNoteEditionEvent{id, note, kEngineTestDate};
            case 20: return ConnectorAccountMoveEvent{id, parent, kEngineTestDate};
            case 21: return ConnectorAccountDeletionEvent{id};
            case 22:
            case 23: return FolderCreationEvent{id, text, parent};
            case 24: return FolderEditionEvent{id, text, kEngineTestDate};
            case 25: return FolderMoveEvent{id, parent, kEngineTestDate};
            case 26: return FolderDeletionEvent{id};
            // Payments: refused in a shared vault's log.
            case 27: return IbanCreationEvent{id, text, "FR76", "BIC", "Ann"};
            case 28: return IbanTitleEditionEvent{id, text, kEngineTestDate};
            case 29: return IbanDeletionEvent{id};
            case 30: return CreditCardCreationEvent{id, text, "4111", "Ann", kEngineTestDate, "75001", note};
            case 31: return CreditCardCvvEditionEvent{id, kEngineTestDate, note};
            case 32: return CreditCardDeletionEvent{id};
            // Kinds only the replay handles, several refused in one log or the other.
            case 33: return DeviceAdditionEvent{below(3), text, "1.0", kEngineTestDate};
            case 34: return DeviceRemovalEvent{below(3)};
            case 35: return TrustedContactAdditionEvent{QStringLiteral("c%1").arg(below(3)), text, "key"};
            case 36: return TrustedContactConfirmationEvent{QStringLiteral("c%1").arg(below(3)), text};
            case 37: return MyDataBackup{QStringLiteral("c%1").arg(below(3))};
            case 38: return SharedVaultNameEditionEvent{text};
            case 39: return SharedVaultRecipientAdditionEvent{below(3), text, text};
            // The folder id is drawn as one of the vault's own log ("1_0" to "1_7"), whichever log
            // the event is meant for.
            case 40: return SharedVaultMoveToFolder{below(2) ? kRegularVault : kOneElementVault, this->id(QString())};
            case 41: return SharedVaultUniqueElementSet{};
            case 42: return GiveSharedVaultOwnershipEvent{below(3)};
            case 43: return UnknownEvent{OpaqueJson(Json::object({{"T", "later"}}))};
            // The vault's own log naming a shared vault's element (its id holds "/").
            case 44:
                // Gives an id such as "10/2_5". The kind is one that following can handle, so only
                // the form of the id sets this event apart.
                return InternetAccountNameEditionEvent{kRegularVault + "/" + this->id(kRegularVault), text,
                                                       kEngineTestDate};
            case 45:
                return InternetAccountCreationEvent{kRegularVault + "/" + this->id(kRegularVault),
                                                    text,
                                                    {},
                                                    text,
                                                    text,
                                                    note,
                                                    std::nullopt,
                                                    parent,
                                                    kEngineTestDate};
            default: return InternetAccountMoveEvent{id, parent, kEngineTestDate};
        }
    }

private:
    // The vault's own log uses "1_0" to "1_7" and each shared log "2_0" to "2_7". Two shared
    // vaults can thus both hold a "2_3", which must stay two separate elements.
    QString id(const QString& sharedVaultId) {
        return QStringLiteral("%1_%2").arg(sharedVaultId.isEmpty() ? 1 : 2).arg(below(8));
    }

    std::mt19937 m_random;
    int m_counter = 0;
};

class PersoStateFollowTest : public EngineTest {
protected:
    // The vault: its own log creates the regular and one-element shared vaults
    // and places the regular one in a folder; the empty one has no log.
    std::shared_ptr<PersoVaultEngine> generatedVault(FollowEventGenerator& generator) {
        // The folder and the vault creations come before the move that refers to them. "1_1" is
        // also within the generator's range, so later random events can rename, move or delete the
        // folder that holds the shared vault.
        std::vector<TessarynEvent> own{FolderCreationEvent{"1_1", "Work", "0_0"},
                                       SharedVaultCreationEvent{kRegularVault, "srv-10", kSharedKey},
                                       SharedVaultCreationEvent{kOneElementVault, "srv-11", kSharedKey},
                                       SharedVaultMoveToFolder{kRegularVault, "1_1"}};
        // The draws are made in a fixed order: 60 for the own log, then 40 for the regular vault
        // and 10 for the one-element vault.
        for (int i = 0; i < 60; ++i) own.push_back(generator.next(QString()));
        auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Perso")});
        engine->rawContent = contentOf(own);
        engine->setMasterPassword(QStringLiteral("pw"));
        // The server id and key given here repeat those of the creation events above: vault "10"
        // is "srv-10" in both places.
        const auto add = [&](const QString& id, std::vector<TessarynEvent> log) {
            auto vault = std::make_shared<PersoSharedVaultOrchestrator>(1, id, "srv-" + id, kSharedKey,
                                                                        QStringLiteral("srv-a"), QString(), 1);
            vault->setContent(sharedContentOf(log));
            engine->sharedVaults.set(id, vault);
        };
        std::vector<TessarynEvent> regular{SharedVaultNameEditionEvent{"Team"}};
        for (int i = 0; i < 40; ++i) regular.push_back(generator.next(kRegularVault));
        std::vector<TessarynEvent> oneElement{SharedVaultUniqueElementSet{}, SharedVaultNameEditionEvent{"-"}};
        for (int i = 0; i < 10; ++i) oneElement.push_back(generator.next(kOneElementVault));
        add(kRegularVault, regular);
        add(kOneElementVault, oneElement);
        // The own log has no creation event for this vault. It is known only through the engine's
        // map, and its log stays empty until a step of the test queues events in it.
        add(kEmptyVault, {});
        return engine;
    }

    // The whole replay of the engine's logs, its refusals counted in `reports`.
    static PersoVaultStateUnlockedPtr replayed(PersoVaultEngine& engine, RefusedEventReports& reports) {
        // Each shared vault enters with its stored events and its queue, the same two parts that
        // are passed for the own log below.
        SharedVaultEventLogs logs;
        for (const auto& [id, vault] : engine.sharedVaults)
            logs.set(id, EventLogView(vault->content().eventList, vault->content().eventQueue));
        ScopedRecordingReporter aside;  // the reference's own reports are not the engine's
        return PersoVaultStateUnlocked::initWithEvents(
            EventLogView(engine.rawContent->eventList, engine.rawContent->eventQueue), logs, reports);
    }

    // The log's stored events and queue.
    static std::pair<EventList*, std::vector<TessarynEvent>*> logOf(PersoVaultEngine& engine, const QString& id) {
        if (id.isEmpty()) return {&engine.rawContent->eventList, &engine.rawContent->eventQueue};
        // A non-empty id must already be in the engine's map, because the result of the lookup is
        // dereferenced at once.
        RawPersoSharedVaultContent& content = (*engine.sharedVaults.find(id))->content();
        return {&content.eventList, &content.eventQueue};
    }

    // A report carries its error as an exception pointer, so the type is found by throwing it
    // again and catching it. Other types are swallowed by the second handler and not counted; the
    // pointer must not be null.
    std::size_t refusedReports() const {
        std::size_t n = 0;
        for (const auto& report : m_reporter->reports) {
            try {
                std::rethrow_exception(report.error);
            } catch (const EventRefusedException&) {
                ++n;
            } catch (...) {
            }
        }
        return n;
    }
    // Recognises reports by their context text. The string must stay equal to the one the engine
    // reports under, as any other text would leave this count at zero.
    std::size_t mismatchReports() const {
        std::size_t n = 0;
        for (const auto& report : m_reporter->reports) n += report.context == "PersoVaultEngine.initWithEvents" ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST_F(PersoStateFollowTest, RandomEditSequencesGiveTheStateOfTheWholeReplay) {
    // The trace of seed and step is enough to reproduce a failure, since each seed gets a new
    // generator and a new vault.
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        FollowEventGenerator generator(seed);
        auto engine = generatedVault(generator);
        // The reporter lives for the whole test and keeps the reports of earlier seeds, so a
        // baseline is needed. It is taken before the first rebuild because the refusals of that
        // rebuild count too.
        const std::size_t reportedBefore = refusedReports();
        engine->_rebuildFullState();
        // The starting logs are replayed once into this object before any step. Otherwise a
        // refused event that step 0 replaces in place would be in the engine's reports but never
        // in the reference.
        RefusedEventReports reference;
        (void)replayed(*engine, reference);
        const QStringList logs{QString(), kRegularVault, kOneElementVault, kEmptyVault};
        // Taken after the first rebuild, so that only the 120 steps count. Without the check on
        // this number, an engine that replayed everything each time would pass all the
        // comparisons.
        const std::size_t followedBefore = engine->followedStateCount();
        for (int step = 0; step < 120; ++step) {
            SCOPED_TRACE(step);
            // Half the draws take the own log outright and the rest choose evenly among four, so
            // the own log gets 5 steps in 8 and each shared log 1 in 8.
            const QString log = logs[generator.below(10) < 5 ? 0 : generator.below(4)];
            auto [stored, queue] = logOf(*engine, log);
            // One step in twelve synchronises, one replaces a stored event, and the other ten
            // queue new events.
            switch (generator.below(12)) {
                case 0: {
                    // A synchronisation: the queue goes into the stored log.
                    int64_t index = stored->empty() ? 0 : stored->rbegin()->first + 1;
                    // Keys continue after the last stored one: with 63 as the last key, two queued
                    // events get 64 and 65. emplace leaves an existing key as it is, so starting
                    // lower would lose events.
                    for (TessarynEvent& event : *queue) stored->emplace(index++, std::move(event));
                    // The events were moved out above, so leaving them would have the replay read
                    // emptied events after the stored ones.
                    queue->clear();
                    break;
                }
                // With an empty stored log nothing is drawn or changed, and the step then checks a
                // rebuild of unchanged logs.
                case 1:
                    // A stored event replaced in place: the log keeps its size.
                    if (!stored->empty()) stored->insert_or_assign(stored->rbegin()->first, generator.next(log));
                    break;
                default:
                    // Queues one to three events before a single rebuild, so following must cope
                    // with several additions at once.
                    for (int n = generator.below(3) + 1; n > 0; --n) queue->push_back(generator.next(log));
                    break;
            }
            engine->_rebuildFullState();
            // The same reference object serves every step, so its count covers the run so far, as
            // does the difference of engine reports it is compared with.
            const PersoVaultStateUnlockedPtr expected = replayed(*engine, reference);
            const PersoVaultStateUnlockedPtr published = engine->unlockedState();
            ASSERT_EQ(persoStateLines(*published), persoStateLines(*expected));
            ASSERT_TRUE(samePersoVaultStateValues(*published, *expected));
            // Every refused event reported once, as the replay alone would.
            ASSERT_EQ(refusedReports() - reportedBefore, reference.count());
        }
        // Most edits followed the published state.
        EXPECT_GT(engine->followedStateCount() - followedBefore, 30u);
        // No baseline is subtracted here, so the check also covers the seeds already run.
        EXPECT_EQ(mismatchReports(), 0u);
    }
}

TEST_F(PersoStateFollowTest, AnEditKeepsTheElementsItDoesNotReach) {
    auto engine =
        unlocked(contentOf({account("3_1", "a"), account("3_2", "b"), FolderCreationEvent{"3_3", "F", "0_0"}}));
    const PersoVaultStateUnlockedPtr before = engine->unlockedState();
    const std::size_t followed = engine->followedStateCount();
    engine->addEvent(InternetAccountMoveEvent{"3_2", "3_3", kEngineTestDate});
    engine->_rebuildFullState();
    const PersoVaultStateUnlockedPtr after = engine->unlockedState();
    EXPECT_EQ(engine->followedStateCount(), followed + 1);
    ASSERT_EQ(after->internetAccounts.size(), 2u);
    // Compares the pointers, not the values: the untouched account must be the very same object.
    // The folder below must be too, although an account has just moved into it.
    EXPECT_EQ(after->internetAccounts[0], before->internetAccounts[0]);
    EXPECT_EQ(after->internetAccounts[1]->parentID(), "3_3");
    EXPECT_EQ(after->folders[0], before->folders[0]);
    // This is a total since the fixture was set up, so it includes calls made while unlocking.
    EXPECT_EQ(bridgeCalls(), 2);
}

// Cases the published state cannot follow: the logs are replayed whole.
TEST_F(PersoStateFollowTest, ChangesOtherThanAddedEventsAreReplayedWhole) {
    struct Case {
        const char* name;
        // Alters an unlocked engine without rebuilding for the change; the loop below does that
        // and checks the outcome.
        std::function<void(PersoVaultEngine&)> change;
    };
    const std::vector<Case> cases{
        {"stored event replaced in place",
         [](PersoVaultEngine& e) { e.rawContent->eventList.insert_or_assign(1, account("3_2", "changed")); }},
        {"queued event replaced", [](PersoVaultEngine& e) { e.rawContent->eventQueue[0] = account("3_9", "changed"); }},
        {"queue emptied", [](PersoVaultEngine& e) { e.rawContent->eventQueue.clear(); }},
        {"content replaced", [](PersoVaultEngine& e) { e.rawContent = contentOf({account("3_7", "x")}); }},
        {"id of another log",
         [](PersoVaultEngine& e) {
             e.addEvent(InternetAccountNameEditionEvent{"10/2_1", "n", kEngineTestDate});
         }},
        {"kind only the replay handles",
         [](PersoVaultEngine& e) {
             e.addEvent(DeviceAdditionEvent{4, "d", "1", kEngineTestDate});
         }},
        {"refused kind", [](PersoVaultEngine& e) { e.addEvent(SharedVaultNameEditionEvent{"n"}); }},
        {"published elsewhere",
         [](PersoVaultEngine& e) {
             // The new event goes straight into the queue and a state that already contains it is
             // set from outside. The engine did not build that state from its own record of the
             // logs, so the next rebuild may not follow it.
             e.initWithAllEventsReplayed();
             e.rawContent->eventQueue.push_back(account("3_8", "x"));
             RefusedEventReports reports;
             e.setValue(PersoVaultStateUnlocked::initWithEvents(
                 EventLogView(e.rawContent->eventList, e.rawContent->eventQueue), {}, reports));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case keeps the changes apart. The changes rely on this shape: a
        // second stored event to replace and one queued event at index 0.
        auto engine = unlocked(contentOf({account("3_1", "a"), account("3_2", "b")}, {account("3_5", "q")}));
        const std::size_t followed = engine->followedStateCount();
        c.change(*engine);
        engine->_rebuildFullState();
        // An unchanged count shows that the rebuild did not follow; the comparison after it shows
        // that the whole replay still gave the right state.
        EXPECT_EQ(engine->followedStateCount(), followed) << c.name;
        RefusedEventReports reports;
        ScopedRecordingReporter aside;
        const auto expected = PersoVaultStateUnlocked::initWithEvents(
            EventLogView(engine->rawContent->eventList, engine->rawContent->eventQueue), {}, reports);
        EXPECT_EQ(persoStateLines(*engine->unlockedState()), persoStateLines(*expected));
    }
}

TEST_F(PersoStateFollowTest, ALockForgetsWhatTheStateWasBuiltFrom) {
    auto engine = unlocked(contentOf({account("3_1", "a")}));
    waitForTask(engine->lockAndWait());
    // The content equals the one before the lock, so comparing logs alone could take the old state
    // for a valid starting point.
    engine->rawContent = contentOf({account("3_1", "a")});
    engine->setMasterPassword(QStringLiteral("pw"));
    const std::size_t followed = engine->followedStateCount();
    // A name edit of a known account is a change that could normally be followed, so only the lock
    // explains a whole replay here.
    engine->addEvent(InternetAccountNameEditionEvent{"3_1", "n", kEngineTestDate});
    engine->_rebuildFullState();
    EXPECT_EQ(engine->followedStateCount(), followed);
    EXPECT_EQ(engine->unlockedState()->internetAccounts.at(0)->name(), "n");
}
