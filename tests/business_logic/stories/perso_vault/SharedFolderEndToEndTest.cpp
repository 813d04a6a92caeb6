// Two users sharing a vault through the fake personal server while the owner
// reorganises her folders: a shared vault placed in a folder survives that
// folder's deletion or move for the other member, a shared folder given
// back to the vault is recreated whole while the other member loses it, a
// folder shared while the upload of its copies fails holds each element once,
// and an unsharing or a sharing cut in two (the program killed, the server
// failing) ends with each element once, by the next synchronisation or when
// asked again.

#include "business_logic/stories/perso_vault/PersoSharingTestFixture.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <span>
#include <tuple>

using namespace sharingtest;

namespace {

class SharedFolderEndToEndTest : public SharingTest {
protected:
    // Alice (vault 1) and Bob (vault 2) trust each other; Alice's "Team" holds
    // two accounts, a code and a sub-folder with an account, and Bob joined it.
    void SetUp() override {
        SharingTest::SetUp();
        TrustedPair pair = trustedPair();
        aliceId = pair.aliceId;
        bobId = pair.bobId;
        relation = pair.relation;
        alice = std::move(pair.alice);
        bob = std::move(pair.bob);

        team = runTask(alice->createSharedVault(QStringLiteral("Team"), QStringLiteral("Alice")));
        const QString root = team + "/0_0";
        for (const char* name : {"Mail", "Bank"}) {
            ASSERT_TRUE(runTask(alice->createInternetAccount("alice", name, std::nullopt, root, "pw", std::nullopt, {})));
        }
        runTask(alice->createSecureCode(QStringLiteral("0000"), QStringLiteral("Door"), std::nullopt, root));
        const QString sub = team + "/" + runTask(alice->createFolder(QStringLiteral("Deep"), root));
        ASSERT_TRUE(runTask(alice->createInternetAccount("alice", "Vpn", std::nullopt, sub, "pw", std::nullopt, {})));
        ASSERT_TRUE(runTask(alice->inviteConfirmedTrustedContactToShareVault(team, relation)));
        ASSERT_TRUE(runTask(bob->launchFullSynchro()).empty());
        ASSERT_EQ(bob->sharedVaults.size(), 1u);
        bobTeam = bob->sharedVaults.begin()->first;
    }

    // The names of the elements whose id starts with the prefix, sorted.
    static QStringList namesUnder(const PersoVaultEngine& engine, const QString& prefix) {
        const auto state = engine.unlockedState();
        QStringList names;
        for (const auto& a : state->internetAccounts) {
            if (a->id().startsWith(prefix)) names << a->name();
        }
        for (const auto& c : state->secureCodes) {
            if (c->id().startsWith(prefix)) names << c->name();
        }
        for (const auto& f : state->folders) {
            if (f->id().startsWith(prefix)) names << f->name();
        }
        names.sort();
        return names;
    }
    static FolderStatePtr folderNamed(const PersoVaultEngine& engine, const QString& name) {
        for (const FolderStatePtr& f : engine.unlockedState()->folders) {
            if (f->name() == name) return f;
        }
        return nullptr;
    }

    // ---- an unsharing cut in two ----

    enum class Unshared { folder, item };
    enum class UnshareCut {
        killedOnceCopiesSent,
        copiesAnswerLost,
        killedAtMemberRemoval,
        memberRemovalFails,
        killedOnceOwnRemovalAcknowledged
    };
    struct UnshareCutCase {
        const char* name;
        Unshared what;
        UnshareCut cut;
    };
    static constexpr UnshareCutCase kUnshareCuts[] = {
        {"folder, program killed once its first upload is on the server", Unshared::folder,
         UnshareCut::killedOnceCopiesSent},
        {"folder, 500 after the server took the copies", Unshared::folder, UnshareCut::copiesAnswerLost},
        {"folder, program killed once the server removed the other member", Unshared::folder,
         UnshareCut::killedAtMemberRemoval},
        {"folder, 500 on the server's removal of a member", Unshared::folder, UnshareCut::memberRemovalFails},
        {"item, program killed once its first upload is on the server", Unshared::item,
         UnshareCut::killedOnceCopiesSent},
        {"item, 500 after the server took the copy", Unshared::item, UnshareCut::copiesAnswerLost},
        {"item, program killed once the server removed the other member", Unshared::item,
         UnshareCut::killedAtMemberRemoval},
        {"item, 500 on the server's removal of a member", Unshared::item, UnshareCut::memberRemovalFails},
    };
    // The program was killed once the server removed Alice herself, before
    // the drop was written, and the shared vault's file is gone (as an
    // earlier version left it when it acknowledged the revocation before
    // writing the drop; a file that cannot be read leaves the same).
    static constexpr UnshareCutCase kOwnRemovalCuts[] = {
        {"folder, killed once its own removal went through, its file gone", Unshared::folder,
         UnshareCut::killedOnceOwnRemovalAcknowledged},
    };

