// The item, folder and selection stories in a personal vault with its shared
// vault "3_2" (owned, or read only as its recipient 2) against the fake
// personal server: what each story calls back, the loader and the indicator,
// the reports, and what the server receives.

#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoriesTestFixture.h"

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/stories/items/CredentialStories.h"
#include "business_logic/stories/items/FolderStories.h"
#include "business_logic/stories/items/ItemStories.h"
#include "business_logic/stories/items/FolderPickerHooks.h"
#include "business_logic/stories/items/SelectionStories.h"
#include "business_logic/services/folder_tree/FolderTree.h"

#include "support/FailingWrites.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace itemstoriestest {

using namespace sharedstoriestest;
using testsupport::runTask;

const QStringList kStoryFailed = {"loader shown", "SyncState.syncing", "loader hidden", "SyncState.failure"};

TessarynEvent accountWith(const QString& id, QStringList urls, std::optional<TotpUrlDescriptor> totp = std::nullopt,
                          const QString& parent = QStringLiteral("0_0")) {
    return InternetAccountCreationEvent{id,   QStringLiteral("Account ") + id, std::move(urls), "me", "pw",
                                        std::nullopt, std::move(totp), parent, enginetest::kEngineTestDate};
}

std::optional<TotpUrlDescriptor> aKey() { return TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DPEHPK3PXP")); }

const QString kVaultFile = QStringLiteral("v6-vault1.DATA.txt");
const QString kSharedFile = QStringLiteral("v6-vault1.sharedVault3_2.txt");

class ItemStoriesTest : public sharedstoriestest::PersoStoriesTest {
public:
    // A creation of each kind, in the vault and in its shared vault 3_2: the
    // file it is written in and the tag it is sent under.
    struct CreationCase {
        const char* name;
        QString file;
        QString tag;
        std::function<QCoro::Task<>(ItemStoriesTest& t)> story;
    };
    static std::vector<CreationCase> creationCases();
    // Every element the state shows, of every kind.
    static std::size_t elementsShown(const PersoVaultEngine& engine) {
        const auto state = engine.unlockedState();
        return state->creditCards.size() + state->ibans.size() + state->folders.size() + state->secureCodes.size() +
               state->internetAccounts.size();
    }
    CredentialElementStatePtr element(const PersoVaultEngine& engine, const QString& id) {
        const auto state = engine.unlockedState();
        for (const auto& a : state->internetAccounts) {
            if (a->id() == id) return a;
        }
        for (const auto& c : state->secureCodes) {
            if (c->id() == id) return c;
        }
        return nullptr;
    }
    // The form that gives back the stored account as it is.
    InternetAccountForm formOf(const PersoVaultEngine& engine, const QString& id) {
        const auto account = std::dynamic_pointer_cast<const InternetAccountState>(element(engine, id));
        EXPECT_TRUE(account);
        return {account->login(), account->name(), account->note(), account->password(), account->totp(),
                account->urls()};
    }
    ItemStories::OnEdited recordEdited() {
        return [this](bool changed) { trail << (changed ? "onSuccess(true)" : "onSuccess(false)"); };
    }
    QStringList sentSince(qsizetype from) { return sentTags().mid(from); }
    // The engine a table of stories works on.
    std::shared_ptr<PersoVaultEngine> currentEngineNow() const { return m_engineUnderTest; }
    std::shared_ptr<PersoVaultEngine> m_engineUnderTest;
    // The requests to the server, by route, in order ("update-perso-vault-events" ...).
    QStringList routesCalled() {
        QStringList routes;
        for (const auto& request : fake.http().requests()) routes << request.path.section('/', -1);
        return routes;
    }
};

// ---- editions ---------------------------------------------------------------------------

TEST_F(ItemStoriesTest, AnEditionQueuesOneEventPerChangedFieldAndSynchronisesOnlyWhenOneChanged) {
    auto engine = currentEngineWithoutSharedVault(
        {accountWith("3_7", {"https://a.example"}), accountWith("3_8", {}),
         accountWith("3_9", {"https://a.example", "https://b.example"})});
    struct Case {
        const char* name;
        QString id;
        std::function<void(InternetAccountForm&)> change;
        QStringList sent;
    };
    const std::vector<Case> cases = {
        {"nothing changed", "3_7", [](InternetAccountForm&) {}, {}},
        {"note absent becomes empty", "3_7", [](InternetAccountForm& f) { f.note = QString(); },
         {"editInternetAccountNote"}},
        {"an empty address against none", "3_8", [](InternetAccountForm& f) { f.urls = {"https://"}; }, {}},
        {"addresses reordered", "3_9",
         [](InternetAccountForm& f) { f.urls = {"https://b.example", "https://a.example"}; },
         {"editInternetAccountUrls"}},
        {"name and password, in order", "3_7",
         [](InternetAccountForm& f) {
             f.password = "new";
             f.name = "Renamed";
         },
         {"editInternetAccountName", "editInternetAccountPassword"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        const qsizetype before = sentTags().size();
        InternetAccountForm form = formOf(*engine, c.id);
        c.change(form);
        runTask(ItemStories::storyEditInternetAccount(c.id, form, record("onChangesQueued"), recordEdited(),
                                                      record("onError")));
        const bool changed = !c.sent.isEmpty();
        EXPECT_EQ(trail, (QStringList{"loader shown", "SyncState.syncing", "onChangesQueued", "loader hidden",
                                      "SyncState.success", changed ? "onSuccess(true)" : "onSuccess(false)"}));
        EXPECT_EQ(sentSince(before), c.sent);
        EXPECT_TRUE(queueOf(*engine).empty()) << "nothing left unsent";
        EXPECT_TRUE(m_reporter->reports.empty());
    }
}

TEST_F(ItemStoriesTest, AnUnknownAccountOrAMissingVaultOrAFailingEngineEndInOnError) {
    auto engine = currentEngineWithoutSharedVault({accountWith("3_7", {})});

    // An account the vault does not hold: onError() only.
    runTask(ItemStories::storyEditInternetAccount("3_99", InternetAccountForm{}, record("onChangesQueued"),
                                                  recordEdited(), record("onError")));
    EXPECT_EQ(trail, QStringList{"onError"});
    EXPECT_TRUE(storyLogs().empty());

    // The engine refuses an unknown account: reported under the story's own name.
    clear();
    runTask(ItemStories::storyRestoreAccountPassword("3_99", "old", record("onSuccess"), record("onError")));
    EXPECT_EQ(trail, (kStoryFailed + QStringList{"report storyRestoreAccountPassword", "onError"}));
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("storyRestoreAccountPassword"));

    // No open vault: nothing restored, so no success either.
    currentVault().setValue(std::nullopt);
    clear();
    runTask(ItemStories::storyRestoreAccountPassword("3_7", "old", record("onSuccess"), record("onError")));
    EXPECT_EQ(trail, (kStoryFailed + QStringList{"report storyRestoreAccountPassword", "onError"}));
    EXPECT_TRUE(sentTags().empty());
}

TEST_F(ItemStoriesTest, ADuplicateAccountIsCreatedAnyway) {
    auto engine = currentEngineWithoutSharedVault({accountWith("3_7", {"https://a.example"})});
    InternetAccountForm form = formOf(*engine, "3_7");
    runTask(ItemStories::storyAddInternetAccount(form, "0_0", record("onSuccess"), record("onError")));
    EXPECT_EQ(trail, kStorySucceeded);
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 2u);
    EXPECT_EQ(sentTags(), QStringList{"createInternetAccount"});
}

// ---- deletion, move, sharing and links of one element -------------------------------------

TEST_F(ItemStoriesTest, DeletionRefusesKeysBeforeAskingAndLeavesOthersElementsQuietly) {
    auto engine = currentEngine({accountWith("3_7", {}, aKey()), accountWith("3_8", {})},
                                {itemtest::account(QStringLiteral("1_3_0"), "pw")}, 2);
    auto callbacks = [this] {
        return CredentialStories::DeletionCallbacks{record("onTotpForbidden"), answer(true),  record("onSuccess"),
                                                    record("onError"),         record("pending"), record("denied"),
                                                    record("canceled"),        answer(false)};
    };
    runTask(CredentialStories::storyDeleteCredential(element(*engine, "3_7"), callbacks()));
    EXPECT_EQ(trail, QStringList{"onTotpForbidden"});
    EXPECT_TRUE(storyLogs().empty()) << "nothing asked, nothing logged";

    clear();
    runTask(CredentialStories::storyDeleteCredential(element(*engine, "3_2/1_3_0"), callbacks()));
    EXPECT_EQ(trail, QStringList{"askConfirmation"}) << "a reader's element stays without a word";
    EXPECT_EQ(storyLogs().size(), 1);

    clear();
    runTask(CredentialStories::storyDeleteCredential(element(*engine, "3_8"), callbacks()));
    EXPECT_EQ(trail, QStringList{"askConfirmation"} + kStorySucceeded);
    EXPECT_EQ(sentTags(), QStringList{"deleteInternetAccount"});
    EXPECT_TRUE(sharedSentTags().empty());
}

TEST_F(ItemStoriesTest, AMoveNeedsWriteAccessAndTheSameParentDoesNothing) {
    auto engine = currentEngine({FolderCreationEvent{"3_10", "Target", "0_0"}, accountWith("3_7", {})},
                                {FolderCreationEvent{"1_3_0", "Inside", "0_0"}}, 2);
    const auto account = element(*engine, "3_7");
    runTask(CredentialStories::storyMoveCredential(account, choose(folderForDisplay("3_2/1_3_0", "Inside")),
                                                   record("onNoWriteAccess"), record("onSuccess"), record("onError")));
    EXPECT_EQ(trail, (QStringList{"askTargetFolder", "onNoWriteAccess"}));

    clear();
    runTask(CredentialStories::storyMoveCredential(account, choose(folderForDisplay("0_0", "Root")),
                                                   record("onNoWriteAccess"), record("onSuccess"), record("onError")));
    EXPECT_EQ(trail, QStringList{"askTargetFolder"});

    clear();
    runTask(CredentialStories::storyMoveCredential(account, choose(folderForDisplay("3_10", "Target")),
                                                   record("onNoWriteAccess"), record("onSuccess"), record("onError")));
    EXPECT_EQ(trail, QStringList{"askTargetFolder"} + kStorySucceeded);
    EXPECT_EQ(sentTags(), QStringList{"moveInternetAccount"});
}

TEST_F(ItemStoriesTest, OnlyHttpAndHttpsAddressesReachTheDesktop) {
    auto engine = currentEngineWithoutSharedVault({accountWith("3_7", {})});
    QStringList opened;
    const UrlOpener previous = setUrlOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    const auto account = std::dynamic_pointer_cast<const InternetAccountState>(element(*engine, "3_7"));
    struct Case {
        QString url;
        bool confirm;
        QStringList trail;
        bool opens;
    };
    const QStringList opening = {"loader shown", "SyncState.syncing", "loader hidden", "SyncState.success",
                                 "onSuccess"};
    const std::vector<Case> cases = {
        {"https://bank.example/login", true, opening, true},
        {"http://bank.example/", true, opening, true},
        {"http://me:secret@bank.example/", false,
         {"loader shown", "SyncState.syncing", "askConfirmation", "loader hidden", "SyncState.success"}, false},
        {"http://me:secret@bank.example/", true,
         {"loader shown", "SyncState.syncing", "askConfirmation", "loader hidden", "SyncState.success", "onSuccess"},
         true},
        {"mailto:me@bank.example", true, kStoryFailed + QStringList{"onError"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        clear();
        opened.clear();
        runTask(CredentialStories::storyOpenAccountLink(account, c.url, answer(c.confirm), record("onSuccess"),
                                                        record("onError")));
        EXPECT_EQ(trail, c.trail);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        EXPECT_TRUE(m_reporter->reports.empty()) << "a refused scheme is not reported";
        for (const QString& line : storyLogs()) EXPECT_FALSE(line.contains("secret"));
    }
    setUrlOpener(previous);
}

// ---- connector accounts: the partner site first ----------------------------------------

TessarynEvent connector(const QString& id, const QString& partner) {
    return ConnectorAccountCreationEvent{id, QStringLiteral("Shop ") + id, partner, QStringLiteral("user-7"),
                                         QStringLiteral("partner pw"), std::nullopt, QStringLiteral("0_0"),
                                         enginetest::kEngineTestDate, {}};
}

class ConnectorStoriesTest : public ItemStoriesTest {
public:
    QString partner() const { return partnerServer.origin() + QStringLiteral("/partner"); }
    void partnerAnswers(testsupport::FakeReply reply) {
        partnerServer.reply("POST", QStringLiteral("/partner/delete-account-and-data"), std::move(reply));
    }
    static testsupport::FakeReply status(const char* wire) {
        return testsupport::FakeReply::jsonText(200, QByteArray(R"({"deletionStatus":")") + wire + R"("})");
    }
    CredentialElementStatePtr connectorOf(const PersoVaultEngine& engine, const QString& id) {
        for (const auto& c : engine.unlockedState()->connectorAccounts) {
            if (c->id() == id) return c;
        }
        return nullptr;
    }
    testsupport::FakeHttpServer partnerServer;
};

TEST_F(ConnectorStoriesTest, EachAnswerOfThePartnerHasItsCallback) {
    auto engine = currentEngineWithoutSharedVault({connector("3_1", partner()), connector("3_2", partner()),
                                                   connector("3_3", partner()), connector("3_4", partner()),
                                                   connector("3_5", partner())});
    const QStringList closed = {"askConfirmation", "loader shown", "SyncState.syncing", "loader hidden",
                                "SyncState.success"};
    struct Case {
        QString id;
        testsupport::FakeReply reply;
        QStringList trail;
        bool deleted;
    };
    const std::vector<Case> cases = {
        {"3_1", status("DONE"), closed + QStringList{"onSuccess"}, true},
        {"3_2", status("PENDING"), closed + QStringList{"pending"}, false},
        {"3_3", status("DENIED"), closed + QStringList{"denied"}, false},
        {"3_4", status("CANCELED"), closed + QStringList{"canceled"}, false},
        // The partner fails: the deletion forced in the vault only, no success message.
        {"3_5", testsupport::FakeReply::status(500), closed + QStringList{"askConfirmation"} + closed.mid(1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        clear();
        partnerAnswers(c.reply);
        runTask(CredentialStories::storyDeleteCredential(
            connectorOf(*engine, c.id),
            {record("onTotpForbidden"), answer(true), record("onSuccess"), record("onError"), record("pending"),
             record("denied"), record("canceled"), answer(true)}));
        EXPECT_EQ(trail, c.trail);
        EXPECT_EQ(connectorOf(*engine, c.id) == nullptr, c.deleted);
        // (The partner's failure itself is the engine's report; the story reports nothing.)
    }
}

TEST_F(ConnectorStoriesTest, InASelectionAnAccountThePartnerKeepsIsAFailureEntry) {
    auto engine = currentEngineWithoutSharedVault({connector("3_1", partner()), accountWith("3_7", {})});
    partnerAnswers(status("PENDING"));
    selectedCredentials().selectAll({connectorOf(*engine, "3_1"), element(*engine, "3_7")});
    DeletionFailures failures;
    runTask(SelectionStories::storyDeleteSelected(
        answer(true), record("onTotpForbidden"), record("onNotAllowed"),
        [&](const DeletionFailures& f) {
            trail << "onPartialFailure";
            failures = f;
        },
        record("onError")));
    EXPECT_EQ(trail, (QStringList{"askConfirmation", "loader shown", "SyncState.syncing", "report storyDeleteSelected",
                                  "onPartialFailure", "loader hidden", "SyncState.success"}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].message, QStringLiteral("The account deletion on the website is in process. This item will "
                                                  "be deleted from your vault soon."));
    EXPECT_TRUE(connectorOf(*engine, "3_1")) << "still in the vault";
    EXPECT_EQ(sentTags(), QStringList{"deleteInternetAccount"});
    EXPECT_EQ(selectedCredentials().valueNotifier.value(), nullptr);
}

// ---- folders --------------------------------------------------------------------------------

TEST_F(ItemStoriesTest, FolderStoriesStopAtTheirRefusals) {
    auto engine = currentEngine({FolderCreationEvent{"3_10", "Bank", "0_0"}, FolderCreationEvent{"3_11", "Sub", "3_10"},
                                 FolderCreationEvent{"3_12", "SubSub", "3_11"},
                                 accountWith("3_13", {}, aKey(), "3_12"), FolderCreationEvent{"3_14", "Plain", "0_0"}},
                                {FolderCreationEvent{"1_3_0", "Inside", "0_0"}}, 2);

    // A key two levels below: refused before any question.
    runTask(FolderStories::storyDeleteFolder(folderForDisplay("3_10", "Bank"), record("onTotpForbidden"),
                                             answer(true), record("onSuccess"), record("onError")));
    EXPECT_EQ(trail, QStringList{"onTotpForbidden"});

    // A display name of blanks shares nothing.
    clear();
    runTask(FolderStories::storyShareFolder(
        folderForDisplay("3_14", "Plain"), answer(true),
        [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("   "); }, record("onSuccess"),
        recordTyped("onUserError"), record("onError")));
    EXPECT_EQ(trail, QStringList{"askConfirmation"});
    EXPECT_EQ(engine->sharedVaults.size(), 1u);

    // A folder already in a shared vault: not one of the system's errors.
    clear();
    runTask(FolderStories::storyShareFolder(
        folderForDisplay("3_2/1_3_0", "Inside"), answer(true),
        [](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("Me"); }, record("onSuccess"),
        recordTyped("onUserError"), record("onError")));
    EXPECT_EQ(trail, (QStringList{"askConfirmation"} + kStoryFailed + QStringList{"report storyShareFolder", "onError"}));

    // A reader takes no folder out of the shared vault: the loader closes with success.
    clear();
    auto inside = std::make_shared<const FolderForDisplay>(
        FolderForDisplay::Fields{"3_2/1_3_0", "Inside", "3_2/0_0"});
    runTask(FolderStories::storyMoveFolder(inside, choose(folderForDisplay("3_14", "Plain")),
                                           record("onNoWriteAccess"), record("onCannotLeaveSharedVault"),
                                           record("onSuccess"), record("onError")));
    EXPECT_EQ(trail, (QStringList{"askTargetFolder", "loader shown", "SyncState.syncing", "onCannotLeaveSharedVault",
                                  "loader hidden", "SyncState.success"}));

    // The folder's own parent: nothing at all.
    clear();
    runTask(FolderStories::storyMoveFolder(folderForDisplay("3_14", "Plain"), choose(folderForDisplay("0_0", "Root")),
                                           record("onNoWriteAccess"), record("onCannotLeaveSharedVault"),
                                           record("onSuccess"), record("onError")));
    EXPECT_EQ(trail, QStringList{"askTargetFolder"});
    EXPECT_TRUE(sentTags().empty());
    EXPECT_TRUE(sharedSentTags().empty());
}

TEST_F(ItemStoriesTest, AFolderIsCreatedRenamedSharedAndDeleted) {
    auto engine = currentEngineWithoutSharedVault({FolderCreationEvent{"3_10", "Bank", "0_0"},
                                                   accountWith("3_11", {}, std::nullopt, "3_10")});
    runTask(FolderStories::storyCreateFolder("New", "0_0", record("onSuccess"), record("onError")));
    EXPECT_EQ(trail, kStorySucceeded);
    runTask(FolderStories::storyRenameFolder(folderForDisplay("3_10", "Bank"), "Banks", record("onSuccess"),
                                             record("onError")));
    EXPECT_EQ(sentTags(), (QStringList{"createFolder", "editFolder"}));
    EXPECT_TRUE(storyLogs().contains("storyRenameFolder: oldName=Bank, newName=Banks, folderId=3_10"));

    clear();
    QString askedFor;
    runTask(FolderStories::storyShareFolder(
        folderForDisplay("3_10", "Banks"), answer(true),
        [&](QString vaultName) -> QCoro::Task<std::optional<QString>> {
            askedFor = vaultName;
            co_return QStringLiteral("  Me  ");
        },
        record("onSuccess"), recordTyped("onUserError"), record("onError")));
    EXPECT_EQ(trail, QStringList{"askConfirmation"} + kStorySucceeded);
    ASSERT_EQ(engine->sharedVaults.size(), 1u);
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 1u);
    EXPECT_TRUE(engine->unlockedState()->internetAccounts[0]->isShared());
}

// ---- a full disk or a read-only file system -----------------------------------------------

std::vector<ItemStoriesTest::CreationCase> ItemStoriesTest::creationCases() {
    const QString vaultFile = kVaultFile;
    const QString sharedFile = kSharedFile;
    return {
        {"credit card", vaultFile, "createCreditCard",
         [](ItemStoriesTest& t) {
             return ItemStories::storyAddCreditCard(
                 {"4970101122334455", "Visa", "123", *DateTimeValue::fromLocalFields(2030, 1, 1, 0, 0, 0, 0), "Me", "75001"},
                 t.record("onSuccess"), t.record("onError"));
         }},
        {"IBAN", vaultFile, "createIban",
         [](ItemStoriesTest& t) {
             return ItemStories::storyAddIban({"BNPAFRPP", "Me", "FR7630006000011234567890189", "Bank"},
                                              t.record("onSuccess"), t.record("onError"));
         }},
        {"internet account", vaultFile, "createInternetAccount",
         [](ItemStoriesTest& t) {
             return ItemStories::storyAddInternetAccount({"me", "Mail", std::nullopt, "pw", std::nullopt, {}}, "0_0",
                                                         t.record("onSuccess"), t.record("onError"));
         }},
        {"secure code", vaultFile, "createSecureCode",
         [](ItemStoriesTest& t) {
             return ItemStories::storyAddSecureCode({"1234", "Door", std::nullopt}, "0_0", t.record("onSuccess"),
                                                    t.record("onError"));
         }},
        {"folder", vaultFile, "createFolder",
         [](ItemStoriesTest& t) {
             return FolderStories::storyCreateFolder("Bank", "0_0", t.record("onSuccess"), t.record("onError"));
         }},
        {"internet account in the shared vault", sharedFile, "createInternetAccount",
         [](ItemStoriesTest& t) {
             return ItemStories::storyAddInternetAccount({"me", "Team mail", std::nullopt, "pw", std::nullopt, {}},
                                                         "3_2/0_0", t.record("onSuccess"), t.record("onError"));
         }},
    };
}

// A creation is written on this device before it is sent. When that write
// fails (a full disk, a read-only file system), the creation is not made: the
// story fails and nothing of it is shown, queued or sent, then or with the
// next synchronisation; made again once writes go through, it is made and
// sent once (no second copy from the first try).
TEST_F(ItemStoriesTest, ACreationThatCannotBeWrittenIsNotMadeAndIsMadeOnceWhenTriedAgain) {
    auto engine = currentEngine();
    for (const CreationCase& c : creationCases()) {
        for (const int error : {ENOSPC, EROFS}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::strerror(error));
            const bool shared = c.file == kSharedFile;
            const auto sent = [&] { return shared ? sharedSentTags() : sentTags(); };
            const QStringList sentBefore = sent();
            const std::size_t shownBefore = elementsShown(*engine);
            clear();
            {
                testsupport::FailingWrites disk;
                disk.fail(c.file, error);
                runTask(c.story(*this));
                EXPECT_GE(disk.failed(c.file), 1);
            }
            EXPECT_TRUE(trail.contains("onError")) << trail.join(", ").toStdString();
            EXPECT_FALSE(trail.contains("onSuccess")) << trail.join(", ").toStdString();
            EXPECT_EQ(elementsShown(*engine), shownBefore);
            runTask(engine->launchFullSynchro());
            EXPECT_EQ(sent(), sentBefore) << "nothing of the failed creation sent later";
            EXPECT_EQ(elementsShown(*engine), shownBefore);

            clear();
            runTask(c.story(*this));
            EXPECT_EQ(trail, kStorySucceeded);
            EXPECT_EQ(sent(), sentBefore + QStringList{c.tag}) << "made once";
            EXPECT_EQ(elementsShown(*engine), shownBefore + 1);
        }
    }
}

// What the window shows of the vault, element by element.
QStringList shownContent(const PersoVaultEngine& engine) {
    const auto state = engine.unlockedState();
    QStringList shown;
    for (const auto& a : state->internetAccounts) {
        shown << a->id() + " " + a->name() + " " + a->login() + " " + a->password() + " in " + a->parentID();
    }
    for (const auto& c : state->secureCodes) shown << c->id() + " " + c->name() + " " + c->code();
    for (const auto& c : state->creditCards) shown << c.id + " " + c.cardTitle + " " + c.cardNumber;
    for (const auto& i : state->ibans) shown << i.id + " " + i.ibanTitle + " " + i.ibanNumber;
    for (const auto& f : state->folders) shown << f->id() + " " + f->name() + " in " + f->parentID();
    return shown;
}

// A change of each kind a screen makes, on an element of round `round` (each
// round changes a value the element does not hold yet, or another element):
// the file it is written in and the tag it is sent under.
struct ChangeCase {
    const char* name;
    QString file;
    QString tag;
    std::function<QCoro::Task<>(ItemStoriesTest& t, int round)> story;
};

std::vector<ChangeCase> changeCases() {
    const QString vaultFile = kVaultFile;
    const QString sharedFile = kSharedFile;
    const auto value = [](int round) { return QStringLiteral("value %1").arg(round); };
    return {
        {"account login", vaultFile, "editInternetAccountLogin",
         [value](ItemStoriesTest& t, int round) {
             InternetAccountForm form = t.formOf(*t.currentEngineNow(), "3_7");
             form.login = value(round);
             return ItemStories::storyEditInternetAccount("3_7", form, t.record("onChangesQueued"), t.recordEdited(),
                                                          t.record("onError"));
         }},
        {"account of the shared vault", sharedFile, "editInternetAccountLogin",
         [value](ItemStoriesTest& t, int round) {
             InternetAccountForm form = t.formOf(*t.currentEngineNow(), "3_2/1_3_0");
             form.login = value(round);
             return ItemStories::storyEditInternetAccount("3_2/1_3_0", form, t.record("onChangesQueued"),
                                                          t.recordEdited(), t.record("onError"));
         }},
        {"secure code", vaultFile, "editSecureCodeCode",
         [value](ItemStoriesTest& t, int round) {
             return ItemStories::storyEditSecureCode("3_12", {value(round), "Door", std::nullopt}, t.recordEdited(),
                                                     t.record("onError"));
         }},
        {"credit card", vaultFile, "editCreditCardTitle",
         [value](ItemStoriesTest& t, int round) {
             return ItemStories::storyEditCreditCard(
                 "3_13", {"4970101122334455", value(round), std::nullopt, enginetest::kEngineTestDate, "Me", "75001"},
                 t.recordEdited(), t.record("onError"));
         }},
        {"IBAN", vaultFile, "editIbanTitle",
         [value](ItemStoriesTest& t, int round) {
             return ItemStories::storyEditIban("3_14", {"BNPAFRPP", "Me", "FR7630006000011234567890189", value(round)},
                                               t.recordEdited(), t.record("onError"));
         }},
        {"folder rename", vaultFile, "editFolder",
         [value](ItemStoriesTest& t, int round) {
             return FolderStories::storyRenameFolder(folderForDisplay("3_10", "Bank"), value(round),
                                                     t.record("onSuccess"), t.record("onError"));
         }},
        {"deletion", vaultFile, "deleteInternetAccount",
         [](ItemStoriesTest& t, int round) {
             const QString id = round == 0 ? "3_8" : "3_9";
             return CredentialStories::storyDeleteCredential(
                 t.element(*t.currentEngineNow(), id),
                 {t.record("onTotpForbidden"), t.answer(true), t.record("onSuccess"), t.record("onError"),
                  t.record("pending"), t.record("denied"), t.record("canceled"), t.answer(false)});
         }},
        {"move", vaultFile, "moveInternetAccount",
         [](ItemStoriesTest& t, int round) {
             const QString id = round == 0 ? "3_15" : "3_16";
             return CredentialStories::storyMoveCredential(t.element(*t.currentEngineNow(), id),
                                                           t.choose(folderForDisplay("3_10", "Bank")),
                                                           t.record("onNoWriteAccess"), t.record("onSuccess"),
                                                           t.record("onError"));
         }},
    };
}

// A change is written on this device before it is sent. When that write fails
// (a full disk, a read-only file system), the change is not made: the story
// fails, the window shows what the file holds, and nothing of it is sent then
// or with the next synchronisation (once writes go through again); made again,
// it is made and sent once.
TEST_F(ItemStoriesTest, AChangeThatCannotBeWrittenIsTakenBackAndMadeOnceWhenTriedAgain) {
    auto engine = currentEngine(
        {accountWith("3_7", {}), accountWith("3_8", {}), accountWith("3_9", {}), FolderCreationEvent{"3_10", "Bank", "0_0"},
         SecureCodeCreationEvent{"3_12", "Door", "1234", "0_0", std::nullopt},
         CreditCardCreationEvent{"3_13", "Visa", "4970101122334455", "Me", enginetest::kEngineTestDate, "75001",
                                 std::nullopt},
         IbanCreationEvent{"3_14", "Bank", "FR7630006000011234567890189", "BNPAFRPP", "Me"}, accountWith("3_15", {}),
         accountWith("3_16", {})},
        {itemtest::account(QStringLiteral("1_3_0"), "pw")});
    m_engineUnderTest = engine;
    int round = 0;
    for (const int error : {ENOSPC, EROFS}) {
        for (const ChangeCase& c : changeCases()) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::strerror(error));
            const bool shared = c.file == kSharedFile;
            const auto sent = [&] { return shared ? sharedSentTags() : sentTags(); };
            const QStringList sentBefore = sent();
            const QStringList shownBefore = shownContent(*engine);
            clear();
            {
                testsupport::FailingWrites disk;
                disk.fail(c.file, error);
                runTask(c.story(*this, round));
                EXPECT_GE(disk.failed(c.file), 1);
            }
            EXPECT_EQ(trail.count("onError"), 1) << trail.join(", ").toStdString();
            EXPECT_FALSE(trail.contains("onSuccess") || trail.contains("onSuccess(true)")) << trail.join(", ").toStdString();
            EXPECT_EQ(shownContent(*engine), shownBefore) << "the window shows what is stored";
            runTask(engine->launchFullSynchro());
            EXPECT_EQ(sent(), sentBefore) << "nothing of the failed change sent later";
            EXPECT_EQ(shownContent(*engine), shownBefore);

            clear();
            runTask(c.story(*this, round));
            EXPECT_FALSE(trail.contains("onError")) << trail.join(", ").toStdString();
            EXPECT_EQ(sent(), sentBefore + QStringList{c.tag}) << "made once";
            EXPECT_NE(shownContent(*engine), shownBefore);
        }
        ++round;
    }
}

// A change made while the server cannot be reached is written on this device
// once: the synchronisation that then fails finds the file holding it and
// writes nothing more (each write encrypts the whole vault anew).
TEST_F(ItemStoriesTest, AChangeMadeOfflineIsWrittenOnce) {
    auto engine = currentEngine({accountWith("3_7", {})}, {itemtest::account(QStringLiteral("1_3_0"), "pw")});
    const struct {
        const char* name;
        QString file;
        QString id;
        QString route;
    } cases[] = {
        {"in the vault", kVaultFile, "3_7", testsupport::FakePersonalServer::kGetEventsRoute},
        {"in its shared vault", kSharedFile, "3_2/1_3_0", QStringLiteral("get-shared-vault-events")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.http().injectFault("POST", testsupport::FakePersonalServer::pathOf(c.route),
                                testsupport::FakeReply::dropConnection());
        testsupport::FailingWrites disk;  // no failure: counts the writes
        clear();
        InternetAccountForm form = formOf(*engine, c.id);
        form.login = QStringLiteral("offline");
        runTask(ItemStories::storyEditInternetAccount(c.id, form, record("onChangesQueued"), recordEdited(),
                                                      record("onError")));
        EXPECT_TRUE(trail.contains("onSuccess(true)")) << trail.join(", ").toStdString();
        EXPECT_EQ(disk.asked(c.file), 1);
    }
}

// The change is written on this device before it is sent; the write after
// the upload only records that the server holds it. When that second write
// fails (a full disk, a read-only file system), the change itself succeeded:
// the story ends with success, the change reached the server once, and the
// vault's file is written again at the next synchronisation (no second copy
// on the server, nothing left queued). The same for every kind of item, in
// the vault and in its shared vault.
TEST_F(ItemStoriesTest, AChangeSentOnceIsNotFailedByTheWriteThatOnlyRecordsItsUpload) {
    auto engine = currentEngine();
    const QString vaultFile = kVaultFile;
    const QString sharedFile = kSharedFile;
    const std::vector<CreationCase> cases = creationCases();
    for (const CreationCase& c : cases) {
        for (const int error : {ENOSPC, EROFS}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::strerror(error));
            const bool shared = c.file == sharedFile;
            const QStringList sentBefore = shared ? sharedSentTags() : sentTags();
            clear();
            {
                testsupport::FailingWrites disk;
                // The write before the upload goes through, the one after it fails.
                disk.fail(c.file, error, 1);
                runTask(c.story(*this));
                EXPECT_EQ(disk.failed(c.file), 1) << "the write after the upload was tried";
            }
            EXPECT_EQ(trail, kStorySucceeded);
            EXPECT_EQ((shared ? sharedSentTags() : sentTags()), sentBefore + QStringList{c.tag}) << "sent once";

            // The next synchronisation writes what the file lacks, and sends nothing again.
            runTask(engine->launchFullSynchro());
            EXPECT_EQ((shared ? sharedSentTags() : sentTags()), sentBefore + QStringList{c.tag});
            const RawPersoVaultContent file = fileOf();
            EXPECT_TRUE(file.eventQueue.empty());
            EXPECT_EQ(file.eventList.size(), engine->rawContent->eventList.size());
            if (shared) {
                auto reread = std::make_shared<PersoSharedVaultOrchestrator>(1, itemtest::kItemShared, sharedServerId, enginetest::kSharedKey,
                                                                             vaultId, synchrotest::kSyncCode, 3);
                runTask(reread->initFromFile());
                EXPECT_TRUE(reread->content().eventQueue.empty());
                EXPECT_EQ(reread->content().eventList.size(),
                          (*engine->sharedVaults.find(itemtest::kItemShared))->content().eventList.size());
            }
        }
    }
}

// ---- the picker and sharing hooks ------------------------------------------------------------

std::shared_ptr<const FolderForDisplay> folderRow(const QString& id, const QString& parent, QStringList children = {},
                                                  bool isSharedVault = false) {
    return std::make_shared<const FolderForDisplay>(
        FolderForDisplay::Fields{id, id, parent, isSharedVault, 0, 0, std::move(children)});
}

CredentialElementStatePtr accountRow(const QString& id, const QString& parent, bool alone = false) {
    InternetAccountState::Fields fields;
    fields.id = id;
    fields.name = id;
    fields.parentID = parent;
    fields.isOneElementSharedVault = alone;
    return std::make_shared<const InternetAccountState>(fields);
}

TEST(FolderPickerTest, ThePickerOffersOnlyTheFoldersAnElementMayGoTo) {
    // 0_0 ─ A ─ A1 ─ A2 ; B ; sv1/0_0 ─ sv1/F (editor) ; sv2/0_0 ─ sv2/G (reader) ; sv3/0_0 (owner)
    const std::vector<QString> ids = {"0_0", "A", "A1", "A2", "B", "sv1/0_0", "sv1/F", "sv2/0_0", "sv2/G", "sv3/0_0"};
    std::vector<CredentialElementWithDepthAndFoldState> rows;
    for (const QString& id : ids) rows.push_back({folderRow(id, "0_0"), 0, false, false});
    int asked = 0;
    const AccessLevelOf levelOf = [&](const QString& id) {
        ++asked;
        if (id.startsWith("sv1/")) return EditorAccess;
        if (id.startsWith("sv2/")) return ReaderAccess;
        return OwnerAccess;
    };
    const auto set = [](std::initializer_list<QString> list) { return QSet<QString>(list.begin(), list.end()); };
    struct Case {
        const char* name;
        CredentialElementStatePtr element;
        QSet<QString> unusable;
    };
    const std::vector<Case> cases = {
        {"a plain element", accountRow("x", "B"), set({"x", "B", "sv2/0_0", "sv2/G"})},
        {"a folder, its parent and below", folderRow("A", "0_0", {"A1", "A2"}),
         set({"A", "0_0", "A1", "A2", "sv2/0_0", "sv2/G"})},
        {"a one-element shared vault", accountRow("sv4/1", "B", true),
         set({"sv4/1", "B", "sv1/0_0", "sv1/F", "sv2/0_0", "sv2/G", "sv3/0_0"})},
        {"a shared vault's root", folderRow("sv3/0_0", "0_0", {}, true),
         set({"sv3/0_0", "0_0", "sv1/0_0", "sv1/F", "sv2/0_0", "sv2/G"})},
        {"a shared element, owner", accountRow("sv3/5", "sv3/0_0"), set({"sv3/5", "sv3/0_0", "sv2/0_0", "sv2/G"})},
        {"a shared element, editor", accountRow("sv1/5", "sv1/0_0"),
         set({"sv1/5", "sv1/0_0", "0_0", "A", "A1", "A2", "B", "sv2/0_0", "sv2/G", "sv3/0_0"})},
        {"a shared element, reader", accountRow("sv2/5", "sv2/G"),
         set({"sv2/5", "0_0", "A", "A1", "A2", "B", "sv1/0_0", "sv1/F", "sv2/0_0", "sv2/G", "sv3/0_0"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked = 0;
        EXPECT_EQ(unusableFoldersForPicker({c.element}, rows, nullptr, levelOf), c.unusable);
        EXPECT_LE(asked, static_cast<int>(ids.size()) + 1) << "each level read once";
    }
}

TEST(FolderPickerTest, AFolderHoldingASharedElementGoesNowhereShared) {
    std::vector<FolderStatePtr> folders = {std::make_shared<const FolderState>(FolderState::Fields{"A", "A", "0_0"}),
                                           std::make_shared<const FolderState>(FolderState::Fields{"E", "E", "0_0"})};
    std::vector<InternetAccountStatePtr> accounts = {
        std::dynamic_pointer_cast<const InternetAccountState>(accountRow("sv1/5", "A", true))};
    FolderTreeSources sources;
    sources.folders = folders;
    sources.internetAccounts = accounts;
    const std::unique_ptr<FolderTree> tree = buildFilteredFolderTree(sources);
    std::vector<CredentialElementWithDepthAndFoldState> rows = {{folderRow("0_0", "0_0"), 0, false, false},
                                                                {folderRow("sv3/0_0", "0_0"), 0, false, false}};
    EXPECT_EQ(unusableFoldersForPicker({folderRow("A", "0_0")}, rows, tree.get(),
                                       [](const QString&) { return OwnerAccess; }),
              (QSet<QString>{"A", "0_0", "sv3/0_0"}));

    EXPECT_FALSE(canShareFolder(*folderRow("A", "0_0"), tree.get())) << "holds a shared account";
    EXPECT_TRUE(canShareFolder(*folderRow("E", "0_0"), tree.get())) << "empty";
    EXPECT_FALSE(canShareFolder(*folderRow("sv1/F", "sv1/0_0"), tree.get())) << "inside a shared vault";
    EXPECT_TRUE(canShareFolder(*folderRow("Z", "0_0"), tree.get())) << "not shown";
}

// ---- multiple selection ---------------------------------------------------------------------

class SelectionStoriesTest : public ItemStoriesTest {
public:
    void TearDown() override {
        selectedCredentials().reset();
        ItemStoriesTest::TearDown();
    }
    void select(std::vector<CredentialElementStatePtr> elements) { selectedCredentials().selectAll(std::move(elements)); }
    bool inSelectionMode() const { return selectedCredentials().valueNotifier.value() != nullptr; }
    QCoro::Task<> deleteSelected(std::shared_ptr<DeletionFailures> failures = std::make_shared<DeletionFailures>()) {
        return SelectionStories::storyDeleteSelected(answer(true), record("onTotpForbidden"), record("onNotAllowed"),
                                                     [this, failures](const DeletionFailures& f) {
                                                         trail << QStringLiteral("onPartialFailure");
                                                         *failures = f;
                                                     },
                                                     record("onError"));
    }
    SelectionStories::PickTargetFolder pick(std::shared_ptr<const FolderForDisplay> folder) {
        return [this, folder](std::vector<CredentialElementStatePtr>) -> QCoro::Task<std::shared_ptr<const FolderForDisplay>> {
            trail << QStringLiteral("pickTargetFolder");
            co_return std::shared_ptr<const FolderForDisplay>(folder);
        };
    }
};

TEST_F(SelectionStoriesTest, AKeyInTheSelectionDeletesNothing) {
    auto engine = currentEngineWithoutSharedVault({accountWith("3_7", {}, aKey()), accountWith("3_8", {})});
    select({element(*engine, "3_8"), element(*engine, "3_7")});
    runTask(deleteSelected());
    EXPECT_EQ(trail, QStringList{"onTotpForbidden"});
    EXPECT_TRUE(inSelectionMode());
    EXPECT_TRUE(sentTags().empty());
}

TEST_F(SelectionStoriesTest, FailuresAreCollectedAndTheRestIsDeletedWithOneSynchronisation) {
    auto engine = currentEngineWithoutSharedVault({accountWith("3_7", {}), accountWith("3_8", {})});
    const CredentialElementStatePtr gone = accountRow("3_99", "0_0");
    select({element(*engine, "3_7"), gone});
    auto failures = std::make_shared<DeletionFailures>();
    runTask(deleteSelected(failures));
    EXPECT_EQ(trail, (QStringList{"askConfirmation", "loader shown", "SyncState.syncing", "report storyDeleteSelected",
                                  "onPartialFailure", "loader hidden", "SyncState.success"}));
    ASSERT_EQ(failures->size(), 1u);
    EXPECT_EQ((*failures)[0].element, gone);
    EXPECT_EQ(sentTags(), QStringList{"deleteInternetAccount"});
    EXPECT_EQ(routesCalled().count("update-perso-vault-events"), 1) << "one synchronisation";
    EXPECT_FALSE(inSelectionMode());

    // Every element fails: nothing synchronised, the selection kept.
    clear();
    const qsizetype requests = fake.http().requests().size();
    select({gone, accountRow("3_98", "0_0")});
    runTask(deleteSelected());
    EXPECT_EQ(trail, (QStringList{"askConfirmation", "loader shown", "SyncState.syncing", "report storyDeleteSelected",
                                  "report storyDeleteSelected", "loader hidden", "SyncState.failure", "onError"}));
    EXPECT_EQ(static_cast<qsizetype>(fake.http().requests().size()), requests);
    EXPECT_TRUE(inSelectionMode());

    // An empty selection confirmed ends the same way.
    clear();
    select({});
    runTask(deleteSelected());
    EXPECT_EQ(trail, (QStringList{"askConfirmation", "loader shown", "SyncState.syncing", "loader hidden",
                                  "SyncState.failure", "onError"}));
}

TEST_F(SelectionStoriesTest, AReadersElementsAreNotDeletedButTheSynchronisationRuns) {
    auto engine = currentEngine({}, {itemtest::account(QStringLiteral("1_3_0"), "pw"),
                                     itemtest::account(QStringLiteral("1_3_1"), "pw")},
                                2);
    select({element(*engine, "3_2/1_3_0"), element(*engine, "3_2/1_3_1")});
    runTask(deleteSelected());
    EXPECT_EQ(trail, (QStringList{"askConfirmation", "loader shown", "SyncState.syncing", "onNotAllowed",
                                  "onNotAllowed", "loader hidden", "SyncState.success"}));
    EXPECT_TRUE(sharedSentTags().empty());
    EXPECT_FALSE(inSelectionMode());
    EXPECT_EQ(engine->unlockedState()->internetAccounts.size(), 2u);
}

TEST_F(SelectionStoriesTest, AMoveOutOfASharedVaultStoresTheCopyBeforeDeletingTheSource) {
    auto engine = currentEngine({FolderCreationEvent{"3_10", "Mine", "0_0"}},
                                {itemtest::account(QStringLiteral("1_3_0"), "pw")});
    select({element(*engine, "3_2/1_3_0")});
    const qsizetype before = static_cast<qsizetype>(fake.http().requests().size());
    runTask(SelectionStories::storyMoveSelected(pick(folderForDisplay("3_10", "Mine")), record("onSuccess"),
                                                record("onError")));
    EXPECT_EQ(trail, QStringList{"pickTargetFolder"} + kStorySucceeded);
    QStringList uploads;
    for (const QString& route : routesCalled().mid(before)) {
        if (route == "update-perso-vault-events" || route == "update-shared-vault-events") uploads << route;
    }
    ASSERT_GE(uploads.size(), 2);
    EXPECT_EQ(uploads[0], "update-perso-vault-events") << "the copy first";
    EXPECT_EQ(uploads[1], "update-shared-vault-events") << "then the source's deletion";
    EXPECT_EQ(sentTags(), QStringList{"createInternetAccount"});
    EXPECT_EQ(sharedSentTags(), QStringList{"deleteInternetAccount"});
    EXPECT_FALSE(inSelectionMode());
    const auto accounts = engine->unlockedState()->internetAccounts;
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]->parentID(), QStringLiteral("3_10"));
}

// A move whose target does not take the copies at once.
struct UnheldMoveCase {
    const char* name;
    // Out of the shared vault into the vault's own folder (the copy's upload
    // failing), or the other way (the shared vault revoked meanwhile).
    bool intoSharedVault;
};

class UnheldMoveTest : public SelectionStoriesTest, public ::testing::WithParamInterface<UnheldMoveCase> {};

TEST_P(UnheldMoveTest, TheMessageSaysWhetherTheMoveEndsLaterOrTheSourcesStay) {
    const UnheldMoveCase& c = GetParam();
    auto engine = currentEngine({FolderCreationEvent{"3_10", "Mine", "0_0"}, accountWith("3_7", {})},
                                {itemtest::account(QStringLiteral("1_3_0"), "pw")});
    const QString source = c.intoSharedVault ? QStringLiteral("3_7") : QStringLiteral("3_2/1_3_0");
    const QString name = c.intoSharedVault ? QStringLiteral("Account 3_7") : QStringLiteral("Account 1_3_0");
    const auto target = c.intoSharedVault ? folderForDisplay("3_2/0_0", "Team") : folderForDisplay("3_10", "Mine");
    select({element(*engine, source)});
    if (c.intoSharedVault) {
        sharing.removeMember(sharedServerId, vaultId);
    } else {
        fake.serverErrorNext(synchrotest::kSyncUpdateRoute, testsupport::FaultTiming::beforeEffect);
    }
    runTask(SelectionStories::storyMoveSelected(pick(target), record("onSuccess"), record("onError"),
                                                recordTyped("onMoveUnfinished")));
    ASSERT_FALSE(trail.isEmpty());
    EXPECT_EQ(trail.back(), "onMoveUnfinished");
    EXPECT_FALSE(trail.contains("onError"));
    EXPECT_EQ(trail.mid(0, 5), (QStringList{"pickTargetFolder"} + kStoryFailed));
    if (c.intoSharedVault) {
        EXPECT_EQ(errorType, typeid(MoveRefusedElementKeptException).name());
        EXPECT_TRUE(inSelectionMode());
        EXPECT_TRUE(element(*engine, source)) << "the source still shown";
        for (const TessarynEvent& event : queueOf(*engine)) EXPECT_FALSE(event.getIf<InternetAccountDeletionEvent>());
    } else {
        EXPECT_EQ(errorType, typeid(MoveFinishedAtNextSynchronisationException).name());
        EXPECT_FALSE(inSelectionMode());
    }

    // The next synchronisation: the account once, in the target or where it was.
    runTask(engine->launchFullSynchro());
    const auto accounts = engine->unlockedState()->internetAccounts;
    ASSERT_EQ(std::count_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a->name() == name; }), 1);
    const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a->name() == name; });
    EXPECT_EQ((*found)->parentID(), c.intoSharedVault ? QStringLiteral("0_0") : QStringLiteral("3_10"));
    EXPECT_EQ(sentTags().count("createInternetAccount"), c.intoSharedVault ? 0 : 1);
    EXPECT_EQ(sharedSentTags().count("deleteInternetAccount"), c.intoSharedVault ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnheldMoveTest,
    ::testing::Values(
        UnheldMoveCase{"CopyUploadFails", false}, UnheldMoveCase{"TargetSharedVaultRevokedMeanwhile", true}),
    [](const ::testing::TestParamInfo<UnheldMoveCase>& info) { return std::string(info.param.name); });

