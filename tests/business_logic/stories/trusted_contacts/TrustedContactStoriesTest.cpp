// The trusted-contact stories over the personal engine and the fake personal
// server, Alice (vault 1) and Bob (vault 2) being contacts: one table of the
// fourteen stories, each run first with a failure injected (its report name
// and error callback, in the story's order) and then to its end (its
// confirmation, synchronisation indicator, device-status refresh and success
// payload); a declined confirmation; the forgotten-password stories without a
// vault; the password backup warning.

#include "business_logic/stories/trusted_contacts/TrustedContactStoriesTestFixture.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/stories/trusted_contacts/PersoDataBackupStories.h"
#include "business_logic/stories/trusted_contacts/PersoPasswordBackupConfig.h"
#include "business_logic/stories/trusted_contacts/PersoPasswordBackupStories.h"
#include "business_logic/stories/trusted_contacts/TrustedContactStories.h"

#include <gtest/gtest.h>

namespace {

using namespace contactstoriestest;
using testsupport::FakeReply;

// Drives one shared pair of contacts through the stories and compares a text trail of what the
// user would see with the expected sequence. SetUp relates Alice and Bob, and the callbacks handed
// to a story append to the trail and keep what they were given. The main test walks a table of
// rows, running each story twice on the same fixture, so a row starts from whatever the rows
// before it left on the engines and the server. Codes and invitation data pass between rows
// through the members here, which makes the row order part of the test. The remaining tests use
// the same callbacks without the table.
class TrustedContactStoriesTest : public ContactStoriesTest {
public:
    void SetUp() override {
        ContactStoriesTest::SetUp();
        relationship = relate(alice, vaultA, bob, vaultB);
    }

    // Looks the contact up afresh at each call, so a row that runs after the renaming passes the
    // new name. Only id and name are filled in; the other members keep their defaults. An id the
    // engine does not hold gives a contact named "unknown" instead of a failure, so a later
    // comparison of names shows that it was missing.
    TrustedContactState contactOf(const std::shared_ptr<PersoVaultEngine>& engine, const QString& id) const {
        for (const TrustedContactCache& cache : engine->trustedContacts()) {
            if (cache.id == id) return TrustedContactState{cache.id, cache.name};
        }
        return TrustedContactState{id, QStringLiteral("unknown")};
    }
    // Does what record("onSuccess") does and also keeps the code. The status count has to be taken
    // here too: statusRefreshes() subtracts two unsigned counts, and with statusesAtCallback left
    // at 0 by clear() the difference would wrap round as soon as one status request had been made.
    std::function<void(const PhysicalDataTransferDTO&)> keepCode() {
        return [this](const PhysicalDataTransferDTO& code) {
            lastCode = code.physicalTransferCodes;
            trail << QStringLiteral("onSuccess");
            statusesAtCallback = fake.countOf(kStatusRoute);
        };
    }
    // For the two stories whose error callback receives a pointer that may be null. Only whether
    // an error was given is kept, not the pointer. The status count is not taken, so
    // statusRefreshes() means nothing after this callback.
    std::function<void(const TessarynException*)> recordErrorOrNone() {
        return [this](const TessarynException* error) {
            trail << QStringLiteral("onError");
            errorGiven = error != nullptr;
        };
    }