    // A shared vault of Alice's that Bob joined: a folder "Box<tag>" holding
    // "Mail<tag>", "Door<tag>" and "Deep<tag>" with "Vpn<tag>", or the
    // account "Solo<tag>" alone. What is unshared (the shared vault's root or
    // the account), and the names that must end once each in Alice's vault.
    struct Unsharing {
        QString serverId;
        QString elementId;
        QStringList names;
    };
    Unsharing sharedWithBob(Unshared what, const QString& tag) {
        Unsharing made;
        if (what == Unshared::folder) {
            const QString box = runTask(alice->createSharedVault("Box" + tag, QStringLiteral("Alice")));
            const QString root = box + "/0_0";
            EXPECT_TRUE(runTask(alice->createInternetAccount("alice", "Mail" + tag, std::nullopt, root, "pw",
                                                             std::nullopt, {})));
            runTask(alice->createSecureCode(QStringLiteral("0000"), "Door" + tag, std::nullopt, root));
            const QString deep = box + "/" + runTask(alice->createFolder("Deep" + tag, root));
            EXPECT_TRUE(runTask(
                alice->createInternetAccount("alice", "Vpn" + tag, std::nullopt, deep, "pw", std::nullopt, {})));
            made.elementId = root;
            made.names = QStringList{"Box" + tag, "Deep" + tag, "Door" + tag, "Mail" + tag, "Vpn" + tag};
        } else {
            EXPECT_TRUE(runTask(alice->createInternetAccount("alice", "Solo" + tag, std::nullopt, QStringLiteral("0_0"),
                                                             "pw", std::nullopt, {})));
            runTask(alice->setupSharedVaultWithUniqueInternetAccount(idNamed(*alice, "Solo" + tag),
                                                                     QStringLiteral("0_0"), QStringLiteral("Alice")));
            made.elementId = idNamed(*alice, "Solo" + tag);
            made.names = QStringList{"Solo" + tag};
        }
        const QString shared = elementid::parentSharedVaultID(made.elementId);
        made.serverId = (*alice->sharedVaults.find(shared))->serverId;
        EXPECT_TRUE(runTask(alice->inviteConfirmedTrustedContactToShareVault(shared, relation)));
        EXPECT_TRUE(runTask(bob->launchFullSynchro()).empty());
        EXPECT_TRUE(sharing.sharedVault(made.serverId).members.contains(bobId));
        return made;
    }
    static QString idNamed(const PersoVaultEngine& engine, const QString& name) {
        for (const auto& a : engine.unlockedState()->internetAccounts) {
            if (a->name() == name) return a->id();
        }
        for (const auto& c : engine.unlockedState()->secureCodes) {
            if (c->name() == name) return c->id();
        }
        for (const FolderStatePtr& f : engine.unlockedState()->folders) {
            if (f->name() == name) return f->id();
        }
        return QString();
    }
    // The account, code or folder of that name, inside a shared vault or not.
    static CredentialElementStatePtr elementNamed(const PersoVaultEngine& engine, const QString& name, bool shared) {
        const auto state = engine.unlockedState();
        for (const auto& a : state->internetAccounts) {
            if (a->name() == name && a->isShared() == shared) return a;
        }
        for (const auto& c : state->secureCodes) {
            if (c->name() == name && c->isShared() == shared) return c;
        }
        for (const auto& f : state->folders) {
            if (f->name() == name && f->isShared() == shared) return f;
        }
        return nullptr;
    }
    static QString passwordOf(const CredentialElementStatePtr& element) {
        const auto* account = dynamic_cast<const InternetAccountState*>(element.get());
        return account ? account->password() : QStringLiteral("(no account)");
    }
    static QString codeOf(const CredentialElementStatePtr& element) {
        const auto* code = dynamic_cast<const SecureCodeState*>(element.get());
        return code ? code->code() : QStringLiteral("(no code)");
    }
    // A change of Alice's made while no server answers: written, not sent.
    void changeOffline(const QString& route, const std::function<QCoro::Task<>()>& change) {
        fake.serverErrorNext(route, FaultTiming::beforeEffect);
        EXPECT_ANY_THROW(runTask(change())) << "no server reached";
    }
    QCoro::Task<> unshare(PersoVaultEngine& engine, Unshared what, QString elementId) {
        return what == Unshared::folder ? engine.unshareFolder(std::move(elementId), QStringLiteral("0_0"))
                                        : engine.unshareSharedInternetAccount(std::move(elementId), QStringLiteral("0_0"));
    }
    // Alice's vault unlocked again from its file, as after a restart, in the vault list.
    void reopenAlice() {
        alice.reset();
        alice = PersoVaultEngine::create({1, QStringLiteral("Perso 1")});
        runTask(alice->authWithPassword(QStringLiteral("correct horse")));
        vaultListOrchestrator().persoVaultOrchestrators[1] = alice;
    }

    // Alice's unsharing cut in two by the case: her program killed (then her
    // vault opened again from its files) or the server failing.
    void cutUnsharing(const UnshareCutCase& c, const Unsharing& made) {
        const QString upload = QStringLiteral("update-perso-vault-events");
        const QString removal = QStringLiteral("remove-recipient-from-shared-vault");
        if (c.cut == UnshareCut::killedOnceCopiesSent || c.cut == UnshareCut::killedAtMemberRemoval ||
            c.cut == UnshareCut::killedOnceOwnRemovalAcknowledged) {
            testsupport::CrashChild child(
                QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE), qEnvironmentVariable("XDG_DATA_HOME"),
                QCoreApplication::applicationName(), fake.origin(), QStringLiteral("unshare"),
                QStringList{QStringLiteral("1"), made.elementId, QStringLiteral("0_0"),
                            c.what == Unshared::folder ? QStringLiteral("folder") : QStringLiteral("internetAccount")});
            if (c.cut == UnshareCut::killedOnceOwnRemovalAcknowledged) {
                // Bob is removed first, then Alice herself.
                fake.whenApplied(removal, [this, &child](const Json& body) {
                    if (body.value("recipientVaultId", std::string()) == aliceId.toStdString()) child.kill();
                });
            } else {
                const QString route = c.cut == UnshareCut::killedOnceCopiesSent ? upload : removal;
                fake.whenApplied(route, [&child](const Json&) { child.kill(); });
            }
            child.start();
            child.waitForExit();
            for (const QString& route : {upload, removal}) fake.whenApplied(route, nullptr);
            ASSERT_TRUE(child.crashed()) << child.markers().join(u' ').toStdString();
            if (c.cut == UnshareCut::killedOnceOwnRemovalAcknowledged) {
                const QString shared = elementid::parentSharedVaultID(made.elementId);
                ASSERT_TRUE(PersoSharedVaultPersistor::hasFile(1, shared));
                runTask(PersoSharedVaultPersistor::deleteFile(1, shared));
            }
            reopenAlice();
        } else {
            if (c.cut == UnshareCut::copiesAnswerLost) fake.serverErrorNext(upload, FaultTiming::afterEffect);
            if (c.cut == UnshareCut::memberRemovalFails) fake.serverErrorNext(removal, FaultTiming::beforeEffect);
            EXPECT_ANY_THROW(runTask(unshare(*alice, c.what, made.elementId)));
        }
        if (c.cut == UnshareCut::killedOnceOwnRemovalAcknowledged) {
            ASSERT_TRUE(sharing.sharedVault(made.serverId).members.empty()) << "both members removed";
            ASSERT_NE(alice->sharedVaults.find(elementid::parentSharedVaultID(made.elementId)), nullptr)
                << "its drop not written";
        } else {
            ASSERT_TRUE(sharing.sharedVault(made.serverId).members.contains(aliceId)) << "cut before the deletion";
        }
    }

