#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/CredentialElementWithDepthAndFoldState.h"
#include "business_logic/business_to_ui_model/EmptyListElementState.h"
#include "business_logic/business_to_ui_model/FolderForDisplay.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

InternetAccountStatePtr account(const QStringList& urls, const QString& login = {},
                                std::optional<QString> note = std::nullopt) {
    return std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
        .id = QStringLiteral("3"),
        .name = QStringLiteral("Crème Brûlée"),
        .parentID = QStringLiteral("0_0"),
        .urls = urls,
        .login = login,
        .password = QStringLiteral("pw"),
        .note = std::move(note),
    });
}

// ---- Search keys -------------------------------------------------------------

struct UrlKeyCase {
    const char* url;
    const char* key;
};

// The case as ctest and failure messages name it.
void PrintTo(const UrlKeyCase& c, std::ostream* os) { *os << '"' << c.url << '"'; }

class InternetAccountUrlKeyTest : public testing::TestWithParam<UrlKeyCase> {};

TEST_P(InternetAccountUrlKeyTest, KeyOfTheOriginOnly) {
    const auto a = account({QString::fromUtf8(GetParam().url)});
    EXPECT_EQ(a->searchableUrls(), QStringList{QString::fromUtf8(GetParam().key)});
}

INSTANTIATE_TEST_SUITE_P(
    Table, InternetAccountUrlKeyTest,
    testing::Values(
        // Scheme, lower-case host and port; path and query play no part.
        UrlKeyCase{"HTTPS://Example.COM:8443/path?q", "httpsexamplecom8443"},
        UrlKeyCase{"https://example.com/secret/path?user=bob#frag", "httpsexamplecom"},
        UrlKeyCase{"http://intranet.local:8080", "httpintranetlocal8080"},
        // The scheme's default port is not part of the origin.
        UrlKeyCase{"https://example.com:443/x", "httpsexamplecom"},
        // Typed without a scheme: read as https.
        UrlKeyCase{"www.Bank.fr/login", "httpswwwbankfr"},
        UrlKeyCase{"https://user:pass@mail.example.org/inbox", "httpsmailexampleorg"}));

TEST(CredentialElementStateTest, SearchKeysOfEveryKind) {
    const auto a = account({QStringLiteral("https://a.example/p"), QStringLiteral("b.example")},
                           QStringLiteral("Jean.Dupont@Mail.fr"), QStringLiteral("Code d'entrée: Éric"));
    EXPECT_EQ(a->searchableName(), QStringLiteral("cremebrulee"));
    EXPECT_EQ(a->searchableLogin(), QStringLiteral("jeandupont@mailfr"));
    EXPECT_EQ(a->searchableNote(), QStringLiteral("codedentreeeric"));
    EXPECT_EQ(a->searchableUrls(), (QStringList{QStringLiteral("httpsaexample"), QStringLiteral("httpsbexample")}));
    EXPECT_FALSE(account({})->searchableNote().has_value());
    EXPECT_TRUE(account({})->searchableUrls().isEmpty());

    const SecureCodeState code({.id = QStringLiteral("4"), .name = QStringLiteral("Digicode"),
                                .parentID = QStringLiteral("0_0"), .code = QStringLiteral("1234"),
                                .note = QStringLiteral("Porte Bâtiment B")});
    EXPECT_EQ(code.searchableName(), QStringLiteral("digicode"));
    EXPECT_EQ(code.searchableNote(), QStringLiteral("portebatimentb"));
    EXPECT_FALSE(SecureCodeState({.id = QStringLiteral("5")}).searchableNote().has_value());

    // A partner account's address is folded whole, path included.
    const ConnectorAccountState partner({.id = QStringLiteral("6"), .name = QStringLiteral("Partner"),
                                         .url = QStringLiteral("HTTPS://Partner.example:8443/account?id=9")});
    EXPECT_EQ(partner.searchableUrl(), QStringLiteral("httpspartnerexample8443accountid9"));
    EXPECT_FALSE(partner.searchableNote().has_value());

    const FolderState folder({.id = QStringLiteral("7"), .name = QStringLiteral("Привет")});
    EXPECT_EQ(folder.searchableName(), QString());
}

