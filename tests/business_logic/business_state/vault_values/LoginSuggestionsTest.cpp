/*
 * Checks the login suggestions, which combine the email-shaped logins of the accounts with the
 * addresses in partner data, and the hook that narrows them to the typed text. Tests publish a
 * vault content through publishLogins and read the shared state or the hook afterwards.
 */
#include "business_logic/business_state/vault_values/LoginSuggestions.h"

#include "../search/VaultContentFixture.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

using namespace searchtest;

namespace {

ConnectorAccountStatePtr partner(const QString& id, std::vector<OpaqueJson> data) {
    return std::make_shared<const ConnectorAccountState>(ConnectorAccountState::Fields{
        .id = id, .name = id, .parentID = QStringLiteral("0_0"), .url = QStringLiteral("https://partner.example"),
        .accountData = std::move(data)});
}

OpaqueJson emailField(const char* address) {
    return OpaqueJson(Json{{"type", "email"}, {"key", "mail"}, {"value", Json{{"address", address}}}});
}

class LoginSuggestionsTest : public VaultContentFixture {
protected:
    void SetUp() override {
        VaultContentFixture::SetUp();
        // Reads the state once before anything is published, so the tests see it follow later
        // content.
        loginSuggestionsState();
    }

    void publishLogins(const std::vector<const char*>& logins, std::vector<ConnectorAccountStatePtr> partners) {
        VaultContent content;
        int i = 0;
        // Ids are numbered from 2_1 in the order given, and that order carries over to the
        // suggestions.
        for (const char* login : logins)
            content.accounts.push_back(account(QStringLiteral("2_%1").arg(++i), QStringLiteral("A"),
                                               QStringLiteral("0_0"), QString::fromUtf8(login)));
        content.connectors = std::move(partners);
        publish(std::move(content));
    }
};

TEST_F(LoginSuggestionsTest, EmailShapedLoginsThenPartnerAddressesEachOnce) {
    publishLogins({"Ann@Mail.example", "", "not an address", "ann@mail.example", "bob@mail.example",
                   "Ann@Mail.example"},
                  {partner(QStringLiteral("3_1"), {emailField("carl@mail.example"), emailField("bob@mail.example")})});
    // Only exact repeats are dropped: the two spellings of Ann both stay. The partner's address
    // for Bob is already there from a login, so just Carl's is added at the end.
    EXPECT_EQ(*loginSuggestionsState().value(),
              (QStringList{QStringLiteral("Ann@Mail.example"), QStringLiteral("ann@mail.example"),
                           QStringLiteral("bob@mail.example"), QStringLiteral("carl@mail.example")}));
}

TEST_F(LoginSuggestionsTest, UnreadablePartnerDataLeavesTheLogins) {
    ScopedRecordingReporter reporter;
    publishLogins({"ann@mail.example"}, {partner(QStringLiteral("3_1"), {OpaqueJson(Json{{"type", "shoeSize"}})})});
    EXPECT_EQ(*loginSuggestionsState().value(), QStringList{QStringLiteral("ann@mail.example")});
    // Zero is allowed because an earlier test in the same process may already have caused the
    // report.
    EXPECT_LE(reporter->reports.size(), 1u) << "said at most once per run";
}

TEST_F(LoginSuggestionsTest, TheHookKeepsWhatContainsTheTypedTextButNotTheTextItself) {
    publishLogins({"ann@mail.example", "Bob@Mail.example"}, {});
    UseLoginSuggestions hook(QStringLiteral("MAIL"));
    EXPECT_EQ(hook.suggestions(), (QStringList{QStringLiteral("ann@mail.example"), QStringLiteral("Bob@Mail.example")}));

    int changes = 0;
    QObject::connect(&hook, &UseLoginSuggestions::changed, [&changes] { ++changes; });
    // The full address contains itself but is left out as there is nothing to complete. The
    // exclusion is case-sensitive though the search isn't, so the upper-case text below brings it
    // back.
    hook.setTyped(QStringLiteral("ann@mail.example"));
    EXPECT_EQ(hook.suggestions(), QStringList());
    hook.setTyped(QStringLiteral("ANN@MAIL.EXAMPLE"));
    EXPECT_EQ(hook.suggestions(), QStringList{QStringLiteral("ann@mail.example")});
    EXPECT_EQ(changes, 2);

    // The typed text is kept across a publish and applied to the new logins; the longer address
    // contains it too.
    publishLogins({"ann@mail.example", "ann@mail.example.org"}, {});
    EXPECT_EQ(hook.suggestions(), (QStringList{QStringLiteral("ann@mail.example"), QStringLiteral("ann@mail.example.org")}));
    EXPECT_EQ(changes, 3);
}

}  // namespace
