// The connector stories in a personal vault on the fake personal server,
// against a fake partner site, with the shell's slots filled by recording
// fakes and the desktop's address opener replaced: what the partner
// receives and holds, what the vault stores, what is opened, the callbacks
// and the reports.

#include "business_logic/stories/shared_vault/shared_folder/SharedVaultStoriesTestFixture.h"

#include "business_logic/business_state/exceptions/ConnectorExceptions.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/stories/connector/ConnectorStories.h"

#include "support/FakeConnectorPartner.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>

namespace connectorlinkstoriestest {

using testsupport::runTask;

const QString kStoredPassword = QStringLiteral("stored partner pw");

// The address sits in an object of its own under "value", whereas a first name is a plain string
// there. The stories have to keep this nesting both towards the partner and in the vault.
Json emailField(const char* key, const char* address) {
    return Json{{"type", "email"}, {"key", key}, {"value", Json{{"address", address}}}};
}

// Every filled slot appends to one trail, so comparing it with a list checks the order of the
// callbacks as well as their presence. The partner fake keeps its own list of calls, and the
// opener collects addresses instead of opening them. A test changes the chosen vault, the title or
// the partner's state, runs a story, then compares these records with the vault's content.
class ConnectorLinkStoriesTest : public sharedstoriestest::PersoStoriesTest {
public:
    void SetUp() override {
        PersoStoriesTest::SetUp();
        // The button has two fields, one mandatory and one optional, which is where the 2 in
        // "creationForm b1 2" comes from.
        partner.buttons["b1"] = Json::parse(
            R"({"fields":[{"type":"email","key":"mail","mandatory":true},{"type":"firstname","key":"first","mandatory":false}],"generalConfigVersion":"1"})");
        storedUser = partner.addAccount(kStoredPassword, Json::array({emailField("mail", "ann@mail.example")}));
        // Returning true tells the story that the address was opened. The former opener is kept so
        // that TearDown can put it back.
        previousOpener = setUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        // The answer is read when the slot is called, not when it is set, so a case can change the
        // chosen vault just before it runs its story.
        ConnectorStories::onRequestChooseVault = [this]() -> QCoro::Task<story::ChosenVault> {
            trail << "chooseVault";
            co_return chosen;
        };
        ConnectorStories::onNotAPartnerError = record("onNotAPartnerError");
        // Keeps the partner calls made up to the moment of the question, which lets a test prove
        // that nothing was exported before the user answered. An empty title stands for a
        // cancelled question.
        ConnectorStories::onRequestAccountNameForAutoImport =
            [this](std::optional<QString> proposed) -> QCoro::Task<std::optional<QString>> {
            trail << QStringLiteral("askTitle ") + proposed.value_or(QStringLiteral("(none)"));
            callsWhenTitleAsked = partner.calls();
            co_return title;
        };
        ConnectorStories::onImportDataError = texted("onImportDataError");
        ConnectorStories::onAccountCreationSuccess = texted("onAccountCreationSuccess");
        ConnectorStories::onAccountCreationError = texted("onAccountCreationError");
        // Only the button and the number of fields are recorded, enough to tell that the form was
        // opened with the configuration fetched from the partner.
        ConnectorStories::onGoToCreateConnectorAccount = [this](QString, QString buttonId,
                                                                std::vector<ButtonFieldDeclaration> fields) {
            trail << QStringLiteral("creationForm %1 %2").arg(buttonId).arg(fields.size());
        };
        ConnectorStories::onConnectError = texted("onConnectError");
        // The slot may receive a null error, so the trail tells a failure with a typed exception
        // from one without.
        ConnectorStories::onLinkStoryError = [this](const TessarynException* error) {
            trail << (error ? QStringLiteral("onLinkStoryError typed") : QStringLiteral("onLinkStoryError"));
        };
    }
    // The slots and the opener hold lambdas that capture this fixture, so they are removed before
    // it goes away. The search text is shared state too, and the stories that store an account set
    // it.
    void TearDown() override {
        ConnectorStories::reset();
        setUrlOpener(previousOpener);
        setSearch(QString());
        PersoStoriesTest::TearDown();
    }

