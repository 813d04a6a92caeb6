#include "business_logic/business_state/search/SelectedCredentials.h"

#include "VaultContentFixture.h"

#include <gtest/gtest.h>

using namespace searchtest;

namespace {

TEST(SelectedCredentialsTest, SelectionModeAndDuplicates) {
    SelectedCredentials selection;
    const CredentialElementStatePtr first = account(QStringLiteral("2_1"), QStringLiteral("A"), QStringLiteral("0_0"));
    const CredentialElementStatePtr second = code(QStringLiteral("2_2"), QStringLiteral("B"), QStringLiteral("0_0"));
    // The same fields, another model: another element.
    const CredentialElementStatePtr lookAlike =
        account(QStringLiteral("2_1"), QStringLiteral("A"), QStringLiteral("0_0"));

    EXPECT_EQ(selection.valueNotifier.value(), nullptr);
    selection.unselect(first);
    EXPECT_EQ(selection.valueNotifier.value(), nullptr) << "still not in selection mode";
    EXPECT_EQ(nbSelected(selection.valueNotifier.value()), 0);
    EXPECT_FALSE(isCredentialSelected(first, selection.valueNotifier.value()));

    selection.select(first);
    selection.select(second);
    selection.select(first);
    EXPECT_EQ(nbSelected(selection.valueNotifier.value()), 3);
    EXPECT_TRUE(isCredentialSelected(first, selection.valueNotifier.value()));
    EXPECT_FALSE(isCredentialSelected(lookAlike, selection.valueNotifier.value()));

    selection.unselect(first);
    ASSERT_NE(selection.valueNotifier.value(), nullptr);
    EXPECT_EQ(*selection.valueNotifier.value(), std::vector<CredentialElementStatePtr>{second});

    const CredentialSelection empty = selection.unselectAll();
    EXPECT_EQ(selection.valueNotifier.value(), empty);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(nbSelected(empty), 0) << "selection mode stays on";

    selection.selectAll({second, first});
    EXPECT_EQ(nbSelected(selection.valueNotifier.value()), 2);
    selection.reset();
    EXPECT_EQ(selection.valueNotifier.value(), nullptr);
}

}  // namespace