    // The id under which Alice's engine lists Bob and Bob's engine lists Alice; the fake server
    // keys its relationships by it as well.
    QString relationship;
    // The code of Alice's invitation of Carol (the table's first row).
    QString carolCode;
    // Overwritten by each story that yields a code and not emptied by clear(), so a code needed by
    // a later row must be copied out.
    QString lastCode;
    QString lastVaultName;
    // Written by the row that reads Carol's invitation and needed by the row after it, which
    // accepts that invitation.
    std::optional<TrustedContactData> lastData;
    // Empty when the callback did not run, false when it ran with null, true when it ran with an
    // error.
    std::optional<bool> errorGiven;
    // Makes the next run of a story without a server failure fail on its input.
    bool badInput = false;
};

// The functions receive the fixture as an argument instead of capturing it, because the table is a
// static that outlives the fixture of a single test.
struct ContactStoryRow {
    const char* story;
    // Made the current vault before both runs: 1 when Alice acts, 2 when Bob does.
    int64_t vault;
    // The questions asked first, in order, each answered with a go-ahead.
    QStringList questions;
    // Whether the synchronisation indicator moves: "syncing" right after the loader is shown, then
    // "success" or "failure" right after it is hidden. When false, any indicator entry in the
    // trail fails the row.
    bool sync;
    // Whether the successful run makes exactly one device-status request between the loader's
    // hiding and the callback; when false there must be none.
    bool refresh;
    // The error callback comes before the report.
    bool callbackFirst;
    // Called once for the failing run and once for the successful one, so it builds its contact
    // and callbacks anew each time.
    std::function<QCoro::Task<>(TrustedContactStoriesTest&)> run;
    // Makes the next run fail.
    std::function<void(TrustedContactStoriesTest&)> fault;
    // What the successful run gave and changed.
    std::function<void(TrustedContactStoriesTest&)> outcome;
    // Run before the row.
    std::function<void(TrustedContactStoriesTest&)> prepare = nullptr;
};

// The failure is used up by the first run, so the second run of the same row reaches the same
// route and gets a normal answer. The lambda keeps the bare pointer, so the route must be a string
// literal or live as long as the table.
std::function<void(TrustedContactStoriesTest&)> failing(const char* route) {
    return [route](TrustedContactStoriesTest& t) {
        t.fake.failNext(QString::fromLatin1(route), FakeReply::status(500));
    };
}

// A code such as "abc-12345678-abcdefgh" splits into three parts, of which the last two must have
// 8 characters. The ASSERT leaves only this helper, and the caller goes on. An old code cannot
// pass for a new one: the trail is checked for "onSuccess" first, and keepCode stores the code
// before adding that entry.
void expectACode(TrustedContactStoriesTest& t) {
    const QStringList parts = t.lastCode.split(u'-');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[1].size(), 8);
    EXPECT_EQ(parts[2].size(), 8);
}