    // Each element once in Alice's vault, none of them shared; the shared
    // vault gone for both.
    void expectUnsharedOnce(const Unsharing& made) {
        const QStringList everywhere = namesUnder(*alice, QString());
        for (const QString& name : made.names) {
            EXPECT_EQ(everywhere.count(name), 1) << name.toStdString();
            EXPECT_FALSE(elementid::isShared(idNamed(*alice, name))) << name.toStdString();
        }
        for (const auto& [id, vault] : alice->sharedVaults) EXPECT_NE(vault->serverId, made.serverId);
        EXPECT_TRUE(sharing.sharedVault(made.serverId).members.empty());
        EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
        EXPECT_EQ(namesUnder(*alice, QString()), everywhere) << "nothing more to do";
        EXPECT_TRUE(runTask(bob->launchFullSynchro()).empty());
        for (const auto& [id, vault] : bob->sharedVaults) EXPECT_NE(vault->serverId, made.serverId);
    }

    // Each cut of the table on an unsharing of its own (names tagged with
    // the prefix and the round), then what comes next, which reports no
    // failure to finish it, then the check.
    void forEachCutUnsharing(const char* prefix,
                             const std::function<void(const UnshareCutCase&, const Unsharing&)>& next,
                             std::span<const UnshareCutCase> cuts = kUnshareCuts) {
        int round = 0;
        for (const UnshareCutCase& c : cuts) {
            SCOPED_TRACE(c.name);
            const Unsharing made = sharedWithBob(c.what, QString::fromLatin1(prefix) + QString::number(++round));
            cutUnsharing(c, made);
            if (HasFatalFailure()) return;
            m_reporter->reports.clear();
            next(c, made);
            for (const auto& report : m_reporter->reports) {
                EXPECT_NE(report.context, QStringLiteral("SharedVaultMethods.finishUnsharing"))
                    << report.message.toStdString();
            }
            expectUnsharedOnce(made);
        }
    }

    // ---- a sharing cut in two ----

    enum class Shared { folder, item };
    enum class ShareCut { killedOnceCopiesOnServer, copiesAnswerLost };
    struct ShareCutCase {
        const char* name;
        Shared what;
        ShareCut cut;
    };
    static constexpr ShareCutCase kShareCuts[] = {
        {"folder, program killed once the server holds the copies", Shared::folder,
         ShareCut::killedOnceCopiesOnServer},
        {"folder, 500 after the server took the copies", Shared::folder, ShareCut::copiesAnswerLost},
        {"item, program killed once the server holds the copy", Shared::item, ShareCut::killedOnceCopiesOnServer},
        {"item, 500 after the server took the copy", Shared::item, ShareCut::copiesAnswerLost},
    };

    // In Alice's vault alone: a folder "Home<tag>" holding "Wifi<tag>" and
    // "Alarm<tag>" with the code "Door<tag>", or the account "Solo<tag>" at
    // the top. What is shared, the names that must end once each in one new
    // shared vault, and how many events that shared vault's log holds once
    // the server has the copies (its own first ones: its name and first
    // member, and for an item the mark of a one-element shared vault).
    struct Sharing {
        Shared what;
        QString elementId;
        QStringList names;
        std::size_t eventsWithCopies = 0;
    };
    Sharing toShare(Shared what, const QString& tag) {
        Sharing made{what, {}, {}, 0};
        if (what == Shared::folder) {
            const QString home = runTask(alice->createFolder("Home" + tag, QStringLiteral("0_0")));
            EXPECT_TRUE(runTask(
                alice->createInternetAccount("alice", "Wifi" + tag, std::nullopt, home, "pw", std::nullopt, {})));
            const QString alarm = runTask(alice->createFolder("Alarm" + tag, home));
            runTask(alice->createSecureCode(QStringLiteral("1234"), "Door" + tag, std::nullopt, alarm));
            made.elementId = home;
            made.names = QStringList{"Alarm" + tag, "Door" + tag, "Home" + tag, "Wifi" + tag};
            made.eventsWithCopies = 2 + 3;
        } else {
            EXPECT_TRUE(runTask(alice->createInternetAccount("alice", "Solo" + tag, std::nullopt, QStringLiteral("0_0"),
                                                             "pw", std::nullopt, {})));
            made.elementId = idNamed(*alice, "Solo" + tag);
            made.names = QStringList{"Solo" + tag};
            made.eventsWithCopies = 3 + 1;
        }
        return made;
    }
    QCoro::Task<> share(PersoVaultEngine& engine, const Sharing& made) {
        if (made.what == Shared::folder) {
            const FolderStatePtr folder = folderNamed(engine, made.names.at(2));
            return engine.makeFolderShared(made.elementId, folder->name(), QStringLiteral("Alice"), folder->parentID());
        }
        return engine.setupSharedVaultWithUniqueInternetAccount(made.elementId, QStringLiteral("0_0"),
                                                                QStringLiteral("Alice"));
    }
    std::set<QString> serverSharedVaults() const {
        std::set<QString> ids;
        for (const auto& [id, vault] : sharing.sharedVaults) ids.insert(id);
        return ids;
    }

