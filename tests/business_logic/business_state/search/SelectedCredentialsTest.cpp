/*
 * Checks the list of ticked credentials, first alone and then while the vault is republished under
 * it. A null value means that selection mode is off, an empty list that it is on with nothing
 * ticked. Elements are matched by identifier, not by object, which is what lets a selection
 * outlive the replacement of its models.
 */
#include "business_logic/business_state/search/SelectedCredentials.h"

#include "VaultContentFixture.h"

#include <gtest/gtest.h>

using namespace searchtest;

namespace {

// Goes through one selection from null to filled, emptied and null again; each step relies on the
// state the previous one left.
TEST(SelectedCredentialsTest, SelectionModeAndDuplicates) {
    SelectedCredentials selection;
    const CredentialElementStatePtr first = account(QStringLiteral("2_1"), QStringLiteral("A"), QStringLiteral("0_0"));
    const CredentialElementStatePtr second = code(QStringLiteral("2_2"), QStringLiteral("B"), QStringLiteral("0_0"));
    // The same identifier, another model (as after a synchronisation): the same element.
    const CredentialElementStatePtr rebuilt =
        account(QStringLiteral("2_1"), QStringLiteral("A2"), QStringLiteral("0_0"));

    EXPECT_EQ(selection.valueNotifier.value(), nullptr);
    selection.unselect(first);
    EXPECT_EQ(selection.valueNotifier.value(), nullptr) << "still not in selection mode";
    EXPECT_EQ(nbSelected(selection.valueNotifier.value()), 0);
    EXPECT_FALSE(isCredentialSelected(first, selection.valueNotifier.value()));

    selection.select(first);
    selection.select(second);
    // A second select() of the same element adds it again, so the list is first, second, first and
    // the count 3.
    selection.select(first);
    EXPECT_EQ(nbSelected(selection.valueNotifier.value()), 3);
    EXPECT_TRUE(isCredentialSelected(first, selection.valueNotifier.value()));
    EXPECT_TRUE(isCredentialSelected(rebuilt, selection.valueNotifier.value()));

    // Unselecting goes by identifier and takes out all matches: both entries of 2_1 go, although a
    // different object is passed, and only 2_2 is left.
    selection.unselect(rebuilt);
    ASSERT_NE(selection.valueNotifier.value(), nullptr);
    EXPECT_EQ(*selection.valueNotifier.value(), std::vector<CredentialElementStatePtr>{second});

    // The returned list is the published one itself, empty but not null.
    const CredentialSelection empty = selection.unselectAll();
    EXPECT_EQ(selection.valueNotifier.value(), empty);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(nbSelected(empty), 0) << "selection mode stays on";

    selection.selectAll({second, first});
    EXPECT_EQ(nbSelected(selection.valueNotifier.value()), 2);
    selection.reset();
    EXPECT_EQ(selection.valueNotifier.value(), nullptr);
}

class SelectedCredentialsRepublishTest : public VaultContentFixture {};

TEST_F(SelectedCredentialsRepublishTest, ARepublishedVaultKeepsTheTicksOnTheNewModelsAndDropsTheGone) {
    SelectedCredentials selection;
    publish({.accounts = {account("2_1", "A", "0_0"), account("2_2", "B", "0_0")},
             .codes = {code("2_3", "C", "0_0")}});
    const auto& accounts = *internetAccountListState().value();
    selection.select(accounts[0]);
    selection.select(accounts[1]);
    selection.select((*secureCodeListState().value())[0]);
    int publications = 0;
    // Subscribed after the three ticks, so that only later publications are counted.
    Subscription counting = selection.valueNotifier.subscribe([&](const CredentialSelection&) { ++publications; });

    // A synchronisation: new models, 2_2 deleted elsewhere, the code untouched.
    publish({.accounts = {account("2_1", "A renamed", "0_0")}, .codes = {code("2_3", "C", "0_0")}});
    const CredentialSelection& now = selection.valueNotifier.value();
    ASSERT_NE(now, nullptr);
    // Three were ticked and 2_2 is gone, so two are left, in the order in which they were ticked.
    ASSERT_EQ(now->size(), 2u);
    EXPECT_EQ((*now)[0], (*internetAccountListState().value())[0]) << "the current model";
    EXPECT_EQ((*now)[0]->name(), "A renamed");
    EXPECT_EQ((*now)[1]->id(), "2_3");
    // Only a lower bound, as one republication may reach the selection in more than one step.
    EXPECT_GE(publications, 1);

    selection.unselect(account("2_1", "another model", "0_0"));
    EXPECT_EQ(nbSelected(selection.valueNotifier.value()), 1);

    // Nothing changed: no publication; outside selection mode nothing is followed.
    const int before = publications;
    selection.reset();
    publish({.codes = {code("2_3", "C", "0_0")}});
    EXPECT_EQ(selection.valueNotifier.value(), nullptr);
    // The one extra publication is that of reset(). The vault published next has lost account 2_1,
    // yet adds none.
    EXPECT_EQ(publications, before + 1);
}

}  // namespace