// The rows form one history. Carol's invitation gives the code Bob reads and then accepts; Alice's
// data backup must exist before Bob makes a code for it, and is cancelled after that; her password
// message must be sent before Bob pulls it. The deletion comes last because it revokes the
// relationship the other rows use. A new row has to fit into this sequence.
const std::vector<ContactStoryRow>& contactStoryRows() {
    using S = TrustedContactStories;
    using D = PersoDataBackupStories;
    using P = PersoPasswordBackupStories;
    using C = PersoPasswordBackupConfig;
    static const std::vector<ContactStoryRow> rows = {
        {"storyInviteNewTrustedContact", 1, {}, true, true, false,
         [](TrustedContactStoriesTest& t) {
             return S::storyInviteNewTrustedContact("Carol", std::nullopt, "Alice", t.keepCode(), t.record("onError"));
         },
         failing("create-trusted-contact-relationship"),
         [](TrustedContactStoriesTest& t) {
             expectACode(t);
             // Bob and Carol make 2. A count of 3 would mean that the failed first run had left a
             // contact behind.
             ASSERT_EQ(t.alice->trustedContacts().size(), 2u);
             EXPECT_EQ(t.alice->trustedContacts().at(1).name, QStringLiteral("Carol"));
         }},
        {"storyReinviteTrustedContact", 1, {}, false, false, false,
         [](TrustedContactStoriesTest& t) {
             // The capture binds to the fixture itself, which is still there when the callback
             // runs after this lambda has returned its task.
             return S::storyReinviteTrustedContact(
                 t.contactOf(t.alice, t.relationship),
                 [&t = t](const PhysicalDataTransferDTO& code, const QString& vaultName) {
                     // Builds the usual callback and calls it at once, so that the code, the trail
                     // entry and the status count are handled as in the other rows.
                     t.keepCode()(code);
                     t.lastVaultName = vaultName;
                 },
                 t.record("onError"));
         },
         failing("generate-contact-invitation"),
         [](TrustedContactStoriesTest& t) {
             expectACode(t);
             EXPECT_EQ(t.lastVaultName, currentVaultNameState().value());
             EXPECT_EQ(t.alice->trustedContacts().size(), 2u) << "no new contact";
         }},
        // Bob reads the code of Alice's invitation of Carol (the first row's).
        {"storyRetrieveContactName", 2, {}, false, false, false,
         [](TrustedContactStoriesTest& t) {
             // Uses carolCode and not lastCode, which the reinvitation of Bob has overwritten in
             // the meantime.
             return S::storyRetrieveContactName(
                 t.carolCode,
                 [&t = t](const TrustedContactData& data) {
                     t.lastData = data;
                     // record() only makes the callback; the second pair of parentheses runs it.
                     t.record("onSuccess")();
                 },
                 t.record("onSelfInvitation"), t.record("onInvitationRevoked"), t.record("onError"));
         },
         failing("get-contact-invitation-data"),
         [](TrustedContactStoriesTest& t) {
             ASSERT_TRUE(t.lastData);
             // This is the name Alice gave for herself when inviting, the third argument of the
             // first row's story, and not "Carol", the name she chose for the contact.
             EXPECT_EQ(t.lastData->name, QStringLiteral("Alice"));
             // Index 1 is Carol's entry on Alice's side; Bob, related in SetUp, is at 0.
             EXPECT_EQ(t.lastData->contactRelationshipID, t.alice->trustedContacts().at(1).id);
         }},
        {"storyChooseNewContactName", 2, {}, true, true, false,
         [](TrustedContactStoriesTest& t) {
             // Works on a copy, so that emptying the id for the failing run leaves lastData whole
             // for the second run and for the outcome.
             TrustedContactData data = *t.lastData;
             // Reads the flag and lowers it in one step: the first run finds true and empties the
             // id, the second finds false and passes the real one.
             if (std::exchange(t.badInput, false)) data.contactRelationshipID.clear();
             return S::storyChooseNewContactName(data, "Alice at work", t.record("onSuccess"), t.record("onError"));
         },
         [](TrustedContactStoriesTest& t) { t.badInput = true; },
         [](TrustedContactStoriesTest& t) {
             const QString id = t.lastData->contactRelationshipID;
             // Had Bob not received the contact, contactOf would return "unknown" and the
             // comparison would fail.
             EXPECT_EQ(t.contactOf(t.bob, id).name, QStringLiteral("Alice at work"));
             EXPECT_EQ(t.sharing.relationships.at(id).accepterVaultId, std::optional<QString>(t.vaultB));
         }},
        {"storyEditTrustedContactName", 1, {}, true, false, false,
         [](TrustedContactStoriesTest& t) {
             return S::storyEditTrustedContactName(t.contactOf(t.alice, t.relationship), "Robert",
                                                   t.record("onSuccess"), t.record("onError"));
         },
         failing("update-perso-vault-events"),
         [](TrustedContactStoriesTest& t) {
             EXPECT_EQ(t.contactOf(t.alice, t.relationship).name, QStringLiteral("Robert"));
         }},
        {"storyInitDataBackupWithContact", 1, {"askConfirmation"}, false, false, false,
         [](TrustedContactStoriesTest& t) {
             return D::storyInitDataBackupWithContact(t.contactOf(t.alice, t.relationship), t.answer(true),
                                                      t.record("onSuccess"), t.record("onError"));
         },
         failing("entrust-contact-with-data-backups"),
         [](TrustedContactStoriesTest& t) {
             // Checked on the server's side, under Alice's vault. The backup stays there, and the
             // next row has Bob make a code from it.
             EXPECT_TRUE(t.contacts.dataBackupOf(t.relationship, t.vaultA).has_value());
         }},
        {"storyGenerateContactDataBackupCode", 2, {"askIdentity"}, false, false, false,
         [](TrustedContactStoriesTest& t) {
             // The same relationship id, now looked up in Bob's engine, where it stands for Alice.
             return D::storyGenerateContactDataBackupCode(t.contactOf(t.bob, t.relationship),
                                                          t.answer(true, "askIdentity"), t.keepCode(),
                                                          t.record("onError"));
         },
         failing("get-contact-data-backups"), expectACode},
        {"storyCancelDataBackupWithContact", 1, {"askConfirmation"}, true, false, false,
         [](TrustedContactStoriesTest& t) {
             return D::storyCancelDataBackupWithContact(t.contactOf(t.alice, t.relationship), t.answer(true),
                                                        t.record("onSuccess"), t.record("onError"));
         },
         failing("stop-trusting-contact-with-data-backups"),
         [](TrustedContactStoriesTest& t) {
             EXPECT_FALSE(t.contacts.dataBackupOf(t.relationship, t.vaultA).has_value());
         }},
        {"storyInitMasterPasswordBackupWithContact", 1, {}, true, false, false,
         [](TrustedContactStoriesTest& t) {
             return P::storyInitMasterPasswordBackupWithContact(t.contactOf(t.alice, t.relationship),
                                                                t.record("onSuccess"), t.record("onError"));
         },
         failing("send-message-to-trusted-contact"),
         [](TrustedContactStoriesTest& t) {
             // The row's preparation empties the mailboxes and the first run fails while sending,
             // so the one message found comes from the second run.
             EXPECT_EQ(t.sharing.mailboxOf(t.relationship, t.vaultB).size(), 1u);
         },
         [](TrustedContactStoriesTest& t) { t.sharing.relationships.at(t.relationship).mailboxes.clear(); }},
        {"storyGenerateContactMasterPasswordBackupCode", 2, {"askIdentity", "askVersion"}, false, false, false,
         [](TrustedContactStoriesTest& t) {
             return P::storyGenerateContactMasterPasswordBackupCode(
                 t.contactOf(t.bob, t.relationship), t.answer(true, "askIdentity"),
                 [&t = t]() -> QCoro::Task<std::optional<bool>> {
                     // Written out because answer() yields a plain bool, while this question can
                     // also be left unanswered with an empty optional.
                     t.trail << QStringLiteral("askVersion");
                     co_return true;
                 },
                 t.keepCode(), t.record("onError"));
         },
         failing("sendEncryptedDataForOneTimeSync"),
         [](TrustedContactStoriesTest& t) {
             expectACode(t);
             // 7.4 or higher: the whole list of keys.
             const PhysicalDataTransferDTO code(t.lastCode.section(u'-', 0, 0), t.lastCode.section(u'-', 1, 1),
                                                t.lastCode.section(u'-', 2, 2), enginetest::kEngineTestDate);
             // Fetches what the code points to, to check the content handed over and not just the
             // shape of the code.
             const std::optional<QByteArray> payload = t.transferPayload(code);
             ASSERT_TRUE(payload);
             EXPECT_TRUE(payload->startsWith("[")) << "a list";
         },
         // Bob pulls Alice's message: he holds her key.
         [](TrustedContactStoriesTest& t) { testsupport::runTask(t.bob->launchFullSynchro()); }},
        {"storyCancelMasterPasswordBackupWithContact", 1, {"askConfirmation"}, true, false, false,
         [](TrustedContactStoriesTest& t) {
             return P::storyCancelMasterPasswordBackupWithContact(t.contactOf(t.alice, t.relationship),
                                                                  t.answer(true), t.record("onSuccess"),
                                                                  t.record("onError"));
         },
         failing("send-message-to-trusted-contact"),
         [](TrustedContactStoriesTest& t) {
             // Without the emptying done beforehand, messages of earlier rows could be counted
             // along with this one.
             EXPECT_EQ(t.sharing.mailboxOf(t.relationship, t.vaultB).size(), 1u) << "the withdrawal";
         },
         [](TrustedContactStoriesTest& t) { t.sharing.relationships.at(t.relationship).mailboxes.clear(); }},
        {"storyActivatForgottenPasswordProcedure", 1, {"chooseContact"}, true, false, true,
         [](TrustedContactStoriesTest& t) {
             return C::storyActivatForgottenPasswordProcedure(
                 [&t = t]() -> QCoro::Task<std::optional<QString>> {
                     t.trail << QStringLiteral("chooseContact");
                     // A copy: co_return of an lvalue of another type moves from it.
                     co_return std::optional<QString>(t.relationship);
                 },
                 t.record("onSuccess"), t.recordErrorOrNone());
         },
         failing("send-message-to-trusted-contact"),
         [](TrustedContactStoriesTest& t) {
             EXPECT_EQ(t.sharing.mailboxOf(t.relationship, t.vaultB).size(), 1u);
         },
         [](TrustedContactStoriesTest& t) { t.sharing.relationships.at(t.relationship).mailboxes.clear(); }},
        {"storyDeactivatForgottenPasswordProcedure", 1, {"askConfirmation"}, true, false, true,
         [](TrustedContactStoriesTest& t) {
             // Takes the bare relationship id, where the neighbouring stories take a contact.
             return C::storyDeactivatForgottenPasswordProcedure(t.relationship, t.answer(true), t.record("onSuccess"),
                                                                t.recordErrorOrNone());
         },
         failing("send-message-to-trusted-contact"),
         [](TrustedContactStoriesTest& t) {
             EXPECT_EQ(t.sharing.mailboxOf(t.relationship, t.vaultB).size(), 1u);
         },
         [](TrustedContactStoriesTest& t) { t.sharing.relationships.at(t.relationship).mailboxes.clear(); }},
        {"storyDeleteTrustedContact", 1, {"askConfirmation"}, true, false, false,
         [](TrustedContactStoriesTest& t) {
             return S::storyDeleteTrustedContact(t.contactOf(t.alice, t.relationship), t.answer(true),
                                                 t.record("onSuccess"), t.record("onError"));
         },
         failing("revoke-contact-relationship"),
         [](TrustedContactStoriesTest& t) {
             // The server keeps the relationship and marks it revoked, so at() still finds it.
             EXPECT_TRUE(t.sharing.relationships.at(t.relationship).revoked);
             EXPECT_EQ(t.alice->trustedContacts().size(), 1u) << "Carol is left";
         }},
    };
    return rows;
}