    // Only the pointer to the name is captured, so the name must outlive the slot; the string
    // literals passed here do.
    ConnectorStories::OnText texted(const char* callback) {
        return [this, callback](QString text) { trail << QString::fromLatin1(callback) + u' ' + text; };
    }
    // Builds the event of an account for the partner's user. Passing another password than the
    // partner's gives an account whose sign-in is refused, as with "outdated".
    TessarynEvent storedAccount(const QString& id, const QString& password = kStoredPassword) {
        return ConnectorAccountCreationEvent{id,       QStringLiteral("Shop"),
                                             partner.baseUrl(), storedUser,
                                             password, std::nullopt,
                                             QStringLiteral("0_0"), enginetest::kEngineTestDate,
                                             {OpaqueJson(emailField("mail", "ann@mail.example"))}};
    }
    // The partner's address is itself a URL, so it is percent-encoded to stay one query value.
    // Anything in extra has to bring its own leading "&".
    QUrl link(const QString& extra = {}) const {
        return QUrl(QStringLiteral("tessaryn://protocol?url=") + encodeUriComponent(partner.baseUrl()) +
                    QStringLiteral("&buttonId=b1") + extra);
    }
    // The callbacks, without the loader and the indicator.
    QStringList callbacks() const {
        QStringList out;
        for (const QString& entry : trail) {
            // Matching by prefix drops both "loader shown" and "loader hidden", as well as each
            // SyncState entry, whatever follows the first word.
            if (!entry.startsWith(QStringLiteral("loader")) && !entry.startsWith(QStringLiteral("SyncState"))) {
                out << entry;
            }
        }
        return out;
    }
    QStringList reportContexts() const {
        QStringList contexts;
        for (const auto& report : m_reporter->reports) contexts << report.context;
        return contexts;
    }
    // Gives null when no account has that name. The engine must be unlocked, since the state is
    // read without a check.
    ConnectorAccountStatePtr connectorNamed(const PersoVaultEngine& engine, const QString& name) const {
        for (const auto& c : engine.unlockedState()->connectorAccounts) {
            if (c->name() == name) return c;
        }
        return nullptr;
    }
    // Neither a log line nor a report holds a partner password or token.
    void expectNoSecretLeaked(const QStringList& secrets) const {
        for (const QString& secret : secrets) {
            // Every text contains the empty string, so an empty secret would fail on each line
            // without showing a leak.
            if (secret.isEmpty()) continue;
            for (const QString& line : m_reporter->logs) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
            for (const auto& report : m_reporter->reports) EXPECT_FALSE(report.message.contains(secret));
        }
    }

    // Members are built in the order of their declaration, and the partner is constructed on this
    // server, so the server has to stay above it.
    testsupport::FakeHttpServer partnerHttp;
    testsupport::FakeConnectorPartner partner{partnerHttp};
    QString storedUser;
    story::ChosenVault chosen{1, false};
    std::optional<QString> title = QStringLiteral("My shop");
    QStringList callsWhenTitleAsked;
    QList<QUrl> opened;
    UrlOpener previousOpener;
};

// The link names the user, and the vault holds an account for it. The button is still fetched
// before the sign-in, and the sign-in uses the stored password, not anything from the link.
TEST_F(ConnectorLinkStoriesTest, AStoredAccountSignsInAfterTheButtonIsFetched) {
    auto engine = currentEngineWithoutSharedVault({storedAccount("3_1")});
    runTask(ConnectorStories::handleConnectorLink(link(QStringLiteral("&userId=") + storedUser)));
    EXPECT_EQ(callbacks(), QStringList{"chooseVault"});
    EXPECT_EQ(trail.last(), QStringLiteral("loader hidden"));
    EXPECT_EQ(partner.calls(), (QStringList{"button-config", "connect"}));
    EXPECT_EQ(fake.countOf(QStringLiteral("checkPartner")), 0u) << "a stored account needs no partner check";
    const Json sent = partner.lastBodyOf(QStringLiteral("connect"));
    EXPECT_EQ(sent.at("userId"), storedUser.toStdString());
    EXPECT_EQ(sent.at("password"), kStoredPassword.toStdString());
    EXPECT_EQ(sent.at("buttonId"), "b1");
    // An assertion rather than an expectation, because the next lines read the first element.
    ASSERT_EQ(opened.size(), 1);
    // The partner's own query replaced by exactly these two.
    EXPECT_EQ(opened[0].host(), QStringLiteral("partner.example"));
    const QUrlQuery query(opened[0]);
    // Counting the items matters as much as reading them: a parameter left over from the partner's
    // redirection would make it three.
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("userId")), storedUser);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("connectionToken")), QStringLiteral("token-1"));
    expectNoSecretLeaked({kStoredPassword, QStringLiteral("token-1")});
}

