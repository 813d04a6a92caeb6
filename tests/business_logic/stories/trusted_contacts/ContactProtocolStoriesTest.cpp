// The links of the trusted-contact protocol: the builders and their escaping,
// the checks of scanned and delivered links, the form of an invitation code,
// and the handling of an invitation link against the fake personal server
// (the shell's slots recorded).

#include "business_logic/stories/trusted_contacts/TrustedContactStoriesTestFixture.h"

#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/stories/trusted_contacts/ContactProtocolStories.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using namespace contactstoriestest;
using Links = ContactProtocolStories;

// The expected links are written out by hand rather than built with an encoder, so a change in the
// escaping shows up here. Reserved characters in a value become percent codes ("&" gives %26, "+"
// gives %2B), a space gives %20 and not "+", and other letters go byte by byte in UTF-8, as "é"
// gives %C3%A9. The hyphens of a code stay as they are.
TEST(ContactProtocolLinksTest, TheBuildersEncodeEveryQueryValue) {
    struct Case {
        QString built;
        QString expected;
    };
    const std::vector<Case> cases = {
        {Links::storyBuildContactProtocolUrlForQRDisplay("AbC12345-x7Yz9wQp-0aB1c2D3", "Alice"),
         "tessaryn://contact-protocol?name=Alice&code=AbC12345-x7Yz9wQp-0aB1c2D3"},
        {Links::storyBuildContactProtocolUrlForQRDisplay("c0de", "A&code=EVIL #1 100%=+"),
         "tessaryn://contact-protocol?name=A%26code%3DEVIL%20%231%20100%25%3D%2B&code=c0de"},
        {Links::storyBuildContactProtocolUrlForQRDisplay("c0de", QString::fromUtf8("Zoé")),
         "tessaryn://contact-protocol?name=Zo%C3%A9&code=c0de"},
        {Links::buildDataBackupProtocolLink("AbC12345-x7Yz9wQp-0aB1c2D3"),
         "tessaryn://backup-protocol?code=AbC12345-x7Yz9wQp-0aB1c2D3"},
        {Links::buildPasswordBackupProtocolLink("a&b"), "tessaryn://password-backup-protocol?code=a%26b"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);

    // A standard reader gets the name and the code back as they were.
    const QString awkward = QStringLiteral("A&code=EVIL #1 100%=+ é");
    // Reads the link back with Qt's own parser. Were the "&" of the name left raw, the name would
    // end at "A" and a second code, taken from the name, would come before c0de.
    const QUrlQuery query(QUrl(Links::storyBuildContactProtocolUrlForQRDisplay("c0de", awkward)));
    // FullyDecoded is needed because the default decoding may leave some percent codes in place,
    // such as %25, and the comparison would then fail.
    EXPECT_EQ(query.queryItemValue("name", QUrl::FullyDecoded), awkward);
    // Asks for all the values of "code", since reading a single one would not reveal a second.
    EXPECT_EQ(query.allQueryItemValues("code"), QStringList{"c0de"});
}

// Runs both checks over one table. The scanner's check accepts the custom scheme alone; the check
// of delivered links also accepts https on the given origin. Both look at the link's shape and not
// at the code's form: an empty code passes, while a missing code, a repeated code or a repeated
// name is refused. For https the origin must match in scheme, whole host and port, where 443
// equals no port, and the path must match exactly, without a prefix or a trailing slash.
TEST(ContactProtocolLinksTest, TheScannedLinkAndTheDeliveredLinkChecks) {
    // Passed explicitly so that the table does not depend on the origin the build was configured
    // with.
    const QUrl origin(QStringLiteral("https://app.example.test"));
    struct Case {
        const char* text;
        bool qr;         // storyContactProtocolQRValidator
        bool delivered;  // isContactProcotol
    };
    const std::vector<Case> cases = {
        {"tessaryn://contact-protocol?name=A&code=x-y-z", true, true},
        {"tessaryn://contact-protocol?code=", true, true},
        {"tessaryn://contact-protocol?name=A", false, false},
        {"tessaryn://contact-protocol?code=a&code=b", false, false},
        {"tessaryn://contact-protocol?name=A&code=x&name=B", false, false},
        {"tessaryn://contact-protocol?name=A&code=EVIL&code=x", false, false},
        {"tessaryn://backup-protocol?code=x", false, false},
        {"other://contact-protocol?code=x", false, false},
        {"https://app.example.test/contact-protocol?code=x", false, true},
        {"https://app.example.test:443/contact-protocol?code=x", false, true},
        {"https://app.example.test/contact-protocol?name=A", false, false},
        {"https://app.example.test/contact-protocol/?code=x", false, false},
        {"https://app.example.test/invite/contact-protocol?code=x", false, false},
        {"https://app.example.test:8443/contact-protocol?code=x", false, false},
        {"http://app.example.test/contact-protocol?code=x", false, false},
        {"https://evil.example.test/contact-protocol?code=x", false, false},
        {"https://app.example.test.evil.test/contact-protocol?code=x", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(Links::storyContactProtocolQRValidator(text), c.qr);
        EXPECT_EQ(Links::isContactProcotol(QUrl(text), origin), c.delivered);
    }
    // The validator takes an optional text; an absent one is refused like the empty text of the
    // table.
    EXPECT_FALSE(Links::storyContactProtocolQRValidator(std::nullopt));
    // The deployment's own origin by default.
    const QString deployed = DeploymentSettings::fromBuild().webApplicationOrigin + "/contact-protocol?code=x";
    EXPECT_TRUE(Links::isContactProcotol(QUrl(deployed)));
    // The same link is refused once another origin is given, so the argument replaces the default
    // and is not added to it. This relies on the deployment's origin differing from the test's.
    EXPECT_FALSE(Links::isContactProcotol(QUrl(deployed), origin));
}

// Pins the unit in which a part's length is counted. A count of UTF-16 units would accept the
// seven-character accented part and refuse the eight-character one, the reverse of what is
// expected. Splitting "--" does give three parts, but empty ones.
TEST(ContactProtocolLinksTest, AnInvitationCodeIsThreePartsOfEightUserPerceivedCharacters) {
    const QString accent = QString::fromUtf8("e\xCC\x81");  // "e" and a combining acute accent
    struct Case {
        QString code;
        bool wellFormed;
    };
    const std::vector<Case> cases = {
        {"AbC12345-x7Yz9wQp-0aB1c2D3", true},
        {"AbC1234-x7Yz9wQp-0aB1c2D3", false},
        {"AbC123456-x7Yz9wQp-0aB1c2D3", false},
        {"AbC12345-x7Yz9wQp", false},
        {"AbC12345-x7Yz9wQp-0aB1c2D3-12345678", false},
        {"--", false},
        // Seven characters, eight UTF-16 units: one character too few.
        {"AbC123" + accent + "-x7Yz9wQp-0aB1c2D3", false},
        // Eight characters, nine UTF-16 units.
        {"AbC1234" + accent + "-x7Yz9wQp-0aB1c2D3", true},
        {QString::fromUtf8("ÀbC12345-x7Yz9wQp-0aB1c2D3"), true},
        {QString(100000, u'a') + "-x7Yz9wQp-0aB1c2D3", false},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters because one of the codes is over 100000 long and would flood a
        // failure message.
        SCOPED_TRACE(c.code.left(40).toStdString());
        EXPECT_EQ(Links::isWellFormedInvitationCode(c.code), c.wellFormed);
    }
}

// ---- the handling of an invitation link -----------------------------------------------------

class ContactProtocolLinkTest : public ContactStoriesTest {
public:
    void SetUp() override {
        ContactStoriesTest::SetUp();
        // The slots are static, so what is set here outlasts the fixture object unless TearDown
        // clears it. The chooser answers with chosenVault as it stands when the link is handled,
        // so a test can change it between two links.
        Links::contactProtocolRequestChooseVaultToUnlock = [this]() -> QCoro::Task<std::optional<int64_t>> {
            trail << QStringLiteral("chooseVault");
            co_return std::optional<int64_t>(chosenVault);
        };
        Links::contactProtocolOnSuccess = [this](TrustedContactData data) -> QCoro::Task<> {
            trail << QStringLiteral("onSuccess ") + data.name;
            co_return;
        };
        Links::contactProtocolOnBadFormat = record("onBadFormat");
        Links::contactProtocolOnSelfInvitationError = record("onSelfInvitation");
        Links::contactProtocolOnInvitationRevokedError = record("onInvitationRevoked");
        Links::contactProtocolBadCodeError = record("onBadCode");
    }
    // The lambdas hold a pointer to this fixture; a slot left set would let a later test call into
    // a destroyed object.
    void TearDown() override {
        Links::contactProtocolRequestChooseVaultToUnlock = nullptr;
        Links::contactProtocolOnSuccess = nullptr;
        Links::contactProtocolOnBadFormat = nullptr;
        Links::contactProtocolOnSelfInvitationError = nullptr;
        Links::contactProtocolOnInvitationRevokedError = nullptr;
        Links::contactProtocolBadCodeError = nullptr;
        ContactStoriesTest::TearDown();
    }
    // Starts from an empty trail, so each expectation covers this one link even when a test
    // handles several in turn.
    void handle(const QString& link) {
        clear();
        runTask(Links::handleContactProtocolLink(QUrl(link)));
    }
    // Empty unless a test sets it, which the handling takes as a chooser closed without a choice.
    std::optional<int64_t> chosenVault;
};

TEST_F(ContactProtocolLinkTest, ACodeOfTheWrongFormIsRefusedBeforeAnyVaultIsChosen) {
    // The fixture's own setup may already have sent requests, so the test compares totals before
    // and after instead of expecting zero.
    const std::size_t requests = fake.http().requests().size();
    const QString accent = QString::fromUtf8("e\xCC\x81");
    for (const QString& code :
         {QStringLiteral("AbC1234-x7Yz9wQp-0aB1c2D3"), QStringLiteral("AbC12345-x7Yz9wQp"),
          QStringLiteral("AbC12345-x7Yz9wQp-0aB1c2D3-12345678"), "AbC123" + accent + "-x7Yz9wQp-0aB1c2D3",
          QString(5000, u'z')}) {
        SCOPED_TRACE(code.left(40).toStdString());
        // The accented code is not ASCII and has to be encoded to travel in a link. The encoded
        // bytes are plain ASCII, so fromLatin1 loses nothing.
        handle(QStringLiteral("tessaryn://contact-protocol?code=") + QString::fromLatin1(QUrl::toPercentEncoding(code)));
        EXPECT_EQ(trail, QStringList{"onBadFormat"});
        // A code of the wrong form goes to its slot without a report, unlike a link with no code
        // or two codes.
        EXPECT_TRUE(m_reporter->reports.empty());
    }
    EXPECT_EQ(fake.http().requests().size(), requests);
}

// Both codes of the second link are well formed and differ in their last character only, so it is
// the repetition that is refused, not the form.
TEST_F(ContactProtocolLinkTest, ALinkWithoutOneCodeIsReportedAsABadCode) {
    const std::size_t requests = fake.http().requests().size();
    for (const QString& link : {QStringLiteral("tessaryn://contact-protocol?name=Alice"),
                                QStringLiteral("tessaryn://contact-protocol?code=AbC12345-x7Yz9wQp-0aB1c2D3&code=AbC12345-x7Yz9wQp-0aB1c2D4")}) {
        SCOPED_TRACE(link.toStdString());
        handle(link);
        EXPECT_EQ(trail, (QStringList{"report handleContactProtocolLink", "onBadCode"}));
    }
    EXPECT_EQ(fake.http().requests().size(), requests);
}

TEST_F(ContactProtocolLinkTest, AClosedChooserEndsTheHandlingWithNothingShown) {
    const std::size_t requests = fake.http().requests().size();
    const QString accent = QString::fromUtf8("e\xCC\x81");
    // Eight characters of which one carries a combining accent: a well-formed part.
    handle(QStringLiteral("tessaryn://contact-protocol?code=") +
           QString::fromLatin1(QUrl::toPercentEncoding("AbC1234" + accent + "-x7Yz9wQp-0aB1c2D3")));
    // Reaching the chooser shows that the form check let the accented code through; nothing after
    // it means that no outcome slot was called.
    EXPECT_EQ(trail, QStringList{"chooseVault"});
    EXPECT_FALSE(loadingStateNotifier().value().shown);
    // The story is logged even when the user backs out.
    EXPECT_EQ(storyLogs(), QStringList{"handleContactProtocolLink"});
    EXPECT_EQ(fake.http().requests().size(), requests);
}

// One link is handled four times, with only the chosen vault or the invitation's state changing.
// The order matters: the revocation has to follow the success, as the invitation is no longer
// usable afterwards. In each trail the loader is hidden before the outcome's slot is called.
TEST_F(ContactProtocolLinkTest, TheInvitationOfTheChosenVaultGoesToItsSlot) {
    const PhysicalDataTransferDTO invitation =
        runTask(alice->generateTrustedContactInvitation(QStringLiteral("Alice"), QStringLiteral("Bob"), false));
    const QString link = ContactProtocolStories::storyBuildContactProtocolUrlForQRDisplay(
        invitation.physicalTransferCodes, QStringLiteral("Alice"));
    ASSERT_TRUE(Links::isContactProcotol(QUrl(link)));

    // The inviting vault itself: its own slot, not reported.
    chosenVault = 1;
    handle(link);
    EXPECT_EQ(trail, (QStringList{"chooseVault", "loader shown", "loader hidden", "onSelfInvitation"}));

    // Another vault: the invitation.
    chosenVault = 2;
    handle(link);
    EXPECT_EQ(trail, (QStringList{"chooseVault", "loader shown", "loader hidden", "onSuccess Alice"}));

    // Cancelled by the inviter: its own slot, not reported.
    sharing.revoke(alice->trustedContacts().at(0).id);
    // Taking the contact at index 0 relies on the invitation generated above being the first
    // contact of alice.
    handle(link);
    EXPECT_EQ(trail, (QStringList{"chooseVault", "loader shown", "loader hidden", "onInvitationRevoked"}));
    EXPECT_TRUE(m_reporter->reports.empty());

    // A vault that is not a personal vault: reported, a bad code.
    chosenVault = 7;
    handle(link);
    EXPECT_EQ(trail, (QStringList{"chooseVault", "loader shown", "loader hidden", "report handleContactProtocolLink",
                                  "onBadCode"}));
}

// A missing outcome slot ends in the report alone, whereas a missing chooser is reported and then
// also goes to the bad-code slot.
TEST_F(ContactProtocolLinkTest, ASlotTheShellDidNotSetIsReported) {
    Links::contactProtocolOnBadFormat = nullptr;
    handle(QStringLiteral("tessaryn://contact-protocol?code=short"));
    EXPECT_EQ(trail, QStringList{"report handleContactProtocolLink"});
    // Must stop the test on failure, because the next line reads the first report.
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].message, QStringLiteral("UnsetCallbackSlotError: contactProtocolOnBadFormat"));

    Links::contactProtocolRequestChooseVaultToUnlock = nullptr;
    // The code has to be well formed here, otherwise the handling would end at the form check and
    // never reach the missing chooser.
    handle(QStringLiteral("tessaryn://contact-protocol?code=AbC12345-x7Yz9wQp-0aB1c2D3"));
    EXPECT_EQ(trail, (QStringList{"report handleContactProtocolLink", "onBadCode"}));
}

}  // namespace