TEST_F(TrustedContactStoriesTest, EachStoryFailsThenSucceedsInItsOwnWay) {
    for (const ContactStoryRow& row : contactStoryRows()) {
        SCOPED_TRACE(row.story);
        // Runs once per row and not before the second run, so what it sets up has to last through
        // the failing run.
        if (row.prepare) row.prepare(*this);
        setCurrentVault(row.vault, false);
        const QString report = QStringLiteral("report ") + QString::fromLatin1(row.story);
        // The part of the trail common to both runs: the loader comes first, then the indicator if
        // the story synchronises.
        const QStringList shown = row.sync ? QStringList{"loader shown", "SyncState.syncing"} : QStringList{"loader shown"};

        // The fault is set before clear(), so nothing that the preparation, the change of vault or
        // the fault itself recorded can reach the trail being compared.
        row.fault(*this);
        clear();
        // clear() belongs to the base fixture and does not touch this member, so an earlier row's
        // value would remain.
        errorGiven.reset();
        runTask(row.run(*this));
        EXPECT_EQ(storyLogs(), QStringList{QString::fromLatin1(row.story)});
        // For the first row this reads: loader shown, SyncState.syncing, loader hidden,
        // SyncState.failure, report storyInviteNewTrustedContact, onError. The two
        // forgotten-password rows end with onError and then the report.
        EXPECT_EQ(trail, row.questions + shown +
                             (row.sync ? QStringList{"loader hidden", "SyncState.failure"} : QStringList{"loader hidden"}) +
                             (row.callbackFirst ? QStringList{"onError", report} : QStringList{report, "onError"}));
        // The other rows' error callback takes no argument and leaves errorGiven empty.
        if (row.callbackFirst) {
            EXPECT_EQ(errorGiven, std::optional<bool>(true));
        }

        // Also drops the reports of the failing run, so that any report found below belongs to the
        // successful one.
        clear();
        runTask(row.run(*this));
        EXPECT_EQ(trail, row.questions + shown +
                             (row.sync ? QStringList{"loader hidden", "SyncState.success"} : QStringList{"loader hidden"}) +
                             QStringList{"onSuccess"});
        EXPECT_EQ(statusRefreshes(), row.refresh ? 1u : 0u);
        // Catches what the trail leaves out: reports made under contexts that do not begin with
        // "story" or "handle" are stored but not added to the trail.
        for (const auto& r : m_reporter->reports) ADD_FAILURE() << r.context.toStdString() << ": " << r.message.toStdString();
        row.outcome(*this);
        // Saved now because the next row overwrites lastCode. The std::string makes this a
        // comparison of text and not of pointers.
        if (std::string(row.story) == "storyInviteNewTrustedContact") carolCode = lastCode;
    }
}

