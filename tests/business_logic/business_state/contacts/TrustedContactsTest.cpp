/*
 * Checks two lists of contacts: the one derived from the current personal vault, and the narrower
 * one of contacts still open to an invitation to a given shared vault. The fixture installs a
 * personal vault (index 2) and a Pro vault (index 5) with none current; a test publishes a state,
 * picks the current vault and reads the lists back. The vault list is process-wide, so it is
 * installed anew before each test and reset afterwards.
 */
#include "business_logic/business_state/devices/ScriptedOrchestrators.h"

#include "business_logic/business_state/contacts/TrustedContacts.h"
#include "business_logic/services/foundation/StateError.h"

#include <gtest/gtest.h>

using namespace scriptedtest;

namespace {

// The name comes from the id ("c1" gives "Contact c1"), so two calls with equal arguments build
// equal contacts, which the comparison through fromState relies on.
TrustedContactDTO trustedContact(const QString& id, std::optional<QString> serverVaultID, bool pending = false) {
    TrustedContactDTO contact;
    contact.id = id;
    contact.name = QStringLiteral("Contact ") + id;
    contact.serverVaultID = std::move(serverVaultID);
    contact.invitationPending = pending;
    return contact;
}

// Keeps the order of the list, so the expectations check the order as well as the membership.
QStringList trustedContactIds(const std::vector<TrustedContactState>& contacts) {
    QStringList ids;
    for (const TrustedContactState& contact : contacts) ids.append(contact.id);
    return ids;
}

class TrustedContactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        perso = ScriptedPersoOrchestrator::make(2, QStringLiteral("Perso"));
        pro = ScriptedProOrchestrator::make(5, QStringLiteral("Bank"), QStringLiteral("a@bank.example"));
        installVaults({perso}, {pro});
    }
    void TearDown() override { vaultlisttest::resetVaultListValues(); }

    // Contacts c1 (server vault "srv-1", a recipient of shared vault 1_4),
    // c2 (not confirmed yet), c3 ("srv-3", invitation pending), c4 ("srv-4").
    void publishContactsAndSharedVault() {
        // The key is the shared vault id, the part that stands before the slash in paths such as
        // "1_4/2_1_7".
        InsertionOrderedMap<SharedVaultDTO> sharedVaults;
        sharedVaults.set(QStringLiteral("1_4"),
                         SharedVaultDTO{QStringLiteral("Family"),
                                        {PersoSharedVaultRecipient{0, QStringLiteral("Me"), QStringLiteral("srv-me")},
                                         PersoSharedVaultRecipient{1, QStringLiteral("C1"), QStringLiteral("srv-1")}}});
        perso->publish(persoState({device(1, "Laptop")},
                                  {trustedContact("c1", QStringLiteral("srv-1")), trustedContact("c2", std::nullopt, true),
                                   trustedContact("c3", QStringLiteral("srv-3"), true),
                                   trustedContact("c4", QStringLiteral("srv-4"))},
                                  std::move(sharedVaults)));
    }

    std::shared_ptr<ScriptedPersoOrchestrator> perso;
    std::shared_ptr<ScriptedProOrchestrator> pro;
};

TEST_F(TrustedContactsTest, ContactListFollowsTheCurrentPersonalVaultWhileUnlocked) {
    publishContactsAndSharedVault();
    // The contacts are published but no vault is current, so nothing is listed yet.
    EXPECT_TRUE(trustedContactListState().value().empty());
    setCurrentVault(2, false);
    EXPECT_EQ(trustedContactIds(trustedContactListState().value()), (QStringList{"c1", "c2", "c3", "c4"}));
    EXPECT_EQ(trustedContactListState().value()[1], TrustedContactState::fromState(trustedContact("c2", std::nullopt, true)));

    // Publishing a locked state keeps vault 2 current, so the list empties because of the lock
    // alone.
    perso->publish(std::make_shared<const PersoVaultStateLocked>());
    EXPECT_TRUE(trustedContactListState().value().empty());
    // Unlocked again, so that the empty list below is due to the Pro vault being current.
    publishContactsAndSharedVault();
    setCurrentVault(5, true);
    EXPECT_TRUE(trustedContactListState().value().empty());
}

// c1 is left out because "srv-1" is also the id of a recipient; "srv-me" matches no contact, and
// c2 has no id to match.
TEST_F(TrustedContactsTest, InvitableContactsLeaveOutTheSharedVaultsRecipients) {
    publishContactsAndSharedVault();
    setCurrentVault(2, false);
    // A contact not confirmed yet and one whose invitation is pending are both offered.
    EXPECT_EQ(trustedContactIds(invitableContactList(QStringLiteral("1_4/2_1_7"))), (QStringList{"c2", "c3", "c4"}));
    // The shared vault's own root folder names the same shared vault.
    EXPECT_EQ(trustedContactIds(invitableContactList(QStringLiteral("1_4/0_0"))), (QStringList{"c2", "c3", "c4"}));
}

// No state is published here, so the current vault is not unlocked: the answer is an empty list,
// not the StateError expected when no personal vault is current.
TEST_F(TrustedContactsTest, InvitableContactsOfALockedVaultAreNone) {
    setCurrentVault(2, false);
    EXPECT_TRUE(invitableContactList(QStringLiteral("1_4/2_1_7")).empty());
}

// Three refusals in turn: no current vault, a Pro vault, then an unknown shared vault. The
// contacts are published first, so the last one fails on "9_9" and not on a locked vault.
TEST_F(TrustedContactsTest, InvitableContactsNeedACurrentPersonalVaultAndAKnownSharedVault) {
    publishContactsAndSharedVault();
    EXPECT_THROW(invitableContactList(QStringLiteral("1_4/2_1_7")), StateError);
    setCurrentVault(5, true);
    EXPECT_THROW(invitableContactList(QStringLiteral("1_4/2_1_7")), StateError);
    setCurrentVault(2, false);
    EXPECT_THROW(invitableContactList(QStringLiteral("9_9/2_1_7")), StateError);
}

}  // namespace