    // Alice's sharing cut in two by the case once the server holds the
    // copies: her program killed (then her vault opened again from its
    // files), or the answer lost.
    void cutSharing(const ShareCutCase& c, const Sharing& made) {
        const std::set<QString> before = serverSharedVaults();
        if (c.cut == ShareCut::killedOnceCopiesOnServer) {
            testsupport::CrashChild child(
                QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE), qEnvironmentVariable("XDG_DATA_HOME"),
                QCoreApplication::applicationName(), fake.origin(), QStringLiteral("share"),
                QStringList{QStringLiteral("1"), made.elementId,
                            c.what == Shared::folder ? QStringLiteral("folder") : QStringLiteral("internetAccount")});
            fake.whenApplied(kSharedUpdateRoute, [&](const Json& body) {
                const QString id = QString::fromStdString(body.at("sharedVaultId").get<std::string>());
                if (!before.contains(id) && sharing.sharedVault(id).log.size() >= made.eventsWithCopies) child.kill();
            });
            child.start();
            child.waitForExit();
            fake.whenApplied(kSharedUpdateRoute, nullptr);
            ASSERT_TRUE(child.crashed()) << child.markers().join(u' ').toStdString();
            reopenAlice();
            EXPECT_EQ(alice->rawContent->pendingSharings.size(), 1u) << "remembered";
        } else {
            fake.serverErrorNext(kSharedUpdateRoute, FaultTiming::afterEffect);
            runTask(share(*alice, made));
        }
        const std::set<QString> after = serverSharedVaults();
        ASSERT_EQ(after.size(), before.size() + 1);
        for (const QString& id : after) {
            if (!before.contains(id)) {
                ASSERT_EQ(sharing.sharedVault(id).log.size(), made.eventsWithCopies) << "the server holds the copies";
            }
        }
    }

    // Each element once in Alice's vault, all of them in one shared vault,
    // the only one the sharing made; nothing left to do.
    void expectSharedOnce(const Sharing& made, std::size_t serverSharedVaultsBefore,
                          std::size_t aliceSharedVaultsBefore) {
        const QStringList everywhere = namesUnder(*alice, QString());
        QSet<QString> holders;
        for (const QString& name : made.names) {
            EXPECT_EQ(everywhere.count(name), 1) << name.toStdString();
            const QString id = idNamed(*alice, name);
            EXPECT_TRUE(elementid::isShared(id)) << name.toStdString();
            holders.insert(elementid::parentSharedVaultID(id));
        }
        EXPECT_EQ(holders.size(), 1u);
        EXPECT_EQ(sharing.sharedVaults.size(), serverSharedVaultsBefore + 1) << "one shared vault made";
        EXPECT_EQ(alice->sharedVaults.size(), aliceSharedVaultsBefore + 1);
        EXPECT_TRUE(alice->rawContent->pendingSharings.empty());
        EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
        EXPECT_EQ(namesUnder(*alice, QString()), everywhere) << "nothing more to do";
        EXPECT_TRUE(alice->rawContent->eventQueue.empty());
    }

    // Each cut of kShareCuts on a sharing of its own, then what comes next,
    // then the check.
    void forEachCutSharing(const char* prefix, const std::function<void(const ShareCutCase&, const Sharing&)>& next) {
        int round = 0;
        for (const ShareCutCase& c : kShareCuts) {
            SCOPED_TRACE(c.name);
            const Sharing made = toShare(c.what, QString::fromLatin1(prefix) + QString::number(++round));
            const std::size_t serverBefore = sharing.sharedVaults.size();
            const std::size_t aliceBefore = alice->sharedVaults.size();
            cutSharing(c, made);
            if (HasFatalFailure()) return;
            next(c, made);
            expectSharedOnce(made, serverBefore, aliceBefore);
        }
    }

    QString aliceId;
    QString bobId;
    QString relation;
    std::shared_ptr<PersoVaultEngine> alice;
    std::shared_ptr<PersoVaultEngine> bob;
    QString team;
    QString bobTeam;
};

const QStringList kTeamContent{"Bank", "Deep", "Door", "Mail", "Team", "Vpn"};

TEST_F(SharedFolderEndToEndTest, AFolderHoldingAPlacedSharedVaultIsDeletedOrMovedWithoutTouchingIt) {
    const std::vector<std::pair<const char*, std::function<QCoro::Task<>(PersoVaultEngine&, const QString&)>>> cases{
        {"deleted", [](PersoVaultEngine& e, const QString& box) { return e.deleteFolder(box, true, true, true); }},
        {"moved into another shared vault",
         [](PersoVaultEngine& e, const QString& box) -> QCoro::Task<> {
             auto creating = e.createSharedVault(QStringLiteral("Other"), QStringLiteral("Alice"));
             const QString other = co_await std::move(creating);
             auto moving = e.moveFolder(box, other + "/0_0", true, true);
             co_await std::move(moving);
         }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        const QString box = runTask(alice->createFolder(QStringLiteral("Box"), QStringLiteral("0_0")));
        runTask(alice->moveSharedVaultIntoFolder(team + "/0_0", box));
        ASSERT_EQ(folderNamed(*alice, "Team")->parentID(), box);
        const std::size_t sharedLog = sharing.sharedVault(alice->sharedVaults.find(team)->get()->serverId).log.size();

        runTask(change(*alice, box));

        EXPECT_EQ(folderNamed(*alice, "Team")->parentID(), QStringLiteral("0_0")) << "at the top";
        EXPECT_EQ(namesUnder(*alice, team + "/"), kTeamContent);
        EXPECT_EQ(sharing.sharedVault(alice->sharedVaults.find(team)->get()->serverId).log.size(), sharedLog)
            << "nothing sent to the shared vault";
        EXPECT_TRUE(runTask(bob->launchFullSynchro()).empty());
        EXPECT_EQ(namesUnder(*bob, bobTeam + "/"), kTeamContent);
    }
}

TEST_F(SharedFolderEndToEndTest, UnsharingRecreatesTheFolderWholeAndTheOtherMemberLosesIt) {
    const QString target = runTask(alice->createFolder(QStringLiteral("Archive"), QStringLiteral("0_0")));
    runTask(alice->unshareFolder(team + "/0_0", target));

    EXPECT_TRUE(alice->sharedVaults.empty());
    const FolderStatePtr copy = folderNamed(*alice, "Team");
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isShared());
    EXPECT_EQ(copy->parentID(), target);
    const auto state = alice->unlockedState();
    QStringList direct;
    for (const auto& a : state->listInternetAccountsWithParentID(copy->id())) direct << a->name();
    for (const auto& c : state->listCodesWithParentID(copy->id())) direct << c->name();
    const std::vector<FolderStatePtr> subs = state->listFoldersWithParentID(copy->id());
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0]->name(), QStringLiteral("Deep"));
    ASSERT_EQ(state->listInternetAccountsWithParentID(subs[0]->id()).size(), 1u);
    direct.sort();
    EXPECT_EQ(direct, (QStringList{"Bank", "Door", "Mail"}));
    EXPECT_TRUE(alice->rawContent->eventQueue.empty()) << "sent";

    EXPECT_TRUE(runTask(bob->launchFullSynchro()).empty());
    EXPECT_TRUE(bob->sharedVaults.empty());
    EXPECT_TRUE(namesUnder(*bob, bobTeam + "/").isEmpty());
}