TEST_F(TrustedContactStoriesTest, ADeclinedConfirmationLeavesEverythingAsItWas) {
    setCurrentVault(1, false);
    // A starting count, since the set-up may already have sent requests; it is compared again
    // after both stories.
    const std::size_t requests = fake.http().requests().size();
    runTask(TrustedContactStories::storyDeleteTrustedContact(contactOf(alice, relationship), answer(false),
                                                             record("onSuccess"), record("onError")));
    runTask(PersoPasswordBackupStories::storyGenerateContactMasterPasswordBackupCode(
        contactOf(alice, relationship), answer(true, "askIdentity"),
        [this]() -> QCoro::Task<std::optional<bool>> {
            trail << QStringLiteral("askVersion");
            // An empty answer abandons the story, even though the identity question before it was
            // answered with yes.
            co_return std::nullopt;
        },
        keepCode(), record("onError")));
    // Neither a loader entry nor a callback: each story stops at the question that was declined.
    EXPECT_EQ(trail, (QStringList{"askConfirmation", "askIdentity", "askVersion"}));
    EXPECT_EQ(storyLogs(), (QStringList{"storyDeleteTrustedContact", "storyGenerateContactMasterPasswordBackupCode"}));
    EXPECT_EQ(fake.http().requests().size(), requests);
    EXPECT_FALSE(sharing.relationships.at(relationship).revoked);
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(TrustedContactStoriesTest, TheForgottenPasswordStoriesEndSilentlyWithoutAVault) {
    runTask(PersoPasswordBackupConfig::storyActivatForgottenPasswordProcedure(
        [this]() -> QCoro::Task<std::optional<QString>> {
            trail << QStringLiteral("chooseContact");
            co_return std::optional<QString>(relationship);
        },
        record("onSuccess"), recordErrorOrNone()));
    runTask(PersoPasswordBackupConfig::storyDeactivatForgottenPasswordProcedure(relationship, answer(true),
                                                                              record("onSuccess"), recordErrorOrNone()));
    // Without a current vault the stories return before asking anything, so even "chooseContact"
    // and "askConfirmation" are missing. The log lines are written all the same.
    EXPECT_TRUE(trail.empty());
    EXPECT_EQ(storyLogs(), (QStringList{"storyActivatForgottenPasswordProcedure",
                                        "storyDeactivatForgottenPasswordProcedure"}));

    // Nobody chosen: silent too.
    setCurrentVault(1, false);
    clear();
    runTask(PersoPasswordBackupConfig::storyActivatForgottenPasswordProcedure(
        [this]() -> QCoro::Task<std::optional<QString>> {
            trail << QStringLiteral("chooseContact");
            co_return std::nullopt;
        },
        record("onSuccess"), recordErrorOrNone()));
    EXPECT_EQ(trail, QStringList{"chooseContact"});
    // No message may have reached Bob, as no contact was chosen to hold the password.
    EXPECT_TRUE(sharing.mailboxOf(relationship, vaultB).empty());
}

TEST_F(TrustedContactStoriesTest, ThePasswordBackupWarningAsksForAContactHoldingIt) {
    // Makes contacts that differ only in whether they hold the backup; the shared id and name play
    // no part in these cases.
    const auto holding = [](bool holds) {
        TrustedContactState contact{QStringLiteral("r"), QStringLiteral("Bob")};
        contact.hasMyMasterPasswordBackup = holds;
        return contact;
    };
    struct Case {
        const char* name;
        std::optional<CurrentVault> vault;
        QString password;
        std::vector<TrustedContactState> contacts;
        bool warning;
    };
    const QString own = kContactPassword;
    const QString builtIn = PersoVaultEngine::defaultMasterPassword();
    // The warning is due only when a personal vault is current, its password is not the built-in
    // one and no contact holds it. Each case without a warning breaks at least one of these
    // conditions; the Pro case keeps index 1 and changes only the flag.
    const std::vector<Case> cases = {
        {"own password, no contact", CurrentVault{1, false}, own, {}, true},
        {"own password, nobody holds it", CurrentVault{1, false}, own, {holding(false), holding(false)}, true},
        {"own password, one holds it", CurrentVault{1, false}, own, {holding(false), holding(true)}, false},
        {"built-in password", CurrentVault{1, false}, builtIn, {}, false},
        {"built-in password, nobody holds it", CurrentVault{1, false}, builtIn, {holding(false)}, false},
        {"a Pro vault", CurrentVault{1, true}, own, {}, false},
        {"no current vault", std::nullopt, own, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Alice's engine is that of vault 1, the index used by each case that has a current vault.
        alice->setMasterPassword(c.password);
        // Set directly because one case needs an empty value.
        currentVault().setValue(c.vault);
        EXPECT_EQ(PersoPasswordBackupConfig::shouldShowPasswordBackupWarning(c.contacts), c.warning);
    }
}

}  // namespace