TEST_F(ConnectorLinkStoriesTest, AnAccountStoredByAnotherDeviceIsFoundAfterTheFullSynchronisation) {
    auto engine = currentEngineWithoutSharedVault({});
    // The event goes to the server's state only, so the engine does not know the account when the
    // story starts. The address was not registered as a partner either, so without a
    // synchronisation the link would end in onNotAPartnerError. The link carries no user, which
    // shows that the partner's address is enough to find the account.
    fake.state().appendEvent(vaultId, encrypted(storedAccount("3_50")), 4);
    runTask(ConnectorStories::handleConnectorLink(link()));
    EXPECT_EQ(callbacks(), QStringList{"chooseVault"});
    EXPECT_EQ(partner.calls(), (QStringList{"button-config", "connect"}));
    EXPECT_EQ(opened.size(), 1);
}

// The cases share one engine and one partner, and their order matters. The first needs an address
// not yet registered as a partner, the third registers it for all that follow, and the last locks
// the engine, which is not unlocked again.
TEST_F(ConnectorLinkStoriesTest, EachPathOfALinkWithoutStoredAccountEndsInItsCallback) {
    auto engine = currentEngineWithoutSharedVault({});
    const QString importedUser = partner.addAccount(QStringLiteral("old"), Json::array({emailField("mail", "bo@x.example")}));
    struct Case {
        const char* name;
        // Runs after the loop has reset the records and the chosen vault, so what it changes holds
        // for its own story, and it returns the link to handle.
        std::function<QUrl()> arrange;
        QStringList callbacks;
        QStringList partnerCalls;
        QStringList reports;
    };
    const QString context = QStringLiteral("ConnectorStories.handleConnectorLink");
    const std::vector<Case> cases = {
        {"not a partner", [this] { return link(); }, {"chooseVault", "onNotAPartnerError"}, {}, {}},
        {"the chooser closed",
         [this] {
             // Closing the chooser is the user's decision, not a failure: the story stops with no
             // further callback and no report.
             chosen = {std::nullopt, false};
             return link();
         },
         {"chooseVault"}, {}, {}},
        {"an empty token opens the form",
         [this] {
             // The token parameter is present but empty, and the story treats it like a missing
             // one: it opens the creation form instead of trying an import.
             fake.state().partners.insert(partner.baseUrl());
             return link(QStringLiteral("&connectionToken="));
         },
         {"chooseVault", "creationForm b1 2"}, {"button-config"}, {}},
        {"the title cancelled",
         [this, importedUser] {
             // The button has been fetched by the time the title is asked, but the export has not.
             // The title proposed is the host of the partner's address without its port, here
             // 127.0.0.1.
             title = std::nullopt;
             return link(QStringLiteral("&connectionToken=") + partner.issueToken(importedUser));
         },
         {"chooseVault", "askTitle 127.0.0.1"}, {"button-config"}, {}},
        {"no content at the export",
         [this, importedUser] {
             // The case before left the title empty and the loop does not restore it, so it is set
             // again; otherwise the story would stop at the question and never reach the export.
             title = QStringLiteral("Imported");
             partner.emptyNext(QStringLiteral("export-account"));
             return link(QStringLiteral("&connectionToken=") + partner.issueToken(importedUser));
         },
         {"chooseVault", "askTitle 127.0.0.1", "onImportDataError No content"}, {"button-config", "export-account"},
         {context}},
        {"a button the partner does not know",
         [this] { return QUrl(link().toString().replace(QStringLiteral("b1"), QStringLiteral("b9"))); },
         {"chooseVault", "onLinkStoryError"}, {"button-config"}, {context}},
        {"a button with a field type the system does not know",
         [this] {
             // The partner answers normally here, so the failure comes from reading the field
             // type. It ends in the same callback as an unknown button, and the form is not
             // opened.
             partner.buttons["b2"] = Json::parse(R"({"fields":[{"type":"shoeSize","key":"s"}],"generalConfigVersion":"1"})");
             return QUrl(link().toString().replace(QStringLiteral("b1"), QStringLiteral("b2")));
         },
         {"chooseVault", "onLinkStoryError"}, {"button-config"}, {context}},
        {"a link without its button",
         [this] { return QUrl(QStringLiteral("tessaryn://protocol?url=") + encodeUriComponent(partner.baseUrl())); },
         {"chooseVault", "onLinkStoryError typed"}, {}, {context}},
        {"a vault that is locked",
         [this, engine] {
             // The lock falls before the link is handled, so the chooser can still name a vault
             // that cannot be used. The empty list of partner calls shows that the story stops
             // before it contacts the partner.
             runTask(engine->lock());
             return link();
         },
         {"chooseVault", "onLinkStoryError typed"}, {}, {context}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        // The partner's calls are recorded by its HTTP server, which the fixture's clear does not
        // touch, so they are emptied separately. Without this each case would also see the calls
        // of those before it.
        partnerHttp.clearRecordedRequests();
        // Undoes the closed chooser of the second case, which would otherwise end every later case
        // at once.
        chosen = {1, false};
        const QUrl uri = c.arrange();
        runTask(ConnectorStories::handleConnectorLink(uri));
        EXPECT_EQ(callbacks(), c.callbacks);
        EXPECT_EQ(partner.calls(), c.partnerCalls);
        EXPECT_EQ(reportContexts(), c.reports);
        EXPECT_FALSE(loadingStateNotifier().value().shown);
        EXPECT_TRUE(opened.isEmpty());
        // A locked engine has no unlocked state, so the null check must come first; it is what
        // lets the last case pass through the same line.
        EXPECT_TRUE(engine->unlockedState() == nullptr || engine->unlockedState()->connectorAccounts.empty());
    }
    EXPECT_EQ(partner.accounts[importedUser].password, QStringLiteral("old")) << "a cancelled title leaves it";
}

// The export replaces the partner's password by a new one, so the account is usable afterwards
// only if the vault stores exactly that one. The test reads it from the partner and compares it
// with the stored account.
TEST_F(ConnectorLinkStoriesTest, ATokenImportsThePartnerAccountAfterTheTitle) {
    auto engine = currentEngineWithoutSharedVault({});
    fake.state().partners.insert(partner.baseUrl());
    const QString importedUser = partner.addAccount(QStringLiteral("old"), Json::array({emailField("mail", "bo@x.example")}));
    const QString token = partner.issueToken(importedUser);
    runTask(ConnectorStories::handleConnectorLink(link(QStringLiteral("&connectionToken=") + token)));
    EXPECT_EQ(callbacks(), (QStringList{"chooseVault", "askTitle 127.0.0.1", "onAccountCreationSuccess My shop"}));
    EXPECT_EQ(callsWhenTitleAsked, QStringList{"button-config"}) << "nothing exported before the title";
    // The account started with "old", so a length of 18 shows that the password was replaced
    // during the import.
    const QString newPassword = partner.accounts[importedUser].password;
    EXPECT_EQ(newPassword.size(), 18);
    const ConnectorAccountStatePtr stored = connectorNamed(*engine, QStringLiteral("My shop"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userId(), importedUser);
    EXPECT_EQ(stored->password(), newPassword);
    EXPECT_EQ(stored->url(), partner.baseUrl());
    ASSERT_EQ(stored->accountData().size(), 1u);
    EXPECT_EQ(stored->accountData()[0], OpaqueJson(emailField("mail", "bo@x.example")));
    // The search is set to the new account's title, and the story leaves it so after it ends.
    EXPECT_EQ(searchState().value(), QStringLiteral("My shop"));
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    expectNoSecretLeaked({newPassword, token});
}

// Two separate failures. First the partner refuses the vault's outdated password with a 403; then
// the passwords agree and only the address sent back is at fault.
TEST_F(ConnectorLinkStoriesTest, ASignInThatFailsOrAnUnsafeRedirectionIsReportedAndNothingOpened) {
    auto engine = currentEngineWithoutSharedVault({storedAccount("3_1", QStringLiteral("outdated"))});
    runTask(ConnectorStories::handleConnectorLink(link()));
    EXPECT_EQ(callbacks(),
              (QStringList{"chooseVault", "onConnectError ConnectorAccountConnectionRefusedException 403"}));
    EXPECT_EQ(reportContexts(), QStringList{"ConnectorStories.handleConnectorLink"});

    // Each address would be opened if only the partner's answer counted. The first has the very
    // host that the successful sign-in opens, so there it is the plain http scheme that makes it
    // refused.
    for (const char* redirection : {"http://partner.example/welcome", "javascript:alert(1)", "file:///etc/passwd"}) {
        SCOPED_TRACE(redirection);
        clear();
        partner.redirection = QString::fromLatin1(redirection);
        // The vault still holds "outdated", so giving the partner the same value makes the sign-in
        // succeed. Without this line the story would stop at the 403 and the redirection would
        // never be looked at.
        partner.accounts[storedUser].password = QStringLiteral("outdated");
        runTask(ConnectorStories::handleConnectorLink(link()));
        EXPECT_EQ(callbacks(), (QStringList{QStringLiteral("chooseVault"),
                                  QStringLiteral("onConnectError ") + UnsafePartnerRedirectionException().text()}));
        EXPECT_EQ(reportContexts(), QStringList{"ConnectorStories.handleConnectorLink"});
        // This check has weight for the http address, the only one of the three that contains the
        // host: the refused address must not be copied into the log.
        for (const QString& line : m_reporter->logs) EXPECT_FALSE(line.contains(QStringLiteral("partner.example")));
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(loadingStateNotifier().value().shown);
}

// A partner whose error answers quote what they received (a plain text or
// HTML error page, a reason phrase): the partner password, the new password
// and the token of the request reach no line of the daily log, no report and
// no text shown to the user, as they are or as the page escaped them.
TEST_F(ConnectorLinkStoriesTest, APartnerThatEchoesItsRequestLeaksNoPasswordOrToken) {
    using Echo = testsupport::FakeConnectorPartner::Echo;
    auto engine = currentEngineWithoutSharedVault({});
    fake.state().partners.insert(partner.baseUrl());
    const std::vector<ButtonFieldDeclaration> fields = {{RequestableField::email, "mail", true}};
    const auto create = [&] {
        runTask(ConnectorStories::onCreateConnectorAccount("Echo shop", "b1", {"echo@mail.example"}, fields,
                                                           record("onCreateError"), record("onSuccess"),
                                                           partner.baseUrl()));
    };
    const auto import = [&] {
        title = QStringLiteral("Imported");  // the answer to each question of a title
        // Each run gets an account and a token of its own, so an import does not depend on what an
        // earlier case did to the partner.
        const QString user = partner.addAccount(QStringLiteral("old"), Json::array());
        runTask(ConnectorStories::handleConnectorLink(link(QStringLiteral("&connectionToken=") + partner.issueToken(user))));
    };
    const auto signIn = [&] {
        runTask(ConnectorStories::connect(storedUser, texted("onConnectError"), kStoredPassword, partner.baseUrl()));
    };
    struct Case {
        const char* name;
        const char* route;
        Echo form;
        int status;
        std::function<void()> run;
        std::vector<const char*> secretKeys;  // of the request the partner received
        const char* failure;                  // the callback that says it failed
    };
    const std::vector<Case> cases = {
        {"an account made, 500 in plain text", "create-account", Echo::plainText, 500, create, {"password"},
         "onCreateError"},
        {"an account made, 503 in plain text", "create-account", Echo::plainText, 503, create, {"password"},
         "onCreateError"},
        {"a sign-in, 500 as an HTML page", "connect", Echo::html, 500, signIn, {"password"}, "onConnectError"},
        {"an import, 500 in plain text", "export-account", Echo::plainText, 500, import,
         {"connectionToken", "newPassword"}, "onImportDataError"},
        {"an import, 503 as an HTML page", "export-account", Echo::html, 503, import,
         {"connectionToken", "newPassword"}, "onImportDataError"},
        {"an import refused with a reason phrase", "export-account", Echo::reasonPhrase, 409, import,
         {"connectionToken", "newPassword"}, "onImportDataError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        partnerHttp.clearRecordedRequests();
        // The echo is set for the next answer on one route, so it must be armed right before the
        // run, and the route must be one that this story calls.
        partner.echoNext(QString::fromLatin1(c.route), c.form, c.status);
        c.run();

        // The secrets are taken from the body the partner received, because the new password is
        // made inside the story and the test cannot know it beforehand.
        const Json sent = partner.lastBodyOf(QString::fromLatin1(c.route));
        ASSERT_TRUE(sent.is_object()) << partner.calls().join(u',').toStdString();
        QStringList secrets;
        for (const char* key : c.secretKeys) {
            const QString secret = QString::fromStdString(sent.at(key).get<std::string>());
            ASSERT_FALSE(secret.isEmpty());
            // An HTML page may quote a secret in escaped form: one holding "a&b" would appear as
            // "a&amp;b", and a search for the plain text alone would miss it.
            secrets << secret << secret.toHtmlEscaped();
        }
        const QString failure = QString::fromLatin1(c.failure);
        // Proves that the run did fail before anything is searched; a story that succeeded would
        // have no error text to leak from. Only the start is compared, since the text after the
        // name differs by case.
        ASSERT_TRUE(std::any_of(trail.begin(), trail.end(), [&](const QString& e) { return e.startsWith(failure); }))
            << trail.join(u'\n').toStdString();
        ASSERT_FALSE(m_reporter->reports.empty());
        // Gathers all that a person could read: the texts given to the callbacks, the daily log,
        // the reporter's log lines and the report messages.
        QStringList shown = trail;
        shown << logText() << m_reporter->logs;
        for (const auto& report : m_reporter->reports) shown << report.message;
        for (const QString& text : shown) {
            for (const QString& secret : secrets) EXPECT_FALSE(text.contains(secret)) << text.toStdString();
        }
        // The partner's own words stay, the secrets masked among them.
        EXPECT_TRUE(m_reporter->reports[0].message.contains(QStringLiteral("***")))
            << m_reporter->reports[0].message.toStdString();
    }
    // Neither a failed creation nor a failed import leaves an account in the vault, since the
    // partner has to succeed before anything is stored.
    EXPECT_TRUE(engine->unlockedState()->connectorAccounts.empty());
}

TEST_F(ConnectorLinkStoriesTest, OnlyTheOwnSchemeWithUrlAndButtonIsALink) {
    // Each refused link differs from the accepted one in a single part: the button, the address,
    // the scheme or the host. Every one of them is therefore checked on its own.
    const std::vector<std::pair<QString, bool>> cases = {
        {"tessaryn://protocol?url=https%3A%2F%2Fp.example&buttonId=b1", true},
        {"tessaryn://protocol?url=https%3A%2F%2Fp.example", false},
        {"tessaryn://protocol?buttonId=b1", false},
        {"https://protocol?url=https%3A%2F%2Fp.example&buttonId=b1", false},
        {"tessaryn://other?url=https%3A%2F%2Fp.example&buttonId=b1", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ConnectorStories::isConnectorProcotolLink(QUrl(text)), expected) << text.toStdString();
    }
}

// ---- the account stories -----------------------------------------------------------

TEST_F(ConnectorLinkStoriesTest, TheFormCreatesThePartnerAccountThenStoresItThenSignsIn) {
    auto engine = currentEngineWithoutSharedVault({});
    const std::vector<ButtonFieldDeclaration> fields = {{RequestableField::email, "mail", true},
                                                        {RequestableField::firstname, "first", false}};
    runTask(ConnectorStories::onCreateConnectorAccount("New shop", "b1", {"cy@mail.example", "Cy"}, fields,
                                                       record("onError"), record("onSuccess"), partner.baseUrl()));
    EXPECT_EQ(trail, sharedstoriestest::kStorySucceeded);
    // The partner's account comes first, so that the vault stores the user and the password the
    // partner really holds. The same data then serves for the sign-in.
    EXPECT_EQ(partner.calls(), (QStringList{"create-account", "connect"}));
    const ConnectorAccountStatePtr stored = connectorNamed(*engine, QStringLiteral("New shop"));
    ASSERT_TRUE(stored);
    const testsupport::FakePartnerAccount& atPartner = partner.accounts.at(stored->userId());
    EXPECT_EQ(atPartner.password.size(), 18);
    EXPECT_EQ(atPartner.password, stored->password());
    const Json expectedFields = Json::array(
        {emailField("mail", "cy@mail.example"), Json{{"type", "firstname"}, {"key", "first"}, {"value", "Cy"}}});
    EXPECT_EQ(atPartner.fields, expectedFields);
    ASSERT_EQ(stored->accountData().size(), 2u);
    EXPECT_EQ(stored->accountData()[0], OpaqueJson(expectedFields[0]));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue(QStringLiteral("userId")), stored->userId());
    EXPECT_EQ(searchState().value(), QStringLiteral("New shop"));
    expectNoSecretLeaked({atPartner.password});

    // The sign-in refused: the account stored before stays.
    clear();
    // Only the sign-in is refused; the creation before it succeeds. The partner then already has
    // the account with a generated password, and dropping it from the vault would lose the only
    // copy the user has.
    partner.refuseNext(QStringLiteral("connect"), QStringLiteral("Closed"));
    runTask(ConnectorStories::onCreateConnectorAccount("Second shop", "b1", {"dee@mail.example", "Dee"}, fields,
                                                       record("onError"), record("onSuccess"), partner.baseUrl()));
    // The loader goes and the failure is shown before onError is called, so the caller's handler
    // does not run under the loader.
    EXPECT_EQ(trail, (QStringList{"loader shown", "SyncState.syncing", "loader hidden", "SyncState.failure",
                                  "onError"}));
    EXPECT_EQ(reportContexts(), QStringList{"ConnectorStories.onCreateConnectorAccount"});
    EXPECT_TRUE(connectorNamed(*engine, QStringLiteral("Second shop")));
    // Still the one address of the first creation, as the fixture's clear leaves the opened
    // addresses alone.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ConnectorLinkStoriesTest, AnEditSendsChangedAddressesToThePartnerFirst) {
    auto engine = currentEngineWithoutSharedVault({storedAccount("3_1")});
    // Looked up again on each call, so a case gets the account as the previous one left it. The
    // refused rename keeps the name "Shop", and the third case still finds it.
    const auto account = [&] { return connectorNamed(*engine, QStringLiteral("Shop")); };
    const std::vector<SharedFieldStructure> data = {
        SharedFieldStructure::fromMap(emailField("mail", "ann@mail.example"))};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString newName;
        QString note;
        QString address;
        QStringList trail;
        QStringList partnerCalls;
        QStringList sent;
        QStringList reports;
    };
    // The first case treats an absent note and an empty one as equal. In the second, the partner's
    // refusal also holds back the new name, so no event is sent and vault and partner stay in
    // step. In the third, the three changes become three events after a single update at the
    // partner.
    const std::vector<Case> cases = {
        {"the note from absent to empty alone", [] {}, "Shop", "", "ann@mail.example", {"onNoChange"}, {}, {}, {}},
        {"the partner refuses the new address",
         [this] { partner.refuseNext(QStringLiteral("update-data"), QStringLiteral("Address refused")); }, "Renamed",
         "", "bad@mail.example",
         {"loader shown", "SyncState.syncing", "loader hidden", "SyncState.failure", "onUpdateError"},
         {"update-data"}, {}, {"onEditConnectorAccount"}},
        {"a new address, name and note", [] {}, "Renamed", "a note", "new@mail.example",
         sharedstoriestest::kStorySucceeded, {"update-data"},
         {"editConnectorAccountData", "editConnectorAccountName", "editConnectorAccountNote"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        partnerHttp.clearRecordedRequests();
        // The tags add up over the whole test, so only those after this position belong to the
        // case.
        const qsizetype before = sentTags().size();
        c.arrange();
        // A refusal by the partner goes to the last callback with its exception, not to the
        // general onError; the second case shows this.
        runTask(ConnectorStories::onEditConnectorAccount(
            data, c.newName, c.note, {c.address}, account() ? account() : connectorNamed(*engine, "Renamed"),
            record("onError"), record("onNoChange"), record("onSuccess"), [this](const TessarynException& error) {
                trail << "onUpdateError";
                errorText = error.text();
            }));
        EXPECT_EQ(trail, c.trail);
        EXPECT_EQ(partner.calls(), c.partnerCalls);
        EXPECT_EQ(sentTags().mid(before), c.sent);
        EXPECT_EQ(reportContexts(), c.reports);
    }
    // The address refused in the second case is not there, only the one accepted in the third.
    EXPECT_EQ(partner.accounts[storedUser].fields, Json::array({emailField("mail", "new@mail.example")}));
    EXPECT_EQ(queueOf(*engine).size(), 0u) << "one full synchronisation sent them";

    // A field that is not an e-mail cannot be edited.
    clear();
    // The name changes from "Ann" to "Bo", so there is a change to handle, but only an e-mail
    // address can be taken from a field here. The story fails and reports it instead of dropping
    // the edit silently.
    const std::vector<SharedFieldStructure> named = {
        SharedFieldStructure::fromMap(Json{{"type", "firstname"}, {"key", "first"}, {"value", "Ann"}})};
    runTask(ConnectorStories::onEditConnectorAccount(named, "Renamed", "a note", {"Bo"},
                                                     connectorNamed(*engine, "Renamed"), record("onError"),
                                                     record("onNoChange"), record("onSuccess"), nullptr));
    EXPECT_EQ(trail, QStringList{"onError"});
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("ConnectorStories.onEditConnectorAccount"));
    EXPECT_TRUE(m_reporter->reports[0].message.contains(
        QStringLiteral("Cannot extract email on field of type RequestableField.firstname")));

    // An e-mail entry whose value holds no address shows as an empty field: the
    // account can still be saved, and an empty field is no change to send.
    clear();
    // The accepted edit above did call update-data, so the partner's requests are emptied;
    // otherwise the last check would find that old call.
    partnerHttp.clearRecordedRequests();
    // Built directly, with a JSON string where an object with an address belongs. It reads as an
    // empty address, equal to the empty text passed in, so the partner is not called, while the
    // changed note still makes the edit worth saving.
    const std::vector<SharedFieldStructure> damaged = {
        SharedFieldStructure{RequestableField::email, QStringLiteral("mail"), OpaqueJson(Json("not an object"))}};
    runTask(ConnectorStories::onEditConnectorAccount(damaged, "Renamed", "another note", {""},
                                                     connectorNamed(*engine, "Renamed"), record("onError"),
                                                     record("onNoChange"), record("onSuccess"), nullptr));
    EXPECT_TRUE(trail.contains(QStringLiteral("onSuccess"))) << trail.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(trail.contains(QStringLiteral("onError")));
    EXPECT_FALSE(partner.calls().contains(QStringLiteral("update-data")));
}

// Nothing is stored by this sign-in, so the trail shows the loader but no SyncState entry, unlike
// the creation and the edit.
TEST_F(ConnectorLinkStoriesTest, TheTileSignsInUnderTheLoaderOnly) {
    runTask(ConnectorStories::connect(storedUser, texted("onError"), kStoredPassword, partner.baseUrl()));
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden"}));
    ASSERT_EQ(opened.size(), 1);
    // No button is involved, yet the key is still sent, with null as its value; reading a missing
    // key would throw.
    EXPECT_EQ(partner.lastBodyOf(QStringLiteral("connect")).at("buttonId"), nullptr);

    clear();
    // The refusal reaches the callback only after the loader is hidden, and the count below stays
    // at the one address opened by the first sign-in.
    runTask(ConnectorStories::connect(storedUser, texted("onError"), QStringLiteral("wrong"), partner.baseUrl()));
    EXPECT_EQ(trail, (QStringList{"loader shown", "loader hidden",
                                  "onError ConnectorAccountConnectionRefusedException 403"}));
    EXPECT_EQ(reportContexts(), QStringList{"ConnectorStories.connect"});
    EXPECT_EQ(opened.size(), 1);
}

}  // namespace connectorlinkstoriestest