TEST(CredentialElementStateTest, KeysAreKeptAndCopiesStartWithoutThem) {
    const auto a = account({QStringLiteral("https://a.example")}, QStringLiteral("Login"));
    const QString* first = &a->searchableName();
    EXPECT_EQ(&a->searchableName(), first);  // computed once, kept
    EXPECT_EQ(&a->searchableUrls(), &a->searchableUrls());

    const auto renamed = a->copyWith({.name = QStringLiteral("Éric"), .urls = QStringList{QStringLiteral("x.org")}});
    EXPECT_EQ(renamed->searchableName(), QStringLiteral("eric"));
    EXPECT_EQ(renamed->searchableUrls(), QStringList{QStringLiteral("httpsxorg")});
    EXPECT_EQ(a->searchableName(), QStringLiteral("cremebrulee"));
}

// ---- Copies --------------------------------------------------------------------

TEST(CredentialElementStateTest, CopyWithKeepsAbsentArgumentsAndClearsWrappedOnes) {
    const auto a = std::make_shared<const InternetAccountState>(InternetAccountState::Fields{
        .id = QStringLiteral("3"), .name = QStringLiteral("N"), .parentID = QStringLiteral("0_0"),
        .urls = {QStringLiteral("https://a.example")}, .login = QStringLiteral("l"),
        .password = QStringLiteral("p"), .note = QStringLiteral("n"),
        .totp = TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DPEHPK3PXP"))});

    const auto moved = a->copyWith({.parentID = QStringLiteral("sv12/0_0"), .isOneElementSharedVault = true});
    EXPECT_NE(moved.get(), a.get());
    EXPECT_EQ(moved->id(), a->id());
    EXPECT_EQ(moved->parentID(), QStringLiteral("sv12/0_0"));
    EXPECT_TRUE(moved->isOneElementSharedVault());
    EXPECT_EQ(moved->urls(), a->urls());
    EXPECT_EQ(moved->password(), a->password());
    EXPECT_EQ(moved->note(), a->note());
    EXPECT_EQ(moved->totp(), a->totp());

    const auto cleared = a->copyWith({.note = std::optional<QString>{}, .totp = std::optional<TotpUrlDescriptor>{}});
    EXPECT_FALSE(cleared->note().has_value());
    EXPECT_FALSE(cleared->totp().has_value());
    EXPECT_FALSE(cleared->isOneElementSharedVault());

    const SecureCodeState code({.id = QStringLiteral("4"), .code = QStringLiteral("c"), .note = QStringLiteral("n")});
    EXPECT_FALSE(code.copyWith({.note = std::optional<QString>{}})->note().has_value());
    EXPECT_EQ(code.copyWith({.name = QStringLiteral("x")})->note(), QStringLiteral("n"));

    const ConnectorAccountState partner({.id = QStringLiteral("6"), .url = QStringLiteral("u"),
                                         .userId = QStringLiteral("user"), .password = QStringLiteral("p"),
                                         .note = QStringLiteral("n")});
    const auto partnerCopy = partner.copyWith({.parentID = QStringLiteral("5"), .note = QStringLiteral("m")});
    EXPECT_EQ(partnerCopy->url(), QStringLiteral("u"));
    EXPECT_EQ(partnerCopy->userId(), QStringLiteral("user"));
    EXPECT_EQ(partnerCopy->password(), QStringLiteral("p"));
    EXPECT_EQ(partnerCopy->note(), QStringLiteral("m"));
    EXPECT_EQ(partnerCopy->parentID(), QStringLiteral("5"));
}

TEST(CredentialElementStateTest, FolderCopyKeepsSharedVaultFlagAndIsNeverOneElement) {
    const FolderForDisplay display({.id = QStringLiteral("sv12/0_0"), .name = QStringLiteral("Team"),
                                    .parentID = QStringLiteral("0_0"), .isSharedVault = true, .elementCount = 3});
    const auto copy = display.copyWith({.name = QStringLiteral("Équipe")});
    EXPECT_EQ(copy->name(), QStringLiteral("Équipe"));
    EXPECT_TRUE(copy->isSharedVault());
    EXPECT_FALSE(copy->isOneElementSharedVault());
    EXPECT_EQ(copy->id(), QStringLiteral("sv12/0_0"));
    EXPECT_EQ(copy->parentID(), QStringLiteral("0_0"));
    EXPECT_EQ(copy->searchableName(), QStringLiteral("equipe"));
}

// ---- Identity and value equality -----------------------------------------------

TEST(CredentialElementStateTest, IsSharedFollowsTheSlash) {
    EXPECT_TRUE(FolderState({.id = QStringLiteral("sv12/3")}).isShared());
    EXPECT_TRUE(FolderState({.id = QStringLiteral("3_17/1_3_5")}).isShared());
    EXPECT_FALSE(FolderState({.id = QStringLiteral("3")}).isShared());
    EXPECT_FALSE(FolderState({.id = QStringLiteral("0_0")}).isShared());
}

TEST(CredentialElementStateTest, ElementsCompareByIdentityPlaceholdersAndDisplayFoldersByValue) {
    const FolderState f1({.id = QStringLiteral("1"), .name = QStringLiteral("A")});
    const FolderState f2({.id = QStringLiteral("1"), .name = QStringLiteral("A")});
    EXPECT_TRUE(f1.equals(f1));
    EXPECT_FALSE(f1.equals(f2));

    const EmptyListElementState e1, e2;
    EXPECT_TRUE(e1 == e2);
    EXPECT_EQ(e1.hash(), e2.hash());
    EXPECT_EQ(e1.id(), QStringLiteral("__empty__"));
    EXPECT_EQ(e1.parentID(), QStringLiteral("__empty__"));
    EXPECT_FALSE(e1.equals(f1));

    const FolderForDisplay::Fields fields{.id = QStringLiteral("1"), .name = QStringLiteral("A"),
                                          .parentID = QStringLiteral("0_0"), .elementCount = 2,
                                          .listItemCount = 3,
                                          .childrenFolderIds = {QStringLiteral("4"), QStringLiteral("5")}};
    const FolderForDisplay d1(fields), d2(fields);
    EXPECT_TRUE(d1 == d2);
    EXPECT_EQ(d1.hash(), d2.hash());
    EXPECT_FALSE(d1.equals(f1));  // exact class required, both ways
    EXPECT_FALSE(f1.equals(d1));

    auto reordered = fields;
    reordered.childrenFolderIds = {QStringLiteral("5"), QStringLiteral("4")};
    auto cyclic = fields;
    cyclic.isCyclic = true;
    auto counted = fields;
    counted.listItemCount = 4;
    for (const auto& other : {reordered, cyclic, counted}) EXPECT_FALSE(d1 == FolderForDisplay(other));
}

TEST(CredentialElementStateTest, RowsCompareByValueWithTheElementsOwnEquality) {
    const auto empty1 = std::make_shared<const EmptyListElementState>();
    const auto empty2 = std::make_shared<const EmptyListElementState>();
    const auto folder = std::make_shared<const FolderState>(FolderState::Fields{.id = QStringLiteral("1")});
    const CredentialElementWithDepthAndFoldState r1{empty1, 2, false, true};
    const CredentialElementWithDepthAndFoldState r2{empty2, 2, false, true};
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(r1.hash(), r2.hash());
    EXPECT_NE(r1, (CredentialElementWithDepthAndFoldState{empty1, 1, false, true}));
    EXPECT_NE(r1, (CredentialElementWithDepthAndFoldState{folder, 2, false, true}));
    const std::unordered_set<CredentialElementWithDepthAndFoldState> rows{r1, r2};
    EXPECT_EQ(rows.size(), 1u);
}

TEST(CredentialElementStateTest, HasAtLeastOneTotp) {
    const auto plain = account({});
    const auto withTotp = plain->copyWith({.totp = TotpUrlDescriptor::fromSecret(QStringLiteral("ABC"))});
    EXPECT_FALSE(hasAtLeastOneTotp({}));
    EXPECT_FALSE(hasAtLeastOneTotp({plain, plain}));
    EXPECT_TRUE(hasAtLeastOneTotp({plain, withTotp}));
    EXPECT_TRUE(plain->hasPassword());
    EXPECT_FALSE(plain->copyWith({.password = QString()})->hasPassword());
}

}  // namespace