TEST_F(SharedFolderEndToEndTest, AFolderSharedWhileItsCopiesFailToUploadHoldsEachElementOnce) {
    const QString route = QStringLiteral("update-shared-vault-events");
    const std::vector<std::pair<const char*, std::function<void()>>> faults{
        {"500 before applying", [&] { fake.serverErrorNext(route, FaultTiming::beforeEffect); }},
        {"500 after applying", [&] { fake.serverErrorNext(route, FaultTiming::afterEffect); }},
        {"connection closed after applying", [&] { fake.dropConnectionAfterEffectNext(route); }},
    };
    int round = 0;
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        const QString tag = QString::number(++round);
        const QStringList content{"Alarm" + tag, "Door" + tag, "Home" + tag, "Wifi" + tag};
        const QString home = runTask(alice->createFolder("Home" + tag, QStringLiteral("0_0")));
        ASSERT_TRUE(
            runTask(alice->createInternetAccount("alice", "Wifi" + tag, std::nullopt, home, "pw", std::nullopt, {})));
        const QString alarm = runTask(alice->createFolder("Alarm" + tag, home));
        runTask(alice->createSecureCode(QStringLiteral("1234"), "Door" + tag, std::nullopt, alarm));

        // The new shared vault's first upload carries its own first events
        // and the copies together: it fails.
        const std::size_t uploads = fake.countOf(route);
        fault();
        runTask(alice->makeFolderShared(home, "Home" + tag, QStringLiteral("Alice"), QStringLiteral("0_0")));
        ASSERT_GT(fake.countOf(route), uploads);

        const FolderStatePtr root = folderNamed(*alice, "Home" + tag);
        ASSERT_TRUE(root);
        ASSERT_TRUE(root->isShared()) << "the originals are gone";
        const QString shared = elementid::parentSharedVaultID(root->id());
        EXPECT_TRUE(alice->rawContent->eventQueue.empty()) << "the deletions sent";

        // The next synchronisations: Alice's, then Bob's once invited.
        EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
        EXPECT_TRUE((*alice->sharedVaults.find(shared))->content().eventQueue.empty());
        ASSERT_TRUE(runTask(alice->inviteConfirmedTrustedContactToShareVault(shared, relation)));
        EXPECT_TRUE(runTask(bob->launchFullSynchro()).empty());
        QString bobShared;
        for (const auto& [id, vault] : bob->sharedVaults) {
            if (vault->serverId == (*alice->sharedVaults.find(shared))->serverId) bobShared = id;
        }
        ASSERT_FALSE(bobShared.isEmpty());

        for (const auto& [party, engine, prefix] :
             {std::tuple{"Alice", alice.get(), shared}, std::tuple{"Bob", bob.get(), bobShared}}) {
            SCOPED_TRACE(party);
            EXPECT_EQ(namesUnder(*engine, prefix + "/"), content);
            const QStringList everywhere = namesUnder(*engine, QString());
            for (const QString& element : content) EXPECT_EQ(everywhere.count(element), 1) << element.toStdString();
        }
    }
}

// The next synchronisation finishes an unsharing that was cut in two.
TEST_F(SharedFolderEndToEndTest, AnUnsharingCutInTwoIsFinishedByTheNextSynchronisation) {
    forEachCutUnsharing(" s", [this](const UnshareCutCase&, const Unsharing&) {
        EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
    });
}

// This user found already out once the shared vault's file is gone: the
// next synchronisation finishes the unsharing as done, with no report.
TEST_F(SharedFolderEndToEndTest, AnUnsharingCutOnceItsOwnRemovalWasAcknowledgedIsFinishedWithoutAReport) {
    forEachCutUnsharing(
        " o", [this](const UnshareCutCase&, const Unsharing&) { EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty()); },
        kOwnRemovalCuts);
}

// Unsharing the same shared vault again after the cut makes nothing twice.
TEST_F(SharedFolderEndToEndTest, AnUnsharingCutInTwoThenAskedAgainMakesEachElementOnce) {
    forEachCutUnsharing(" a", [this](const UnshareCutCase& c, const Unsharing& made) {
        runTask(unshare(*alice, c.what, made.elementId));
    });
}