TEST_F(ItemStoriesTest, AMoveWhoseCopyWaitsForTheNextSynchronisationSaysSo) {
    auto engine = currentEngine({accountWith("3_7", {})}, std::vector<TessarynEvent>{});
    fake.dropConnectionAfterEffectNext(QStringLiteral("update-shared-vault-events"));
    runTask(CredentialStories::storyMoveCredential(element(*engine, "3_7"), choose(folderForDisplay("3_2/0_0", "Team")),
                                                   record("onNoWriteAccess"), record("onSuccess"), record("onError"),
                                                   recordTyped("onMoveUnfinished")));
    EXPECT_EQ(trail, (QStringList{"askTargetFolder"} + kStoryFailed +
                      QStringList{"report storyMoveCredential", "onMoveUnfinished"}));
    EXPECT_EQ(errorType, typeid(MoveFinishedAtNextSynchronisationException).name());
    EXPECT_EQ(sentTags(), QStringList{"deleteInternetAccount"}) << "the source goes";
    ASSERT_EQ(engine->unlockedState()->internetAccounts.size(), 1u);
    EXPECT_TRUE(engine->unlockedState()->internetAccounts[0]->isShared()) << "shown where it goes";

    // Any other failure still goes to onError().
    clear();
    runTask(CredentialStories::storyMoveCredential(engine->unlockedState()->internetAccounts[0],
                                                   choose(folderForDisplay("3_99", "Gone")), record("onNoWriteAccess"),
                                                   record("onSuccess"), record("onError"),
                                                   recordTyped("onMoveUnfinished")));
    ASSERT_FALSE(trail.isEmpty());
    EXPECT_EQ(trail.back(), "onError");
}

TEST_F(SelectionStoriesTest, AMoveIntoASharedVaultTheUserOnlyReadsFails) {
    auto engine = currentEngine({accountWith("3_7", {})}, {FolderCreationEvent{"1_3_0", "Inside", "0_0"}}, 2);
    select({element(*engine, "3_7")});
    runTask(SelectionStories::storyMoveSelected(pick(folderForDisplay("3_2/1_3_0", "Inside")), record("onSuccess"),
                                                record("onError")));
    EXPECT_EQ(trail, (QStringList{"pickTargetFolder", "report storyMoveSelected", "onError"}));
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].message, QStringLiteral("User selected a folder he does not own."));
    EXPECT_TRUE(inSelectionMode());
}

}  // namespace itemstoriestest