// The next synchronisation finishes a sharing that was cut in two; the
// element then stands only in the shared vault, and sharing it again from
// where it was is refused.
TEST_F(SharedFolderEndToEndTest, ASharingCutInTwoIsFinishedByTheNextSynchronisation) {
    forEachCutSharing(" s", [this](const ShareCutCase&, const Sharing& made) {
        EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
        EXPECT_THROW(runTask(share(*alice, made)), UnknownElementException);
    });
}

// Sharing the same element again after the cut, while the vault still shows
// it, copies nothing and makes no second shared vault.
TEST_F(SharedFolderEndToEndTest, ASharingCutInTwoThenAskedAgainMakesOneSharedVault) {
    forEachCutSharing(" a", [this](const ShareCutCase& c, const Sharing& made) {
        if (c.cut == ShareCut::killedOnceCopiesOnServer) {
            runTask(share(*alice, made));
        } else {
            // The copies kept for the next synchronisation: already gone from the vault.
            EXPECT_THROW(runTask(share(*alice, made)), UnknownElementException);
        }
    });
}

// A sharing the next synchronisation could not finish (its shared vault out
// of reach) is told to the one who asks it again, stays remembered, and the
// synchronisation after finishes it.
TEST_F(SharedFolderEndToEndTest, ASharingNotFinishedTellsWhyAndIsFinishedLater) {
    const ShareCutCase& killed = kShareCuts[2];
    ASSERT_EQ(killed.cut, ShareCut::killedOnceCopiesOnServer);
    const Sharing made = toShare(killed.what, QStringLiteral(" late"));
    const std::size_t serverBefore = sharing.sharedVaults.size();
    const std::size_t aliceBefore = alice->sharedVaults.size();
    cutSharing(killed, made);
    ASSERT_FALSE(HasFatalFailure());

    fake.serverErrorNext(kSharedGetRoute, FaultTiming::beforeEffect);
    EXPECT_THROW(runTask(share(*alice, made)), ServerInternalErrorException);
    EXPECT_EQ(alice->rawContent->pendingSharings.size(), 1u) << "still remembered";
    EXPECT_FALSE(elementid::isShared(idNamed(*alice, made.names.at(0)))) << "still in the vault";

    EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
    expectSharedOnce(made, serverBefore, aliceBefore);
}

// What came into a shared folder's original after its sharing was cut stays
// in the vault with that folder; what was copied leaves it.
TEST_F(SharedFolderEndToEndTest, WhatCameIntoAFolderWhoseSharingWasCutStaysWithIt) {
    const ShareCutCase& killed = kShareCuts[0];
    ASSERT_EQ(killed.what, Shared::folder);
    ASSERT_EQ(killed.cut, ShareCut::killedOnceCopiesOnServer);
    const Sharing made = toShare(killed.what, QStringLiteral(" new"));
    cutSharing(killed, made);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runTask(alice->createInternetAccount("alice", "Late", std::nullopt, made.elementId, "pw",
                                                     std::nullopt, {})));

    EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
    EXPECT_TRUE(alice->rawContent->pendingSharings.empty());
    const QStringList everywhere = namesUnder(*alice, QString());
    for (const QString& name : {QStringLiteral("Alarm new"), QStringLiteral("Door new"), QStringLiteral("Wifi new")}) {
        EXPECT_EQ(everywhere.count(name), 1) << name.toStdString();
        EXPECT_TRUE(elementid::isShared(idNamed(*alice, name))) << name.toStdString();
    }
    const QString late = idNamed(*alice, QStringLiteral("Late"));
    EXPECT_FALSE(elementid::isShared(late));
    const auto accounts = alice->unlockedState()->internetAccounts;
    const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a->id() == late; });
    ASSERT_NE(found, accounts.end());
    EXPECT_EQ((*found)->parentID(), made.elementId) << "in its folder, kept";
    EXPECT_TRUE(folderNamed(*alice, QStringLiteral("Home new")));
    EXPECT_EQ(everywhere.count(QStringLiteral("Home new")), 2) << "the folder kept, and the shared one";
}

// What the user changed in an original after its sharing was cut in two,
// while no server answered, reaches its copy before the original leaves the
// vault: an account's new password; in a folder, an account's new password
// and a code given a new value and moved into another copied folder.
TEST_F(SharedFolderEndToEndTest, WhatChangedInAnOriginalAfterItsSharingWasCutReachesItsCopy) {
    for (const ShareCutCase& killed : {kShareCuts[0], kShareCuts[2]}) {
        SCOPED_TRACE(killed.name);
        ASSERT_EQ(killed.cut, ShareCut::killedOnceCopiesOnServer);
        const bool folder = killed.what == Shared::folder;
        const QString tag = folder ? QStringLiteral(" folder edited") : QStringLiteral(" item edited");
        const Sharing made = toShare(killed.what, tag);
        const std::size_t serverBefore = sharing.sharedVaults.size();
        const std::size_t aliceBefore = alice->sharedVaults.size();
        cutSharing(killed, made);
        ASSERT_FALSE(HasFatalFailure());

        const QString account = (folder ? QStringLiteral("Wifi") : QStringLiteral("Solo")) + tag;
        const CredentialElementStatePtr original = elementNamed(*alice, account, false);
        ASSERT_TRUE(original) << "still shown in the vault";
        ASSERT_TRUE(elementNamed(*alice, account, true)) << "and in the shared vault";
        changeOffline(QStringLiteral("get-perso-vault-events"), [&] {
            return alice->editInternetAccountPassword(original->id(), QStringLiteral("changed offline"), true);
        });
        if (folder) {
            const CredentialElementStatePtr door = elementNamed(*alice, "Door" + tag, false);
            ASSERT_TRUE(door);
            runTask(alice->editSecureCodeCode(door->id(), QStringLiteral("9876")));
            runTask(alice->moveSecureCode(door->id(), made.elementId, false));
        }

        EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
        expectSharedOnce(made, serverBefore, aliceBefore);
        EXPECT_EQ(passwordOf(elementNamed(*alice, account, true)), QStringLiteral("changed offline"));
        if (folder) {
            const CredentialElementStatePtr door = elementNamed(*alice, "Door" + tag, true);
            EXPECT_EQ(codeOf(door), QStringLiteral("9876"));
            const CredentialElementStatePtr home = elementNamed(*alice, "Home" + tag, true);
            ASSERT_TRUE(door && home);
            EXPECT_EQ(door->parentID(), home->id()) << "moved as its original was";
        }
    }
}

// An original whose copy changed too, or is gone, when its sharing is
// finished: only an original left as it was copied leaves the vault; one
// whose change its copy cannot take stays beside the shared vault (seen
// twice, nothing lost).
TEST_F(SharedFolderEndToEndTest, AnOriginalWhoseChangeItsCopyCannotTakeStaysInTheVault) {
    const ShareCutCase& killed = kShareCuts[2];
    ASSERT_EQ(killed.what, Shared::item);
    struct Case {
        const char* name;
        bool originalChanged;
        // What becomes of the copy: changed, or deleted.
        bool copyDeleted;
        bool originalStays;
    };
    const Case cases[] = {
        {"only the copy changed", false, false, false},
        {"both changed, differently", true, false, true},
        {"the original changed, the copy deleted", true, true, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sharing made = toShare(killed.what, QStringLiteral(" both") + QString::number(++round));
        const QString account = made.names.at(0);
        cutSharing(killed, made);
        ASSERT_FALSE(HasFatalFailure());
        const CredentialElementStatePtr original = elementNamed(*alice, account, false);
        const CredentialElementStatePtr copy = elementNamed(*alice, account, true);
        ASSERT_TRUE(original && copy);
        if (c.originalChanged) {
            changeOffline(QStringLiteral("get-perso-vault-events"), [&] {
                return alice->editInternetAccountPassword(original->id(), QStringLiteral("in the vault"), true);
            });
        }
        if (c.copyDeleted) {
            runTask(alice->deleteInternetAccount(copy->id(), false));
        } else {
            runTask(alice->editInternetAccountPassword(copy->id(), QStringLiteral("in the copy"), false));
        }

        EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
        EXPECT_TRUE(alice->rawContent->pendingSharings.empty()) << "finished";
        const CredentialElementStatePtr kept = elementNamed(*alice, account, false);
        EXPECT_EQ(static_cast<bool>(kept), c.originalStays);
        if (kept) {
            EXPECT_EQ(passwordOf(kept), QStringLiteral("in the vault"));
        }
        const CredentialElementStatePtr shared = elementNamed(*alice, account, true);
        EXPECT_EQ(static_cast<bool>(shared), !c.copyDeleted);
        if (shared) {
            EXPECT_EQ(passwordOf(shared), QStringLiteral("in the copy"));
        }
        EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
        EXPECT_EQ(static_cast<bool>(elementNamed(*alice, account, false)), c.originalStays) << "for good";
    }
}

// What the user changed in the shared vault on this device after its
// unsharing was cut in two, while no server answered, reaches the vault
// before the shared vault goes: the shared account's new password, and an
// account added to the shared folder since.
TEST_F(SharedFolderEndToEndTest, WhatChangedInASharedVaultAfterItsUnsharingWasCutReachesTheVault) {
    forEachCutUnsharing(" e", [this](const UnshareCutCase& c, const Unsharing& made) {
        const bool folder = c.what == Unshared::folder;
        const QString account = made.names.at(folder ? 3 : 0);
        const CredentialElementStatePtr shared = elementNamed(*alice, account, true);
        ASSERT_TRUE(shared);
        ASSERT_TRUE(elementNamed(*alice, account, false)) << "its copy already in the vault";
        changeOffline(kSharedGetRoute, [&] {
            return alice->editInternetAccountPassword(shared->id(), QStringLiteral("changed offline"), true);
        });
        const QString late = "Late" + account;
        if (folder) {
            ASSERT_TRUE(runTask(alice->createInternetAccount("alice", late, std::nullopt, made.elementId, "pw",
                                                             std::nullopt, {})));
        }

        EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
        EXPECT_FALSE(elementNamed(*alice, account, true)) << "unshared";
        EXPECT_EQ(passwordOf(elementNamed(*alice, account, false)), QStringLiteral("changed offline"));
        if (folder) {
            EXPECT_EQ(namesUnder(*alice, QString()).count(late), 1);
            const CredentialElementStatePtr added = elementNamed(*alice, late, false);
            const CredentialElementStatePtr box = elementNamed(*alice, made.names.at(0), false);
            ASSERT_TRUE(added && box);
            EXPECT_EQ(added->parentID(), box->id()) << "in the folder given back";
        }
    });
}

// An original moved out of the folder being shared after that sharing was
// cut stays where the user put it; its copy stays in the shared vault.
TEST_F(SharedFolderEndToEndTest, AnOriginalMovedOutOfAFolderWhoseSharingWasCutStaysWhereItWasPut) {
    const ShareCutCase& killed = kShareCuts[0];
    ASSERT_EQ(killed.what, Shared::folder);
    const Sharing made = toShare(killed.what, QStringLiteral(" out"));
    cutSharing(killed, made);
    ASSERT_FALSE(HasFatalFailure());
    const CredentialElementStatePtr wifi = elementNamed(*alice, QStringLiteral("Wifi out"), false);
    ASSERT_TRUE(wifi);
    runTask(alice->moveInternetAccount(wifi->id(), QStringLiteral("0_0"), false));

    EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
    EXPECT_TRUE(alice->rawContent->pendingSharings.empty());
    const CredentialElementStatePtr kept = elementNamed(*alice, QStringLiteral("Wifi out"), false);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->parentID(), QStringLiteral("0_0"));
    EXPECT_TRUE(elementNamed(*alice, QStringLiteral("Wifi out"), true));
    const QStringList everywhere = namesUnder(*alice, QString());
    for (const QString& name : {QStringLiteral("Alarm out"), QStringLiteral("Door out"), QStringLiteral("Home out")}) {
        EXPECT_EQ(everywhere.count(name), 1) << name.toStdString();
        EXPECT_TRUE(elementNamed(*alice, name, true)) << name.toStdString();
    }
}

// A shared account and its copy both changed after the unsharing was cut:
// the copy keeps its change, and a second copy beside it holds the shared
// vault's.
TEST_F(SharedFolderEndToEndTest, ASharedElementChangedAsItsCopyWasIsCopiedAgainBesideIt) {
    const UnshareCutCase& c = kUnshareCuts[4];
    ASSERT_EQ(c.what, Unshared::item);
    ASSERT_EQ(c.cut, UnshareCut::killedOnceCopiesSent);
    const Unsharing made = sharedWithBob(c.what, QStringLiteral(" both"));
    cutUnsharing(c, made);
    ASSERT_FALSE(HasFatalFailure());
    const QString account = made.names.at(0);
    const CredentialElementStatePtr shared = elementNamed(*alice, account, true);
    const CredentialElementStatePtr copy = elementNamed(*alice, account, false);
    ASSERT_TRUE(shared && copy);
    changeOffline(kSharedGetRoute, [&] {
        return alice->editInternetAccountPassword(shared->id(), QStringLiteral("in the shared vault"), true);
    });
    runTask(alice->editInternetAccountPassword(copy->id(), QStringLiteral("in the copy"), false));

    EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
    EXPECT_TRUE(alice->rawContent->pendingUnsharings.empty());
    EXPECT_FALSE(elementNamed(*alice, account, true)) << "unshared";
    QStringList passwords;
    for (const auto& a : alice->unlockedState()->internetAccounts) {
        if (a->name() == account) {
            passwords << a->password();
            EXPECT_EQ(a->parentID(), copy->parentID());
        }
    }
    passwords.sort();
    EXPECT_EQ(passwords, (QStringList{QStringLiteral("in the copy"), QStringLiteral("in the shared vault")}));
}

// An unsharing remembered by an earlier version, without its copies, whose
// shared vault holds a change made since: nothing tells which copy the change
// belongs to, so the unsharing is given up: the shared vault stays, with the
// change and its member, beside the copies.
TEST_F(SharedFolderEndToEndTest, AnUnsharingRememberedWithoutItsCopiesIsGivenUpRatherThanLoseAChange) {
    const UnshareCutCase& c = kUnshareCuts[0];
    ASSERT_EQ(c.cut, UnshareCut::killedOnceCopiesSent);
    const Unsharing made = sharedWithBob(c.what, QStringLiteral(" old"));
    cutUnsharing(c, made);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(alice->rawContent->pendingUnsharings.size(), 1u);
    ASSERT_TRUE(alice->rawContent->pendingUnsharings.front().copies.has_value());
    alice->rawContent->pendingUnsharings.front().copies.reset();
    const QString account = made.names.at(3);
    const CredentialElementStatePtr shared = elementNamed(*alice, account, true);
    ASSERT_TRUE(shared);
    changeOffline(kSharedGetRoute, [&] {
        return alice->editInternetAccountPassword(shared->id(), QStringLiteral("changed offline"), true);
    });

    EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
    EXPECT_TRUE(alice->rawContent->pendingUnsharings.empty()) << "given up";
    EXPECT_EQ(passwordOf(elementNamed(*alice, account, true)), QStringLiteral("changed offline"));
    EXPECT_EQ(passwordOf(elementNamed(*alice, account, false)), QStringLiteral("pw")) << "the copy kept";
    EXPECT_TRUE(sharing.sharedVault(made.serverId).members.contains(aliceId));
    EXPECT_TRUE(sharing.sharedVault(made.serverId).members.contains(bobId));
}

// The program ended once the server had removed this user too, before the
// shared vault was dropped: a change made after the restart, whose own
// synchronisation finds this user out, still reaches the vault when the
// unsharing is finished.
TEST_F(SharedFolderEndToEndTest, AChangeMadeOnceThisUserWasOutOfAnUnsharedVaultStillReachesTheVault) {
    const Unsharing made = sharedWithBob(Unshared::folder, QStringLiteral(" out"));
    const QString removal = QStringLiteral("remove-recipient-from-shared-vault");
    testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE), qEnvironmentVariable("XDG_DATA_HOME"),
                                  QCoreApplication::applicationName(), fake.origin(), QStringLiteral("unshare"),
                                  QStringList{QStringLiteral("1"), made.elementId, QStringLiteral("0_0"),
                                              QStringLiteral("folder")});
    fake.whenApplied(removal, [&](const Json& body) {
        if (QString::fromStdString(body.at("recipientVaultId").get<std::string>()) == aliceId) child.kill();
    });
    child.start();
    child.waitForExit();
    fake.whenApplied(removal, nullptr);
    ASSERT_TRUE(child.crashed()) << child.markers().join(u' ').toStdString();
    reopenAlice();
    ASSERT_TRUE(sharing.sharedVault(made.serverId).members.empty()) << "both out, the shared vault not dropped";
    const QString account = made.names.at(3);
    const CredentialElementStatePtr shared = elementNamed(*alice, account, true);
    ASSERT_TRUE(shared);
    runTask(alice->editInternetAccountPassword(shared->id(), QStringLiteral("changed after"), true));

    EXPECT_TRUE(runTask(alice->launchFullSynchro()).empty());
    EXPECT_TRUE(alice->rawContent->pendingUnsharings.empty());
    EXPECT_FALSE(elementNamed(*alice, account, true)) << "unshared";
    EXPECT_EQ(passwordOf(elementNamed(*alice, account, false)), QStringLiteral("changed after"));
    for (const auto& [id, vault] : alice->sharedVaults) EXPECT_NE(vault->serverId, made.serverId);
}

}  // namespace
